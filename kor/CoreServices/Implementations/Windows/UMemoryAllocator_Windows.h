// The system allocator on Windows virtual memory: page-granular blocks,
// zero-filled by the system, released whole by address.
#pragma once

#include "kor/CoreServices/Interfaces/IMemoryAllocator.h"

namespace kor {
namespace platform_windows {

class UMemoryAllocator_Windows : public IMemoryAllocator
{
public:
    // Null on failure, after one message on the warning channel.
    void* Allocate(unsigned int size, const char* location) override;
    // A failed release is reported on the warning channel.
    void Release(void* pointer, const char* location) override;
};

} // namespace platform_windows
} // namespace kor
