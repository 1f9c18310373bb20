// Fill list of the map loader registry, in key order (the probe order).
// Loaders take their place here as they are written.
#include "rez/Map/LLoader_Map.h"

namespace rez {

const LRegistryEntry<LLoader_Map>* CreateMapLoaderList()
{
    static LRegistryEntry<LLoader_Map> list[] = {
        // ---- map loaders, in key order ----
        { nullptr, 0 }
    };
    return list;
}

} // namespace rez
