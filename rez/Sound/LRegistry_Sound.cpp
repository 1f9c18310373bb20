// Fill list of the sound loader registry, in key order (the probe order).
// Loaders take their place here as they are written.
#include "rez/Sound/LLoader_Sound.h"

namespace rez {

const LRegistryEntry<LLoader_Sound>* CreateSoundLoaderList()
{
    static LRegistryEntry<LLoader_Sound> list[] = {
        // ---- sound loaders, in key order ----
        { nullptr, 0 }
    };
    return list;
}

} // namespace rez
