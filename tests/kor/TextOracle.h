// A plain Oniguruma search loop, the oracle of the text parser's conformance
// tests: the tokenize loop over a tokenizer and its refiners, with the
// engine's limits raised so that it answers where its defaults give up. Kept
// out of the test file because the engine's struct names collide with those
// of the C library's <regex.h>, which GoogleTest includes.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace texttest {

struct Token
{
    int outerStart, outerLength, innerStart, innerLength;
    bool operator==(const Token& o) const
    {
        return outerStart == o.outerStart && outerLength == o.outerLength && innerStart == o.innerStart &&
               innerLength == o.innerLength;
    }
};

class Oracle
{
public:
    Oracle(const char* tokenizer, std::vector<const char*> refiners);
    ~Oracle();

    // False (and a message in 'problem') if an expression does not compile.
    bool IsValid(std::string& problem) const;

    // Every token of 'text' (up to its first NUL); false when the engine
    // answered an error.
    bool Tokens(const std::string& text, std::vector<Token>& tokens);

private:
    struct Engine;
    std::unique_ptr<Engine> m_engine;
};

} // namespace texttest
