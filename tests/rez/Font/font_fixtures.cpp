// Fonts the build makes with fontTools for every construction rule, composite
// form, Type 2 operator, subroutine bias, width form and FDSelect format:
// every glyph against fontTools' reading, and the values worked out by hand
// for the cases whose arithmetic is worth stating.
#include <gtest/gtest.h>

#include "FontTestSupport.h"

namespace {

using fonttest::Outline;

class FixtureFontTest : public ::testing::TestWithParam<const char*>
{};

TEST_P(FixtureFontTest, EveryGlyphMatchesFontTools)
{
    REQUIRE_GENERATED(std::string(GetParam()) + ".oracle", oraclePath);
    fonttest::Oracle oracle;
    ASSERT_TRUE(oracle.Load(oraclePath));
    fonttest::MemoryFace f(testcommon::ReadFileBytes(fonttest::GeneratedDir() / GetParam()));
    ASSERT_TRUE(f.opened);
    ASSERT_EQ(f.face.GetGlyphNum(), oracle.numGlyphs);
    for (unsigned code = 0; code < 65536; ++code)
        ASSERT_EQ(f.face.GetGlyphIndex(code), oracle.cmap[code]) << code;
    for (unsigned g = 0; g < oracle.numGlyphs; ++g)
    {
        int advance = 0, bearing = 0;
        f.face.GetHorizontalMetrics(g, advance, bearing);
        EXPECT_EQ(advance, oracle.hmtx[g].first);
        EXPECT_EQ(bearing, oracle.hmtx[g].second);
        rez::GlyphOutline outline;
        f.face.GetGlyphOutline(g, f.face.GetUnitsPerEm(), outline);
        const Outline ours = fonttest::Flatten(outline);
        ASSERT_LE(fonttest::Deviation(ours, oracle.glyphs[g]), 1e-3) << "glyph " << g << "\nours:\n"
                                                                     << fonttest::Describe(ours) << "fontTools:\n"
                                                                     << fonttest::Describe(oracle.glyphs[g]);
        // A quarter of the size scales every point by a quarter.
        rez::GlyphOutline small;
        f.face.GetGlyphOutline(g, f.face.GetUnitsPerEm() * 0.25, small);
        Outline scaled = oracle.glyphs[g];
        for (auto& c : scaled)
            for (auto& s : c)
                for (double& v : s)
                    v *= 0.25;
        ASSERT_LE(fonttest::Deviation(fonttest::Flatten(small), scaled), 1e-3) << "glyph " << g;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureFontTest,
                         ::testing::Values("tt_rules.ttf", "cff_operators.otf", "cff_bias1240.otf", "cff_bias33900.otf",
                                           "cid_fdselect0.otf", "cid_fdselect3.otf"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (!isalnum((unsigned char)c))
                                     c = '_';
                             return n;
                         });

struct Opened
{
    explicit Opened(const char* name) : f(testcommon::ReadFileBytes(fonttest::GeneratedDir() / name)) {}
    Outline Glyph(unsigned code, double size = 0)
    {
        rez::GlyphOutline o;
        f.face.GetGlyphOutline(f.face.GetGlyphIndex(code), size ? size : f.face.GetUnitsPerEm(), o);
        outline = o;
        return fonttest::Flatten(o);
    }
    fonttest::MemoryFace f;
    rez::GlyphOutline outline;
};

TEST(FontFixtures, TrueTypeConstructionRulesByHand)
{
    REQUIRE_GENERATED("tt_rules.ttf", path);
    Opened font("tt_rules.ttf");
    // on, off, off, on: (p0, p1, mid(p1, p2)), (mid, p2, p3), closing (p3, p3, p0).
    EXPECT_EQ(font.Glyph('B'),
              (Outline{ { { 0, 0, 100, 300, 200, 300 }, { 200, 300, 300, 300, 400, 0 }, { 400, 0, 400, 0, 0, 0 } } }));
    // Only off-curve points: four curves between midpoints, starting at mid(last, first).
    EXPECT_EQ(font.Glyph('C'), (Outline{ { { 0, 200, 0, 0, 200, 0 },
                                           { 200, 0, 400, 0, 400, 200 },
                                           { 400, 200, 400, 400, 200, 400 },
                                           { 200, 400, 0, 400, 0, 200 } } }));
    // First point off, last on: the contour starts at the last point.
    const Outline firstOff = font.Glyph('D');
    ASSERT_EQ(firstOff.size(), 1u);
    EXPECT_EQ(firstOff[0].front(), (fonttest::Segment{ 0, 200, 200, 400, 400, 200 }));
    // ... and ends with a zero-length closing segment at it.
    EXPECT_EQ(firstOff[0].size(), 3u);
    EXPECT_EQ(firstOff[0].back(), (fonttest::Segment{ 0, 200, 0, 200, 0, 200 }));
    // A single point: one zero-length closing segment.
    EXPECT_EQ(font.Glyph('F'), (Outline{ { { 250, 250, 250, 250, 250, 250 } } }));
    // Composite at (10, -20) scaled 0.5: the square's (100, 100) lands at (60, 30);
    // at size 512 of 1024 units everything halves.
    EXPECT_EQ(font.Glyph('I')[0][0], (fonttest::Segment{ 60, 30, 60, 30, 210, 30 }));
    EXPECT_EQ(font.Glyph('I', 512)[0][0], (fonttest::Segment{ 30, 15, 30, 15, 105, 15 }));
    // Byte arguments -1 and 2.
    EXPECT_EQ(font.Glyph('J')[0][0], (fonttest::Segment{ 99, 102, 99, 102, 399, 102 }));
    // A composite's box is its own header's, times the scale.
    font.Glyph('I', 512);
    EXPECT_DOUBLE_EQ(font.outline.xMin, 30);
    EXPECT_DOUBLE_EQ(font.outline.xMax, 105);
    // The empty space glyph has the unit box.
    EXPECT_TRUE(font.Glyph(' ').empty());
    EXPECT_EQ(font.outline.xMax, 1);
    EXPECT_EQ(font.outline.yMax, 1);
    int box[4];
    font.f.face.MeasureGlyph(font.f.face.GetGlyphIndex(' '), 100, box);
    EXPECT_EQ(std::vector<int>(box, box + 4), (std::vector<int>{ 0, 0, 1, 1 }));
    // Measure: floor of the minima, ceiling of the maxima of header box x scale.
    font.f.face.MeasureGlyph(font.f.face.GetGlyphIndex('A'), 10, box);
    EXPECT_EQ(std::vector<int>(box, box + 4), (std::vector<int>{ 0, 0, 4, 4 }));
}

TEST(FontFixtures, CffOperatorsByHand)
{
    REQUIRE_GENERATED("cff_operators.otf", path);
    Opened font("cff_operators.otf");
    const Outline square = { { { 100, 200, 100, 200, 100, 200, 400, 200 },
                               { 400, 200, 400, 200, 400, 200, 400, 500 },
                               { 400, 500, 400, 500, 400, 500, 100, 200 } } };
    EXPECT_EQ(font.Glyph('B'), square);
    EXPECT_EQ(font.outline.xMin, 100);
    EXPECT_EQ(font.outline.yMax, 500);
    // A width before the moveto's operands changes nothing.
    EXPECT_EQ(font.Glyph('C'), square);
    // Empty glyphs: (0, 0, scale x defaultWidthX, 1), or nominalWidthX plus the operand.
    EXPECT_TRUE(font.Glyph('D', 500).empty());
    EXPECT_DOUBLE_EQ(font.outline.xMax, 321 * 0.5);
    EXPECT_DOUBLE_EQ(font.outline.yMax, 1);
    font.Glyph('E', 500);
    EXPECT_DOUBLE_EQ(font.outline.xMax, (100 + 480) * 0.5);
    // flex: two curves ending six displacements away.
    const Outline flex = font.Glyph('N');
    ASSERT_EQ(flex.size(), 1u);
    EXPECT_EQ(flex[0][1][6], 10 + 30 + 50 + 70 + 90 + 110);
    EXPECT_EQ(flex[0][1][7], 20 + 40 + 60 + 80 + 100 + 120);
    // Local subroutine with bias 107 and endchar inside a subroutine.
    const Outline subr = font.Glyph('U');
    ASSERT_EQ(subr.size(), 1u);
    EXPECT_EQ(subr[0][0][6], 100);
    EXPECT_EQ(subr[0][1][7], 5);
    EXPECT_EQ(font.Glyph('V'), (Outline{ { { 0, 0, 0, 0, 0, 0, 0, 50 }, { 0, 50, 0, 50, 0, 50, 0, 0 } } }));
}

TEST(FontFixtures, SubroutineBiasesFollowTheCounts)
{
    REQUIRE_GENERATED("cff_bias1240.otf", path);
    // Subroutine i draws a line of i % 1000 + 1 units.
    Opened a("cff_bias1240.otf");
    EXPECT_EQ(a.Glyph('A')[0][0][6], 1131 % 1000 + 1);
    EXPECT_EQ(a.Glyph('B')[0][0][6], 1131 % 1000 + 1);
    EXPECT_EQ(a.Glyph('C')[0][0][6], 1024 % 1000 + 1);
    EXPECT_EQ(a.Glyph('C')[0][1][6], 1024 % 1000 + 1 + 1);
    Opened b("cff_bias33900.otf");
    EXPECT_EQ(b.Glyph('A')[0][0][6], 32768 % 1000 + 1);
    EXPECT_EQ(b.Glyph('B')[0][0][6], 32768 % 1000 + 1);
    EXPECT_EQ(rez::LType2Interpreter::Bias(1239), 107);
    EXPECT_EQ(rez::LType2Interpreter::Bias(1240), 1131);
    EXPECT_EQ(rez::LType2Interpreter::Bias(33899), 1131);
    EXPECT_EQ(rez::LType2Interpreter::Bias(33900), 32768);
}

TEST(FontFixtures, FontDictsByFdSelectFormats)
{
    REQUIRE_GENERATED("cid_fdselect0.otf", path);
    const int assign[] = { 0, 1, 1, 2, 2, 0, 1, 2 };
    for (const char* name : { "cid_fdselect0.otf", "cid_fdselect3.otf" })
    {
        Opened font(name);
        ASSERT_TRUE(font.f.opened);
        EXPECT_TRUE(font.f.face.IsCID());
        EXPECT_EQ(font.f.face.GetFDNum(), 3);
        EXPECT_TRUE(font.f.face.HasVerticalMetrics());
        int advance = 0, tsb = 0;
        font.f.face.GetVerticalMetrics(3, advance, tsb);
        EXPECT_EQ(advance, 997);
        EXPECT_EQ(tsb, 103);
        // Each FD's local subroutine draws 100 x (FD + 1) units.
        for (unsigned g = 1; g < 6; ++g)
            EXPECT_EQ(font.Glyph('A' + g)[0][0][6], 100 * (assign[g] + 1)) << name << " glyph " << g;
        // Widths of empty glyphs come from their own FD.
        font.Glyph('A' + 6);
        EXPECT_DOUBLE_EQ(font.outline.xMax, 10 * assign[6] + 7);
        font.Glyph('A' + 7);
        EXPECT_DOUBLE_EQ(font.outline.xMax, 200 + assign[7]);
    }
}

TEST(FontFixtures, OperatorsFontToolsDoesNotRun)
{
    REQUIRE_GENERATED("cff_unevaluated.otf", path);
    Opened font("cff_unevaluated.otf");
    const Outline line = { { { 0, 0, 0, 0, 0, 0, 10, 20 }, { 10, 20, 10, 20, 10, 20, 0, 0 } } };
    EXPECT_EQ(font.Glyph('A'), line); // arithmetic clears the stack
    EXPECT_EQ(font.Glyph('B'), line); // an unknown escape leaves it
    EXPECT_EQ(font.Glyph('C'), line); // a reserved operator ends the glyph as drawn so far
}

} // namespace
