// The Windows file system's calls: unshared file handles, and Copy and Move left
// to the system's own calls (Move falls back to copy and delete).
#include "kor/CoreServices/Implementations/Windows/UFileSystem_Windows.h"

#include "kor/CoreServices/Implementations/UFileSystem_GuardedBody.h"

#include "kor/CoreServices/Implementations/Windows/UFileWindows_SerializingPolicy.h"

#include <windows.h>
#include <new>

namespace kor {

namespace {

const char* PathText(const UString& path)
{
    return path.GetTextOrEmpty();
}

// The open call of every reader: shared with nobody. Only regular files are
// read: a directory or device is refused before it is opened (a FIFO without
// a writer would hold the open forever), and a handle that turns out to be no
// disk file (a pipe, a console) is closed again.
HANDLE OpenForReading(const UString& path)
{
    const DWORD attributes = GetFileAttributesA(PathText(path));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return INVALID_HANDLE_VALUE;
    HANDLE handle = CreateFileA(PathText(path), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_DISK)
    {
        CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

struct ProgressContext
{
    IFileSystem::ProgressCallback callback;
};

DWORD CALLBACK CopyProgress(LARGE_INTEGER total, LARGE_INTEGER transferred, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD,
                            HANDLE, HANDLE, LPVOID data)
{
    const ProgressContext* context = static_cast<const ProgressContext*>(data);
    // An empty file is complete from the start (and 0 / 0 is no fraction).
    const float fraction = total.QuadPart > 0 ? float(transferred.QuadPart) / float(total.QuadPart) : 1.0f;
    context->callback(fraction);
    return PROGRESS_CONTINUE;
}

} // namespace

namespace platform_windows {

UFileSystem_Windows::UFileSystem_Windows()
{}

UFileSystem_Windows::~UFileSystem_Windows()
{}

} // namespace platform_windows

using platform_windows::UFileSystem_Windows;

template <>
const char* const* FileSystemPolicy<UFileSystem_Windows>::OperationNames()
{
    static const char* const names[FSO_COUNT] =
        KOR_FILE_SYSTEM_OPERATION_NAMES("kor::platform_windows::UFileSystem_Windows");
    return names;
}

template <>
IStream_Input* FileSystemPolicy<UFileSystem_Windows>::OpenReader(const UString& path)
{
    HANDLE handle = OpenForReading(path);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    IStream_Input* stream =
        new (std::nothrow) platform_windows::UStream_FileWindows_Input(static_cast<void*>(handle), path);
    if (!stream)
        CloseHandle(handle);
    return stream;
}

template <>
IStream_Output* FileSystemPolicy<UFileSystem_Windows>::OpenWriter(const UString& path, bool keep)
{
    // Keeping a file writes over it from its beginning.
    HANDLE handle =
        CreateFileA(PathText(path), GENERIC_WRITE, 0, nullptr, keep ? OPEN_ALWAYS : CREATE_ALWAYS, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    IStream_Output* stream =
        new (std::nothrow) platform_windows::UStream_FileWindows_Output(static_cast<void*>(handle), path);
    if (!stream)
        CloseHandle(handle);
    return stream;
}

template <>
unsigned __int64 FileSystemPolicy<UFileSystem_Windows>::SizeOf(const UString& path)
{
    HANDLE handle = OpenForReading(path);
    if (handle == INVALID_HANDLE_VALUE)
        return 0;
    SetLastError(ERROR_SUCCESS);
    DWORD size = ::GetFileSize(handle, nullptr);
    if (size == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS)
        size = 0;
    CloseHandle(handle);
    return size;
}

template <>
bool FileSystemPolicy<UFileSystem_Windows>::CanOpen(const UString& path)
{
    HANDLE handle = OpenForReading(path);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(handle);
    return true;
}

template <>
bool FileSystemPolicy<UFileSystem_Windows>::RemoveFile(const UString& path)
{
    return DeleteFileA(PathText(path)) != FALSE;
}

template <>
bool FileSystemPolicy<UFileSystem_Windows>::CopyOver(IFileSystem&, const UString& destination, const UString& source,
                                                     bool overwrite, ProgressCallback progress)
{
    ProgressContext context = { progress };
    BOOL cancel = FALSE;
    const bool result = CopyFileExA(PathText(source), PathText(destination), progress ? CopyProgress : nullptr,
                                    &context, &cancel, overwrite ? 0 : COPY_FILE_FAIL_IF_EXISTS) != FALSE;
    if (result && progress)
        progress(1.0f);
    return result;
}

template <>
bool FileSystemPolicy<UFileSystem_Windows>::MoveOver(IFileSystem& fs, const UString& destination, const UString& source,
                                                     bool overwrite, ProgressCallback)
{
    bool result = MoveFileExA(PathText(source), PathText(destination),
                              MOVEFILE_WRITE_THROUGH | (overwrite ? MOVEFILE_REPLACE_EXISTING : 0)) != FALSE;
    if (!result)
    {
        result = CopyFileA(PathText(source), PathText(destination), overwrite ? FALSE : TRUE) != FALSE;
        if (result && !fs.Delete(source))
        {
            fs.Delete(destination);
            result = false;
        }
    }
    return result;
}

template <>
bool FileSystemPolicy<UFileSystem_Windows>::CreateFolder(const UString& path)
{
    return CreateDirectoryA(PathText(path), nullptr) != FALSE;
}

template <>
bool FileSystemPolicy<UFileSystem_Windows>::RemoveFolder(const UString& path)
{
    return RemoveDirectoryA(PathText(path)) != FALSE;
}

template <>
bool FileSystemPolicy<UFileSystem_Windows>::ChangeFolder(const UString& path)
{
    return SetCurrentDirectoryA(PathText(path)) != FALSE;
}

template <>
bool FileSystemPolicy<UFileSystem_Windows>::CurrentFolder(char* buffer, size_t capacity)
{
    const DWORD length = GetCurrentDirectoryA(DWORD(capacity), buffer);
    // 0 is a failure: the buffer holds nothing then, as with getcwd's null.
    if (length > capacity - 1 || length == 0)
        return false;
    buffer[length] = 0;
    return true;
}

// After the calls it forwards to are specialised.
const char* const* platform_windows::UFileSystem_Windows::OperationNames()
{
    return FileSystemPolicy<UFileSystem_Windows>::OperationNames();
}

template class UFileSystem_Guarded<UFileSystem_Windows>;

} // namespace kor
