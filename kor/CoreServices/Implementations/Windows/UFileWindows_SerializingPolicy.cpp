// The Windows file streams' handle work on the Windows file API. Single requests
// are limited to below 2^31 bytes, as ReadFile and WriteFile count in 32 bits.
#include "kor/CoreServices/Implementations/Windows/UFileWindows_SerializingPolicy.h"

#include "kor/Utils/ErrorDescription.h"

#include <windows.h>

namespace kor {
namespace platform_windows {

namespace {

// The contract check of both policies. The bound is written out in unsigned
// 64 bits: the int expression of the message would be negative.
void CheckRequestSize(unsigned __int64 size, int line, const char* operation)
{
    if (!(size < (1ull << 31)))
        RaiseError(line, __FILE__, operation, "'assure' failed: size < (1<<31)");
}

} // namespace

unsigned __int64 UFileWindows_SerializingPolicy_Input::Serialize(void* buffer, unsigned __int64 count)
{
    CheckRequestSize(count, __LINE__, "kor::platform_windows::UFileWindows_SerializingPolicy_Input::Serialize");
    DWORD got = 0;
    if (!m_handle || !buffer || !ReadFile(static_cast<HANDLE>(m_handle), buffer, DWORD(count), &got, nullptr))
        got = 0;
    if (got == 0 && count)
        m_failed = true;
    return got;
}

bool UFileWindows_SerializingPolicy_Input::CloseFile()
{
    const bool closed = ::CloseHandle(static_cast<HANDLE>(m_handle)) != FALSE;
    m_handle = nullptr;
    return closed;
}

unsigned __int64 UFileWindows_SerializingPolicy_Input::QuerySize()
{
    SetLastError(ERROR_SUCCESS);
    const DWORD size = m_handle ? ::GetFileSize(static_cast<HANDLE>(m_handle), nullptr) : INVALID_FILE_SIZE;
    if (size == INVALID_FILE_SIZE && (!m_handle || GetLastError() != ERROR_SUCCESS))
    {
        m_failed = true;
        return 0;
    }
    return size;
}

unsigned __int64 UFileWindows_SerializingPolicy_Input::QueryPosition()
{
    const DWORD position =
        m_handle ? SetFilePointer(static_cast<HANDLE>(m_handle), 0, nullptr, FILE_CURRENT) : INVALID_SET_FILE_POINTER;
    if (position == INVALID_SET_FILE_POINTER)
        m_failed = true;
    return position;
}

void UFileWindows_SerializingPolicy_Input::Seek(int offset, FileSeekOrigin origin)
{
    const DWORD method = origin == FILE_SEEK_BEGIN ? FILE_BEGIN : origin == FILE_SEEK_END ? FILE_END : FILE_CURRENT;
    if (!m_handle)
    {
        m_failed = true;
        return;
    }
    SetLastError(ERROR_SUCCESS);
    if (SetFilePointer(static_cast<HANDLE>(m_handle), offset, nullptr, method) == INVALID_SET_FILE_POINTER &&
        GetLastError() != ERROR_SUCCESS)
        m_failed = true;
}

unsigned __int64 UFileWindows_SerializingPolicy_Output::Serialize(const void* buffer, unsigned __int64 count)
{
    if (count == 0)
        return 0;
    CheckRequestSize(count, __LINE__, "kor::platform_windows::UFileWindows_SerializingPolicy_Output::Serialize");
    DWORD written = 0;
    // A failed write still reports the bytes it got through.
    if (m_handle && buffer)
        WriteFile(static_cast<HANDLE>(m_handle), buffer, DWORD(count), &written, nullptr);
    if (written < count)
        m_failed = true;
    return written;
}

bool UFileWindows_SerializingPolicy_Output::CloseFile()
{
    const bool closed = ::CloseHandle(static_cast<HANDLE>(m_handle)) != FALSE;
    m_handle = nullptr;
    return closed;
}

bool UFileWindows_SerializingPolicy_Output::FlushFile()
{
    return FlushFileBuffers(static_cast<HANDLE>(m_handle)) != FALSE;
}

} // namespace platform_windows
} // namespace kor
