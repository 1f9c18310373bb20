// Fill list of the font loader registry, in key order (the probe order).
#include "rez/Font/LLoader_Font.h"
#include "rez/Font/LLoader_Font_OTF.h"

#include <new>

namespace rez {

const LRegistryEntry<LLoader_Font>* CreateFontLoaderList()
{
    static LRegistryEntry<LLoader_Font> list[] = { // ---- font loaders, in key order ----
                                                   { new (std::nothrow) LLoader_Font_OTF, FONT_LOADER_OTF },
                                                   { nullptr, 0 }
    };
    return list;
}

} // namespace rez
