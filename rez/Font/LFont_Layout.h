// The glyph texture's layout: glyph cells stacked bottom to top in columns of
// the texture's height, a column as wide as its first (widest) glyph, every
// position and size a multiple of a power of two near a sixth of the pixel
// size so that the first smaller levels keep the cells apart. The texture is
// at most 4096 x 4096 and at most twice as wide as high.
#pragma once

namespace rez {

// One glyph cell: its size in, its position out.
struct LFontCell
{
    int width, height; // in pixels, both positive
    int x, y;          // set by the layout
};

// The largest side of the texture.
const int FONT_TEXTURE_LIMIT = 4096;

// The alignment of cells for a pixel size: the smallest power of two not below
// ceil(size / 6), the product taken in single precision as the format fixes;
// 0 when the size is not a positive finite number or the alignment would pass
// the texture limit.
int FontCellAlign(float size);

// Lays 'count' cells out (the order of 'cells' is kept; equal widths keep it
// too, so every platform builds the same texture) and gives the texture's
// width and height, powers of two. False when the cells do not fit 4096 x 4096
// with the width at most twice the height.
bool LayoutFontCells(LFontCell* cells, int count, float size, int& width, int& height);

} // namespace rez
