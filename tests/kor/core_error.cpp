// ErrorDescription: cutting of message, file and history, the history
// boundary at 4089/4090 characters, the report text, assure, raises and the
// history guard.
#include "kor/Utils/ErrorDescription.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using kor::ErrorDescription;

namespace {

// Renders the report and returns it as a string. The buffer holds the longest message (1023) and
// the longest history (4095) together with the labels, so the tests that use this helper compare
// uncut text.
std::string Report(const ErrorDescription& error)
{
    char buffer[8192];
    error.GetReport(buffer, sizeof(buffer));
    return buffer;
}

// Builds an error whose history has a chosen size. The length must lie between 2 and 4095: below 2
// the unsigned subtraction wraps around, and above 4095 the history is cut instead of filled
// exactly.
ErrorDescription WithHistory(size_t length)
{
    // A name of length - 2 characters plus "()" fills the history exactly.
    return ErrorDescription(1, "f.cpp", std::string(length - 2, 'h').c_str(), "m");
}

} // namespace

TEST(CoreError, MessageIsCutTo1023Characters)
{
    const struct
    {
        size_t length;
        // 1023 and 1024 sit on either side of the limit: the first is stored whole, the second
        // loses one character.
        size_t stored;
    } cases[] = { { 0, 0 }, { 1023, 1023 }, { 1024, 1023 }, { 5000, 1023 } };
    for (const auto& c : cases)
    {
        const std::string message(c.length, 'x');
        ErrorDescription error(77, "file.cpp", "op", message.c_str());
        EXPECT_EQ(strlen(error.GetMessage()), c.stored) << c.length;
        EXPECT_EQ(std::string(error.GetMessage()), message.substr(0, c.stored));
        EXPECT_STREQ(error.GetFile(), "file.cpp");
        EXPECT_EQ(error.GetLine(), 77);
        EXPECT_EQ(error.GetType(), ErrorDescription::UNKNOWN);
    }
}

TEST(CoreError, FileKeepsThePartAfterTheFirstColonAndIsCutTo259)
{
    const struct
    {
        // The part up to the first colon is dropped before the length is cut. The last case proves
        // the order: "X:" plus 400 characters keeps 259 of them, while cutting first would leave
        // only 257.
        std::string file;
        std::string stored;
    } cases[] = {
        { "C:\\src\\kor\\a.cpp", "\\src\\kor\\a.cpp" },
        { "a:b:c", "b:c" },
        { ".\\src\\a.cpp", ".\\src\\a.cpp" },
        { "src/a.cpp", "src/a.cpp" },
        { std::string(259, 'p'), std::string(259, 'p') },
        { std::string(300, 'p'), std::string(259, 'p') },
        { "X:" + std::string(400, 'q'), std::string(259, 'q') },
    };
    for (const auto& c : cases)
    {
        ErrorDescription error(-5, c.file.c_str(), "op", "m");
        EXPECT_EQ(std::string(error.GetFile()), c.stored) << c.file;
        EXPECT_EQ(error.GetLine(), -5);
    }
}

TEST(CoreError, NullTextsGiveEmptyFields)
{
    // A null name leaves the history empty, without even the "()" that a real name gets.
    ErrorDescription error(3, nullptr, nullptr, nullptr);
    EXPECT_STREQ(error.GetMessage(), "");
    EXPECT_STREQ(error.GetFile(), "");
    EXPECT_STREQ(error.GetHistory(), "");
}

TEST(CoreError, OperationNameOpensTheHistory)
{
    EXPECT_STREQ(ErrorDescription(1, "f", "kor::A::B", "m").GetHistory(), "kor::A::B()");
    // 4093 characters plus "()" make 4095, the longest history that is stored.
    const std::string fits(4093, 'n');
    EXPECT_EQ(std::string(ErrorDescription(1, "f", fits.c_str(), "m").GetHistory()), fits + "()");
    // With 4094 characters one place is still free, yet no "(" appears: the opening name gets both
    // parentheses or neither. The callers appended later behave differently, see HistoryBoundary.
    const std::string longer(4094, 'n');
    EXPECT_EQ(std::string(ErrorDescription(1, "f", longer.c_str(), "m").GetHistory()), std::string(4094, 'n'));
    const std::string longest(9000, 'n');
    EXPECT_EQ(std::string(ErrorDescription(1, "f", longest.c_str(), "m").GetHistory()), std::string(4095, 'n'));
}

TEST(CoreError, PropagationAppendsCallers)
{
    // Each constructor call that takes an existing error copies it and appends one caller, so the
    // history reads from the innermost operation outwards. Message, file and line stay those of
    // the place where the error arose.
    ErrorDescription g(10, "g.cpp", "g", "boom");
    ErrorDescription f(g, "f");
    ErrorDescription e(f, "e");
    EXPECT_STREQ(e.GetHistory(), "g() <- f() <- e()");
    EXPECT_STREQ(e.GetMessage(), "boom");
    EXPECT_STREQ(e.GetFile(), "g.cpp");
    EXPECT_EQ(e.GetLine(), 10);

    // An error without a name starts with an empty history. A named caller then opens it without
    // an arrow, but a missing caller name still writes the arrow before "(unknown)".
    ErrorDescription anonymous(1, "f", nullptr, "m");
    EXPECT_STREQ(ErrorDescription(anonymous, "f").GetHistory(), "f()");
    EXPECT_STREQ(ErrorDescription(anonymous, nullptr).GetHistory(), " <- (unknown)");
    // An empty caller name counts as missing, just like null.
    EXPECT_STREQ(ErrorDescription(g, "").GetHistory(), "g() <- (unknown)");
}

TEST(CoreError, HistoryBoundary)
{
    // " <- x()" has 7 characters, and 4088 + 7 = 4095 is the last sum that fits whole.
    const ErrorDescription at4088 = WithHistory(4088);
    const std::string normal = ErrorDescription(at4088, "x").GetHistory();
    EXPECT_EQ(normal.size(), 4095u);
    EXPECT_EQ(normal.substr(4088), " <- x()");

    // One character more in the history and the same suffix would need 4096, so only its closing
    // parenthesis is lost.
    const ErrorDescription at4089 = WithHistory(4089);
    const std::string cut = ErrorDescription(at4089, "x").GetHistory();
    EXPECT_EQ(cut.size(), 4095u);
    EXPECT_EQ(cut.substr(4089), " <- x(");

    // A full history takes nothing more; a long caller is cut.
    const ErrorDescription full = WithHistory(4095);
    EXPECT_EQ(std::string(ErrorDescription(full, "x").GetHistory()), std::string(full.GetHistory()));
    const std::string longCaller(5000, 'c');
    // The starting history is 8 letters plus "()", so the arrow begins at index 10. The caller's
    // name fills the rest, and the parentheses that would follow it no longer fit.
    const std::string cutCaller = ErrorDescription(WithHistory(10), longCaller.c_str()).GetHistory();
    EXPECT_EQ(cutCaller.size(), 4095u);
    EXPECT_EQ(cutCaller.substr(8, 6), "() <- ");

    // Not enough room for " <- (unknown)": as much of it as fits.
    const std::string unknown = ErrorDescription(WithHistory(4090), nullptr).GetHistory();
    // 4095 - 4090 leaves 5 characters, which is exactly " <- (".
    EXPECT_EQ(unknown.substr(4090), " <- (");
}

TEST(CoreError, ReportText)
{
    // An empty message and an empty history are both printed as "(n/a)", so neither heading stands
    // without text. File and line do not appear in the report.
    EXPECT_EQ(Report(ErrorDescription(1, "f", "kor::X::Y", "")),
              "Type:\r\nUNKNOWN\r\n\r\nMessage:\r\n(n/a)\r\n\r\nHistory:\r\nkor::X::Y()");
    EXPECT_EQ(Report(ErrorDescription(1, "f", nullptr, "bad")),
              "Type:\r\nUNKNOWN\r\n\r\nMessage:\r\nbad\r\n\r\nHistory:\r\n(n/a)");
    EXPECT_STREQ(ErrorDescription::GetTypeName(ErrorDescription::UNKNOWN), "UNKNOWN");
    EXPECT_STREQ(ErrorDescription::GetTypeName(ErrorDescription::BAD_ALLOC), "BAD_ALLOC");

    // A small buffer gets a cut, terminated report.
    char small[8];
    // "Type:\r\n" is 7 characters, which with the terminator fills the 8 bytes completely.
    ErrorDescription(1, "f", "g", "m").GetReport(small, sizeof(small));
    EXPECT_STREQ(small, "Type:\r\n");
}

namespace {

// Counts how often the condition given to assure is run. A macro that repeats its argument would
// run it twice, and the side effect would show that.
int g_evaluations = 0;

bool CountedFalse()
{
    ++g_evaluations;
    return false;
}

// The condition mixes comparison, && and a shift in parentheses so that the test can check that
// the expression text survives unchanged. 3 passes, 0 fails on the first half.
void AssureInNamedOperation(int value)
{
    // Puts a name in scope that assure and KOR_RAISE pick up as the first entry of the history.
    KOR_OPERATION("kor::Test::Named");
    assure(value > 0 && value < (1 << 4));
}

void AssureWithoutName()
{
    assure(CountedFalse());
}

void RaiseInNamedOperation()
{
    KOR_OPERATION("kor::Test::Raise");
    KOR_RAISE("current path longer than 4096 bytes");
}

// The mode selects how the guarded body ends: 1 raises in a callee with its own name, 2 throws a
// foreign exception, 3 fails an assure in this very function, and other values return ten times
// the mode.
int Guarded(int mode)
{
    // The two guard macros enclose the body and have to be used as a pair. An exception leaving
    // the body passes on as an ErrorDescription with the guard's name in its history.
    KOR_GUARD_BEGIN("kor::Test::Guarded")
    if (mode == 1)
        RaiseInNamedOperation();
    if (mode == 2)
        throw std::runtime_error("not ours");
    if (mode == 3)
        assure(mode == 0);
    return mode * 10;
    KOR_GUARD_END
}

// A second guard around the first, so that each error that gets here has crossed two levels and
// the order of the names can be checked.
int Outer(int mode)
{
    KOR_GUARD_BEGIN("kor::Test::Outer")
    return Guarded(mode);
    KOR_GUARD_END
}

} // namespace

TEST(CoreError, AssureRaisesWithExpressionTextAndOperation)
{
    EXPECT_NO_THROW(AssureInNamedOperation(3));
    try
    {
        AssureInNamedOperation(0);
        FAIL() << "no exception";
    }
    catch (const ErrorDescription& error)
    {
        EXPECT_STREQ(error.GetMessage(), "'assure' failed: value > 0 && value < (1 << 4)");
        EXPECT_STREQ(error.GetHistory(), "kor::Test::Named()");
        // Only the file name is searched for, because the directory part depends on how the
        // compiler was given the path.
        EXPECT_NE(std::string(error.GetFile()).find("core_error.cpp"), std::string::npos);
        EXPECT_GT(error.GetLine(), 0);
    }

    g_evaluations = 0;
    try
    {
        AssureWithoutName();
        FAIL() << "no exception";
    }
    catch (const ErrorDescription& error)
    {
        EXPECT_STREQ(error.GetMessage(), "'assure' failed: CountedFalse()");
        // Without a name in scope the function's own name stands in.
        EXPECT_STREQ(error.GetHistory(), "AssureWithoutName()");
    }
    // The failing condition ran exactly once, although its text was also used for the message.
    EXPECT_EQ(g_evaluations, 1);
}

TEST(CoreError, GuardPassesResultsAndExtendsHistory)
{
    EXPECT_EQ(Outer(4), 40);
    try
    {
        Outer(1);
        FAIL() << "no exception";
    }
    catch (const ErrorDescription& error)
    {
        EXPECT_STREQ(error.GetMessage(), "current path longer than 4096 bytes");
        // Three names for three levels: the raise opens the history, then each guard on the way
        // out adds its own.
        EXPECT_STREQ(error.GetHistory(), "kor::Test::Raise() <- kor::Test::Guarded() <- kor::Test::Outer()");
    }
}

TEST(CoreError, GuardTurnsOtherExceptionsIntoUnknownError)
{
    try
    {
        // The std::runtime_error is replaced by a new error, so its text "not ours" is lost. The
        // guard that catches it opens the history, and the outer guard only extends it.
        Outer(2);
        FAIL() << "no exception";
    }
    catch (const ErrorDescription& error)
    {
        EXPECT_STREQ(error.GetMessage(), "unknown error");
        EXPECT_STREQ(error.GetHistory(), "kor::Test::Guarded() <- kor::Test::Outer()");
        EXPECT_NE(std::string(error.GetFile()).find("core_error.cpp"), std::string::npos);
        EXPECT_EQ(error.GetType(), ErrorDescription::UNKNOWN);
    }
}

TEST(CoreError, AssureInsideAGuardUsesTheGuardName)
{
    try
    {
        Outer(3);
        FAIL() << "no exception";
    }
    catch (const ErrorDescription& error)
    {
        EXPECT_STREQ(error.GetMessage(), "'assure' failed: mode == 0");
        // Guarded stands here twice: assure takes the guard's name to open the history, and the
        // same guard appends it again when the error leaves the body.
        EXPECT_STREQ(error.GetHistory(), "kor::Test::Guarded() <- kor::Test::Guarded() <- kor::Test::Outer()");
    }
}
