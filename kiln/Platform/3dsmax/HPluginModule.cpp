// The module record copy held by every module instance.
#include "kiln/Platform/3dsmax/HPluginModule.h"
#include <new>

namespace kiln::platform_3dsmax {

HPluginModule::~HPluginModule()
{
    delete m_moduleInfo;
}

bool HPluginModule::AttachInfo(const ModuleInfoBase& info)
{
    ModuleInfoBase* copy = new (std::nothrow) ModuleInfoBase(info);
    if (!copy)
        return false;
    delete m_moduleInfo;
    m_moduleInfo = copy;
    return true;
}

} // namespace kiln::platform_3dsmax
