// "rez outline" end to end: the summary and outline lines for TrueType, CFF
// and CID-keyed fonts, the three ways of naming a character, --size, and the
// exit statuses for unreadable fonts and bad usage.
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "FontTestSupport.h"
#include "RezToolRun.h"
#include "TestData.h"

namespace {

using reztooltest::Quote;
using reztooltest::RunResult;
using reztooltest::RunTool;

std::string Lines(const std::string& text, size_t n)
{
    size_t at = 0;
    for (size_t i = 0; i < n && at != std::string::npos; ++i)
        at = text.find('\n', at + 1);
    return at == std::string::npos ? text : text.substr(0, at + 1);
}

TEST(RezFontTool, TrueTypeOutlineInFontUnits)
{
    REQUIRE_TESTDATA("fonts", dir);
    const std::string font = (dir / "DejaVuSans.ttf").string();
    const RunResult r = RunTool("outline " + Quote(font) + " A");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out, 4),
              font + ": OTF outlines=TrueType glyphs=6253 unitsPerEm=2048 cmap=yes vertical=no\n"
                     "U+0041 glyph=36 advance=1401 lsb=16 contours=2 box=16.0000,0.0000,1384.0000,1493.0000\n"
                     "contour segments=3 box=426.0000,551.0000,975.0000,1294.0000\n"
                     "q 700.0000,1294.0000 700.0000,1294.0000 426.0000,551.0000\n");
    // 2 contours of 3 and 8 segments: 2 + 1 + 3 + 1 + 8 lines after the summary.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1 + 1 + 1 + 3 + 1 + 8);
    // The same glyph as U+0041, #36 and at half size.
    EXPECT_EQ(RunTool("outline " + Quote(font) + " U+0041").out, r.out);
    const RunResult byIndex = RunTool("outline " + Quote(font) + " '#36'");
    EXPECT_EQ(byIndex.out.substr(byIndex.out.find('\n') + 1, 9), "#36 glyph");
    const RunResult half = RunTool("outline " + Quote(font) + " A --size 1024");
    EXPECT_NE(half.out.find("box=8.0000,0.0000,692.0000,746.5000"), std::string::npos) << half.out;
    // A character beyond ASCII, given as UTF-8.
    const RunResult euro = RunTool("outline " + Quote(font) + " €");
    EXPECT_EQ(euro.status, 0);
    EXPECT_NE(euro.out.find("U+20AC glyph="), std::string::npos);
}

TEST(RezFontTool, CffAndCidFonts)
{
    REQUIRE_TESTDATA("fonts", dir);
    const std::string nimbus = (dir / "NimbusSans-Regular.otf").string();
    RunResult r = RunTool("outline " + Quote(nimbus) + " A");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out, 4),
              nimbus + ": OTF outlines=CFF glyphs=855 unitsPerEm=1000 cmap=yes vertical=no fds=1\n"
                       "U+0041 glyph=34 advance=667 lsb=17 contours=2 box=17.0000,0.0000,653.0000,729.0000\n"
                       "contour segments=8 box=17.0000,0.0000,653.0000,729.0000\n"
                       "c 474.0000,219.0000 474.0000,219.0000 474.0000,219.0000 549.0000,0.0000\n");
    const std::string cjk = (dir / "NotoSansCJKjp-Subset.otf").string();
    r = RunTool("outline " + Quote(cjk) + " U+3042 --size 10");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              cjk + ": OTF outlines=CFF-CID glyphs=404 unitsPerEm=1000 cmap=yes vertical=yes fds=5\n");
    EXPECT_NE(r.out.find("U+3042 glyph="), std::string::npos);
    EXPECT_NE(r.out.find(" vadvance=1000 tsb="), std::string::npos);
}

TEST(RezFontTool, FailuresAndUsage)
{
    const std::filesystem::path bad = reztooltest::Scratch("font.ttf");
    {
        const std::vector<unsigned char> font =
            fonttest::TrueTypeFont({ fonttest::SimpleGlyph({ { { 0, 0, true } } }) }, 0);
        std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(font.data()), long(font.size()));
    }
    RunResult r = RunTool("outline " + Quote(bad) + " A");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("WARNING: Can't handle file \"" + bad.string() + "\". The table \"head\" is corrupt."),
              std::string::npos)
        << r.err;
    EXPECT_EQ(RunTool("outline /nonexistent/font.ttf").status, 1);
    const std::filesystem::path text = bad.string() + ".txt";
    std::ofstream(text) << "not a font";
    EXPECT_EQ(RunTool("outline " + Quote(text)).status, 1);

    REQUIRE_TESTDATA("fonts", dir);
    const std::string font = Quote(dir / "DejaVuSans.ttf");
    EXPECT_EQ(RunTool("outline").status, 2);
    EXPECT_EQ(RunTool("outline " + font + " AB").status, 2);
    EXPECT_EQ(RunTool("outline " + font + " U+10000").status, 2);
    EXPECT_EQ(RunTool("outline " + font + " U+").status, 2);
    EXPECT_EQ(RunTool("outline " + font + " '#x'").status, 2);
    EXPECT_EQ(RunTool("outline " + font + " A --size").status, 2);
    EXPECT_EQ(RunTool("outline " + font + " A --size 0").status, 2);
    EXPECT_EQ(RunTool("outline " + font + " 😀").status, 2);
    std::filesystem::remove(bad);
    std::filesystem::remove(text);
}

} // namespace
