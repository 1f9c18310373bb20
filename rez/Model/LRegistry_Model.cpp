// Fill list of the model loader registry, in key order (the probe order).
// Loaders take their place here as they are written.
#include "rez/Model/LLoader_Model.h"

namespace rez {

const LRegistryEntry<LLoader_Model>* CreateModelLoaderList()
{
    static LRegistryEntry<LLoader_Model> list[] = {
        // ---- model loaders, in key order ----
        { nullptr, 0 }
    };
    return list;
}

} // namespace rez
