// The interface of model loaders; their formats and registry are in
// LRegistry_Model.h. Loaders hold no data, so the one registered instance
// serves every call.
#pragma once

#include "rez/LLoader.h"

namespace rez {

class LData_Model;
class LOptions_Model;

class LLoader_Model : public LLoader<LData_Model, LOptions_Model>
{};

} // namespace rez
