// The instantiation on the C runtime: the static default core services object.
#pragma once

#include "kor/CoreServices/Implementations/UCoreServices.h"
#include "kor/CoreServices/Implementations/UMemoryPool.h"
#include "kor/CoreServices/Implementations/ANSI/UMemoryAllocator_ANSI.h"
#include "kor/CoreServices/Implementations/ANSI/UFileSystem_ANSI.h"

KOR_TYPE_NAME(kor::UMemoryAllocator_ANSI, "class kor::UMemoryAllocator_ANSI");
KOR_TYPE_NAME(kor::UFileSystem_ANSI, "class kor::UFileSystem_ANSI");

namespace kor {

class UCoreServices_ANSI : public UCoreServices<UMemoryAllocator_ANSI, UMemoryPool, UFileSystem_ANSI>
{
public:
    ~UCoreServices_ANSI() override;
};

} // namespace kor
