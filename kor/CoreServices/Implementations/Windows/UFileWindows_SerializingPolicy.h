// Serializing policies of the Windows file streams and the stream types built from
// them. Handles are kept as void* (a Windows HANDLE) so this header does not pull
// <windows.h> into its includers.
#pragma once

#include "kor/Utils/UStream_File.h"

namespace kor {
namespace platform_windows {

class UFileWindows_SerializingPolicy_Input : public IStream_Input
{
public:
    explicit UFileWindows_SerializingPolicy_Input(void* handle) : m_handle(handle) {}

    // ReadFile; a count of 2^31 or more is a broken contract.
    unsigned __int64 Serialize(void* buffer, unsigned __int64 count) override;

protected:
    bool CloseFile();
    bool HasFile() const { return m_handle != nullptr; }
    unsigned __int64 QuerySize();
    unsigned __int64 QueryPosition();
    void Seek(int offset, FileSeekOrigin origin);

    void* m_handle;
};

class UFileWindows_SerializingPolicy_Output : public IStream_Output
{
public:
    explicit UFileWindows_SerializingPolicy_Output(void* handle) : m_handle(handle) {}

    // WriteFile; a count of 2^31 or more is a broken contract.
    unsigned __int64 Serialize(const void* buffer, unsigned __int64 count) override;

protected:
    bool CloseFile();
    bool HasFile() const { return m_handle != nullptr; }
    bool FlushFile();

    void* m_handle;
};

typedef UStream_FileInput<UFileWindows_SerializingPolicy_Input> UStream_FileWindows_Input;
typedef UStream_FileOutput<UFileWindows_SerializingPolicy_Output> UStream_FileWindows_Output;

} // namespace platform_windows
} // namespace kor
