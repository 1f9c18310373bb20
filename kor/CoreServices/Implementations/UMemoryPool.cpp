// UMemoryPool: constant work per call besides the heap call; the counters are
// atomics so concurrent allocations keep them consistent without a lock.
#include "kor/CoreServices/Implementations/UMemoryPool.h"
#include "kor/CoreServices/Interfaces/ULogMessage.h"
#include "kor/Utils/ErrorDescription.h"

#include "kor/Portability.h"

#include <cstdlib>

namespace kor {

namespace {

// Takes blocks from malloc, gives them back with free and updates counters around both. Zero-size
// requests receive null and are counted apart, and releasing null is booked against that count.
// Peaks and lows go through two compare-and-swap helpers, the running counts through plain atomic
// arithmetic. WriteStatistics prints a copy made by GetStatistics.
template <class T>
void RaiseTo(std::atomic<T>& counter, T value)
{
    T seen = counter.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once value is stored or no longer higher.
    // With 5 stored and value 8, a thread that writes 9 first makes seen 9, and 9 stays.
    while (value > seen && !counter.compare_exchange_weak(seen, value, std::memory_order_relaxed))
    {}
}

template <class T>
void LowerTo(std::atomic<T>& counter, T value)
{
    T seen = counter.load(std::memory_order_relaxed);
    while (value < seen && !counter.compare_exchange_weak(seen, value, std::memory_order_relaxed))
    {}
}

// Turns byte counts into the MB figures: 1572864 bytes print as 1.5.
const double BYTES_PER_MB = 1048576.0;

} // namespace

// The minimum starts at the largest 32-bit value, so the first smaller request replaces it; until
// then the statistics show 4294967295.
UMemoryPool::UMemoryPool()
    : m_bytesInUse(0),
      m_currentAllocations(0),
      m_maximumAllocations(0),
      m_cumulatedAllocations(0),
      m_cumulatedOverhead(0),
      m_averageSize(0),
      m_minimumSize(4294967295ull),
      m_maximumSize(0),
      m_currentZeroSize(0),
      m_maximumZeroSize(0)
{}

UMemoryPool::~UMemoryPool()
{}

size_t UMemoryPool::GetBlockSize(void* pointer)
{
    return HeapBlockSize(pointer);
}

void* UMemoryPool::Allocate(unsigned int size, const char*)
{
    if (size == 0)
    {
        const __int64 current = ++m_currentZeroSize;
        // The count is signed and drops below zero when null is released more often than zero
        // sizes were requested. Cast to unsigned, -1 would become a huge, permanent maximum.
        if (current > 0)
            RaiseTo(m_maximumZeroSize, (unsigned __int64)current);
        return nullptr;
    }
    const __int64 current = ++m_currentAllocations;
    if (current > 0)
        RaiseTo(m_maximumAllocations, (unsigned __int64)current);
    ++m_cumulatedAllocations;
    // Minimum and maximum follow the requested size, not the block size the heap reports.
    LowerTo(m_minimumSize, (unsigned __int64)size);
    RaiseTo(m_maximumSize, (unsigned __int64)size);
    void* block = malloc(size);
    // Bytes in use count what the heap reports for the block, the same
    // measure Release takes off, so the count returns to 0 when all is freed.
    if (block)
        m_bytesInUse += (__int64)GetBlockSize(block);
    return block;
}

void UMemoryPool::Release(void* pointer, const char*)
{
    // Allocate answers null for size 0, so a null pointer coming back counts as the end of a
    // zero-size allocation.
    if (!pointer)
    {
        --m_currentZeroSize;
        return;
    }
    --m_currentAllocations;
    // The size has to be read before free, as the block may not be touched afterwards.
    m_bytesInUse -= (__int64)GetBlockSize(pointer);
    free(pointer);
}

bool UMemoryPool::Init(int)
{
    KOR_GUARD_BEGIN("kor::UMemoryPool::Init")
    return true;
    KOR_GUARD_END
}

void UMemoryPool::Destroy(){ KOR_GUARD_BEGIN("kor::UMemoryPool::Destroy") KOR_GUARD_END }

UMemoryPool::Statistics UMemoryPool::GetStatistics() const
{
    // Each load is atomic but the set is not: an allocation on another thread in between can leave
    // the figures slightly out of step.
    Statistics s;
    s.m_bytesInUse = m_bytesInUse.load();
    s.m_currentAllocations = m_currentAllocations.load();
    s.m_maximumAllocations = m_maximumAllocations.load();
    s.m_cumulatedAllocations = m_cumulatedAllocations.load();
    s.m_cumulatedOverhead = m_cumulatedOverhead.load();
    s.m_averageSize = m_averageSize.load();
    s.m_minimumSize = m_minimumSize.load();
    s.m_maximumSize = m_maximumSize.load();
    s.m_currentZeroSize = m_currentZeroSize.load();
    s.m_maximumZeroSize = m_maximumZeroSize.load();
    return s;
}

void UMemoryPool::WriteStatistics(ULogChannel& channel)
{
    // Copied before the message exists, so memory the message takes for its text cannot change the
    // figures. The channel stays open until message is destroyed on return, which writes the whole
    // text at once.
    const Statistics s = GetStatistics();
    ULogMessage message(channel, "memory allocator statistics:\r\n");
    message << "    memory currently used: " << s.m_bytesInUse << " bytes (" << double(s.m_bytesInUse) / BYTES_PER_MB
            << "MB)\r\n";
    message << "    number of current allocations: " << s.m_currentAllocations << "\r\n";
    message << "    number of maximum allocations: " << s.m_maximumAllocations << "\r\n";
    message << "    number of cumulated allocations: " << s.m_cumulatedAllocations << "\r\n";
    message << "    cumulated allocation overhead: " << s.m_cumulatedOverhead << " bytes ("
            << double(s.m_cumulatedOverhead) / BYTES_PER_MB << "MB)\r\n";
    message << "    average allocation size: " << s.m_averageSize << " bytes ("
            << double(s.m_averageSize) / BYTES_PER_MB << "MB)\r\n";
    message << "    minimum allocation size: " << s.m_minimumSize << " bytes ("
            << double(s.m_minimumSize) / BYTES_PER_MB << "MB)\r\n";
    message << "    maximum allocation size: " << s.m_maximumSize << " bytes ("
            << double(s.m_maximumSize) / BYTES_PER_MB << "MB)\r\n";
    message << "    current number of zero-size allocations: " << s.m_currentZeroSize << "\r\n";
    message << "    maximum number of zero-size allocations: " << s.m_maximumZeroSize << "\r\n";
}

} // namespace kor
