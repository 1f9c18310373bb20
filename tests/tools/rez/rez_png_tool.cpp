// The rez tool end to end: info lines, a PNG-to-PNG conversion checked
// against libpng, loader warnings on stderr and the exit statuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "PngTestSupport.h"
#include "RezToolRun.h"
#include "TestData.h"

#ifdef REZ_TOOL_PATH

namespace {

using reztooltest::RunResult;
using reztooltest::RunTool;
using reztooltest::Quote;

TEST(RezTool, ConvertsKodim23PixelExact)
{
    REQUIRE_TESTDATA("bench", dir);
    const std::filesystem::path in = dir / "kodim23.png";
    const std::filesystem::path out = std::filesystem::temp_directory_path() / ("rez_tool_" + std::to_string(testcommon::ProcessId()) + ".png");
    const RunResult r = RunTool("convert " + Quote(in) + " " + Quote(out));
    ASSERT_EQ(r.status, 0) << r.err;
    const pngtest::Decoded a = pngtest::ReferenceDecode(testcommon::ReadFileBytes(in));
    const pngtest::Decoded b = pngtest::ReferenceDecode(testcommon::ReadFileBytes(out));
    std::filesystem::remove(out);
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.format, b.format);
    EXPECT_EQ(a.pixels, b.pixels);

    const RunResult info = RunTool("info " + Quote(in));
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.out, in.string() + ": PNG 768x512 PF_RGBX8\n");
}

TEST(RezTool, ReportsFailuresOnStderrWithTheirStatus)
{
    const std::filesystem::path bad = std::filesystem::temp_directory_path() / ("rez_tool_bad_" + std::to_string(testcommon::ProcessId()) + ".png");
    {
        std::vector<unsigned char> file = pngtest::PngBuilder().Header(2, 2, 4, 2).End().bytes;
        std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
    }
    RunResult r = RunTool("info " + Quote(bad));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("WARNING: File \"" + bad.string() + "\" is corrupt. It uses an unknown color type"), std::string::npos) << r.err;
    r = RunTool("convert " + Quote(bad) + " /tmp/never_written.png");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists("/tmp/never_written.png"));
    std::filesystem::remove(bad);

    EXPECT_EQ(RunTool("").status, 2);
    EXPECT_EQ(RunTool("frobnicate x").status, 2);
    EXPECT_EQ(RunTool("convert only_one_argument.png").status, 2);
    EXPECT_EQ(RunTool("convert a.png b.png --quality 101").status, 2);
    EXPECT_EQ(RunTool("convert a.png b.xyz").status, 2);
    EXPECT_EQ(RunTool("info /nonexistent/file.png").status, 1);
}

} // namespace

#endif
