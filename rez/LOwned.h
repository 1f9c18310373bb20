// The owning pointers of the resource records: std::unique_ptr underneath
// (the one owner type of the code base), with the records' habit on top that
// assigning a new pointer first destroys the object held before, so reloading
// a record never leaks, and the record reads its pointer like a plain one.
#pragma once

#include <memory>

namespace rez {

// Owns one object made with new (T) or one array made with new[] (T[]).
template <class T>
class LOwned
{
public:
    typedef typename std::unique_ptr<T>::pointer Pointer;
    typedef typename std::unique_ptr<T>::element_type Element;

    LOwned() {}
    explicit LOwned(Pointer p) : m_owner(p) {}

    LOwned& operator=(Pointer p)
    {
        if (p != m_owner.get())
        {
            // Cleared before the old object goes, so its destructor never
            // sees itself still held.
            std::unique_ptr<T>(m_owner.release()).reset();
            m_owner.reset(p);
        }
        return *this;
    }

    Pointer Get() const { return m_owner.get(); }
    Pointer operator->() const { return m_owner.get(); }
    Element& operator*() const { return *m_owner; }
    operator Pointer() const { return m_owner.get(); }

    // Gives up ownership without destroying the object.
    Pointer Detach() { return m_owner.release(); }

private:
    LOwned(const LOwned&) = delete;
    LOwned& operator=(const LOwned&) = delete;

    std::unique_ptr<T> m_owner;
};

// Owns one array made with new[].
template <class T>
using LOwnedArray = LOwned<T[]>;

} // namespace rez
