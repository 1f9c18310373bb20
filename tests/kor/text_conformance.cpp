// The parser's tokens against Oniguruma itself: a plain search loop over the
// syntaxes' expressions as written, with the engine's limits raised so that it
// answers where its defaults would give up. Block tokens are compared level
// by level (each block's inner text tokenized again by both).
#include "kor/Utils/UTextParser.h"

#include "TextOracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using kor::UTextParser;
using kor::UTextSpan;
using kor::UTextSyntax;
using kor::UTextToken;
using texttest::Oracle;
using texttest::Token;

namespace {

std::string Show(const std::vector<Token>& tokens)
{
    std::string s;
    for (const Token& t : tokens)
        s += "(" + std::to_string(t.outerStart) + "," + std::to_string(t.outerLength) + "," +
             std::to_string(t.innerStart) + "," + std::to_string(t.innerLength) + ")";
    return s;
}

std::vector<Token> Expected(Oracle& oracle, const std::string& text)
{
    std::string problem;
    EXPECT_TRUE(oracle.IsValid(problem)) << problem;
    std::vector<Token> tokens;
    EXPECT_TRUE(oracle.Tokens(text, tokens)) << "engine error on " << text.substr(0, 200);
    return tokens;
}

// The expressions, written here from the syntaxes' descriptions rather than
// taken from the parser.
Oracle& BlockOracle()
{
    static Oracle oracle("(?mx)(\"[^\"]*\")|(\\{(?:\\g<1>|[^\\{\\}]|\\g<2>)*\\})|[^\\s\"\\{\\}]+",
                         { "(?m)(?<=\\A\\{).*(?=\\}\\Z)|(?<=\\A\").*(?=\"\\Z)|\\A[^\\{\"].*" });
    return oracle;
}

Oracle& HeaderOracle()
{
    static Oracle oracle("(?x)(?:\\#.*?(?:(?=\\#)|$))|(?:\\#\\?.*(?:(?=\\#\\?)|$))|[^\\s=]+",
                         { "^(?!#[^?]).+", "(?:(?<=#\\?)|(?=^[^#](?!\\?))).+" });
    return oracle;
}

std::vector<Token> Ours(UTextParser& parser)
{
    std::vector<Token> tokens;
    UTextToken t;
    while (parser.GetToken(t))
    {
        tokens.push_back({ t.m_outerStart, t.m_outerLength, t.m_innerStart, t.m_innerLength });
        parser.Skip();
    }
    EXPECT_FALSE(parser.HasFailed());
    return tokens;
}

// Compares one level, then every block's inner text as a level of its own
// (down to 'levels' levels: the engine takes a while for each). Answers the
// number of tokens compared.
size_t CompareBlockLevels(const std::string& text, int levels = 1 << 30, int depth = 0)
{
    const std::vector<Token> expected = Expected(BlockOracle(), text);
    UTextParser parser(UTextSpan(text.data(), int(text.size())), UTextSyntax::Block());
    const std::vector<Token> ours = Ours(parser);
    EXPECT_EQ(Show(ours), Show(expected)) << "text: " << text.substr(0, 200) << " (level " << depth << ")";
    if (!(ours == expected))
        return 0;
    size_t count = ours.size();
    if (depth + 1 < levels)
        for (const Token& t : ours)
            if (text[size_t(t.outerStart)] == '{')
                count +=
                    CompareBlockLevels(text.substr(size_t(t.innerStart), size_t(t.innerLength)), levels, depth + 1);
    return count;
}

} // namespace

TEST(TextConformance, BlockSyntaxTable)
{
    std::vector<std::string> texts = {
        "version 1",
        "name \"a b {c}\"",
        "mesh 0 { vertices { 1 2 3 } }",
        "\"\" {} {{}} \"a\"\"b\"",
        "a } b } {",
        "{ \"}\" } { \"{\" } {\"}\"}\"}",
        "{{\"}\"}",
        "{ \"a}\" b",
        "{\"}{\"}{\"}\"}",
        "\"lone",
        "x\"y\"z{w}v",
        "{\n\tname \"Mesh 1\"\r\n\tverts { 0.5 -1 2e3 }\n}\n",
        "tab\tvt\vff\fcr\rnl\nsp end",
        "high\x80\xff bytes {\xa0}",
        "{ \"a\" \"b\" \"c\" \"d\" \"e\" \"f\" \"g\" \"h\" \"i\" \"j\" \"k\" \"l\" }",
        // Unclosed: the engine tries every way the quotes can pair up.
        "{ \"a\" \"b\" \"c\" \"d\" \"e\" \"f\" \"g\" \"h\" \"i\" \"j\" \"k\" \"l\"",
        "{\"{\"}\"}\"{\"",
        "}{}{\"\"}{\"}}\"{",
    };
    for (const std::string& text : texts)
        CompareBlockLevels(text);
    // Deep nesting (the first levels), and a block of over a megabyte.
    CompareBlockLevels(std::string(1200, '{') + "deep \"q}\"" + std::string(1200, '}') + " after", 3);
    CompareBlockLevels(std::string(1200, '{') + "unbalanced" + std::string(1199, '}') + " after", 3);
    std::string big = "mesh {";
    for (int i = 0; i < 100000; ++i)
        big += " 1.2345 -0.5 \t";
    big += "\"name\" }";
    CompareBlockLevels(big);
}

TEST(TextConformance, BlockSyntaxRandomShortTexts)
{
    // Every small text over the characters that matter, then random longer ones.
    const char alphabet[] = { '{', '}', '"', 'a', ' ' };
    size_t tokens = 0;
    for (int length = 1; length <= 7; ++length)
    {
        int total = 1;
        for (int i = 0; i < length; ++i)
            total *= 5;
        for (int n = 0; n < total; ++n)
        {
            std::string text;
            for (int i = 0, k = n; i < length; ++i, k /= 5)
                text += alphabet[k % 5];
            tokens += CompareBlockLevels(text);
            if (HasFailure())
                return;
        }
    }
    std::mt19937 random(1);
    for (int n = 0; n < 8000; ++n)
    {
        std::string text;
        const int length = 8 + int(random() % 17);
        for (int i = 0; i < length; ++i)
            text += alphabet[random() % 5];
        tokens += CompareBlockLevels(text);
        if (HasFailure())
            return;
    }
    EXPECT_GT(tokens, 50000u);
}

TEST(TextConformance, HeaderSyntax)
{
    std::vector<std::string> texts = {
        "#?RADIANCE\n# made by hand\nFORMAT=32-bit_rle_rgbe\nGAMMA=1\nEXPOSURE=1.5\n\n-Y 2 +X 3\n",
        "#?A#?B #c#?d\n#\n#?\n?#x\n",
        "a=b==c = d\t#? e\r\nx?y ?z #?? a\n",
        "a#b #?c#?d #?? ## #?#? \v\f#x\ry\n\x80#?\xff",
    };
    const char alphabet[] = { '#', '?', '=', 'a', ' ', '\n', '\r', '\t' };
    std::mt19937 random(2);
    for (int n = 0; n < 20000; ++n)
    {
        std::string text;
        const int length = 1 + int(random() % 16);
        for (int i = 0; i < length; ++i)
            text += alphabet[random() % (n % 2 ? 6 : 8)];
        texts.push_back(text);
    }
    for (const std::string& text : texts)
    {
        UTextParser parser(text.c_str(), UTextSyntax::Header());
        ASSERT_EQ(Show(Ours(parser)), Show(Expected(HeaderOracle(), text))) << text;
    }
}
