// File streams assembled from a serializing policy: the policy owns the handle and
// does the reading or writing (its Serialize is the stream's Serialize) and the
// handle calls; the templates add what every file stream shares: the name, the
// cached size, IsEnd, and closing on destruction.
#pragma once

#include "kor/Utils/IStream.h"

namespace kor {

// Seek origins the policies understand.
enum FileSeekOrigin
{
    FILE_SEEK_BEGIN = 0,
    FILE_SEEK_CURRENT = 1,
    FILE_SEEK_END = 2
};

// Policy (a class derived from IStream_Input) provides, besides Serialize:
// constructor(handle), bool CloseFile(), bool HasFile() const,
// unsigned __int64 QuerySize(), unsigned __int64 QueryPosition(),
// void Seek(int offset, FileSeekOrigin); failures set m_failed.
template <class Policy>
class UStream_FileInput : public Policy
{
public:
    template <class Handle>
    UStream_FileInput(Handle handle, const UString& name) : Policy(handle), m_name(name), m_sizeKnown(false), m_size(0)
    {}

    ~UStream_FileInput() override { Close(); }

    void Close() override
    {
        if (this->HasFile() && !this->CloseFile())
            this->m_failed = true;
    }

    bool IsOpen() override { return this->HasFile(); }
    UString GetName() override { return m_name; }

    unsigned __int64 GetSize() override
    {
        if (!m_sizeKnown)
        {
            m_size = this->QuerySize();
            m_sizeKnown = true;
        }
        return m_size;
    }

    unsigned __int64 GetPosition() override { return this->QueryPosition(); }
    void Rewind() override { this->Seek(0, FILE_SEEK_BEGIN); }
    void SeekEnd() override { this->Seek(0, FILE_SEEK_END); }

    // Both move by the low 32 bits of the count, with no check of the file's bounds.
    IStream_Input& Skip(__int64 count) override
    {
        this->Seek(int((unsigned int)(unsigned __int64)count), FILE_SEEK_CURRENT);
        return *this;
    }

    IStream_Input& StepBack(__int64 count) override
    {
        this->Seek(int(0u - (unsigned int)(unsigned __int64)count), FILE_SEEK_CURRENT);
        return *this;
    }

    bool IsEnd() override { return GetPosition() >= GetSize(); }

private:
    UString m_name;
    bool m_sizeKnown;
    unsigned __int64 m_size;
};

// Policy (a class derived from IStream_Output) provides, besides Serialize:
// constructor(handle), bool CloseFile(), bool HasFile() const, bool FlushFile().
template <class Policy>
class UStream_FileOutput : public Policy
{
public:
    template <class Handle>
    UStream_FileOutput(Handle handle, const UString& name) : Policy(handle), m_name(name)
    {}

    ~UStream_FileOutput() override { Close(); }

    void Close() override
    {
        if (this->HasFile() && !this->CloseFile())
            this->m_failed = true;
    }

    bool IsOpen() override { return this->HasFile(); }
    UString GetName() override { return m_name; }

    // A flush that fails loses data, so it counts as a failure of the stream.
    void Flush() override
    {
        if (this->HasFile() && !this->FlushFile())
            this->m_failed = true;
    }

private:
    UString m_name;
};

} // namespace kor
