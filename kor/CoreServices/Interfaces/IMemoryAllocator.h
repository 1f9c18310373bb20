// The system allocator interface: the thin page-level layer over the
// operating system's or the C runtime's memory calls.
#pragma once

namespace kor {

class IMemoryAllocator
{
public:
    virtual ~IMemoryAllocator() {}
    // Null on failure; 'location' names the requesting site for messages.
    virtual void* Allocate(unsigned int size, const char* location) = 0;
    virtual void Release(void* pointer, const char* location) = 0;
};

} // namespace kor
