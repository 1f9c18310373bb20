// The host's table: a growable array of plain values (pointers, ids, small records).
// Copying goes through the library so every module copies tables the same way.
#pragma once

#include "maxtypes.h"

class HOSTSDK_API TabBase
{
public:
    int Count() const { return m_count; }
    void ZeroCount() { m_count = 0; }

protected:
    explicit TabBase(std::size_t elemSize) : m_data(nullptr), m_count(0), m_max(0), m_elemSize(elemSize) {}
    ~TabBase();
    // Copies count and elements of another table of the same element size; false on allocation failure.
    bool CopyFrom(const TabBase& other);
    // Room for count + n elements; false on allocation failure.
    bool Reserve(int n);
    void* m_data;
    int m_count;
    int m_max;
    std::size_t m_elemSize;
};

// T must be trivially copyable (the table copies bytes).
template <class T>
class Tab : public TabBase
{
public:
    Tab() : TabBase(sizeof(T)) {}
    Tab(const Tab& other) : TabBase(sizeof(T)) { CopyFrom(other); }
    Tab& operator=(const Tab& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    T& operator[](int i) { return static_cast<T*>(m_data)[i]; }
    const T& operator[](int i) const { return static_cast<const T*>(m_data)[i]; }
    T* Addr(int i) { return static_cast<T*>(m_data) + i; }
    // Appends one element; answers its index, or -1 when memory ran out.
    int Append(const T& value)
    {
        if (!Reserve(1))
            return -1;
        static_cast<T*>(m_data)[m_count] = value;
        return m_count++;
    }
    // Removes n elements starting at index i; answers the new count.
    int Delete(int i, int n)
    {
        if (i < 0 || n <= 0 || i >= m_count)
            return m_count;
        if (n > m_count - i)
            n = m_count - i;
        T* d = static_cast<T*>(m_data);
        for (int k = i; k + n < m_count; ++k)
            d[k] = d[k + n];
        m_count -= n;
        return m_count;
    }
};
