// Every glyph of the shared fonts against two independent readers: fontTools
// (outlines put through the same contour construction, to 1e-3 units; the
// (3,1) character map for every code; hmtx and vmtx) and FreeType (unscaled,
// unhinted outlines within 2 units, which covers its rounded midpoints and
// scaled components).
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>

#include "FontTestSupport.h"

namespace {

using fonttest::Outline;

struct SharedFont
{
    const char* file;
    const char* kind;
    // The exact glyph count the font file must have, so a replaced or differently subset font
    // fails at once instead of passing with other contents.
    unsigned glyphs;
};

// Each row becomes one parameter, and both tests below run once per row.
const SharedFont g_fonts[] = {
    { "DejaVuSans.ttf", "TrueType", 6253 },
    { "NimbusSans-Regular.otf", "CFF", 855 },
    { "Cantarell-Regular.otf", "CFF", 1322 },
    { "NotoSansCJKjp-Subset.otf", "CFF-CID", 404 },
};

// GoogleTest finds this overload by argument-dependent lookup. Without it, a failure would show
// the parameter as the raw bytes of the struct.
void PrintTo(const SharedFont& f, std::ostream* os)
{
    *os << f.file;
}

class SharedFontTest : public ::testing::TestWithParam<SharedFont>
{};

// Test name suffixes may hold only letters, digits and underscores and must be unique, so
// DejaVuSans.ttf becomes DejaVuSans_ttf.
std::string FontName(const ::testing::TestParamInfo<SharedFont>& info)
{
    std::string name = info.param.file;
    for (char& c : name)
        if (!isalnum((unsigned char)c))
            c = '_';
    return name;
}

TEST_P(SharedFontTest, OutlinesMapAndMetricsMatchFontTools)
{
    REQUIRE_TESTDATA("fonts", dir);
    REQUIRE_GENERATED(std::string(GetParam().file) + ".oracle", oraclePath);
    fonttest::Oracle oracle;
    ASSERT_TRUE(oracle.Load(oraclePath));
    fonttest::MemoryFace f(testcommon::ReadFileBytes(dir / GetParam().file));
    ASSERT_TRUE(f.opened);
    rez::LFont_OTF_Face& face = f.face;
    ASSERT_EQ(face.GetGlyphNum(), GetParam().glyphs);
    // Also guards the loops below, which index the oracle's tables with the face's glyph numbers.
    ASSERT_EQ(oracle.numGlyphs, face.GetGlyphNum());
    EXPECT_EQ(oracle.unitsPerEm, face.GetUnitsPerEm());
    EXPECT_TRUE(face.HasCharacterMap());
    EXPECT_EQ(oracle.vertical, face.HasVerticalMetrics());

    int mapped = 0;
    // Unmapped codes are compared as well: both sides must give glyph 0 for them.
    for (unsigned code = 0; code < 65536; ++code)
    {
        ASSERT_EQ(face.GetGlyphIndex(code), oracle.cmap[code]) << "code " << code;
        mapped += oracle.cmap[code] != 0;
    }
    // Two empty maps would agree on every code, so a minimum of real mappings is required.
    EXPECT_GT(mapped, 90);

    double worst = 0;
    unsigned compared = 0;
    for (unsigned g = 0; g < face.GetGlyphNum(); ++g)
    {
        // Advances in hmtx are unsigned, so -1 cannot match if the call leaves the value unset.
        int advance = -1, bearing = -1;
        face.GetHorizontalMetrics(g, advance, bearing);
        ASSERT_EQ(advance, oracle.hmtx[g].first) << "glyph " << g;
        ASSERT_EQ(bearing, oracle.hmtx[g].second) << "glyph " << g;
        if (oracle.vertical)
        {
            face.GetVerticalMetrics(g, advance, bearing);
            ASSERT_EQ(advance, oracle.vmtx[g].first) << "glyph " << g;
            ASSERT_EQ(bearing, oracle.vmtx[g].second) << "glyph " << g;
        }
        rez::GlyphOutline outline;
        // A size equal to the units per em makes the scale 1, so the outline comes out in font
        // units, which the tolerance assumes.
        ASSERT_TRUE(face.GetGlyphOutline(g, face.GetUnitsPerEm(), outline));
        const Outline ours = fonttest::Flatten(outline);
        const double d = fonttest::Deviation(ours, oracle.glyphs[g]);
        ASSERT_LE(d, 1e-3) << "glyph " << g << "\nours:\n"
                           << fonttest::Describe(ours) << "fontTools:\n"
                           << fonttest::Describe(oracle.glyphs[g]);
        worst = std::max(worst, d);
        ++compared;
    }
    printf("%s: %u glyphs equal to fontTools, largest deviation %.2g units\n", GetParam().file, compared, worst);
}

// FreeType's outline of one glyph in font units as segments of the font's
// degree: lines become segments whose inner points repeat the start.
struct Decomposer
{
    // 2 or 3; decides how many numbers a straight line takes, so that it has the same form as the
    // face's own segments.
    int degree;
    Outline outline;
    // The current point. FreeType passes its callbacks just the control and end points, so the
    // start of the next segment has to be remembered here.
    double x = 0, y = 0;

    // Takes a whole segment as flat x, y pairs beginning with the current point, and makes its
    // last pair the new current point: { 0, 0, 0, 0, 10, 5 } leaves x = 10, y = 5.
    void Add(std::vector<double> points)
    {
        if (outline.empty())
            outline.emplace_back();
        outline.back().push_back(points);
        x = points[points.size() - 2];
        y = points.back();
    }
    // Opens a contour without a segment; if none follows, DropZeroLength removes it. The callbacks
    // are static because FreeType takes plain function pointers, with the Decomposer passed as
    // user; a nonzero return would stop the decomposition.
    static int Move(const FT_Vector* to, void* user)
    {
        Decomposer* d = static_cast<Decomposer*>(user);
        d->outline.emplace_back();
        d->x = to->x;
        d->y = to->y;
        return 0;
    }
    // From (0, 0) to (10, 0) this gives { 0, 0, 0, 0, 10, 0 } for degree 2 and { 0, 0, 0, 0, 0, 0,
    // 10, 0 } for degree 3.
    static int Line(const FT_Vector* to, void* user)
    {
        Decomposer* d = static_cast<Decomposer*>(user);
        if (d->degree == 2)
            d->Add({ d->x, d->y, d->x, d->y, double(to->x), double(to->y) });
        else
            d->Add({ d->x, d->y, d->x, d->y, d->x, d->y, double(to->x), double(to->y) });
        return 0;
    }
    static int Conic(const FT_Vector* c, const FT_Vector* to, void* user)
    {
        Decomposer* d = static_cast<Decomposer*>(user);
        d->Add({ d->x, d->y, double(c->x), double(c->y), double(to->x), double(to->y) });
        return 0;
    }
    static int Cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
    {
        Decomposer* d = static_cast<Decomposer*>(user);
        d->Add(
            { d->x, d->y, double(c1->x), double(c1->y), double(c2->x), double(c2->y), double(to->x), double(to->y) });
        return 0;
    }
};

// Segments whose control points all coincide carry no outline; contours
// left without segments are dropped too.
Outline DropZeroLength(const Outline& in)
{
    Outline out;
    for (const fonttest::Contour& c : in)
    {
        fonttest::Contour kept;
        for (const fonttest::Segment& s : c)
        {
            // Every later point is compared with the first, not just the end point: { 5, 5, 9, 9,
            // 5, 5 } returns to its start but is kept for its middle point.
            bool zero = true;
            for (size_t k = 2; k < s.size(); k += 2)
                zero = zero && std::fabs(s[k] - s[0]) < 1e-9 && std::fabs(s[k + 1] - s[1]) < 1e-9;
            if (!zero)
                kept.push_back(s);
        }
        if (!kept.empty())
            out.push_back(kept);
    }
    return out;
}

TEST_P(SharedFontTest, OutlinesMatchFreeTypeWithinTwoUnits)
{
    REQUIRE_TESTDATA("fonts", dir);
    // FreeType reads from this buffer without copying it, so it must outlive the FreeType face.
    const std::vector<unsigned char> bytes = testcommon::ReadFileBytes(dir / GetParam().file);
    fonttest::MemoryFace f(bytes);
    ASSERT_TRUE(f.opened);
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face ft;
    ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &ft), 0);
    ASSERT_EQ(unsigned(ft->num_glyphs), f.face.GetGlyphNum());

    // Zeroing also clears shift and delta, so FreeType hands over the coordinates unchanged.
    FT_Outline_Funcs funcs = {};
    funcs.move_to = Decomposer::Move;
    funcs.line_to = Decomposer::Line;
    funcs.conic_to = Decomposer::Conic;
    funcs.cubic_to = Decomposer::Cubic;
    const int degree = f.face.GetOutlineKind() == rez::FONT_OUTLINES_CFF ? 3 : 2;
    double worst = 0;
    unsigned compared = 0;
    for (unsigned g = 0; g < f.face.GetGlyphNum(); ++g)
    {
        ASSERT_EQ(FT_Load_Glyph(ft, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0) << "glyph " << g;
        // A new one for each glyph, since the callbacks only append.
        Decomposer d{ degree, {} };
        ASSERT_EQ(FT_Outline_Decompose(&ft->glyph->outline, &funcs, &d), 0);
        // FreeType may close a contour with a line of zero length. Both sides are filtered alike
        // so that their remaining segments pair up.
        const Outline theirs = DropZeroLength(d.outline);
        rez::GlyphOutline outline;
        f.face.GetGlyphOutline(g, f.face.GetUnitsPerEm(), outline);
        const Outline ours = DropZeroLength(fonttest::Flatten(outline));
        const double dev = fonttest::Deviation(ours, theirs);
        ASSERT_LE(dev, 2.0) << "glyph " << g << "\nours:\n"
                            << fonttest::Describe(ours) << "FreeType:\n"
                            << fonttest::Describe(theirs);
        worst = std::max(worst, dev);
        ++compared;
    }
    printf("%s: %u glyphs within 2 units of FreeType, largest deviation %.3g units\n", GetParam().file, compared,
           worst);
    // The face goes first: closing the library also destroys the faces still open in it.
    FT_Done_Face(ft);
    FT_Done_FreeType(library);
}

INSTANTIATE_TEST_SUITE_P(Fonts, SharedFontTest, ::testing::ValuesIn(g_fonts), FontName);

} // namespace
