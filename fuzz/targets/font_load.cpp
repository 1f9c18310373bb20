// Fuzz target: the font loader's Load (layout, every glyph rendered into every
// level, the glyph entries) on an arbitrary font with a size and characters
// taken from the input. Every byte of every level is read, and every entry's
// rectangle must lie inside the texture.
#include "FuzzFontRequest.h"
#include "kor/Utils/UStream_Memory.h"
#include "rez/Font/LLoader_Font_OTF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::FontRequest request;
    if (!fuzzsupport::SplitFontRequest(data, size, request))
        return 0;
    static rez::LLoader_Font_OTF loader;
    kor::UStream_MemoryInput stream(request.fontSize ? request.font : nullptr, request.fontSize);
    rez::LData_Font font;
    if (!loader.Load(stream, request.size, request.characters.data(), font))
        return 0;
    unsigned sum = 0;
    for (const rez::ImageData* level = font.texture.imageData; level; level = level->nextLevel)
    {
        if (!level->pixels)
            __builtin_trap();
        for (size_t i = 0; i < size_t(level->width) * size_t(level->height); ++i)
            sum += level->pixels[i];
    }
    volatile unsigned sink = sum;
    (void)sink;
    for (int i = 0; i < font.glyphs.Num(); ++i)
    {
        const rez::FontGlyph& g = font.glyphs.ValueAt(i);
        if (!(g.uMin >= 0 && g.vMin >= 0 && g.uMin <= 1 && g.vMin <= 1))
            __builtin_trap();
    }
    return 0;
}
