// The two stream interfaces every loader and writer works through, so the same
// code reads plain files, archive entries and memory blocks. m_failed is sticky:
// operations set it when they fail and nothing clears it.
#pragma once

#include "kor/Types.h"
#include "kor/Utils/UBaseString.h"

namespace kor {

class IStream_Input
{
public:
    IStream_Input() : m_failed(false) {}

    // Reads up to 'count' bytes at the position; returns how many were read.
    virtual unsigned __int64 Serialize(void* buffer, unsigned __int64 count) = 0;
    // Closes the stream if it is still open.
    virtual ~IStream_Input() {}
    virtual void Close() = 0;
    virtual bool IsOpen() = 0;
    virtual UString GetName() = 0;
    virtual unsigned __int64 GetSize() = 0;
    virtual unsigned __int64 GetPosition() = 0;
    virtual void Rewind() = 0;
    virtual void SeekEnd() = 0;
    virtual IStream_Input& Skip(__int64 count) = 0;
    virtual IStream_Input& StepBack(__int64 count) = 0;
    virtual bool IsEnd() = 0;

    bool m_failed;

private:
    IStream_Input(const IStream_Input&) = delete;
    IStream_Input& operator=(const IStream_Input&) = delete;
};

class IStream_Output
{
public:
    IStream_Output() : m_failed(false) {}

    // Writes 'count' bytes; returns how many were written.
    virtual unsigned __int64 Serialize(const void* buffer, unsigned __int64 count) = 0;
    virtual ~IStream_Output() {}
    virtual void Close() = 0;
    virtual bool IsOpen() = 0;
    virtual UString GetName() = 0;
    virtual void Flush() = 0;

    bool m_failed;

private:
    IStream_Output(const IStream_Output&) = delete;
    IStream_Output& operator=(const IStream_Output&) = delete;
};

} // namespace kor
