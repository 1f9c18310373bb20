// The system allocator on the C runtime heap (malloc and free).
#pragma once

#include "kor/CoreServices/Interfaces/IMemoryAllocator.h"

namespace kor {

class UMemoryAllocator_ANSI : public IMemoryAllocator
{
public:
    // Null on failure, after one message on the warning channel.
    void* Allocate(unsigned int size, const char* location) override;
    void Release(void* pointer, const char* location) override;
};

} // namespace kor
