// The keys of the sound loader registry and the lookup by key.
#pragma once

#include "rez/Sound/LLoader_Sound.h"

namespace rez {

// Keys of the sound registry; insertion order follows the keys.
enum SOUND_LOADER_KEY
{
    SOUND_LOADER_AIFF = 0,
    SOUND_LOADER_OGG = 1,
    SOUND_LOADER_WAV = 2
};

// The loader under a key, or null.
LLoader_Sound* FindSoundLoaderByKey(int key);

} // namespace rez
