// Fill list of the model loader registry, in key order (the probe order).
#include "rez/Model/LLoader_Model_K7.h"

#include <new>

namespace rez {

const LRegistryEntry<LLoader_Model>* CreateModelLoaderList()
{
    static LRegistryEntry<LLoader_Model> list[] = { // ---- model loaders, in key order ----
                                                    { new (std::nothrow) LLoader_Model_K7, 0 },
                                                    { nullptr, 0 }
    };
    return list;
}

} // namespace rez
