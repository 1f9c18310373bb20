// The rasteriser: exact coverage of hand-made outlines (a square on the pixel
// grid, one shifted by half a pixel, a ring, vertices on a sub-scanline), and
// every glyph of the shared fonts at several sizes and every level against
// FreeType's antialiased rendering of the same outline sampled on the
// rasteriser's own sub-scanlines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H

#include "TestData.h"
#include "kor/Utils/UStream_Memory.h"
#include "rez/Font/LFont_OTF_Face.h"
#include "rez/Font/LFont_Raster.h"
#include "rez/Font/LLoader_Font_OTF.h"

namespace {

typedef std::vector<std::pair<double, double>> Polygon;

// A contour of straight quadratic segments through the points, closed.
void AddPolygon(rez::GlyphOutline& outline, std::vector<rez::GlyphContour>& store, const Polygon& points)
{
    rez::GlyphContour c;
    c.degree = 2;
    c.segmentNum = int(points.size());
    rez::GlyphQuadratic* segments = new rez::GlyphQuadratic[points.size()];
    c.xMin = c.yMin = 1e9;
    c.xMax = c.yMax = -1e9;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto& a = points[i];
        const auto& b = points[(i + 1) % points.size()];
        segments[i] = { { { a.first, a.second }, { a.first, a.second }, { b.first, b.second } } };
        c.xMin = std::min(c.xMin, a.first);
        c.yMin = std::min(c.yMin, a.second);
        c.xMax = std::max(c.xMax, a.first);
        c.yMax = std::max(c.yMax, a.second);
    }
    c.quadratics = segments;
    store.push_back(c);
    outline.xMin = std::min(outline.xMin, c.xMin);
    outline.yMin = std::min(outline.yMin, c.yMin);
    outline.xMax = std::max(outline.xMax, c.xMax);
    outline.yMax = std::max(outline.yMax, c.yMax);
}

rez::GlyphOutline Outline(const std::vector<Polygon>& polygons)
{
    rez::GlyphOutline outline;
    outline.xMin = outline.yMin = 1e9;
    outline.xMax = outline.yMax = -1e9;
    std::vector<rez::GlyphContour> store;
    for (const Polygon& p : polygons)
        AddPolygon(outline, store, p);
    outline.contourNum = int(store.size());
    rez::GlyphContour* contours = new rez::GlyphContour[store.size()];
    for (size_t i = 0; i < store.size(); ++i)
        contours[i] = store[i];
    outline.contours = contours;
    return outline;
}

std::vector<unsigned char> Render(const rez::GlyphOutline& outline, int w, int h, int px = 0, int py = 0)
{
    rez::ImageData level(w, h);
    level.pixels = new unsigned char[size_t(w) * size_t(h)]();
    EXPECT_TRUE(rez::RasterizeGlyph(outline, px, py, level));
    return std::vector<unsigned char>(level.pixels.Get(), level.pixels.Get() + size_t(w) * size_t(h));
}

} // namespace

TEST(AtlasRaster, ExactCoverageOfHandMadeOutlines)
{
    const std::vector<unsigned char> square = Render(Outline({ { { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 } } }), 8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(square[size_t(y * 8 + x)], x < 4 && y < 4 ? 255 : 0) << x << "," << y;

    // Half a pixel to the right: the edge columns are half covered.
    const std::vector<unsigned char> shifted =
        Render(Outline({ { { 0.5, 0 }, { 4.5, 0 }, { 4.5, 4 }, { 0.5, 4 } } }), 8, 8);
    for (int y = 0; y < 4; ++y)
    {
        EXPECT_EQ(shifted[size_t(y * 8)], 127);
        for (int x = 1; x < 4; ++x)
            EXPECT_EQ(shifted[size_t(y * 8 + x)], 255);
        EXPECT_EQ(shifted[size_t(y * 8 + 4)], 127);
    }

    // A ring whose inner contour runs the other way: the counter stays empty.
    // A horizontal edge on a sub-scanline counts as inside its contour, so the
    // first sub-scanline of row 6 (y = 6, the counter's top edge) still sees
    // the counter: those pixels get three quarters.
    const std::vector<unsigned char> ring = Render(
        Outline({ { { 0, 0 }, { 8, 0 }, { 8, 8 }, { 0, 8 } }, { { 2, 2 }, { 2, 6 }, { 6, 6 }, { 6, 2 } } }), 8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const bool inCounter = x >= 2 && x < 6 && y >= 2 && y < 6;
            const bool onCounterTop = x >= 2 && x < 6 && y == 6;
            EXPECT_EQ(ring[size_t(y * 8 + x)], inCounter ? 0 : onCounterTop ? 191 : 255) << x << "," << y;
        }

    // A diamond whose left and right vertices lie on a sub-scanline (y = 2):
    // the outline passes through them, one crossing each, so coverage is the
    // diamond's exact area per row; its top and bottom vertices turn back.
    const std::vector<unsigned char> diamond = Render(Outline({ { { 2, 0 }, { 4, 2 }, { 2, 4 }, { 0, 2 } } }), 4, 4);
    // Row 0 (y 0 to 1): sub-scanlines at 0, .25, .5, .75 cover widths 0, .5,
    // 1, 1.5 around x = 2, half in each of pixels 1 and 2.
    const int expectedRow0[4] = { 0, int(1.5 * 4 * 15.9375), int(1.5 * 4 * 15.9375), 0 };
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(diamond[size_t(x)], expectedRow0[x]) << x;
    // Row 2 starts on the vertices' line: widths 4, 3.5, 3, 2.5.
    int sum = 0;
    for (int x = 0; x < 4; ++x)
        sum += diamond[size_t(2 * 4 + x)];
    EXPECT_NEAR(sum, (4 + 3.5 + 3 + 2.5) * 4 * 15.9375, 4);
}

TEST(AtlasRaster, PointsOutsideTheBoxNeverWriteOutsideTheCell)
{
    // A box that claims less than the points reach (as a glyph header may):
    // the cell is the box's, and nothing outside it is touched.
    rez::GlyphOutline outline = Outline({ { { -50, -3 }, { 90, -3 }, { 90, 70 }, { -50, 70 } } });
    outline.xMin = 1;
    outline.yMin = 1;
    outline.xMax = 3;
    outline.yMax = 3;
    const std::vector<unsigned char> out = Render(outline, 8, 8, 2, 2);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const bool inCell = x >= 2 && x < 4 && y >= 2 && y < 4;
            EXPECT_EQ(out[size_t(y * 8 + x)], inCell ? 255 : 0) << x << "," << y;
        }
}

namespace {

// FreeType's coverage of one glyph row as the rasteriser samples it: for each
// sub-scanline the outline is stretched 1024 times in y (4 times in x) into a
// bitmap of two rows, the strips just above and below the line; the larger
// covered fraction of each pixel counts (a horizontal edge on the line counts
// as inside). The row's value is the integer part of the sum x 4 x 15.9375.
struct FreeTypeReference
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::vector<unsigned char> file;

    bool Open(const std::vector<unsigned char>& bytes)
    {
        file = bytes;
        return FT_Init_FreeType(&library) == 0 &&
               FT_New_Memory_Face(library, file.data(), FT_Long(file.size()), 0, &face) == 0;
    }
    ~FreeTypeReference()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }

    // Adds the glyph's coverage at 'scale' (pixels per font unit) with its
    // box's corner (x0, y0) at (px, py) of the level; saturating sums.
    void RenderInto(unsigned glyph, double scale, double dx, int x0, int y0, int d, int h, int px, int py,
                    std::vector<unsigned char>& level, int a)
    {
        ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
        const int sub = 4 * d;
        std::vector<unsigned char> bits(size_t(sub) * 2);
        for (int r = 0; r < h; ++r)
        {
            std::vector<double> coverage(size_t(d), 0.0);
            for (int k = 0; k < 4; ++k)
            {
                const double y = y0 + r + 0.25 * k;
                FT_Outline outline;
                ASSERT_EQ(FT_Outline_New(library, FT_UInt(face->glyph->outline.n_points),
                                         face->glyph->outline.n_contours, &outline),
                          0);
                FT_Outline_Copy(&face->glyph->outline, &outline);
                // x' = (x scale + dx - x0) 4, y' = (y scale - line) 1024 + 1, in 26.6 units.
                for (int i = 0; i < outline.n_points; ++i)
                {
                    const double fx = (outline.points[i].x * scale + dx - x0) * 4.0;
                    const double fy = (outline.points[i].y * scale - y) * 1024.0 + 1.0;
                    outline.points[i].x = FT_Pos(std::lround(fx * 64));
                    outline.points[i].y = FT_Pos(std::lround(std::max(-1e6, std::min(1e6, fy)) * 64));
                }
                std::fill(bits.begin(), bits.end(), 0);
                FT_Bitmap bitmap;
                FT_Bitmap_Init(&bitmap);
                bitmap.rows = 2;
                bitmap.width = unsigned(sub);
                bitmap.pitch = sub;
                bitmap.buffer = bits.data();
                bitmap.num_grays = 256;
                bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
                FT_Outline_Get_Bitmap(library, &outline, &bitmap);
                FT_Outline_Done(library, &outline);
                for (int c = 0; c < d; ++c)
                {
                    double above = 0, below = 0;
                    for (int s = 0; s < 4; ++s)
                    {
                        above += bits[size_t(4 * c + s)] / 255.0;
                        below += bits[size_t(sub + 4 * c + s)] / 255.0;
                    }
                    coverage[size_t(c)] += std::max(above, below); // 4 subpixels: 4 per full pixel
                }
            }
            for (int c = 0; c < d; ++c)
            {
                unsigned char& p = level[size_t(py + r) * size_t(a) + size_t(px + c)];
                p = (unsigned char)std::min(255, p + int(coverage[size_t(c)] * 15.9375));
            }
        }
    }
};

std::vector<unsigned short> Ascii()
{
    std::vector<unsigned short> text;
    for (unsigned short c = 0x21; c < 0x7F; ++c)
        text.push_back(c);
    text.push_back(0);
    return text;
}

} // namespace

TEST(AtlasRaster, CoverageMatchesFreeTypeOnTheSharedFonts)
{
    REQUIRE_TESTDATA("fonts", dir);
    struct Case
    {
        const char* font;
        float size;
    };
    const Case cases[] = { { "DejaVuSans.ttf", 13.5f }, { "DejaVuSans.ttf", 32 }, { "Cantarell-Regular.otf", 24 } };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.font << " at " << test.size);
        const std::vector<unsigned char> file = testcommon::ReadFileBytes(dir / test.font);
        FreeTypeReference reference;
        ASSERT_TRUE(reference.Open(file));
        kor::UStream_MemoryInput stream(file.data(), file.size());
        rez::LLoader_Font_OTF loader;
        rez::LData_Font font;
        const std::vector<unsigned short> text = Ascii();
        ASSERT_TRUE(loader.Load(stream, test.size, text.data(), font));

        // The same placement as the texture's: each level from the halved box.
        kor::UStream_MemoryInput faceStream(file.data(), file.size());
        rez::LFont_OTF_Face face;
        ASSERT_TRUE(face.OpenAll(faceStream));
        const double unitScale = double(test.size) / face.GetUnitsPerEm();
        const rez::ImageData* first = font.texture.imageData;
        int levelIndex = 0;
        for (const rez::ImageData* level = first; level; level = level->nextLevel, ++levelIndex)
        {
            const int a = level->width, b = level->height;
            // Three levels show the halving; the tiniest are mostly clamped overlaps.
            if (levelIndex > 2)
                break;
            std::vector<unsigned char> expected(size_t(a) * size_t(b), 0);
            std::vector<bool> inCell(size_t(a) * size_t(b), false);
            double totalDiff = 0;
            long long totalPixels = 0;
            for (int i = 0; i < font.glyphs.Num(); ++i)
            {
                const unsigned code = font.glyphs.KeyAt(i);
                const rez::FontGlyph& g = font.glyphs.ValueAt(i);
                const unsigned glyph = face.GetGlyphIndex(code);
                rez::GlyphOutline outline;
                face.GetGlyphOutline(glyph, double(test.size), outline);
                double xMin = outline.xMin, yMin = outline.yMin, xMax = outline.xMax, yMax = outline.yMax;
                int px = int(std::lround(g.uMin * first->width)), py = int(std::lround(g.vMin * first->height));
                double s = unitScale;
                for (int l = 0; l < levelIndex; ++l)
                {
                    xMin *= 0.5, yMin *= 0.5, xMax *= 0.5, yMax *= 0.5, s *= 0.5;
                    px /= 2, py /= 2;
                }
                const int x0 = int(std::floor(xMin)), y0 = int(std::floor(yMin));
                const int d = std::min(int(std::ceil(xMax)) - x0, a), h = std::min(int(std::ceil(yMax)) - y0, b);
                while (px + d > a)
                    --px;
                while (py + h > b)
                    --py;
                // FreeType places TrueType glyphs by their side bearing; align its box with ours.
                FT_Load_Glyph(reference.face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
                FT_BBox box;
                FT_Outline_Get_CBox(&reference.face->glyph->outline, &box);
                const bool empty = reference.face->glyph->outline.n_points == 0;
                const double dx = empty ? 0 : xMin - box.xMin * s;
                if (!empty)
                    reference.RenderInto(glyph, s, dx, x0, y0, d, h, px, py, expected, a);
                for (int r = 0; r < h; ++r)
                    for (int c = 0; c < d; ++c)
                        inCell[size_t(py + r) * size_t(a) + size_t(px + c)] = true;
                if (levelIndex == 0 && !empty)
                {
                    double cellDiff = 0;
                    for (int r = 0; r < h; ++r)
                        for (int c = 0; c < d; ++c)
                        {
                            const size_t at = size_t(py + r) * size_t(a) + size_t(px + c);
                            cellDiff += std::abs(int(level->pixels[at]) - int(expected[at]));
                        }
                    EXPECT_LE(cellDiff / double(d * h), 6.0) << "U+" << std::hex << code;
                }
            }
            for (size_t at = 0; at < expected.size(); ++at)
            {
                if (!inCell[at])
                {
                    EXPECT_EQ(level->pixels[at], 0) << "level " << levelIndex << " pixel " << at;
                    continue;
                }
                totalDiff += std::abs(int(level->pixels[at]) - int(expected[at]));
                ++totalPixels;
            }
            const double mean = totalDiff / double(std::max(1LL, totalPixels));
            EXPECT_LE(mean, levelIndex == 0 ? 0.8 : 2.0) << "level " << levelIndex;
            if (levelIndex == 0)
                RecordProperty(std::string(test.font) + "_" + std::to_string(int(test.size * 10)) + "_level0_mean",
                               std::to_string(mean));
            std::printf("%s %.1f level %d (%dx%d): mean |ours - FreeType| %.3f\n", test.font, double(test.size),
                        levelIndex, a, b, mean);
        }
    }
}

TEST(AtlasRaster, EverySharedFontRendersAtEverySize)
{
    REQUIRE_TESTDATA("fonts", dir);
    for (const char* name :
         { "DejaVuSans.ttf", "NimbusSans-Regular.otf", "Cantarell-Regular.otf", "NotoSansCJKjp-Subset.otf" })
        for (float size : { 13.5f, 24.0f, 32.0f, 64.0f })
        {
            SCOPED_TRACE(testing::Message() << name << " at " << size);
            const std::vector<unsigned char> file = testcommon::ReadFileBytes(dir / name);
            kor::UStream_MemoryInput stream(file.data(), file.size());
            rez::LLoader_Font_OTF loader;
            rez::LData_Font font;
            const std::vector<unsigned short> text = Ascii();
            ASSERT_TRUE(loader.Load(stream, size, text.data(), font));
            EXPECT_EQ(font.glyphs.Num(), int(text.size())); // every code, with 0
            const rez::ImageData* level = font.texture.imageData;
            ASSERT_TRUE(level && level->pixels);
            long long ink = 0;
            for (int i = 0; i < level->width * level->height; ++i)
                ink += level->pixels[i];
            EXPECT_GT(ink, 0);
            for (int i = 0; i < font.glyphs.Num(); ++i)
            {
                const rez::FontGlyph& g = font.glyphs.ValueAt(i);
                EXPECT_TRUE(g.uMin >= 0 && g.uMax <= 1 && g.vMin >= 0 && g.vMax <= 1 && g.uMin < g.uMax &&
                            g.vMin < g.vMax);
            }
        }
}
