// The font formats (keys, names, extensions and loaders in one table), the
// font loader registry filled from it and its lookups.
#pragma once

#include "rez/Font/LLoader_Font.h"

namespace rez {

// Keys of the font registry; the table lists the formats in key order.
enum FONT_LOADER_KEY
{
    FONT_LOADER_OTF = 0
};

// The font formats in probe order.
extern const LFormatTable<LLoader_Font> g_fontFormats;

extern LRegistry<LLoader_Font> g_fontRegistry;

// The first registered font loader whose CanLoad accepts the stream, or null.
inline LLoader_Font* FindFontLoader(kor::IStream_Input& stream)
{
    return FindLoader(g_fontRegistry, stream);
}

} // namespace rez
