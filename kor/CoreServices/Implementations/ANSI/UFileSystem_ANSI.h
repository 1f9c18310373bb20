// The file system on the C runtime's stdio and directory calls, used by the static
// default core services object. The guarded shell of every operation and the
// archive fallback come from UFileSystem_Guarded; the C runtime's calls live in the .cpp.
#pragma once

#include "kor/CoreServices/Implementations/UFileSystem_Guarded.h"

namespace kor {

class UFileSystem_ANSI;
extern template class UFileSystem_Guarded<UFileSystem_ANSI>;

class UFileSystem_ANSI : public UFileSystem_Guarded<UFileSystem_ANSI>
{
public:
    UFileSystem_ANSI();
    ~UFileSystem_ANSI() override;

    // The guard names of the operations, indexed by FILE_SYSTEM_OPERATION.
    static const char* const* OperationNames();
};

} // namespace kor
