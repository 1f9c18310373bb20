// Serializing policies of the portable file streams, on the C runtime's FILE, and
// the stream types built from them.
#pragma once

#include "kor/Utils/UStream_File.h"

#include <cstdio>

namespace kor {

class UFileANSI_SerializingPolicy_Input : public IStream_Input
{
public:
    explicit UFileANSI_SerializingPolicy_Input(FILE* file) : m_file(file) {}

    // fread of the low 32 bits of the count; a read that moves nothing sets m_failed.
    unsigned __int64 Serialize(void* buffer, unsigned __int64 count) override;

protected:
    bool CloseFile();
    bool HasFile() const { return m_file != nullptr; }
    unsigned __int64 QuerySize();
    unsigned __int64 QueryPosition();
    void Seek(int offset, FileSeekOrigin origin);

    FILE* m_file;
};

class UFileANSI_SerializingPolicy_Output : public IStream_Output
{
public:
    explicit UFileANSI_SerializingPolicy_Output(FILE* file) : m_file(file) {}

    // fwrite; fewer bytes written than asked sets m_failed.
    unsigned __int64 Serialize(const void* buffer, unsigned __int64 count) override;

protected:
    bool CloseFile();
    bool HasFile() const { return m_file != nullptr; }
    bool FlushFile();

    FILE* m_file;
};

typedef UStream_FileInput<UFileANSI_SerializingPolicy_Input> UStream_FileANSI_Input;
typedef UStream_FileOutput<UFileANSI_SerializingPolicy_Output> UStream_FileANSI_Output;

// fopen that refuses directories, as the file system expects from every platform,
// and for reading anything that is not a regular file, before it is opened.
FILE* OpenFileANSI(const char* path, const char* mode);

} // namespace kor
