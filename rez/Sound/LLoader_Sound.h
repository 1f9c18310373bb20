// The interface of sound loaders; their formats and registry are in
// LRegistry_Sound.h. Loaders hold no data, so the one registered instance
// serves every call.
#pragma once

#include "rez/LLoader.h"

namespace rez {

class LData_Sound;
class LOptions_Sound;

class LLoader_Sound : public LLoader<LData_Sound, LOptions_Sound>
{};

} // namespace rez
