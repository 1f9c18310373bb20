// Reference-counted base of every resource record (images, sounds, fonts,
// models, maps). The count never destroys the record: records belong to the
// code that made them, so releasing to zero only reports zero.
#pragma once

namespace rez {

class LData
{
public:
    LData() : m_refCount(0) {}
    virtual ~LData() {}

    virtual int GetRefCount() const { return __atomic_load_n(&m_refCount, __ATOMIC_SEQ_CST); }
    virtual int AddRef() { return __atomic_add_fetch(&m_refCount, 1, __ATOMIC_SEQ_CST); }
    virtual int ReleaseRef() { return __atomic_sub_fetch(&m_refCount, 1, __ATOMIC_SEQ_CST); }

private:
    LData(const LData&) = delete;
    LData& operator=(const LData&) = delete;

    int m_refCount;
};

} // namespace rez
