// The glyph rasteriser: exact horizontal coverage on four sub-scanlines per
// pixel row (at 0, 0.25, 0.5 and 0.75 above the row's bottom), nonzero
// winding, each crossing found from the segment's power form. Every level of
// the texture is rendered from the outline at its own scale.
#pragma once

#include "rez/Font/LData_Font.h"

namespace rez {

// Renders the outline (level-0 pixels) with its cell at (x, y) of the first
// level into every level of the chain, adding to what the levels hold (sums
// saturate at 255). False only when working memory cannot be had.
bool RasterizeGlyph(const GlyphOutline& outline, int x, int y, ImageData& levels);

} // namespace rez
