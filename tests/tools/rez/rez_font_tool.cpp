// "rez outline" end to end: the summary and outline lines for TrueType, CFF
// and CID-keyed fonts, the three ways of naming a character, --size, and the
// exit statuses for unreadable fonts and bad usage.
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include "FontTestSupport.h"
#include "RezToolRun.h"
#include "TestData.h"

namespace {

using reztooltest::Quote;
using reztooltest::RunResult;
using reztooltest::RunTool;

// Returns the first n lines with their newlines, or the whole text when it has fewer. Each search
// starts one past the last newline found, the first at index 1, so n must be at least 1 and the
// first line not empty. For "ab\ncd\n" and n = 1, at becomes 2 and the result is "ab\n".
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
    // Only the head of the listing is compared in full. The q line holds three points, and its
    // first two coincide, so this quadratic is really a straight edge from (700, 1294) to (426,
    // 551).
    EXPECT_EQ(Lines(r.out, 4),
              font + ": OTF outlines=TrueType glyphs=6253 unitsPerEm=2048 cmap=yes vertical=no\n"
                     "U+0041 glyph=36 advance=1401 lsb=16 contours=2 box=16.0000,0.0000,1384.0000,1493.0000\n"
                     "contour segments=3 box=426.0000,551.0000,975.0000,1294.0000\n"
                     "q 700.0000,1294.0000 700.0000,1294.0000 426.0000,551.0000\n");
    // 2 contours of 3 and 8 segments: 2 + 1 + 3 + 1 + 8 lines after the summary.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1 + 1 + 1 + 3 + 1 + 8);
    // The same glyph as U+0041, #36 and at half size.
    EXPECT_EQ(RunTool("outline " + Quote(font) + " U+0041").out, r.out);
    // The quotes matter: the shell takes an unquoted # at the start of a word as a comment and
    // would drop the argument.
    const RunResult byIndex = RunTool("outline " + Quote(font) + " '#36'");
    // The glyph line repeats the name the user gave, so it starts with #36 here and not with
    // U+0041. That is why this output is not compared whole with r.out.
    EXPECT_EQ(byIndex.out.substr(byIndex.out.find('\n') + 1, 9), "#36 glyph");
    const RunResult half = RunTool("outline " + Quote(font) + " A --size 1024");
    // With 2048 units per em, size 1024 scales by 0.5: 16 becomes 8, 1384 becomes 692 and 1493
    // becomes 746.5.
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
    // CFF outlines list cubics, four points to a c line. The first three are equal here, so this
    // one is a straight edge from (474, 219) to (549, 0).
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
    // The vertical advance stays 1000 although --size 10 is given: in a 1000-unit font a scaled
    // one would read 10. The size applies to the outline's coordinates, not to this metric.
    EXPECT_NE(r.out.find(" vadvance=1000 tsb="), std::string::npos);
}

TEST(RezFontTool, FailuresAndUsage)
{
    const std::filesystem::path bad =
        std::filesystem::temp_directory_path() / ("rez_font_" + std::to_string(::getpid()) + ".ttf");
    {
        const std::vector<unsigned char> font =
            fonttest::TrueTypeFont({ fonttest::SimpleGlyph({ { { 0, 0, true } } }) }, 0);
        // The stream is a temporary and closes with this statement, so the tool finds the complete
        // font.
        std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(font.data()), long(font.size()));
    }
    RunResult r = RunTool("outline " + Quote(bad) + " A");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("WARNING: Can't handle file \"" + bad.string() + "\". The table \"head\" is corrupt."),
              std::string::npos)
        << r.err;
    // No character is named here or for the text file below, yet 1 is expected and not 2: the
    // unreadable font decides the status.
    EXPECT_EQ(RunTool("outline /nonexistent/font.ttf").status, 1);
    const std::filesystem::path text = bad.string() + ".txt";
    std::ofstream(text) << "not a font";
    EXPECT_EQ(RunTool("outline " + Quote(text)).status, 1);

    REQUIRE_TESTDATA("fonts", dir);
    const std::string font = Quote(dir / "DejaVuSans.ttf");
    // From here on the font is readable, so a status of 2 can come only from the arguments.
    EXPECT_EQ(RunTool("outline").status, 2);
    EXPECT_EQ(RunTool("outline " + font + " AB").status, 2);
    // U+10000 is the first code point past 16 bits. The emoji below, U+1F600, tests the same limit
    // with a character typed as UTF-8.
    EXPECT_EQ(RunTool("outline " + font + " U+10000").status, 2);
    EXPECT_EQ(RunTool("outline " + font + " U+").status, 2);
    EXPECT_EQ(RunTool("outline " + font + " '#x'").status, 2);
    EXPECT_EQ(RunTool("outline " + font + " A --size").status, 2);
    EXPECT_EQ(RunTool("outline " + font + " A --size 0").status, 2);
    EXPECT_EQ(RunTool("outline " + font + " 😀").status, 2);
    std::filesystem::remove(bad);
    std::filesystem::remove(text);
}

// --chars-file is read in pieces and keeps each character once: a file of
// 30,000 lines of "é€A" (its multi-byte characters across the pieces) lays
// out as --chars "é€A" does; a 3 MiB file, which used to be held whole and
// once more as a character array, reads under a 12 MiB address-space cap;
// and more distinct characters than the texture holds at the size are
// refused with a line saying so, whichever option comes first.
TEST(RezFontTool, CharsFileInPiecesDistinctAndBounded)
{
    REQUIRE_TESTDATA("fonts", dir);
    const std::string font = Quote(dir / "DejaVuSans.ttf");
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("rez_font_chars_" + std::to_string(::getpid()));
    std::filesystem::create_directory(scratch);
    // Writes item the given number of times and returns the path already quoted, ready to be
    // appended to a command line.
    const auto write = [&](const char* name, const std::string& item, int times) {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += item;
        std::ofstream(scratch / name, std::ios::binary) << text;
        return Quote(scratch / name);
    };
    // One item is 2 + 3 + 1 + 1 = 7 bytes, so the file has 210,000. As 7 is odd, piece boundaries
    // at a power of two fall at changing places within the item, also inside é and €. The literal
    // is split because A is a hex digit and would otherwise be read as part of the escape \xAC.
    const std::string lines = write("lines.txt",
                                    "\xC3\xA9\xE2\x82\xAC"
                                    "A\n",
                                    30000);
    const std::filesystem::path png = scratch / "out.png";
    const RunResult fromFile = RunTool("font " + font + " " + Quote(png) + " --chars-file " + lines);
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    // Writes to the same PNG path as the run before, so a path in the output cannot make the two
    // texts differ.
    const RunResult given = RunTool("font " + font + " " + Quote(png) +
                                    " --chars '\xC3\xA9\xE2\x82\xAC"
                                    "A'");
    ASSERT_EQ(given.status, 0) << given.err;
    // The count is one more than the distinct characters: é, € and A give 4, and "ab" below gives
    // 3. The newlines are not the extra one, since --chars has none and must print the same.
    EXPECT_NE(fromFile.out.find("glyphs=4 "), std::string::npos) << fromFile.out;
    EXPECT_EQ(fromFile.out, given.out);

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
    // 1,048,576 items of 3 bytes make exactly 3 MiB. AddressSanitizer builds leave this part out
    // because their shadow memory would not fit under the cap.
    const std::string large = write("large.txt", "ab\n", (3 << 20) / 3);
    // ulimit counts in KiB, so 12288 is 12 MiB. It is set in the shell that starts the tool, which
    // leaves the test process itself uncapped.
    const std::string command = "ulimit -v 12288; " + std::string(REZ_TOOL_PATH) + " info " + font + " --chars-file " +
                                large + " >" + Quote(scratch / "out") + " 2>&1";
    const int raw = std::system(command.c_str());
    // std::system returns a wait status here, whose exit code means something only after a normal
    // exit, so that is asserted first.
    ASSERT_TRUE(WIFEXITED(raw)) << reztooltest::Slurp(scratch / "out");
    EXPECT_EQ(WEXITSTATUS(raw), 0) << reztooltest::Slurp(scratch / "out");
    EXPECT_NE(reztooltest::Slurp(scratch / "out").find(" glyphs=3 size=32 "), std::string::npos);
#endif

    std::string cjk;
    // Builds 20,000 different characters, U+4E00 to U+9C1F, each three bytes in UTF-8: U+4E00
    // becomes E4 B8 80. The shift binds tighter than the |, so the first byte is 0xE0 | (c >> 12).
    for (unsigned c = 0x4E00; c < 0x4E00 + 20000; ++c)
        cjk += { char(0xE0 | c >> 12), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F)) };
    const std::string many = write("many.txt", cjk, 1);
    // The limit depends on the size, so it can be checked only once all options are known. With
    // --chars-file first, a check made while reading the file would not yet know about 128.
    for (const std::string& options : { " --size 128 --chars-file " + many, " --chars-file " + many + " --size 128" })
    {
        const RunResult r = RunTool("info " + font + options);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(": 20000 distinct characters, more than the 16384 glyphs a texture holds at size 128\n"),
                  std::string::npos)
            << r.err;
    }
    std::filesystem::remove_all(scratch);
}

} // namespace
