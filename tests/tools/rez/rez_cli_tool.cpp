// The rez tool's command line as a new user meets it: help, version, usage
// errors, and one clear line for each file it cannot read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "RezToolRun.h"

namespace {

using reztooltest::Quote;
using reztooltest::RunResult;
using reztooltest::RunTool;

std::filesystem::path Scratch(const std::string& name)
{
    return reztooltest::Scratch("cli_" + name);
}

// Counts newline characters, so a last line without its newline is not counted: "a\nb" gives 1 and
// empty text gives 0.
int Lines(const std::string& text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

} // namespace

TEST(RezToolCli, HelpVersionAndUsage)
{
    const RunResult help = RunTool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: rez info FILE..."), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--alpha-quality"), std::string::npos);

    const RunResult version = RunTool("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("rez ") + KOR_VERSION_TEXT + "\n");

    // Four ways to get the command line wrong: no subcommand, an unknown one, info without a file,
    // and convert without its output. All must end with 2, which scripts can tell from the 1
    // expected for unreadable files below.
    for (const char* args : { "", "frobnicate", "info", "convert only-one.png" })
    {
        const RunResult r = RunTool(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << args;
    }
}

TEST(RezToolCli, OneClearLinePerUnreadableFile)
{
    const std::filesystem::path folder = Scratch("folder");
    std::filesystem::create_directories(folder);
    const std::filesystem::path junk = Scratch("junk.bin");
    // The unnamed stream is destroyed at the end of the statement, so the bytes are on disk before
    // the tool runs.
    std::ofstream(junk, std::ios::binary) << "this is not any known format at all";
    const std::filesystem::path missing = Scratch("missing.png");

    struct Row
    {
        std::filesystem::path path;
        const char* says;
    };
    const Row rows[] = {
        { folder, "is a folder" },
        { junk, "not a format this tool reads" },
        { missing, "cannot open" },
    };
    for (const Row& row : rows)
    {
        const RunResult r = RunTool("info " + Quote(row.path));
        EXPECT_EQ(r.status, 1) << row.path;
        EXPECT_EQ(r.out, "");
        // Exactly one newline: a second warning or the usage text added to the message would fail
        // here, as would a line left unterminated.
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(row.path.string() + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
    }
    std::filesystem::remove_all(folder);
    std::filesystem::remove(junk);
}
