// Hostile fonts: each fixture shows one fault that a reader trusting the file
// would turn into an out-of-bounds access, an endless loop or a huge
// allocation, and the sound result the decoder gives instead (ASan checks
// that nothing is read outside the data).
#include <gtest/gtest.h>

#include <chrono>

#include "FontTestSupport.h"

namespace {

using fonttest::Bytes;
using fonttest::Outline;
using fonttest::Pt;

const std::vector<std::vector<Pt>> kThreeTriangles = {
    { { 0, 0, true }, { 10, 0, true }, { 10, 10, true } },
    { { 20, 0, true }, { 30, 0, true }, { 30, 10, true } },
    { { 40, 0, true }, { 50, 0, false }, { 50, 10, true } },
};

Outline DecodeTrueType(const Bytes& glyph, rez::GlyphOutline* keep = nullptr)
{
    fonttest::MemoryFace f(fonttest::TrueTypeFont({ glyph, glyph }));
    EXPECT_TRUE(f.opened);
    rez::GlyphOutline o;
    f.face.GetGlyphOutline(1, 1000, o);
    if (keep)
        *keep = o;
    return fonttest::Flatten(o);
}

TEST(FontMends, EndPointsThatDoNotIncreaseEndTheGlyph)
{
    EXPECT_EQ(DecodeTrueType(fonttest::SimpleGlyph(kThreeTriangles)).size(), 3u);
    struct Case
    {
        std::vector<unsigned> ends;
        size_t contours;
    } cases[] = {
        { { 2, 1, 8 }, 1 },                     // the second runs backwards
        { { 2, 2, 8 }, 1 },                     // the second is empty
        { { 2, 9, 8 }, 1 },                     // the second lies beyond the points (8 + 1 of them)
        { { 5, 2, 8 }, 1 }, { { 2, 5, 3 }, 1 }, // the last entry gives 4 points: the second is beyond them
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeTrueType(fonttest::SimpleGlyph(kThreeTriangles, &c.ends)).size(), c.contours) << c.ends[1];
}

TEST(FontMends, GlyphDataCutShortKeepsTheWholeContours)
{
    const Bytes whole = fonttest::SimpleGlyph(kThreeTriangles);
    // The y deltas are the last 18 bytes (9 words): cutting into the third
    // contour's leaves two, into the first's none; flags cut: nothing.
    struct Case
    {
        size_t cut;
        size_t contours;
    } cases[] = { { 2, 2 }, { 6, 2 }, { 7, 1 }, { 13, 0 }, { 18, 0 }, { 18 + 18 + 9, 0 } };
    for (const Case& c : cases)
    {
        Bytes cut = whole;
        cut.b.resize(whole.Size() - c.cut);
        EXPECT_EQ(DecodeTrueType(cut).size(), c.contours) << c.cut;
    }
    // Shorter than the header: no contours and the unit box.
    Bytes tiny;
    tiny.U16(1).U16(0).U16(0);
    rez::GlyphOutline o;
    EXPECT_TRUE(DecodeTrueType(tiny, &o).empty());
    EXPECT_EQ(o.xMax, 1);
    EXPECT_EQ(o.yMax, 1);
}

TEST(FontMends, CompositesAreCutInDepthPointsAndReferences)
{
    REQUIRE_GENERATED("tt_chain.ttf", path);
    fonttest::MemoryFace f(testcommon::ReadFileBytes(path));
    ASSERT_TRUE(f.opened);
    struct Case
    {
        unsigned code;
        int contours;
    } cases[] = {
        { 'A', 0 },   // 24 levels of four: the leaves lie past the depth limit
        { 'B', 64 },  // three levels: 4 x 4 x 4 leaves of 100 points
        { 'C', 655 }, // five levels: 4^5 leaves stop at 65535 points
        { 'D', 0 },   // a glyph made of itself
    };
    for (const Case& c : cases)
    {
        const auto start = std::chrono::steady_clock::now();
        rez::GlyphOutline o;
        f.face.GetGlyphOutline(f.face.GetGlyphIndex(c.code), 1000, o);
        EXPECT_EQ(o.contourNum, c.contours) << char(c.code);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << char(c.code);
    }
}

TEST(FontMends, ComponentsPastTheGlyphCountAreSkipped)
{
    Bytes composite;
    composite.U16(0xFFFF).U16(0).U16(0).U16(10).U16(10);
    composite.U16(0x0021).U16(7).U16(0).U16(0); // glyph 7 of 3: skipped
    composite.U16(0x0001).U16(0).U16(5).U16(0); // glyph 0 at (5, 0)
    fonttest::MemoryFace f(fonttest::TrueTypeFont(
        { fonttest::SimpleGlyph({ { { 0, 0, true }, { 10, 0, true }, { 10, 10, true } } }), composite, composite }));
    ASSERT_TRUE(f.opened);
    rez::GlyphOutline o;
    f.face.GetGlyphOutline(1, 1000, o);
    ASSERT_EQ(o.contourNum, 1);
    EXPECT_EQ(fonttest::Flatten(o)[0][0], (fonttest::Segment{ 5, 0, 5, 0, 15, 0 }));
    // A glyph index past the count asks for glyph 0.
    f.face.GetGlyphOutline(5000, 1000, o);
    EXPECT_EQ(o.contourNum, 1);
}

// The start of the CFF table and of each INDEX that follows its header.
struct CffLayout
{
    size_t table = 0, name = 0, top = 0, strings = 0, gsubrs = 0;
};

size_t IndexEnd(const std::vector<unsigned char>& b, size_t at)
{
    const unsigned count = b[at] << 8 | b[at + 1];
    if (count == 0)
        return at + 2;
    const unsigned off = b[at + 2];
    size_t last = 0;
    for (unsigned i = 0; i < off; ++i)
        last = last << 8 | b[at + 3 + count * off + i];
    return at + 3 + (count + 1) * off + last - 1;
}

CffLayout Layout(const std::vector<unsigned char>& font)
{
    CffLayout l;
    const unsigned tables = font[4] << 8 | font[5];
    for (unsigned i = 0; i < tables; ++i)
        if (memcmp(&font[12 + 16 * i], "CFF ", 4) == 0)
            l.table = size_t(font[12 + 16 * i + 8]) << 24 | font[12 + 16 * i + 9] << 16 | font[12 + 16 * i + 10] << 8 |
                      font[12 + 16 * i + 11];
    l.name = l.table + 4;
    l.top = IndexEnd(font, l.name);
    l.strings = IndexEnd(font, l.top);
    l.gsubrs = IndexEnd(font, l.strings);
    return l;
}

TEST(FontMends, BadIndexesFailTheCffTable)
{
    REQUIRE_GENERATED("cff_operators.otf", path);
    const std::vector<unsigned char> good = testcommon::ReadFileBytes(path);
    const CffLayout l = Layout(good);
    ASSERT_EQ(good[l.gsubrs + 2], 2); // offSize 2: 114 offsets of the 113 global subroutines
    const size_t offsets = l.gsubrs + 3;
    struct Case
    {
        const char* what;
        size_t at;
        unsigned value; // a 16-bit value at 'at', or one byte where 'byte' is set
        bool byte;
    } cases[] = {
        { "offSize 0", l.gsubrs + 2, 0, true },
        { "offSize 5", l.gsubrs + 2, 5, true },
        { "first offset 0", offsets, 0, false },
        { "offsets run backwards", offsets + 4, 2, false },
        { "last offset past the table", offsets + 2 * 113, 0xFF00, false },
        { "count past the table", l.gsubrs, 0xFFFF, false },
        { "Top DICT offSize 9", l.top + 2, 9, true },
        { "Name INDEX count past the table", l.name, 0x7FFF, false },
    };
    for (const Case& c : cases)
    {
        std::vector<unsigned char> bad = good;
        if (c.byte)
            bad[c.at] = (unsigned char)c.value;
        else
        {
            bad[c.at] = (unsigned char)(c.value >> 8);
            bad[c.at + 1] = (unsigned char)c.value;
        }
        fonttest::MemoryFace f(bad);
        EXPECT_FALSE(f.opened) << c.what;
        EXPECT_TRUE(f.face.Open(f.stream)) << c.what;
        EXPECT_FALSE(f.face.ReadOutlines(false)) << c.what;
        rez::GlyphOutline o;
        EXPECT_FALSE(f.face.GetGlyphOutline(1, 1000, o)) << c.what;
    }
    // Every truncation of the file fails or decodes within what is there.
    for (size_t cut = l.table; cut < good.size(); cut += 37)
    {
        std::vector<unsigned char> shortFont(good.begin(), good.begin() + long(cut));
        fonttest::MemoryFace f(shortFont);
        rez::GlyphOutline o;
        for (unsigned g = 0; g < f.face.GetGlyphNum(); ++g)
            f.face.GetGlyphOutline(g, 1000, o);
    }
}

TEST(FontMends, ABadCharStringsEntryEmptiesThatGlyph)
{
    REQUIRE_GENERATED("cff_operators.otf", path);
    std::vector<unsigned char> font = testcommon::ReadFileBytes(path);
    const CffLayout l = Layout(font);
    // The CharStrings INDEX follows the charset (format 0, a u16 per glyph but .notdef).
    fonttest::MemoryFace good(font);
    ASSERT_TRUE(good.opened);
    const unsigned glyphs = good.face.GetGlyphNum();
    const size_t charStrings = IndexEnd(font, l.gsubrs) + 1 + 2 * (glyphs - 1);
    ASSERT_EQ(unsigned(font[charStrings] << 8 | font[charStrings + 1]), glyphs);
    const unsigned off = font[charStrings + 2];
    ASSERT_EQ(off, 2u);
    // Glyph 1's end (glyph 2's start) below its start: glyphs 1 and 2 are bad.
    const size_t entry = charStrings + 3 + 2 * off;
    font[entry] = 0;
    font[entry + 1] = 0;
    fonttest::MemoryFace f(font);
    ASSERT_TRUE(f.opened);
    rez::GlyphOutline o;
    for (unsigned g = 1; g <= 2; ++g)
    {
        f.face.GetGlyphOutline(g, 1000, o);
        EXPECT_EQ(o.contourNum, 0) << g;
    }
    f.face.GetGlyphOutline(3, 1000, o);
    EXPECT_EQ(o.xMax, 321); // glyph 3 is the empty one with the default width
    f.face.GetGlyphOutline(5, 1000, o);
    EXPECT_EQ(fonttest::Flatten(o), [&] {
        rez::GlyphOutline e;
        good.face.GetGlyphOutline(5, 1000, e);
        return fonttest::Flatten(e);
    }());
}

TEST(FontMends, DictOperatorsWithoutOperandsAndTooManyOperands)
{
    REQUIRE_GENERATED("cff_dicts.otf", path);
    fonttest::MemoryFace f(testcommon::ReadFileBytes(path));
    ASSERT_TRUE(f.opened);
    rez::GlyphOutline o;
    f.face.GetGlyphOutline(0, 1000, o);
    EXPECT_EQ(o.xMax, 321); // defaultWidthX without operand was ignored
    f.face.GetGlyphOutline(1, 1000, o);
    EXPECT_EQ(o.xMax, 48 + 480); // nominalWidthX kept the 48th of 60 operands
    f.face.GetGlyphOutline(2, 1000, o);
    EXPECT_EQ(o.contourNum, 1);
}

TEST(FontMends, Type2FaultsEndTheGlyphWhereItGot)
{
    REQUIRE_GENERATED("cff_faults.otf", path);
    fonttest::MemoryFace f(testcommon::ReadFileBytes(path));
    ASSERT_TRUE(f.opened);
    // Every glyph first draws a line of 10 from the origin; the segment count
    // tells how far it got (the line and its closing line: 2).
    struct Case
    {
        const char* what;
        int segments;
    } cases[] = {
        { "rmoveto with one operand", 2 },
        { "callsubr on an empty stack", 2 },
        { "callgsubr on an empty stack", 2 },
        { "flex with 3 operands", 2 },
        { "hflex1 with 5", 2 },
        { "flex1 with 1", 2 },
        { "hflex with 2", 2 },
        { "mask byte past the end", 2 },
        { "49 operands", 2 },
        { "subroutine calling itself", 12 },
        { "subroutine index outside", 2 },
        { "no endchar", 3 },
        { "operand cut short", 2 },
        { "vmoveto without operand", 2 },
    };
    for (unsigned g = 1; g < f.face.GetGlyphNum(); ++g)
    {
        rez::GlyphOutline o;
        f.face.GetGlyphOutline(g, 1000, o);
        ASSERT_EQ(o.contourNum, 1) << cases[g - 1].what;
        EXPECT_EQ(o.contours[0].segmentNum, cases[g - 1].segments) << cases[g - 1].what;
        EXPECT_EQ(o.contours[0].cubics[0].p[3][0], 10) << cases[g - 1].what;
    }
}

} // namespace
