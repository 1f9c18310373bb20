// The interface of map loaders; their formats and registry are in
// LRegistry_Map.h. Loaders hold no data, so the one registered instance
// serves every call.
#pragma once

#include "rez/LLoader.h"

namespace rez {

class LData_Map;
class LOptions_Map;

class LLoader_Map : public LLoader<LData_Map, LOptions_Map>
{};

} // namespace rez
