// The interface of map loaders and their registry. Loaders hold no data, so
// the one registered instance serves every call.
#pragma once

#include "kor/Utils/IStream.h"
#include "rez/LRegistry.h"

namespace rez {

class LData_Map;
class LOptions_Map;

class LLoader_Map
{
public:
    virtual ~LLoader_Map() {}

    virtual bool LoadInfo(kor::IStream_Input& stream, LData_Map& map) = 0;
    virtual bool Load(kor::IStream_Input& stream, LData_Map& map) = 0;
    virtual bool Save(kor::IStream_Output& stream, LData_Map& data, const LOptions_Map& options) = 0;
    // Looks at the first bytes and leaves the stream position unchanged.
    virtual bool CanLoad(kor::IStream_Input& stream) = 0;
    virtual bool CanSave(int kind) = 0;
};

extern LRegistry<LLoader_Map> g_mapRegistry;

// The fill list of the registry, ended by a null loader; called once at
// module start, the loaders are made here.
const LRegistryEntry<LLoader_Map>* CreateMapLoaderList();

} // namespace rez
