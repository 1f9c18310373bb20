// Fill list of the font loader registry, in key order (the probe order).
// Loaders take their place here as they are written.
#include "rez/Font/LLoader_Font.h"

namespace rez {

const LRegistryEntry<LLoader_Font>* CreateFontLoaderList()
{
    static LRegistryEntry<LLoader_Font> list[] = {
        // ---- font loaders, in key order ----
        { nullptr, 0 }
    };
    return list;
}

} // namespace rez
