// LoadInfo and Load of the OpenType loader: the distinct requested characters
// (first appearance, then code 0), their glyph boxes, the layout, the level
// chain of the PF_A8 texture, and in Load the rendering of every glyph into
// every level and its texture rectangle and metrics.
#include "rez/Font/LLoader_Font_OTF.h"

#include <cmath>
#include <memory>
#include <new>

#include "rez/Font/LFont_Layout.h"
#include "rez/Font/LFont_OTF_Face.h"
#include "rez/Font/LFont_Raster.h"

namespace rez {

namespace {

struct GlyphEntry
{
    unsigned short code;
    unsigned glyph;
    int box[4];
};

// Distinct codes in order of first appearance, then 0 unless it appeared.
// Null when the text is absent or memory runs out.
std::unique_ptr<GlyphEntry[]> BuildGlyphList(const unsigned short* characters, int& count)
{
    count = 0;
    if (!characters)
        return nullptr;
    size_t length = 0;
    while (characters[length])
        ++length;
    // One flag per code unit value keeps the list linear in the text.
    std::unique_ptr<unsigned char[]> seen(new (std::nothrow) unsigned char[65536]());
    std::unique_ptr<GlyphEntry[]> list(new (std::nothrow) GlyphEntry[length + 1]);
    if (!seen || !list)
        return nullptr;
    for (size_t i = 0; i <= length; ++i)
    {
        const unsigned short code = characters[i];
        if (seen[code])
            continue;
        seen[code] = 1;
        list[count++].code = code;
    }
    return list;
}

// The chain of levels for W x H: each half the one before, ending with the
// first level of width or height 1.
// The caller owns the chain; a failure part way frees what was made.
ImageData* MakeLevelChain(int width, int height, bool withPixels)
{
    std::unique_ptr<ImageData> first;
    LOwned<ImageData>* link = nullptr;
    for (int w = width, h = height; w > 0 && h > 0; w /= 2, h /= 2)
    {
        std::unique_ptr<ImageData> level(new (std::nothrow) ImageData(w, h));
        if (!level)
            return nullptr;
        if (withPixels)
        {
            level->pixels = new (std::nothrow) unsigned char[size_t(w) * size_t(h)]();
            if (!level->pixels)
                return nullptr;
        }
        LOwned<ImageData>* next = &level->nextLevel;
        if (link)
            *link = level.release();
        else
            first = std::move(level);
        link = next;
        if (w == 1 || h == 1)
            break;
    }
    return first.release();
}

// What both operations share: the face, the glyph list measured and laid out.
struct TexturePlan
{
    LFont_OTF_Face face;
    std::unique_ptr<GlyphEntry[]> glyphs;
    std::unique_ptr<LFontCell[]> cells;
    int count = 0;
    int width = 0, height = 0;
};

bool Plan(kor::IStream_Input& stream, float size, const unsigned short* characters, bool report, TexturePlan& plan)
{
    if (!plan.face.Open(stream))
        return false;
    // A size whose alignment passes the texture limit cannot be laid out;
    // refusing it first keeps every glyph box in range.
    if (FontCellAlign(size) == 0)
        return false;
    plan.glyphs = BuildGlyphList(characters, plan.count);
    if (!plan.glyphs || plan.count == 0)
        return false;
    if (!plan.face.ReadOutlines(report))
        return false;
    plan.cells.reset(new (std::nothrow) LFontCell[size_t(plan.count)]);
    if (!plan.cells)
        return false;
    for (int i = 0; i < plan.count; ++i)
    {
        GlyphEntry& entry = plan.glyphs[i];
        entry.glyph = plan.face.GetGlyphIndex(entry.code);
        plan.face.MeasureGlyph(entry.glyph, double(size), entry.box);
        const long long w = (long long)entry.box[2] - entry.box[0];
        const long long h = (long long)entry.box[3] - entry.box[1];
        plan.cells[i].width = w > FONT_TEXTURE_LIMIT ? FONT_TEXTURE_LIMIT + 1 : int(w);
        plan.cells[i].height = h > FONT_TEXTURE_LIMIT ? FONT_TEXTURE_LIMIT + 1 : int(h);
        plan.cells[i].x = plan.cells[i].y = 0;
    }
    return LayoutFontCells(plan.cells.get(), plan.count, size, plan.width, plan.height);
}

} // namespace

bool LLoader_Font_OTF::LoadInfo(kor::IStream_Input& stream, float size, const unsigned short* characters,
                                LData_Font& font)
{
    TexturePlan plan;
    if (!Plan(stream, size, characters, false, plan))
        return false;
    ImageData* chain = MakeLevelChain(plan.width, plan.height, false);
    if (!chain)
        return false;
    font.filled = 1;
    font.texture.format = PF_A8;
    font.texture.imageData = chain;
    return true;
}

bool LLoader_Font_OTF::Load(kor::IStream_Input& stream, float size, const unsigned short* characters, LData_Font& font)
{
    TexturePlan plan;
    if (!Plan(stream, size, characters, true, plan))
        return false;
    if (!plan.face.ReadMetrics())
        return false;
    ImageData* chain = MakeLevelChain(plan.width, plan.height, true);
    if (!chain)
        return false;
    font.texture.imageData = chain;
    font.texture.format = PF_A8;

    const double scale = double(size) / double(plan.face.GetUnitsPerEm());
    const double W = plan.width, H = plan.height;
    std::unique_ptr<FontGlyph[]> values(new (std::nothrow) FontGlyph[size_t(plan.count)]);
    if (!values)
        return false;
    GlyphOutline outline;
    // One set of rasteriser buffers serves every glyph of the texture.
    LGlyphRasterScratch raster;
    for (int i = 0; i < plan.count; ++i)
    {
        const GlyphEntry& entry = plan.glyphs[i];
        const LFontCell& cell = plan.cells[i];
        plan.face.GetGlyphOutline(entry.glyph, double(size), outline);
        if (!RasterizeGlyph(outline, cell.x, cell.y, *chain, raster))
            return false;
        const double boxWidth = outline.xMax - outline.xMin, boxHeight = outline.yMax - outline.yMin;
        FontGlyph& v = values[i];
        v.uMin = float(cell.x / W);
        v.vMin = float(cell.y / H);
        v.uMax = float((cell.x + boxWidth) / W);
        v.vMax = float((cell.y + boxHeight) / H);
        int advance = 0, bearing = 0;
        plan.face.GetHorizontalMetrics(entry.glyph, advance, bearing);
        v.leftBearing = float(bearing * scale / boxWidth);
        v.advance = float(advance * scale / boxWidth);
        if (plan.face.HasVerticalMetrics())
        {
            plan.face.GetVerticalMetrics(entry.glyph, advance, bearing);
            v.topBearing = float(bearing * scale / boxHeight);
            v.verticalAdvance = float(advance * scale / boxHeight);
        }
    }
    font.filled = 1;
    for (int i = 0; i < plan.count; ++i)
    {
        FontGlyph* slot = font.glyphs.FindOrInsert(plan.glyphs[i].code);
        slot->uMin = values[i].uMin;
        slot->vMin = values[i].vMin;
        slot->uMax = values[i].uMax;
        slot->vMax = values[i].vMax;
        slot->leftBearing = values[i].leftBearing;
        slot->topBearing = values[i].topBearing;
        slot->advance = values[i].advance;
        slot->verticalAdvance = values[i].verticalAdvance;
    }
    return true;
}

} // namespace rez
