// Reusable working arrays of plain records for glyph decoding (points,
// segments, contour marks): they keep their storage from glyph to glyph, so
// decoding allocates only the arrays of the outline it hands out.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

namespace rez {

template <class T>
class LFontScratch
{
    static_assert(std::is_trivially_copyable<T>::value, "scratch records are copied as bytes");

public:
    LFontScratch() : m_data(nullptr), m_num(0), m_max(0) {}
    ~LFontScratch() { delete[] reinterpret_cast<unsigned char*>(m_data); }

    T* Data() { return m_data; }
    const T* Data() const { return m_data; }
    size_t Num() const { return m_num; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }

    void Clear() { m_num = 0; }
    void Truncate(size_t n)
    {
        if (n < m_num)
            m_num = n;
    }

    // Room for n more records; false when the storage cannot grow.
    bool Reserve(size_t n)
    {
        if (m_num + n <= m_max)
            return true;
        size_t grown = m_max * 2;
        if (grown < m_num + n)
            grown = m_num + n;
        if (grown < 64)
            grown = 64;
        unsigned char* storage = new (std::nothrow) unsigned char[grown * sizeof(T)];
        if (!storage)
            return false;
        if (m_num)
            memcpy(storage, static_cast<const void*>(m_data), m_num * sizeof(T));
        delete[] reinterpret_cast<unsigned char*>(m_data);
        m_data = reinterpret_cast<T*>(storage);
        m_max = grown;
        return true;
    }
    // n more records (uninitialised); null when the storage cannot grow.
    T* Append(size_t n)
    {
        if (!Reserve(n))
            return nullptr;
        T* p = m_data + m_num;
        m_num += n;
        return p;
    }
    bool Push(const T& value)
    {
        T* p = Append(1);
        if (!p)
            return false;
        *p = value;
        return true;
    }

private:
    LFontScratch(const LFontScratch&) = delete;
    LFontScratch& operator=(const LFontScratch&) = delete;

    T* m_data;
    size_t m_num;
    size_t m_max;
};

// A contour being collected: its segments are [first, first + num) of the
// segment scratch.
struct LContourMark
{
    size_t first;
    size_t num;
};

} // namespace rez
