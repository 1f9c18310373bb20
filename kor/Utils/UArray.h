// The growable array every container of the core is built on. Elements move
// between storages by a byte copy (no element points into itself), storage
// grows to Align64(max(2 x count, needed)) (straight to the limit once that
// passes it) and comes from the global new[].
#pragma once

#include "kor/Types.h"
#include "kor/Utils/ErrorDescription.h"
#include "kor/Utils/USize.h"
#include "kor/Utils/UTypeName.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace kor {

// x raised to the next multiple of 64.
inline int Align64(int x)
{
    return (x + 63) & ~63;
}

namespace detail {
// Reports a broken array invariant found while destroying: destructors cannot
// let exceptions out, so the error's report goes to stderr and the process stops.
[[noreturn]] void FailInDestructor(const ErrorDescription& error);
} // namespace detail

template <class T>
class UArray
{
public:
    UArray() : m_array(nullptr), m_arrayNum(0), m_arrayMax(0) {}

    UArray(const UArray& other) : m_array(nullptr), m_arrayNum(0), m_arrayMax(0) { CopyFrom(other); }

    UArray& operator=(const UArray& other)
    {
        if (this != &other)
        {
            Empty();
            CopyFrom(other);
        }
        return *this;
    }

    virtual ~UArray()
    {
        // The storage goes in every case; a broken invariant is reported after.
        const bool countValid = m_arrayNum >= 0;
        const bool maxValid = m_arrayMax >= m_arrayNum;
        if (countValid && maxValid)
            DestroyElements(0, m_arrayNum);
        ReleaseStorage(m_array);
        m_array = nullptr;
        if (!countValid)
            detail::FailInDestructor(
                ErrorDescription(__LINE__, __FILE__, DestructorName(), "'assure' failed: m_arrayNum>=0"));
        if (!maxValid)
            detail::FailInDestructor(
                ErrorDescription(__LINE__, __FILE__, DestructorName(), "'assure' failed: m_arrayMax>=m_arrayNum"));
    }

    int Num() const { return m_arrayNum; }
    int Max() const { return m_arrayMax; }
    T* GetData() { return m_array; }
    const T* GetData() const { return m_array; }
    T& operator[](int index) { return m_array[index]; }
    const T& operator[](int index) const { return m_array[index]; }

    // Storage for exactly 'newMax' elements. 0 releases the storage and
    // destroys every element; a smaller maximum destroys the elements beyond it.
    // Raises BAD_ALLOC when the storage cannot be allocated (nothing changes).
    void SetMax(int newMax)
    {
        KOR_OPERATION(SetMaxName());
        assure(newMax >= 0);
        if (newMax == m_arrayMax)
            return;
        if (newMax == 0)
        {
            DestroyElements(0, m_arrayNum);
            m_arrayNum = 0;
            ReleaseStorage(m_array);
            m_array = nullptr;
            m_arrayMax = 0;
            return;
        }
        T* storage = Allocate(newMax);
        if (m_arrayNum > newMax)
        {
            DestroyElements(newMax, m_arrayNum - newMax);
            m_arrayNum = newMax;
        }
        if (m_arrayNum)
            memcpy(static_cast<void*>(storage), static_cast<const void*>(m_array), sizeof(T) * size_t(m_arrayNum));
        ReleaseStorage(m_array);
        m_array = storage;
        m_arrayMax = newMax;
    }

    // Takes over 'count' elements held in 'storage', an array made with new T[]
    // (plain element types only), and releases what the array held before: a
    // decoder's output becomes the array's contents without a copy.
    void Adopt(T* storage, int count)
    {
        static_assert(std::is_trivially_default_constructible<T>::value && std::is_trivially_destructible<T>::value,
                      "Adopt is for plain element types");
        assure(count >= 0 && (storage || count == 0));
        if (storage == m_array)
            return;
        ReleaseStorage(m_array);
        m_array = storage;
        m_arrayNum = count;
        m_arrayMax = storage ? count : 0;
    }

    // Appends n default-constructed elements; returns the index of the first.
    int Add(int n = 1)
    {
        const int index = m_arrayNum;
        Reserve(n);
        // A pointer walk over the storage Reserve made: with a 32-bit address
        // space, index arithmetic over a huge n (which Reserve refuses) would be
        // addresses past the end of memory to the compiler.
        T* const first = m_array + index;
        T* const last = first + n;
        for (T* p = first; p != last; ++p)
            new (static_cast<void*>(p)) T();
        m_arrayNum += n;
        return index;
    }

    // As Add, for element types without construction: the new elements are
    // left unwritten, for callers that fill them at once (decoders).
    int AddUninitialized(int n = 1)
    {
        static_assert(std::is_trivially_default_constructible<T>::value && std::is_trivially_destructible<T>::value,
                      "AddUninitialized is for plain element types");
        const int index = m_arrayNum;
        Reserve(n);
        m_arrayNum += n;
        return index;
    }

    // Appends a copy of 'value'; returns its index.
    int AddItem(const T& value)
    {
        const int index = m_arrayNum;
        Reserve(1);
        new (static_cast<void*>(m_array + index)) T(value);
        m_arrayNum += 1;
        return index;
    }

    // Opens n default-constructed elements at 'index', moving the later ones up.
    void InsertGap(int index, int n)
    {
        KOR_OPERATION(InsertGapName());
        assure(index >= 0 && index <= m_arrayNum);
        Reserve(n);
        if (index < m_arrayNum)
            memmove(static_cast<void*>(m_array + index + n), static_cast<const void*>(m_array + index),
                    sizeof(T) * size_t(m_arrayNum - index));
        for (int i = 0; i < n; ++i)
            new (static_cast<void*>(m_array + index + i)) T();
        m_arrayNum += n;
    }

    // Destroys n elements from 'index', closes the gap, then shrinks the
    // storage to Align64(2 x count) when it is larger.
    void RemoveAt(int index, int n = 1)
    {
        KOR_OPERATION(RemoveAtName());
        assure(n >= 0 && index >= 0 && index <= m_arrayNum - n);
        DestroyElements(index, n);
        const int after = m_arrayNum - index - n;
        if (after > 0)
            memmove(static_cast<void*>(m_array + index), static_cast<const void*>(m_array + index + n),
                    sizeof(T) * size_t(after));
        m_arrayNum -= n;
        const int shrunk = Align64(2 * m_arrayNum);
        if (m_arrayMax > shrunk)
            SetMax(shrunk);
    }

    // Destroys every element; the storage stays.
    void Empty()
    {
        DestroyElements(0, m_arrayNum);
        m_arrayNum = 0;
    }

    // The qualified name of this instantiation, e.g. "kor::UArray<int>".
    static const char* ClassName()
    {
        static char name[512];
        static const bool done = [] {
            const char* args[1] = { UTypeName<T>::Get() };
            BuildTemplateName(name, sizeof(name), "kor::UArray", args, 1, "");
            return true;
        }();
        (void)done;
        return name;
    }

    T* m_array;
    int m_arrayNum;
    int m_arrayMax;

protected:
    // Makes room for n more elements by the growth rule.
    void Reserve(int n)
    {
        KOR_OPERATION(AddName());
        assure(n >= 0);
        const __int64 needed = (__int64)m_arrayNum + n;
        if (needed > (__int64)INDEX_LIMIT)
            RaiseBadAlloc(__LINE__, __FILE__, AddName(), "array size out of range");
        if (needed > m_arrayMax)
            SetMax(int(GrowthCapacity(uint64_t(m_arrayNum), uint64_t(needed), GrowthLimit(), TopLimit())));
    }

private:
    // The element count growth stops doubling at: the container limit, or for
    // wide elements the most the 32-bit pool sizes can serve.
    static constexpr uint64_t GrowthLimit()
    {
        return CONTAINER_LIMIT < (0xffffffffull / sizeof(T) & ~63ull) ? CONTAINER_LIMIT
                                                                      : (0xffffffffull / sizeof(T) & ~63ull);
    }

    // The most elements a storage can have: indexable in 32 bits and served by the pool.
    static constexpr uint64_t TopLimit()
    {
        return INDEX_LIMIT < 0xffffffffull / sizeof(T) ? INDEX_LIMIT : 0xffffffffull / sizeof(T);
    }

    // Releasing no storage is no release: the pool would count it as one.
    static void ReleaseStorage(T* storage)
    {
        if (storage)
            ::operator delete[](static_cast<void*>(storage));
    }

    static T* Allocate(int count)
    {
        // The pools serve 32-bit sizes; a larger storage cannot be had anywhere.
        if ((unsigned long long)count * sizeof(T) > 0xffffffffull)
            RaiseBadAlloc(__LINE__, __FILE__, SetMaxName(), "array size out of range");
        void* storage = ::operator new[](sizeof(T) * size_t(count), std::nothrow);
        if (!storage)
            RaiseBadAlloc(__LINE__, __FILE__, SetMaxName(), "out of memory");
        return static_cast<T*>(storage);
    }

    void DestroyElements(int index, int n)
    {
        if (!std::is_trivially_destructible<T>::value)
            for (int i = 0; i < n; ++i)
                m_array[index + i].~T();
    }

    void CopyFrom(const UArray& other)
    {
        if (other.m_arrayNum <= 0)
            return;
        if (m_arrayMax < other.m_arrayNum)
        {
            // Fresh storage of Align64(count) elements, as a copy is made.
            T* storage = Allocate(Align64(other.m_arrayNum));
            ReleaseStorage(m_array);
            m_array = storage;
            m_arrayMax = Align64(other.m_arrayNum);
        }
        for (int i = 0; i < other.m_arrayNum; ++i)
        {
            new (static_cast<void*>(m_array + i)) T(other.m_array[i]);
            m_arrayNum = i + 1;
        }
    }

    static const char* MemberName(char* buffer, size_t size, const char* member)
    {
        detail::AppendText(buffer, size, ClassName());
        detail::AppendText(buffer, size, member);
        return buffer;
    }
    static const char* DestructorName()
    {
        static char n[600];
        static const char* r = MemberName(n, sizeof(n), "::~UArray");
        return r;
    }
    static const char* SetMaxName()
    {
        static char n[600];
        static const char* r = MemberName(n, sizeof(n), "::SetMax");
        return r;
    }
    static const char* AddName()
    {
        static char n[600];
        static const char* r = MemberName(n, sizeof(n), "::Add");
        return r;
    }
    static const char* InsertGapName()
    {
        static char n[600];
        static const char* r = MemberName(n, sizeof(n), "::InsertGap");
        return r;
    }
    static const char* RemoveAtName()
    {
        static char n[600];
        static const char* r = MemberName(n, sizeof(n), "::RemoveAt");
        return r;
    }
};

} // namespace kor
