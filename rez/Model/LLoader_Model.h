// The interface of model loaders and their registry. Loaders hold no data, so
// the one registered instance serves every call.
#pragma once

#include "rez/LLoader.h"

namespace rez {

class LData_Model;
class LOptions_Model;

class LLoader_Model : public LLoader<LData_Model, LOptions_Model>
{};

extern LRegistry<LLoader_Model> g_modelRegistry;

// The first registered model loader whose CanLoad accepts the stream, or null.
inline LLoader_Model* FindModelLoader(kor::IStream_Input& stream)
{
    return FindLoader(g_modelRegistry, stream);
}

// The fill list of the registry, ended by a null loader; called once at
// module start, the loaders are made here.
const LRegistryEntry<LLoader_Model>* CreateModelLoaderList();

} // namespace rez
