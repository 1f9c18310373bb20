// The interface of map loaders and their registry. Loaders hold no data, so
// the one registered instance serves every call.
#pragma once

#include "rez/LLoader.h"

namespace rez {

class LData_Map;
class LOptions_Map;

class LLoader_Map : public LLoader<LData_Map, LOptions_Map>
{};

extern LRegistry<LLoader_Map> g_mapRegistry;

// The first registered map loader whose CanLoad accepts the stream, or null.
inline LLoader_Map* FindMapLoader(kor::IStream_Input& stream)
{
    return FindLoader(g_mapRegistry, stream);
}

// The fill list of the registry, ended by a null loader; called once at
// module start, the loaders are made here.
const LRegistryEntry<LLoader_Map>* CreateMapLoaderList();

} // namespace rez
