// The glyph rasteriser: exact horizontal coverage on four sub-scanlines per
// pixel row (at 0, 0.25, 0.5 and 0.75 above the row's bottom), nonzero
// winding, each crossing found from the segment's power form. Every level of
// the texture is rendered from the outline at its own scale.
#pragma once

#include <memory>

#include "rez/Font/LData_Font.h"

namespace rez {

class LGlyphRasterScratch;

// Renders the outline (level-0 pixels) with its cell at (x, y) of the first
// level into every level of the chain, adding to what the levels hold (sums
// saturate at 255). False only when working memory cannot be had.
bool RasterizeGlyph(const GlyphOutline& outline, int x, int y, ImageData& levels);
// The same with working memory that the caller keeps from glyph to glyph.
bool RasterizeGlyph(const GlyphOutline& outline, int x, int y, ImageData& levels, LGlyphRasterScratch& scratch);

// The rasteriser's working arrays (segments, crossings, one coverage row).
// A texture's glyphs rendered through one scratch share them, so a glyph
// allocates only when it needs more room than every glyph before it.
class LGlyphRasterScratch
{
public:
    LGlyphRasterScratch();
    ~LGlyphRasterScratch();

    struct Buffers;

private:
    LGlyphRasterScratch(const LGlyphRasterScratch&) = delete;
    LGlyphRasterScratch& operator=(const LGlyphRasterScratch&) = delete;

    friend bool RasterizeGlyph(const GlyphOutline&, int, int, ImageData&, LGlyphRasterScratch&);
    std::unique_ptr<Buffers> m_buffers; // made on first use
};

} // namespace rez
