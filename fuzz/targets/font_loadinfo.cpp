// Fuzz target: the font loader's LoadInfo (tables, glyph boxes, layout) on an
// arbitrary font with a size and characters taken from the input; a laid-out
// texture must be a consistent chain of levels without pixels.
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
    if (loader.LoadInfo(stream, request.size, request.characters.data(), font))
    {
        const rez::ImageData* level = font.texture.imageData;
        if (!level || font.texture.format != rez::PF_A8 || level->width > 4096 || level->height > 4096)
            __builtin_trap();
        for (; level; level = level->nextLevel)
            if (level->pixels || level->width <= 0 || level->height <= 0)
                __builtin_trap();
    }
    return 0;
}
