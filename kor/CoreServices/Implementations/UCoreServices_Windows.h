// The instantiation on the Windows implementations, made by
// CreateCoreServices_Default for the running plug-in.
#pragma once

#include "kor/CoreServices/Implementations/UCoreServices.h"
#include "kor/CoreServices/Implementations/UMemoryPool.h"
#include "kor/CoreServices/Implementations/Windows/UMemoryAllocator_Windows.h"
#include "kor/CoreServices/Implementations/Windows/UFileSystem_Windows.h"

KOR_TYPE_NAME(kor::platform_windows::UMemoryAllocator_Windows, "class kor::platform_windows::UMemoryAllocator_Windows");
KOR_TYPE_NAME(kor::platform_windows::UFileSystem_Windows, "class kor::platform_windows::UFileSystem_Windows");

namespace kor {
namespace platform_windows {

class UCoreServices_Windows : public UCoreServices<UMemoryAllocator_Windows, UMemoryPool, UFileSystem_Windows>
{
public:
    ~UCoreServices_Windows() override;
};

} // namespace platform_windows
} // namespace kor
