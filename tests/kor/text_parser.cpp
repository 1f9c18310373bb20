// The text parser as its readers use it: the block and header syntaxes, the
// cursor's reads and their end values, stream parsers (position kept, text
// ending at the first NUL), block parsers on a token's inner text, the offset
// past the consumed tokens, engine errors, and the text output operations.
#include "kor/Utils/UStream_Memory.h"
#include "kor/Utils/UTextParser.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using kor::UString;
using kor::UTextParser;
using kor::UTextSpan;
using kor::UTextSyntax;
using kor::UTextToken;

namespace {

// Every token's inner text.
std::vector<std::string> Texts(UTextParser& parser)
{
    std::vector<std::string> texts;
    UString text;
    // A failed read also counts as the end, so this loop stops on an engine error too; a caller
    // that must tell the two apart asks HasFailed.
    while (!parser.AtEnd())
    {
        parser.NextText(text);
        texts.push_back(text.GetTextOrEmpty());
    }
    return texts;
}

std::vector<std::string> Texts(const std::string& text, const UTextSyntax& syntax)
{
    UTextParser parser(text.c_str(), syntax);
    return Texts(parser);
}

typedef std::vector<std::string> Words;

// Collects what a writer gets.
struct Output : kor::UStream_MemoryOutput
{
    std::string Text() const
    {
        // The length comes from Num, since the written bytes need not end in a NUL.
        return std::string(reinterpret_cast<const char*>(GetArray().GetData()), size_t(GetArray().Num()));
    }
};

// Takes a limited number of bytes, then refuses.
struct ShortOutput : kor::UStream_MemoryOutput
{
    explicit ShortOutput(unsigned long long room) : m_room(room) {}
    // Passes on as many bytes as there is room for and returns that number, so the writer sees
    // less than it asked for. Once the room is 0 the base class gets a count of 0, which it does
    // not treat as a failure: the returned count is the sign of a short write.
    unsigned long long Serialize(const void* buffer, unsigned long long count) override
    {
        const unsigned long long n = count < m_room ? count : m_room;
        m_room -= n;
        return kor::UStream_MemoryOutput::Serialize(buffer, n);
    }
    // Bytes still accepted. It cannot wrap below 0, because the amount subtracted is at most its
    // own value.
    unsigned long long m_room;
};

} // namespace

TEST(TextParser, BlockSyntaxTokens)
{
    // The words are inner texts, without the quotes or braces but with the blanks inside them. A
    // quote or brace that has no partner acts as a separator, so the text after it falls apart
    // into plain words. A brace inside a quoted string does not close a block.
    struct Case
    {
        const char* text;
        Words words;
    } cases[] = {
        { "version 1", { "version", "1" } },
        { "name \"a b {c}\"", { "name", "a b {c}" } },
        { "\"\" {} x", { "", "", "x" } },
        { "a } b", { "a", "b" } },
        { "a{b}c", { "a", "b", "c" } },
        { "\"unclosed x y", { "unclosed", "x", "y" } },
        { "{ unclosed x", { "unclosed", "x" } },
        { "{ \"}\" }", { " \"}\" " } },
        { "\t\r\n\v\f ", {} },
        { "", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Texts(c.text, UTextSyntax::Block()), c.words) << c.text;
}

TEST(TextParser, NestedBlocksParseAgain)
{
    UTextParser parser("mesh 0 { vertices { 1 2 3 } }", UTextSyntax::Block());
    UString text;
    parser.NextText(text);
    EXPECT_STREQ(text.GetText(), "mesh");
    EXPECT_EQ(parser.NextInteger(), 0);
    // NextSpan hands out the block's inner text and moves the outer parser past the whole block,
    // which is why the outer one is at its end right after.
    UTextParser block(parser.NextSpan(), parser.GetSyntax());
    EXPECT_TRUE(parser.AtEnd());
    EXPECT_TRUE(block.PeekIs("vertices"));
    // PeekIs does not consume the token, so it has to be skipped before the inner block can be
    // read.
    block.Skip();
    UTextParser inner(block.NextSpan(), UTextSyntax::Block());
    EXPECT_TRUE(block.AtEnd());
    EXPECT_EQ(inner.NextInteger(), 1);
    EXPECT_EQ(inner.NextFloat(), 2.0f);
    EXPECT_EQ(inner.NextInteger(), 3);
    EXPECT_TRUE(inner.AtEnd());
}

TEST(TextParser, ReadsAtEndKeepAnsweringEndValues)
{
    UTextParser parser("only", UTextSyntax::Block());
    EXPECT_FALSE(parser.AtEnd());
    // The token is no number and reads as 0, but it is consumed all the same.
    EXPECT_EQ(parser.NextInteger(), 0);
    EXPECT_TRUE(parser.AtEnd());
    UString text("previous");
    parser.NextText(text);
    // A text read from a parser is always set, even at end.
    EXPECT_FALSE(text.IsNull());
    // The single element is the terminating NUL; the previous text is gone.
    EXPECT_EQ(text.Num(), 1);
    EXPECT_EQ(parser.NextInteger(), 0);
    EXPECT_EQ(parser.NextFloat(), 0.0f);
    EXPECT_STREQ(parser.PeekText().GetText(), "");
    // Skipping past the end changes nothing: the index stays at the one token that was read, and
    // the consumed end at 4, the length of "only".
    parser.Skip(5);
    EXPECT_EQ(parser.GetTokenIndex(), 1);
    EXPECT_EQ(parser.GetConsumedEnd(), 4);

    // An empty quoted string's text is set too.
    UTextParser empty("\"\"", UTextSyntax::Block());
    empty.NextText(text);
    EXPECT_FALSE(text.IsNull());
    EXPECT_EQ(text.Length(), 0);
}

TEST(TextParser, TokenSpans)
{
    UTextParser parser("  ab \"cd\" {e {f}}", UTextSyntax::Block());
    // Each row is outer start, outer length, inner start, inner length. The quoted string takes
    // offsets 5 to 8, so its inner text starts at 6 and is 4 - 2 = 2 long; the block takes 10 to
    // 16 and keeps "e {f}", 5 characters from 11.
    const int expected[][4] = { { 2, 2, 2, 2 }, { 5, 4, 6, 2 }, { 10, 7, 11, 5 } };
    for (const auto& e : expected)
    {
        UTextToken token;
        ASSERT_TRUE(parser.GetToken(token));
        EXPECT_EQ(token.m_outerStart, e[0]);
        EXPECT_EQ(token.m_outerLength, e[1]);
        EXPECT_EQ(token.m_innerStart, e[2]);
        EXPECT_EQ(token.m_innerLength, e[3]);
        parser.Skip();
        // The consumed end includes the closing delimiter: 5 + 4 = 9 after the quoted string.
        EXPECT_EQ(parser.GetConsumedEnd(), e[0] + e[1]);
    }
    UTextToken token;
    EXPECT_FALSE(parser.GetToken(token));
}

TEST(TextParser, Integers)
{
    // A number is read from the front of the token up to the first character that does not fit,
    // and values beyond the int range stop at its limits. A quoted or braced 5 gives 0 although
    // its inner text is a digit. The form -2147483647 - 1 is used because 2147483648 does not fit
    // an int literal.
    struct Case
    {
        const char* text;
        int value;
    } cases[] = {
        { "12abc", 12 },
        { "abc", 0 },
        { "-7", -7 },
        { "+8", 8 },
        { "2147483647", 2147483647 },
        { "2147483648", 2147483647 },
        { "99999999999999999999999", 2147483647 },
        { "-2147483648", -2147483647 - 1 },
        { "-2147483649", -2147483647 - 1 },
        { "-99999999999999999999999", -2147483647 - 1 },
        { "\"5\"", 0 },
        { "{5}", 0 },
    };
    for (const Case& c : cases)
    {
        UTextParser parser(c.text, UTextSyntax::Block());
        EXPECT_EQ(parser.NextInteger(), c.value) << c.text;
        // The whole token is used up, so "12abc" does not leave "abc" for the next read.
        EXPECT_TRUE(parser.AtEnd()) << c.text;
    }
}

TEST(TextParser, FloatsAsAtofRoundedToFloat)
{
    // The value is rounded to double first and to float second, and the parser must give the same
    // result. For example 16777217 is 2^24 + 1, halfway between two floats, and goes to the even
    // one, 16777216. Other entries overflow to infinity, underflow to zero, or stop in the middle
    // of an exponent or a hex prefix.
    const char* texts[] = {
        "0",
        "1",
        "-1",
        "+2.5",
        "1.2345",
        "-0.0001",
        "3.4028235e38",
        "1e39",
        "-1e39",
        "3.40282357e38",
        "1e-50",
        "1.17549435e-38",
        "1e-45",
        "0.1",
        "123456789012345678901234567890",
        "1.5e",
        "1e+",
        "2e3x",
        "0x1p3",
        "0X1.8P1",
        "-0x10",
        "0x",
        "0xg",
        "inf",
        "-Infinity",
        "nan",
        ".5",
        "5.",
        ".",
        "-",
        "abc",
        "0.000000000000000000000000000000000000000000001",
        "9007199254740993",
        "1e22",
        "1e23",
        "4.35e-07",
        "0.30000001192092896",
        "16777217",
        "1e-400",
        "1e400",
    };
    for (const char* text : texts)
    {
        UTextParser parser(text, UTextSyntax::Block());
        const float ours = parser.NextFloat();
        // strtod is atof without its error rule; it is the C99 reading on every
        // runtime (Microsoft's old atof knows neither hex floats nor infinities).
        const float reference = float(strtod(text, nullptr));
        // NaN is not equal to itself, so it needs a check of its own.
        if (std::isnan(reference))
            EXPECT_TRUE(std::isnan(ours)) << text;
        else
        {
            EXPECT_EQ(ours, reference) << text;
            // 0.0 and -0.0 compare equal, so the sign is compared separately.
            EXPECT_EQ(std::signbit(ours), std::signbit(reference)) << text;
        }
    }

    // Random decimal numbers of every length against atof.
    std::mt19937 random(11);
    // The values stay below 2^32 * 2^19 = 2^51, which is 16 digits; with sign, point, up to 11
    // decimals and the NUL that is 30 characters, well within the buffer.
    for (int i = 0; i < 20000; ++i)
    {
        char text[64];
        const int digits = int(random() % 12);
        snprintf(text, sizeof text, "%s%.*f", random() % 2 ? "-" : "", digits,
                 std::ldexp(double(random()), int(random() % 80) - 60));
        UTextParser parser(text, UTextSyntax::Block());
        ASSERT_EQ(parser.NextFloat(), float(atof(text))) << text;
    }
}

TEST(TextParser, ThreeFloats)
{
    UTextParser parser("1 2.5 -3 4", UTextSyntax::Block());
    float values[3];
    parser.NextThreeFloats(values);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], 2.5f);
    EXPECT_EQ(values[2], -3.0f);
    // Shows that exactly three tokens were consumed.
    EXPECT_EQ(parser.NextInteger(), 4);
}

TEST(TextParser, HeaderSyntax)
{
    // A '#' comment gives no word and ends at the next '#' or at the line's end, so "a #b #c"
    // leaves just "a". A "#?" line gives the text behind the mark, up to the next "#?". The equals
    // sign separates words like a blank does, and a word whose second character is a question mark
    // is dropped whole.
    struct Case
    {
        const char* text;
        Words words;
    } cases[] = {
        { "#?RADIANCE\n", { "RADIANCE" } },
        { "# made by hand, with words\n", {} },
        { "FORMAT=32-bit_rle_rgbe\n", { "FORMAT", "32-bit_rle_rgbe" } },
        // One-character words are words.
        { "-Y 2 +X 3\n", { "-Y", "2", "+X", "3" } },
        { "GAMMA=1\nEXPOSURE=2\n", { "GAMMA", "1", "EXPOSURE", "2" } },
        { "a #b #c\nd", { "a", "d" } },
        { "#?A#?B", { "A", "B" } },
        { "x?y z", { "z" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Texts(c.text, UTextSyntax::Header()), c.words) << c.text;
}

TEST(TextParser, HeaderLongLinesAreOrdinaryTokens)
{
    // Lines of megabytes: one word, one comment, one "#?" line.
    const std::string word(3 << 20, 'w');
    const std::string text = word + "\n# " + word + "\n#?" + word + "\nEND";
    UTextParser parser(text.c_str(), UTextSyntax::Header());
    UTextToken token;
    ASSERT_TRUE(parser.GetToken(token));
    EXPECT_EQ(token.m_outerLength, int(word.size()));
    parser.Skip();
    ASSERT_TRUE(parser.GetToken(token));
    // The comment line gives no token, so this is already the "#?" line. Its text starts after two
    // words, two line ends, "# " and "#?": 2 * size + 2 + 2 + 2.
    EXPECT_EQ(token.m_innerStart, int(2 * word.size() + 6));
    EXPECT_EQ(token.m_innerLength, int(word.size()));
    parser.Skip();
    EXPECT_TRUE(parser.PeekIs("END"));
    EXPECT_FALSE(parser.HasFailed());
}

TEST(TextParser, HeaderFromStreamLeavesPixelsUnread)
{
    std::string file = "#?RADIANCE\n# comment\nFORMAT=32-bit_rle_rgbe\nGAMMA=1\nEXPOSURE=0.5\n\n-Y 2 +X 3\n";
    // Taken before the pixels are appended, so it is the offset of the first pixel byte.
    const size_t header = file.size();
    const unsigned char pixels[8] = { 128, 64, 0, 129, 1, 2, 3, 4 };
    file.append(reinterpret_cast<const char*>(pixels), sizeof pixels);
    kor::UStream_MemoryInput stream(file.data(), file.size());
    UTextParser parser(&stream, UTextSyntax::Header());
    // The parser has read the text by now but put the stream back where it was.
    EXPECT_EQ(stream.GetPosition(), 0u);
    // The text ends at the first NUL (in the third pixel byte).
    EXPECT_EQ(parser.GetLength(), int(header + 2));
    UString text;
    parser.NextText(text);
    EXPECT_STREQ(text.GetText(), "RADIANCE");
    EXPECT_TRUE(parser.PeekIs("FORMAT"));
    parser.Skip();
    parser.NextText(text);
    EXPECT_STREQ(text.GetText(), "32-bit_rle_rgbe");
    // Passes the name GAMMA, so that the next read takes its value; the same pairing holds for
    // EXPOSURE, -Y and +X below.
    parser.Skip();
    EXPECT_EQ(parser.NextFloat(), 1.0f);
    parser.Skip();
    EXPECT_EQ(parser.NextFloat(), 0.5f);
    EXPECT_TRUE(parser.PeekIs("-Y"));
    parser.Skip();
    EXPECT_EQ(parser.NextInteger(), 2);
    parser.Skip();
    EXPECT_EQ(parser.NextInteger(), 3);
    // Just past "3": the resolution line's line end, then the pixels.
    EXPECT_EQ(parser.GetConsumedEnd(), int(header - 1));
    // Equal to the text offset here, because the parser was made with the stream at position 0.
    EXPECT_EQ(parser.GetConsumedStreamPosition(), header - 1);
}

TEST(TextParser, StreamParserReadsFromThePositionAndPutsItBack)
{
    const std::string file = "skipped signature k7map version 1";
    kor::UStream_MemoryInput stream(file.data(), file.size());
    // Passes "skipped ", 7 letters and a blank, so the parser's text begins at stream position 8.
    stream.Skip(8);
    UTextParser parser(&stream, UTextSyntax::Block());
    EXPECT_EQ(stream.GetPosition(), 8u);
    // Reading up to the end of the stream must not leave the failure flag behind for the stream's
    // next user.
    EXPECT_FALSE(stream.m_failed);
    EXPECT_EQ(Texts(parser), (Words{ "signature", "k7map", "version", "1" }));
    // The consumed text is counted from the position where the parser began: 8 + 25 = 33, the size
    // of the file.
    EXPECT_EQ(parser.GetConsumedStreamPosition(), file.size());

    // A stream at its end gives an empty text.
    stream.SeekEnd();
    UTextParser atEnd(&stream, UTextSyntax::Block());
    EXPECT_TRUE(atEnd.AtEnd());
    EXPECT_FALSE(atEnd.HasFailed());
}

TEST(TextParser, MissingStreamIsAContractViolation)
{
    try
    {
        // The cast picks the stream constructor; a bare nullptr would fit the one for C strings as
        // well.
        UTextParser parser(static_cast<kor::IStream_Input*>(nullptr), UTextSyntax::Block());
        FAIL() << "no error";
    }
    catch (const kor::ErrorDescription& error)
    {
        EXPECT_STREQ(error.GetMessage(), "'assure' failed: text");
        EXPECT_STREQ(error.GetHistory(),
                     "kor::TextParserPolicy_ParseStream<unsigned char>::TextParserPolicy_ParseStream()");
    }
}

TEST(TextParser, SpanEndsAtItsFirstNul)
{
    const char text[] = "a b\0c d";
    // The length of 7 leaves out the literal's own closing NUL but covers the one in the middle,
    // which is where the text has to end.
    UTextParser parser(UTextSpan(text, int(sizeof text - 1)), UTextSyntax::Block());
    EXPECT_EQ(Texts(parser), (Words{ "a", "b" }));
}

TEST(TextParser, EngineErrorFailsTheRead)
{
    // A tokenizer that backtracks exponentially hits the engine's retry limit.
    const UTextSyntax syntax = { "(?:a|a)*c|b", nullptr, 0, kor::TEXT_SCANNER_ENGINE };
    // The run of 28 letters is followed by b and not by c, and each letter can match through
    // either branch, so the engine faces about 2^28, or 268 million, ways to fail.
    const std::string text = "b " + std::string(28, 'a') + "bc b";
    UTextParser parser(text.c_str(), syntax);
    // The first "b" lies before the costly run, so it is found normally and the error surfaces
    // when the next token is asked for.
    EXPECT_FALSE(parser.HasFailed());
    EXPECT_TRUE(parser.PeekIs("b"));
    parser.Skip();
    // A failed search looks like the end of the text; HasFailed and GetFailure tell the
    // difference.
    EXPECT_TRUE(parser.AtEnd());
    EXPECT_TRUE(parser.HasFailed());
    EXPECT_STREQ(parser.GetFailure().GetText(), "retry-limit-in-match over");
}

TEST(TextParser, CustomSyntaxWithEmptyMatchesMovesOn)
{
    const char* const refiners[] = { "." };
    // "x*" matches the empty string at a, at b and at the blank. The refiner needs one character,
    // so those matches are dropped, and the parser has to step forward by itself or it would find
    // the same empty match again. At "xx" the refiner keeps the first character, which gives the
    // single "x".
    const UTextSyntax syntax = { "x*", refiners, 1, kor::TEXT_SCANNER_ENGINE };
    EXPECT_EQ(Texts("ab xx", syntax), (Words{ "x" }));
}

TEST(TextParser, BadCustomExpressionRaisesTheEngineMessage)
{
    const UTextSyntax syntax = { "a(b", nullptr, 0, kor::TEXT_SCANNER_ENGINE };
    try
    {
        // The error must come out of the constructor, before any token is read; otherwise the next
        // line fails the test.
        UTextParser parser("ab", syntax);
        FAIL() << "no error";
    }
    catch (const kor::ErrorDescription& error)
    {
        EXPECT_STREQ(error.GetMessage(), "end pattern with unmatched parenthesis");
    }
}

TEST(TextParser, FormatsNumbersLikePrintf)
{
    // Must hold the longest text: -FLT_MAX takes a sign, 39 digits, a point, four decimals and the
    // NUL, 46 characters in all.
    char ours[UTextParser::FLOAT_TEXT_SIZE];
    char theirs[400];
    // 0.03125 and 0.09375 are exact in binary and lie halfway between two four-decimal texts, so
    // they show the rounding of ties: to the even digit, 0.0312 and 0.0938. Negative zero and
    // -0.00005f test that the sign is kept, the others the largest values, infinities and NaN.
    const float special[] = { 0.0f,     -0.0f,    1.0f,      -1.0f,        0.00005f, -0.00005f,
                              0.03125f, 0.09375f, 1.00005f,  999999999.0f, 1e9f,     FLT_MAX,
                              -FLT_MAX, FLT_MIN,  HUGE_VALF, -HUGE_VALF,   NAN,      123.45678f };
    for (float value : special)
    {
        UTextParser::FormatFloat(ours, value);
        snprintf(theirs, sizeof theirs, "%.4f", double(value));
        EXPECT_STREQ(ours, theirs);
    }
    std::mt19937 random(5);
    for (int i = 0; i < 200000; ++i)
    {
        // Raw bits reach every kind of float, including denormals, infinities and NaN, but few of
        // everyday size. Odd rounds therefore replace the value with a random 32-bit integer
        // divided by up to 2^39.
        uint32_t bits = uint32_t(random());
        float value;
        memcpy(&value, &bits, 4);
        if (i % 2)
            value = float(std::ldexp(double(int32_t(random())), -int(random() % 40)));
        const int length = UTextParser::FormatFloat(ours, value);
        snprintf(theirs, sizeof theirs, "%.4f", double(value));
        ASSERT_STREQ(ours, theirs) << bits;
        // The returned length leaves out the terminating NUL.
        ASSERT_EQ(length, int(strlen(theirs)));
    }
    // The largest value has 10 digits, which leaves room for the NUL.
    char number[12];
    const unsigned values[] = { 0u, 7u, 10u, 4294967295u };
    for (unsigned value : values)
    {
        UTextParser::FormatUnsigned(number, value);
        EXPECT_EQ(std::string(number), std::to_string(value));
    }
}

TEST(TextParser, WritersReportShortWrites)
{
    Output out;
    const float three[3] = { 1.0f, -2.5f, 0.25f };
    EXPECT_TRUE(UTextParser::WriteText(out, "mesh "));
    EXPECT_TRUE(UTextParser::WriteUnsigned(out, 42));
    EXPECT_TRUE(UTextParser::WriteText(out, " "));
    EXPECT_TRUE(UTextParser::WriteFloat(out, 0.5f));
    EXPECT_TRUE(UTextParser::WriteText(out, " "));
    EXPECT_TRUE(UTextParser::WriteThreeFloats(out, three));
    // Three floats are written with one blank between them and none after the last.
    EXPECT_EQ(out.Text(), "mesh 42 0.5000 1.0000 -2.5000 0.2500");

    // "1.0000" needs 6 bytes and 3 are taken, so the first write already falls short; the later
    // ones find no room at all.
    ShortOutput full(3);
    EXPECT_FALSE(UTextParser::WriteFloat(full, 1.0f));
    EXPECT_FALSE(UTextParser::WriteText(full, "x"));
    EXPECT_FALSE(UTextParser::WriteUnsigned(full, 1));
    EXPECT_FALSE(UTextParser::WriteThreeFloats(full, three));
}

TEST(TextParser, DeepNestingAndHostileBlocks)
{
    // 5000 levels, each read by a block parser of its own.
    const int depth = 5000;
    const std::string deep = std::string(depth, '{') + "core" + std::string(depth, '}');
    // Each round replaces the span with one handed out by a parser that is destroyed at the end of
    // that round, so the spans have to point into deep itself, which stays unchanged throughout.
    UTextSpan span(deep.data(), int(deep.size()));
    for (int level = 0; level < depth; ++level)
    {
        UTextParser parser(span, UTextSyntax::Block());
        UTextToken token;
        ASSERT_TRUE(parser.GetToken(token)) << level;
        // The block fills its whole span, 10004 characters at level 0 and 2 fewer at each level
        // below, until the 4 letters of "core" are left.
        ASSERT_EQ(token.m_outerLength, span.m_length) << level;
        span = parser.NextSpan();
        ASSERT_TRUE(parser.AtEnd());
    }
    EXPECT_TRUE(UTextParser(span, UTextSyntax::Block()).PeekIs("core"));

    // An unclosed brace before many quoted strings: the quotes are words'
    // delimiters again, found in one pass.
    std::string unclosed = "{";
    for (int i = 0; i < 2000; ++i)
        unclosed += " \"q\"";
    UTextParser parser(unclosed.c_str(), UTextSyntax::Block());
    int count = 0;
    while (!parser.AtEnd())
    {
        // An ASSERT leaves the test at the first wrong token rather than repeating the failure
        // thousands of times.
        ASSERT_TRUE(parser.PeekIs("q"));
        parser.Skip();
        ++count;
    }
    EXPECT_EQ(count, 2000);

    // Many unclosed braces, each tried as a block.
    const std::string braces = std::string(200000, '{') + "x";
    // No brace has a partner, so each one is a separator and the last letter is the single word.
    // Scanning the rest of the text anew for every brace would cost about 200000 * 200000 / 2, or
    // 20 billion, steps.
    EXPECT_EQ(Texts(braces, UTextSyntax::Block()), Words{ "x" });
}

TEST(TextParser, LargeBlockIsOneToken)
{
    std::string text = "mesh 0 {";
    for (int i = 0; i < 400000; ++i)
        text += " 1.5 \"n\" {x}";
    text += " } tail";
    UTextParser parser(text.c_str(), UTextSyntax::Block());
    // Passes "mesh" and "0", so that NextSpan takes the block of 400000 groups as one token.
    parser.Skip(2);
    UTextParser block(parser.NextSpan(), UTextSyntax::Block());
    EXPECT_TRUE(parser.PeekIs("tail"));
    int numbers = 0;
    while (!block.AtEnd())
    {
        // Each round reads one group of three tokens: the number here, then the quoted "n" and the
        // block {x}, which the Skip below passes together.
        ASSERT_EQ(block.NextFloat(), 1.5f);
        ASSERT_TRUE(block.PeekIs("n"));
        block.Skip(2);
        ++numbers;
    }
    EXPECT_EQ(numbers, 400000);
}
