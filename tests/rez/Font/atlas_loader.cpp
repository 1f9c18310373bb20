// The font loader's two operations as a caller sees them: the glyph list (one
// entry per distinct character plus code 0), the metrics against fontTools'
// reading of hmtx and vmtx, and the outline-table messages that Load writes
// and LoadInfo keeps to itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestData.h"
#include "WarningRecorder.h"
#include "kor/Utils/UStream_Memory.h"
#include "rez/Font/LFont_OTF_Face.h"
#include "rez/Font/LLoader_Font_OTF.h"

namespace {

// Widens each character to a 16-bit code and adds the closing 0 that ends the text for the loader.
// Meant for ASCII: where char is signed, a byte above 127 would become a code above 0xFF00.
std::vector<unsigned short> Text(const char* ascii)
{
    std::vector<unsigned short> text(ascii, ascii + std::strlen(ascii));
    text.push_back(0);
    return text;
}

// The file with one table tag of its directory renamed.
std::vector<unsigned char> RenameTable(std::vector<unsigned char> file, const char* tag, const char* to)
{
    // The table count is the big-endian word at offset 4: bytes 00 13 give 19 tables.
    const unsigned count = unsigned(file[4]) << 8 | file[5];
    for (unsigned i = 0; i < count; ++i)
    {
        // Records of 16 bytes follow the 12-byte header, and each begins with its tag. Changing
        // the tag alone leaves offsets, lengths and table data as they were, so the table can no
        // longer be found by its name while the rest of the file is unchanged.
        unsigned char* record = file.data() + 12 + 16 * i;
        if (std::memcmp(record, tag, 4) == 0)
            std::memcpy(record, to, 4);
    }
    return file;
}

// Returns what the command wrote to standard output. The exit status is not looked at, so a
// command that could not start and one that printed nothing both give an empty string.
std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

} // namespace

// The order of the keys is checked as well: "AAB" must give A, B and then 0, with the second A
// adding no entry.
TEST(AtlasLoader, OneEntryPerDistinctCharacterAndCodeZero)
{
    REQUIRE_TESTDATA("fonts", dir);
    const std::vector<unsigned char> file = testcommon::ReadFileBytes(dir / "DejaVuSans.ttf");
    kor::UStream_MemoryInput stream(file.data(), file.size());
    rez::LLoader_Font_OTF loader;
    rez::LData_Font font;
    const std::vector<unsigned short> text = Text("AAB");
    ASSERT_TRUE(loader.Load(stream, 24.0f, text.data(), font));
    ASSERT_EQ(font.glyphs.Num(), 3);
    EXPECT_EQ(font.glyphs.KeyAt(0), 'A');
    EXPECT_EQ(font.glyphs.KeyAt(1), 'B');
    EXPECT_EQ(font.glyphs.KeyAt(2), 0);
    EXPECT_EQ(font.glyphs.ValueAt(0).pairAdjustments.GetBucketNum(), 64);

    // A second load keeps entries of characters it was not asked for.
    kor::UStream_MemoryInput again(file.data(), file.size());
    // The same font object is passed again. It held A, B and 0, so only C is new and the count
    // goes from 3 to 4; code 0 must not be entered twice.
    const std::vector<unsigned short> other = Text("C");
    ASSERT_TRUE(loader.Load(again, 24.0f, other.data(), font));
    EXPECT_EQ(font.glyphs.Num(), 4);
    EXPECT_NE(font.glyphs.Find('A'), nullptr);
}

// The loader stores the metrics as fractions of the glyph's box, so the test multiplies them by
// the box size and compares the result with the table values scaled to the font size.
TEST(AtlasLoader, MetricsAreTheTablesScaledToTheGlyphBox)
{
    REQUIRE_TESTDATA("fonts", dir);
    for (const char* name : { "DejaVuSans.ttf", "NotoSansCJKjp-Subset.otf" })
    {
        SCOPED_TRACE(name);
        const std::filesystem::path path = dir / name;
        // fontTools' own reading of the metrics: glyph name by cmap, hmtx and vmtx.
        const std::string script = "from fontTools.ttLib import TTFont\n"
                                   "import sys\n"
                                   "f = TTFont(sys.argv[1])\n"
                                   "cmap = f.getBestCmap()\n"
                                   "v = f['vmtx'] if 'vmtx' in f else None\n"
                                   "for c in range(0x20, 0x7f):\n"
                                   "    g = cmap.get(c)\n"
                                   "    if g is None: continue\n"
                                   "    a, l = f['hmtx'][g]\n"
                                   "    va, t = v[g] if v else (0, 0)\n"
                                   "    print(c, a, l, va, t, 1 if v else 0)\n";
        // Debian's interpreter carries python3-fonttools; another python3 may come first on PATH.
        const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        // The script goes to the shell inside double quotes, where its single quotes and line
        // breaks pass unchanged, and any double quote gets a backslash. It must stay free of
        // dollar signs, backquotes and backslashes, which the shell would still act on there.
        const std::string out = RunCommand(python + " -c \"" + [&] {
            std::string escaped;
            for (char ch : script)
                escaped += ch == '"' ? std::string("\\\"") : std::string(1, ch);
            return escaped;
        }() + "\" '" + path.string() + "' 2>/dev/null");
        // Error output is discarded, so a missing interpreter, a missing module and a failing
        // script all end up here as empty output. The skip leaves the whole test, including any
        // font still to come in the loop.
        if (out.empty())
            GTEST_SKIP() << "python3 with fontTools is not available";

        const std::vector<unsigned char> file = testcommon::ReadFileBytes(path);
        kor::UStream_MemoryInput stream(file.data(), file.size());
        rez::LLoader_Font_OTF loader;
        rez::LData_Font font;
        std::vector<unsigned short> text;
        for (unsigned short c = 0x20; c < 0x7F; ++c)
            text.push_back(c);
        text.push_back(0);
        const float size = 32.0f;
        ASSERT_TRUE(loader.Load(stream, size, text.data(), font));
        // The face gets a stream of its own, so it does not depend on where the loader left the
        // first one.
        kor::UStream_MemoryInput faceStream(file.data(), file.size());
        rez::LFont_OTF_Face face;
        ASSERT_TRUE(face.OpenAll(faceStream));
        // Turns font units into units of the requested size: with 2048 units per em, 32 / 2048 =
        // 0.015625, and an advance of 1280 becomes 20.
        const double scale = double(size) / face.GetUnitsPerEm();

        std::istringstream lines(out);
        int checked = 0;
        // Each line holds six numbers in the order the script prints them. The loop ends when no
        // further code can be read.
        for (unsigned code, advance, vertical; lines >> code;)
        {
            int lsb = 0, tsb = 0;
            lines >> advance >> lsb >> vertical >> tsb;
            int hasVertical = 0;
            lines >> hasVertical;
            const rez::FontGlyph* g = font.glyphs.Find((unsigned short)code);
            ASSERT_NE(g, nullptr) << code;
            rez::GlyphOutline outline;
            // The outline is taken at the same size as the Load above, since its box has to be the
            // one the stored fractions refer to.
            face.GetGlyphOutline(face.GetGlyphIndex(code), double(size), outline);
            const double w = outline.xMax - outline.xMin, h = outline.yMax - outline.yMin;
            // A stored advance of 1.25 on a box 16 wide stands for 20. The tolerance grows with
            // the value, here 0.001 x 21 = 0.021, so large metrics get the same relative room as
            // small ones.
            EXPECT_NEAR(g->advance * w, advance * scale, 1e-3 * (1 + advance * scale)) << code;
            EXPECT_NEAR(g->leftBearing * w, lsb * scale, 1e-3 * (1 + std::fabs(lsb * scale))) << code;
            if (hasVertical)
            {
                EXPECT_NEAR(g->verticalAdvance * h, vertical * scale, 1e-3 * (1 + vertical * scale)) << code;
                EXPECT_NEAR(g->topBearing * h, tsb * scale, 1e-3 * (1 + std::fabs(tsb * scale))) << code;
            }
            else
            {
                // Without a vmtx table the fields must be exactly 0, so no tolerance is used.
                EXPECT_EQ(g->verticalAdvance, 0.0f);
                EXPECT_EQ(g->topBearing, 0.0f);
            }
            ++checked;
        }
        // Output that could not be parsed would run the loop zero times, and the test would pass
        // without having compared anything.
        EXPECT_GT(checked, 0);
    }
}

// Both operations must fail on a font whose outline table cannot be found, but only Load may write
// a message. One row covers each outline format, because the message names the format and the
// table.
TEST(AtlasLoader, MissingOutlineTablesAreReportedByLoadOnly)
{
    REQUIRE_TESTDATA("fonts", dir);
    struct Row
    {
        const char* font;
        const char* table;
        // Starts with the quote that closes the file name in the message.
        const char* suffix;
    };
    const Row rows[] = {
        { "Cantarell-Regular.otf", "CFF ",
          "\". The font seems to be in \"Adobe (TM) Type 2\" format, but there is no \"CFF\" table." },
        { "DejaVuSans.ttf", "glyf",
          "\". The font seems to be in \"TrueType Outline\" format, but there is no \"glyf\" table." },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.font);
        const std::vector<unsigned char> file =
            RenameTable(testcommon::ReadFileBytes(dir / row.font), row.table, "zzzz");
        rez::LLoader_Font_OTF loader;
        const std::vector<unsigned short> text = Text("Ag");
        {
            // The inner block ends this recorder's life before the next one is made, so the
            // messages of LoadInfo and of Load are collected apart.
            testcommon::WarningRecorder warnings;
            kor::UStream_MemoryInput stream(file.data(), file.size());
            rez::LData_Font font;
            EXPECT_FALSE(loader.LoadInfo(stream, 24.0f, text.data(), font));
            EXPECT_TRUE(warnings.messages.empty());
        }
        testcommon::WarningRecorder warnings;
        kor::UStream_MemoryInput stream(file.data(), file.size());
        rez::LData_Font font;
        EXPECT_FALSE(loader.Load(stream, 24.0f, text.data(), font));
        // An assertion, not an expectation, because the next line reads the first message and must
        // not run on an empty list.
        ASSERT_EQ(warnings.messages.size(), 1u);
        const std::string& m = warnings.messages[0];
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // prefix. The suffix may stand anywhere after it, and the file name between the two is not
        // checked.
        EXPECT_EQ(m.rfind("Can't handle file \"", 0), 0u) << m;
        EXPECT_NE(m.find(row.suffix), std::string::npos) << m;
    }
}
