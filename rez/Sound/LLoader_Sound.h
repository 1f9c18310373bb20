// The interface of sound loaders and their registry. Loaders hold no data, so
// the one registered instance serves every call.
#pragma once

#include "rez/LLoader.h"

namespace rez {

class LData_Sound;
class LOptions_Sound;

class LLoader_Sound : public LLoader<LData_Sound, LOptions_Sound>
{};

extern LRegistry<LLoader_Sound> g_soundRegistry;

// The first registered sound loader whose CanLoad accepts the stream, or null.
inline LLoader_Sound* FindSoundLoader(kor::IStream_Input& stream)
{
    return FindLoader(g_soundRegistry, stream);
}

// The fill list of the registry, ended by a null loader; called once at
// module start, the loaders are made here.
const LRegistryEntry<LLoader_Sound>* CreateSoundLoaderList();

} // namespace rez
