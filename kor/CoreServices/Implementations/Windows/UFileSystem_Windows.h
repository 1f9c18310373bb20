// The file system on the Windows file API, used by the running plug-in. The
// guarded shell of every operation and the archive fallback come from
// UFileSystem_Guarded; the Windows calls live in the .cpp. The header keeps
// <windows.h> out of the code that includes it.
#pragma once

#include "kor/CoreServices/Implementations/UFileSystem_Guarded.h"

namespace kor {
namespace platform_windows {
class UFileSystem_Windows;
} // namespace platform_windows

extern template class UFileSystem_Guarded<platform_windows::UFileSystem_Windows>;

namespace platform_windows {

class UFileSystem_Windows : public UFileSystem_Guarded<UFileSystem_Windows>
{
public:
    UFileSystem_Windows();
    ~UFileSystem_Windows() override;

    // The guard names of the operations, indexed by FILE_SYSTEM_OPERATION.
    static const char* const* OperationNames();
};

} // namespace platform_windows
} // namespace kor
