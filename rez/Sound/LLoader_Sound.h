// The interface of sound loaders and their registry. Loaders hold no data, so
// the one registered instance serves every call.
#pragma once

#include "kor/Utils/IStream.h"
#include "rez/LRegistry.h"

namespace rez {

class LData_Sound;
class LOptions_Sound;

class LLoader_Sound
{
public:
    virtual ~LLoader_Sound() {}

    virtual bool LoadInfo(kor::IStream_Input& stream, LData_Sound& sound) = 0;
    virtual bool Load(kor::IStream_Input& stream, LData_Sound& sound) = 0;
    virtual bool Save(kor::IStream_Output& stream, LData_Sound& data, const LOptions_Sound& options) = 0;
    // Looks at the first bytes and leaves the stream position unchanged.
    virtual bool CanLoad(kor::IStream_Input& stream) = 0;
    virtual bool CanSave(int kind) = 0;
};

extern LRegistry<LLoader_Sound> g_soundRegistry;

// The fill list of the registry, ended by a null loader; called once at
// module start, the loaders are made here.
const LRegistryEntry<LLoader_Sound>* CreateSoundLoaderList();

} // namespace rez
