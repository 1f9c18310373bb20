// The general-purpose memory pool behind the module's global new and delete:
// blocks come straight from the C runtime heap (no header, no search), and the
// pool keeps allocation statistics that WriteStatistics prints.
#pragma once

#include "kor/Types.h"
#include "kor/CoreServices/Interfaces/IMemoryPool.h"
#include "kor/Utils/UTypeName.h"

#include <atomic>

namespace kor {

class UMemoryPool : public IMemoryPool
{
public:
    UMemoryPool();
    ~UMemoryPool() override;

    UMemoryPool(const UMemoryPool&) = delete;
    UMemoryPool& operator=(const UMemoryPool&) = delete;

    void* Allocate(unsigned int size, const char* location) override;
    void Release(void* pointer, const char* location) override;
    bool Init(int sizeHint) override;
    void Destroy() override;
    void WriteStatistics(ULogChannel& channel) override;

    // A snapshot of the counters.
    struct Statistics
    {
        __int64 m_bytesInUse;
        __int64 m_currentAllocations;
        unsigned __int64 m_maximumAllocations;
        unsigned __int64 m_cumulatedAllocations;
        unsigned __int64 m_cumulatedOverhead;
        unsigned __int64 m_averageSize;
        unsigned __int64 m_minimumSize;
        unsigned __int64 m_maximumSize;
        __int64 m_currentZeroSize;
        unsigned __int64 m_maximumZeroSize;
    };
    Statistics GetStatistics() const;

    // The block size as the C runtime heap reports it.
    static size_t GetBlockSize(void* pointer);

private:
    std::atomic<__int64> m_bytesInUse;
    std::atomic<__int64> m_currentAllocations;
    std::atomic<unsigned __int64> m_maximumAllocations;
    std::atomic<unsigned __int64> m_cumulatedAllocations;
    std::atomic<unsigned __int64> m_cumulatedOverhead;
    std::atomic<unsigned __int64> m_averageSize;
    std::atomic<unsigned __int64> m_minimumSize;
    std::atomic<unsigned __int64> m_maximumSize;
    std::atomic<__int64> m_currentZeroSize;
    std::atomic<unsigned __int64> m_maximumZeroSize;
};

} // namespace kor

KOR_TYPE_NAME(kor::UMemoryPool, "class kor::UMemoryPool");
