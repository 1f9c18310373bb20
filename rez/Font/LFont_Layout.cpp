// The column layout of the glyph texture. A pass places the cells, widest
// first, into up to 32 open columns (every glyph tries them from the first
// while fewer than 32 exist, afterwards only the newest); a pass that makes
// the texture too wide doubles the height and starts again.
#include "rez/Font/LFont_Layout.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace rez {

namespace {

const int COLUMN_SLOTS = 32;

int RoundUp(int value, int mask)
{
    return (value + mask) & ~mask;
}

int PowerOfTwoAtLeast(long long value)
{
    long long p = 1;
    while (p < value)
        p <<= 1;
    return int(p);
}

// One pass at height H; false when the texture grows too wide for it.
bool Pass(LFontCell* cells, const int* order, int count, int mask, int H, int* left, int& W)
{
    int fill[COLUMN_SLOTS] = {};
    int maxCol = 0;
    W = 1;
    left[0] = 0;
    for (int i = 0; i < count; ++i)
    {
        LFontCell& cell = cells[order[i]];
        int col = maxCol < COLUMN_SLOTS ? 0 : maxCol;
        while (RoundUp(fill[col % COLUMN_SLOTS] + cell.height, mask) > H)
        {
            ++col;
            if (col > maxCol)
            {
                maxCol = col;
                if (col >= COLUMN_SLOTS)
                    fill[col % COLUMN_SLOTS] = 0;
            }
        }
        int& columnFill = fill[col % COLUMN_SLOTS];
        cell.x = left[col];
        cell.y = columnFill;
        if (columnFill == 0)
        {
            // Each column keeps its own left edge: the slot of fill heights is
            // reused after 32 columns, an edge never is.
            left[col + 1] = RoundUp(left[col] + cell.width, mask);
            W = left[col + 1];
        }
        columnFill = RoundUp(columnFill + cell.height, mask);
        if (W > 2 * H || W > FONT_TEXTURE_LIMIT)
            return false;
    }
    return true;
}

} // namespace

int FontCellAlign(float size)
{
    if (!(size > 0.0f) || !std::isfinite(size))
        return 0;
    const float sixth = size * 0.16666667f;
    if (!(sixth <= float(FONT_TEXTURE_LIMIT)))
        return 0;
    return PowerOfTwoAtLeast((long long)std::ceil(sixth));
}

bool LayoutFontCells(LFontCell* cells, int count, float size, int& width, int& height)
{
    const int align = FontCellAlign(size);
    if (align == 0)
        return false;
    const int mask = align - 1;
    int maxHeight = 0;
    for (int i = 0; i < count; ++i)
    {
        // A cell beyond the texture can never be placed.
        if (cells[i].width <= 0 || cells[i].height <= 0 || cells[i].width > FONT_TEXTURE_LIMIT ||
            cells[i].height > FONT_TEXTURE_LIMIT)
            return false;
        maxHeight = std::max(maxHeight, cells[i].height);
    }
    std::unique_ptr<int[]> order(new (std::nothrow) int[size_t(count) + 1]);
    std::unique_ptr<int[]> left(new (std::nothrow) int[size_t(count) + 2]);
    if (!order || !left)
        return false;
    for (int i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort(order.get(), order.get() + count,
                     [cells](int a, int b) { return cells[a].width > cells[b].width; });

    int H = PowerOfTwoAtLeast(std::max(maxHeight, align));
    if (H > FONT_TEXTURE_LIMIT)
        return false;
    int W = 1;
    while (!Pass(cells, order.get(), count, mask, H, left.get(), W))
    {
        H *= 2;
        if (H > FONT_TEXTURE_LIMIT)
            return false;
    }
    W = PowerOfTwoAtLeast(W);
    if (W > FONT_TEXTURE_LIMIT)
        return false;
    width = W;
    height = H;
    return true;
}

} // namespace rez
