// The core services object of the running plug-in, on the Windows
// implementations, and its creator.
#include "kor/CoreServices/Implementations/UCoreServices_Windows.h"

namespace kor {

namespace platform_windows {

UCoreServices_Windows::~UCoreServices_Windows()
{}

} // namespace platform_windows

ICoreServices* CreateCoreServices_Default(int sizeHint)
{
    KOR_GUARD_BEGIN("kor::CreateCoreServices_Default")
    platform_windows::UCoreServices_Windows* services = new (std::nothrow) platform_windows::UCoreServices_Windows;
    if (!services)
        return nullptr;
    if (!services->Init(sizeHint))
    {
        delete services;
        return nullptr;
    }
    return services;
    KOR_GUARD_END
}

} // namespace kor
