// "rez tokens": the parser's top-level token spans of a file in both syntaxes,
// and the statuses for a missing file and bad usage.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "RezToolRun.h"

namespace {

using reztooltest::Quote;
using reztooltest::RunResult;
using reztooltest::RunTool;

std::filesystem::path WriteTemp(const std::string& name, const std::string& contents)
{
    const std::filesystem::path path = reztooltest::Scratch("text_" + name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the tool opens the file.
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

TEST(RezTextTool, PrintsTokenSpans)
{
    const std::filesystem::path block = WriteTemp("block.txt", "signature \"k7mdl_a\" } mesh {a {b}}\n");
    const RunResult r = RunTool("tokens " + Quote(block));
    EXPECT_EQ(r.status, 0) << r.err;
    // Each line is offset and length of the whole token, then of its content. The block {a {b}}
    // starts at 27 with 7 bytes, its inside at 28 with 5. The stray } at 20 gets no line.
    EXPECT_EQ(r.out, "0 9 0 9\n10 9 11 7\n22 4 22 4\n27 7 28 5\n");

    const std::filesystem::path header = WriteTemp("header.hdr", "#?RADIANCE\n# note\nFORMAT=x\n-Y 2 +X 3\n");
    const RunResult h = RunTool("tokens --header " + Quote(header));
    EXPECT_EQ(h.status, 0) << h.err;
    // The note line and the = at 24 give no spans, while #?RADIANCE is one token whose content
    // starts after the two marks, at 2.
    EXPECT_EQ(h.out, "0 10 2 8\n18 6 18 6\n25 1 25 1\n27 2 27 2\n30 1 30 1\n32 2 32 2\n35 1 35 1\n");
    std::filesystem::remove(block);
    std::filesystem::remove(header);
}

TEST(RezTextTool, Statuses)
{
    EXPECT_EQ(RunTool("tokens /nonexistent/file.txt").status, 1);
    const RunResult usage = RunTool("tokens");
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("rez tokens [--header] FILE"), std::string::npos);
    EXPECT_EQ(RunTool("tokens --what x").status, 2);
}

} // namespace
