// The sound formats (keys, names, extensions and loaders in one table), the
// sound loader registry filled from it and its lookups.
#pragma once

#include "rez/Sound/LLoader_Sound.h"

namespace rez {

// Keys of the sound registry; the table lists the formats in key order.
enum SOUND_LOADER_KEY
{
    SOUND_LOADER_AIFF = 0,
    SOUND_LOADER_OGG = 1,
    SOUND_LOADER_WAV = 2
};

// The sound formats in probe order.
extern const LFormatTable<LLoader_Sound> g_soundFormats;

extern LRegistry<LLoader_Sound> g_soundRegistry;

// The first registered sound loader whose CanLoad accepts the stream, or null.
inline LLoader_Sound* FindSoundLoader(kor::IStream_Input& stream)
{
    return FindLoader(g_soundRegistry, stream);
}

// The loader under a key, or null.
inline LLoader_Sound* FindSoundLoaderByKey(int key)
{
    return FindInRegistry(g_soundRegistry, key);
}

} // namespace rez
