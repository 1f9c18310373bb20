// The interface of model loaders and their registry. Loaders hold no data, so
// the one registered instance serves every call.
#pragma once

#include "kor/Utils/IStream.h"
#include "rez/LRegistry.h"

namespace rez {

class LData_Model;
class LOptions_Model;

class LLoader_Model
{
public:
    virtual ~LLoader_Model() {}

    virtual bool LoadInfo(kor::IStream_Input& stream, LData_Model& model) = 0;
    virtual bool Load(kor::IStream_Input& stream, LData_Model& model) = 0;
    virtual bool Save(kor::IStream_Output& stream, LData_Model& data, const LOptions_Model& options) = 0;
    // Looks at the first bytes and leaves the stream position unchanged.
    virtual bool CanLoad(kor::IStream_Input& stream) = 0;
    virtual bool CanSave(int kind) = 0;
};

extern LRegistry<LLoader_Model> g_modelRegistry;

// The fill list of the registry, ended by a null loader; called once at
// module start, the loaders are made here.
const LRegistryEntry<LLoader_Model>* CreateModelLoaderList();

} // namespace rez
