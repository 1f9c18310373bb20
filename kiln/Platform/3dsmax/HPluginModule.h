// The base every module instance carries beside its host class: a private copy
// of the module record it was made from, so the instance stays valid after the
// module list is emptied.
#pragma once

#include "kiln/HModuleInfo.h"

#include <memory>

namespace kiln::platform_3dsmax {

class HPluginModule
{
public:
    HPluginModule() = default;
    virtual ~HPluginModule();
    HPluginModule(const HPluginModule&) = delete;
    HPluginModule& operator=(const HPluginModule&) = delete;

    // Keeps a copy of the record, replacing any copy attached before; false
    // when the copy cannot be allocated (the previous copy then stays).
    bool AttachInfo(const ModuleInfoBase& info);

    const ModuleInfoBase* GetModuleInfo() const { return m_moduleInfo.get(); }

protected:
    std::unique_ptr<ModuleInfoBase> m_moduleInfo;
};

} // namespace kiln::platform_3dsmax
