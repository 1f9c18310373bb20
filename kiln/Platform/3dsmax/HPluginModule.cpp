// The module record copy held by every module instance.
#include "kiln/Platform/3dsmax/HPluginModule.h"
#include <new>

namespace kiln::platform_3dsmax {

HPluginModule::~HPluginModule()
{}

bool HPluginModule::AttachInfo(const ModuleInfoBase& info)
{
    ModuleInfoBase* copy = new (std::nothrow) ModuleInfoBase(info);
    if (!copy)
        return false;
    m_moduleInfo.reset(copy);
    return true;
}

} // namespace kiln::platform_3dsmax
