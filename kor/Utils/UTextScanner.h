// The token finders behind UTextParser. UTextScanner_Regex runs a syntax's
// expressions through Oniguruma, one search per token. UTextScanner_Block and
// UTextScanner_Header find the tokens of the system's two syntaxes without
// the engine, exactly as it would: the engine walks a token byte by byte with
// a backtracking stack (some 32 bytes per byte of token, retries limited, call
// nesting cut off at 20 levels, an unclosed brace before many quoted strings
// taking exponential time), while the scanners take linear time and no stack.
#pragma once

#include <memory>

#include "kor/Types.h"
#include "kor/Utils/UArray.h"
#include "kor/Utils/URegex.h"
#include "kor/Utils/UTextParser.h"

namespace kor {

class UTextScanner_Block
{
public:
    UTextScanner_Block(const unsigned char* text, int length);

    // The first token at or after 'start' (which never goes back between
    // calls); false when none is left. The search goes on at the token's end.
    bool Find(int start, UTextToken& token);

    // The end (past the closing brace) of the block whose "{" is at 'open',
    // or -1 when the engine would find no block there. 'open' never goes back
    // between calls.
    int MatchBlock(int open);

    // True when the index of braces and quotes could not be held (more than a
    // container's worth): the scanner then finds nothing more.
    bool IsTooLarge() const { return m_tooLarge; }

private:
    void BuildIndex(int from);

    const unsigned char* m_text;
    int m_length;
    // From the first block on: the positions of every brace and quote from
    // m_indexFrom to the end, and for each the closing depth just after it:
    // the most open blocks the text after it can still close, over every way
    // its quotes may pair up (a block at depth d can close from there exactly
    // when d <= that depth).
    bool m_indexed;
    int m_indexFrom;
    UArray<int> m_specials;
    UArray<int> m_closable;
    int m_cursor;
    bool m_tooLarge;
};

// The header syntax: the tokenizer
//   (?:\#.*?(?:(?=\#)|$))|(?:\#\?.*(?:(?=\#\?)|$))|[^\s=]+
// and the refiners ^(?!#[^?]).+ and (?:(?<=#\?)|(?=^[^#](?!\?))).+
class UTextScanner_Header
{
public:
    UTextScanner_Header(const unsigned char* text, int length);

    // The first kept token at or after 'start'; false when none is left.
    bool Find(int start, UTextToken& token);

private:
    const unsigned char* m_text;
    int m_length;
};

class UTextScanner_Regex
{
public:
    enum
    {
        FIND_TOKEN,
        FIND_NONE,
        FIND_ERROR
    };

    // Compiles the syntax's expressions (a rejected one raises ErrorDescription).
    explicit UTextScanner_Regex(const UTextSyntax& syntax);
    ~UTextScanner_Regex();

    // Searches from 'start': FIND_TOKEN with the token, FIND_NONE, or
    // FIND_ERROR with the engine's error code. 'next' is where the following
    // search starts (past the match, also past a dropped one).
    int Find(const unsigned char* text, int length, int start, UTextToken& token, int& next, int& error);

private:
    UTextScanner_Regex(const UTextScanner_Regex&) = delete;
    UTextScanner_Regex& operator=(const UTextScanner_Regex&) = delete;

    std::unique_ptr<URegex<unsigned char>> m_tokenizer;
    UArray<std::unique_ptr<URegex<unsigned char>>> m_refiners;
};

} // namespace kor
