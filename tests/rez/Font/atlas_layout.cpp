// The glyph texture's layout and level chain: the worked example, the
// alignment in single precision, a column edge that must survive the 33rd
// column, the size limits, and the chain of levels LoadInfo builds.
#include <gtest/gtest.h>

#include <vector>

#include "TestData.h"
#include "WarningRecorder.h"
#include "kor/Utils/UStream_Memory.h"
#include "rez/Font/LFont_Layout.h"
#include "rez/Font/LLoader_Font_OTF.h"

namespace {

std::vector<rez::LFontCell> Cells(std::initializer_list<std::pair<int, int>> sizes)
{
    std::vector<rez::LFontCell> cells;
    for (const auto& s : sizes)
        cells.push_back({ s.first, s.second, -1, -1 });
    return cells;
}

} // namespace

TEST(AtlasLayout, WorkedExample)
{
    std::vector<rez::LFontCell> cells = Cells({ { 20, 24 }, { 18, 23 }, { 10, 12 } });
    int w = 0, h = 0;
    ASSERT_TRUE(rez::LayoutFontCells(cells.data(), int(cells.size()), 32.0f, w, h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    const int expected[3][2] = { { 0, 0 }, { 24, 0 }, { 48, 0 } };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(cells[size_t(i)].x, expected[i][0]) << i;
        EXPECT_EQ(cells[size_t(i)].y, expected[i][1]) << i;
    }
}

TEST(AtlasLayout, AlignmentIsTheFloatProductRoundedToAPowerOfTwo)
{
    struct Row
    {
        float size;
        int align;
    };
    // 24 / 6 is exactly 4 in single precision (in double 24 x 0.16666667 is a
    // hair above 4 and would give 8); 13.5 gives ceil(2.25) = 3, so 4.
    const Row rows[] = { { 24, 4 }, { 48, 8 }, { 32, 8 }, { 13.5f, 4 }, { 6, 1 }, { 1, 1 }, { 64, 16 } };
    for (const Row& r : rows)
        EXPECT_EQ(rez::FontCellAlign(r.size), r.align) << r.size;
    for (float bad : { 0.0f, -3.0f, 1e30f, __builtin_inff(), __builtin_nanf("") })
        EXPECT_EQ(rez::FontCellAlign(bad), 0) << bad;
}

TEST(AtlasLayout, EachColumnKeepsItsLeftEdgeBeyondThirtyTwoColumns)
{
    // Size 32 (align 8): one 8 x 120 cell, thirty-one 8 x 128 cells and one
    // 8 x 8. Column 31 opens with the 32nd cell; the last cell fits on top of
    // column 0 and must land on column 0's edge, inside the texture.
    std::vector<rez::LFontCell> cells;
    cells.push_back({ 8, 120, -1, -1 });
    for (int i = 0; i < 31; ++i)
        cells.push_back({ 8, 128, -1, -1 });
    cells.push_back({ 8, 8, -1, -1 });
    int w = 0, h = 0;
    ASSERT_TRUE(rez::LayoutFontCells(cells.data(), int(cells.size()), 32.0f, w, h));
    EXPECT_EQ(h, 128);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(cells.back().x, 0);
    EXPECT_EQ(cells.back().y, 120);
    for (const rez::LFontCell& c : cells)
    {
        EXPECT_LE(c.x + c.width, w);
        EXPECT_LE(c.y + c.height, h);
    }
}

TEST(AtlasLayout, WideSetsGrowTheHeightAndTooManyFail)
{
    // Forty 64-wide cells do not fit 2 : 1 at height 64: the height doubles.
    std::vector<rez::LFontCell> cells(40, rez::LFontCell{ 64, 60, 0, 0 });
    int w = 0, h = 0;
    ASSERT_TRUE(rez::LayoutFontCells(cells.data(), int(cells.size()), 64.0f, w, h));
    EXPECT_LE(w, 2 * h);
    for (size_t i = 0; i < cells.size(); ++i)
        for (size_t j = i + 1; j < cells.size(); ++j)
        {
            const rez::LFontCell &a = cells[i], &b = cells[j];
            const bool apart =
                a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
            EXPECT_TRUE(apart) << i << " and " << j;
        }

    std::vector<rez::LFontCell> many(65535, rez::LFontCell{ 40, 60, 0, 0 });
    EXPECT_FALSE(rez::LayoutFontCells(many.data(), int(many.size()), 64.0f, w, h));
    std::vector<rez::LFontCell> huge = Cells({ { 5000, 10 } });
    EXPECT_FALSE(rez::LayoutFontCells(huge.data(), 1, 32.0f, w, h));
    EXPECT_FALSE(rez::LayoutFontCells(cells.data(), 1, 1e9f, w, h));
}

TEST(AtlasLayout, LoadInfoBuildsTheLevelChainWithoutPixels)
{
    REQUIRE_TESTDATA("fonts", dir);
    const std::vector<unsigned char> file = testcommon::ReadFileBytes(dir / "DejaVuSans.ttf");
    kor::UStream_MemoryInput stream(file.data(), file.size());
    rez::LLoader_Font_OTF loader;
    rez::LData_Font font;
    std::vector<unsigned short> text;
    for (unsigned short c = 0x20; c < 0x7F; ++c)
        text.push_back(c);
    text.push_back(0);
    ASSERT_TRUE(loader.LoadInfo(stream, 32.0f, text.data(), font));
    EXPECT_EQ(font.filled, 1);
    EXPECT_EQ(font.texture.format, rez::PF_A8);
    EXPECT_EQ(font.glyphs.Num(), 0);
    int levels = 0, w = 256, h = 256;
    for (const rez::ImageData* level = font.texture.imageData; level; level = level->nextLevel, ++levels)
    {
        EXPECT_EQ(level->width, w);
        EXPECT_EQ(level->height, h);
        EXPECT_EQ(level->pixels.Get(), nullptr);
        w /= 2;
        h /= 2;
    }
    EXPECT_EQ(levels, 9);

    // An absent text, a bad size: false, nothing laid out.
    rez::LData_Font other;
    EXPECT_FALSE(loader.LoadInfo(stream, 32.0f, nullptr, other));
    EXPECT_FALSE(loader.LoadInfo(stream, -1.0f, text.data(), other));
    EXPECT_EQ(other.filled, 0);
}
