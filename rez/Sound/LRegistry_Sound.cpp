// Fill list of the sound loader registry, in key order (the probe order of
// FindSoundLoader), and the lookup by key.
#include "rez/Sound/LRegistry_Sound.h"

#include <new>

#include "rez/Sound/LData_Sound.h"
#include "rez/Sound/LLoader_Sound_AIFF.h"
#include "rez/Sound/LLoader_Sound_OGG.h"
#include "rez/Sound/LLoader_Sound_WAV.h"

namespace rez {

const LRegistryEntry<LLoader_Sound>* CreateSoundLoaderList()
{
    static LRegistryEntry<LLoader_Sound> list[] = { { new (std::nothrow) LLoader_Sound_AIFF, SOUND_LOADER_AIFF },
                                                    { new (std::nothrow) LLoader_Sound_OGG, SOUND_LOADER_OGG },
                                                    { new (std::nothrow) LLoader_Sound_WAV, SOUND_LOADER_WAV },
                                                    { nullptr, 0 } };
    return list;
}

LLoader_Sound* FindSoundLoaderByKey(int key)
{
    return FindInRegistry(g_soundRegistry, key);
}

} // namespace rez
