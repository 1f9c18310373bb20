// Fill list of the map loader registry, in key order (the probe order).
#include "rez/Map/LLoader_Map_K7.h"

#include <new>

namespace rez {

const LRegistryEntry<LLoader_Map>* CreateMapLoaderList()
{
    static LRegistryEntry<LLoader_Map> list[] = { // ---- map loaders, in key order ----
                                                  { new (std::nothrow) LLoader_Map_K7, 0 },
                                                  { nullptr, 0 }
    };
    return list;
}

} // namespace rez
