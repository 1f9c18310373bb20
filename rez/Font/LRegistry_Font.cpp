// The font formats, one row each, in probe order (which follows the keys);
// a new format is one row here and its loader.
#include "rez/Font/LRegistry_Font.h"

#include "rez/Font/LLoader_Font_OTF.h"

namespace rez {

namespace {

constexpr LFormatRow<LLoader_Font> kFontRows[] = {
    { FONT_LOADER_OTF, "OTF", "otf ttf", CreateLoader<LLoader_Font, LLoader_Font_OTF> },
};

} // namespace

constinit const LFormatTable<LLoader_Font> g_fontFormats = { kFontRows, int(sizeof kFontRows / sizeof *kFontRows) };

} // namespace rez
