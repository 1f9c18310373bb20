// A growable array of plain records that answers false instead of throwing,
// for the decoders that keep working storage from one call to the next (glyph
// points and segments, decoded samples, table copies) and must turn a failed
// allocation into a failed load. Growth follows the containers' rule
// (GrowthCapacity) and every byte count is checked before it is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "kor/Utils/USize.h"

namespace kor {

template <class T>
class UBuffer
{
    static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                  "buffer records move as bytes and are never destroyed one by one");

public:
    // The most records one buffer can hold: its bytes fit one container.
    static constexpr uint64_t MOST = CONTAINER_LIMIT / sizeof(T);

    UBuffer() : m_data(nullptr), m_num(0), m_max(0) {}
    ~UBuffer() { delete[] m_data; }

    T* Data() { return m_data; }
    const T* Data() const { return m_data; }
    size_t Num() const { return m_num; }
    size_t Max() const { return m_max; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    // The records past the last one held (where the next Append writes).
    T* End() { return m_data + m_num; }

    void Clear() { m_num = 0; }
    void Truncate(size_t n)
    {
        if (n < m_num)
            m_num = n;
    }

    // Room for 'extra' records more than are held (as UArray's Reserve). Growth
    // doubles (GrowthCapacity) but stops at 'most' records where the need
    // allows, so a caller that knows the final size never gets more. False
    // when the bytes would not fit one container or cannot be allocated (the
    // buffer is then unchanged).
    [[nodiscard]] bool Reserve(uint64_t extra, uint64_t most = MOST)
    {
        uint64_t count = 0;
        return CheckedAdd(m_num, extra, count) && ReserveTotal(count, most);
    }
    // Exactly 'count' records held (new ones uninitialised); false, and the
    // buffer unchanged, when the storage cannot grow.
    [[nodiscard]] bool Resize(uint64_t count)
    {
        if (!ReserveTotal(count, MOST))
            return false;
        m_num = size_t(count);
        return true;
    }
    // 'n' more records (uninitialised); null when the storage cannot grow.
    [[nodiscard]] T* Append(uint64_t n)
    {
        if (!Reserve(n))
            return nullptr;
        T* p = m_data + m_num;
        m_num += size_t(n);
        return p;
    }
    [[nodiscard]] bool Push(const T& value)
    {
        T* p = Append(1);
        if (!p)
            return false;
        *p = value;
        return true;
    }
    // Counts 'n' records written in place past the end (after a Reserve).
    void Grow(size_t n) { m_num += n; }

    // Hands the records over in a block of exactly Num() of them (at least
    // one is allocated, so an empty result is told from a failure), to be
    // freed with delete[]; the buffer is empty after. Null, and the buffer
    // unchanged, when the exact block cannot be allocated.
    [[nodiscard]] T* Release()
    {
        if ((m_num != m_max || !m_data) && !Reallocate(m_num ? m_num : 1))
            return nullptr;
        T* data = m_data;
        m_data = nullptr;
        m_num = m_max = 0;
        return data;
    }
    // Gives the storage back.
    void Free()
    {
        delete[] m_data;
        m_data = nullptr;
        m_num = m_max = 0;
    }

private:
    UBuffer(const UBuffer&) = delete;
    UBuffer& operator=(const UBuffer&) = delete;

    bool ReserveTotal(uint64_t count, uint64_t most)
    {
        if (count <= m_max)
            return true;
        if (count > MOST)
            return false;
        const uint64_t capacity = GrowthCapacity(m_max, count, most < MOST ? most : MOST, MOST);
        uint64_t bytes = 0;
        if (!CheckedMul(capacity, sizeof(T), bytes) || !FitsContainer(bytes))
            return false;
        return Reallocate(size_t(capacity));
    }

    bool Reallocate(size_t capacity)
    {
        T* bigger = new (std::nothrow) T[capacity];
        if (!bigger)
            return false;
        if (m_num)
            memcpy(static_cast<void*>(bigger), static_cast<const void*>(m_data), m_num * sizeof(T));
        delete[] m_data;
        m_data = bigger;
        m_max = capacity;
        return true;
    }

    T* m_data;
    size_t m_num;
    size_t m_max;
};

} // namespace kor
