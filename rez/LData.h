// Reference-counted base of every resource record (images, sounds, fonts,
// models, maps). The count never destroys the record: records belong to the
// code that made them, so releasing to zero only reports zero.
#pragma once

#include <atomic>

namespace rez {

class LData
{
public:
    LData() : m_refCount(0) {}
    virtual ~LData() {}

    virtual int GetRefCount() const { return m_refCount.load(); }
    virtual int AddRef() { return ++m_refCount; }
    virtual int ReleaseRef() { return --m_refCount; }

private:
    LData(const LData&) = delete;
    LData& operator=(const LData&) = delete;

    std::atomic<int> m_refCount;
};

} // namespace rez
