// The memory pool interface: the general-purpose allocator behind the global
// new and delete, which also keeps allocation statistics.
#pragma once

namespace kor {

class ULogChannel;

class IMemoryPool
{
public:
    virtual ~IMemoryPool() {}
    // Null on failure or for size 0; never throws.
    virtual void* Allocate(unsigned int size, const char* location) = 0;
    virtual void Release(void* pointer, const char* location) = 0;
    virtual bool Init(int sizeHint) = 0;
    virtual void Destroy() = 0;
    // Writes the statistics report as one message on the channel.
    virtual void WriteStatistics(ULogChannel& channel) = 0;
};

} // namespace kor
