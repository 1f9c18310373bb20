// URegex: compile errors carry the engine's message and the constructor's
// guard; searches see the whole subject (anchors, look-behinds) and report
// the match, the groups, a mismatch or an engine error.
#include "kor/Utils/URegex.h"

#include <gtest/gtest.h>

#include <string>

using Regex = kor::URegex<unsigned char>;

namespace {

const unsigned char* Bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

} // namespace

TEST(TextRegex, RejectedPatternsRaiseTheEngineMessage)
{
    struct Case
    {
        const char* pattern;
        const char* message;
    } cases[] = {
        { "a(b", "end pattern with unmatched parenthesis" },
        { "[a", "premature end of char-class" },
        { "\\g<x>", "undefined name <x> reference" },
    };
    for (const Case& c : cases)
    {
        try
        {
            Regex regex(c.pattern);
            ADD_FAILURE() << c.pattern;
        }
        catch (const kor::ErrorDescription& error)
        {
            EXPECT_STREQ(error.GetMessage(), c.message);
            EXPECT_STREQ(error.GetHistory(),
                         "kor::URegex<unsigned char>::CreateOnigRegex() <- kor::URegex<unsigned char>::URegex()");
            EXPECT_EQ(error.GetLine(), 145);
            EXPECT_STREQ(error.GetFile(), "kor/Utils/URegex");
        }
    }
}

TEST(TextRegex, SearchesTheWholeSubject)
{
    Regex regex("(?<=x)(b+)|\\Ac");
    const std::string text = "cab xbb";
    int length = 0;
    EXPECT_EQ(regex.Search(Bytes(text), int(text.size()), 0, length), 0);
    EXPECT_EQ(length, 1);
    // From 1 on, "\A" no longer matches, and the look-behind sees the "x"
    // before the start.
    EXPECT_EQ(regex.Search(Bytes(text), int(text.size()), 5, length), 5);
    EXPECT_EQ(length, 2);
    int start = 0, groupLength = 0;
    EXPECT_TRUE(regex.GetGroup(1, start, groupLength));
    EXPECT_EQ(start, 5);
    EXPECT_EQ(groupLength, 2);
    EXPECT_FALSE(regex.GetGroup(2, start, groupLength));
    // A subject cut before the "x" hides it from the look-behind.
    EXPECT_EQ(regex.Search(Bytes(text) + 5, 2, 0, length), Regex::SEARCH_MISMATCH);
    EXPECT_EQ(regex.Search(Bytes(text), int(text.size()), 8, length), Regex::SEARCH_MISMATCH);
    EXPECT_STREQ(regex.GetPattern().GetText(), "(?<=x)(b+)|\\Ac");
}

TEST(TextRegex, EmptyPatternAndSubject)
{
    Regex regex("");
    int length = 7;
    EXPECT_EQ(regex.Search(nullptr, 0, 0, length), 0);
    EXPECT_EQ(length, 0);
}

TEST(TextRegex, EngineErrorsComeBackWithTheirText)
{
    Regex regex("(?:a|a)*c");
    const std::string text = std::string(28, 'a') + "bc";
    int length = 0;
    const int result = regex.Search(Bytes(text), int(text.size()), 0, length);
    EXPECT_LT(result, Regex::SEARCH_MISMATCH);
    EXPECT_STREQ(Regex::ErrorText(result).GetText(), "retry-limit-in-match over");
}
