// Single-owner holders used by the resource records: assigning a new pointer
// first destroys the object held before, so reloading a record never leaks.
#pragma once

namespace rez {

// Owns one object made with plain new.
template<class T>
class LOwned
{
public:
    LOwned() : m_ptr(nullptr) {}
    explicit LOwned(T* p) : m_ptr(p) {}
    ~LOwned() { delete m_ptr; }

    LOwned& operator=(T* p)
    {
        if (p != m_ptr)
        {
            T* old = m_ptr;
            m_ptr = nullptr;
            delete old;
            m_ptr = p;
        }
        return *this;
    }

    T* Get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    operator T*() const { return m_ptr; }

    // Gives up ownership without destroying the object.
    T* Detach()
    {
        T* p = m_ptr;
        m_ptr = nullptr;
        return p;
    }

private:
    LOwned(const LOwned&) = delete;
    LOwned& operator=(const LOwned&) = delete;

    T* m_ptr;
};

// Owns one array made with new[].
template<class T>
class LOwnedArray
{
public:
    LOwnedArray() : m_ptr(nullptr) {}
    explicit LOwnedArray(T* p) : m_ptr(p) {}
    ~LOwnedArray() { delete[] m_ptr; }

    LOwnedArray& operator=(T* p)
    {
        if (p != m_ptr)
        {
            T* old = m_ptr;
            m_ptr = nullptr;
            delete[] old;
            m_ptr = p;
        }
        return *this;
    }

    T* Get() const { return m_ptr; }
    operator T*() const { return m_ptr; }

    T* Detach()
    {
        T* p = m_ptr;
        m_ptr = nullptr;
        return p;
    }

private:
    LOwnedArray(const LOwnedArray&) = delete;
    LOwnedArray& operator=(const LOwnedArray&) = delete;

    T* m_ptr;
};

} // namespace rez
