// Files, directories and the current directory on POSIX with the Windows rules the
// core library relies on: sharing modes (checked against this process's own handles
// and, across processes, with flock), no directory handles, copy that can refuse an
// existing destination, move that refuses to replace unless asked. Unlike Windows,
// opens that bypass these calls (the C runtime's fopen, iostreams) are not refused
// by a handle's sharing mode here.
#include "Win32Internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32stub {

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;

// One open file. Handles are pointers to these records; every call checks that the
// pointer is in the list of open records before it uses it, and holds a use of the
// record while it works, so a concurrent CloseHandle cannot free the record or
// close (and so free for reuse) its descriptor under it: the last use does that.
struct FileRecord
{
    unsigned magic;
    int fd;
    unsigned long long device;
    unsigned long long inode;
    DWORD access;
    DWORD share;
    unsigned uses; // calls working on the record right now
    bool closed;   // CloseHandle took it out of the list while it was in use
    FileRecord* next;
};

constexpr unsigned kFileMagic = 0x46494C45u;

pthread_mutex_t g_filesLock = PTHREAD_MUTEX_INITIALIZER;
FileRecord* g_files = nullptr;

struct FilesLock
{
    FilesLock() { pthread_mutex_lock(&g_filesLock); }
    ~FilesLock() { pthread_mutex_unlock(&g_filesLock); }
    FilesLock(const FilesLock&) = delete;
    FilesLock& operator=(const FilesLock&) = delete;
};

// Closes the descriptor and frees the record; false (errno set) when close fails.
bool DestroyRecord(FileRecord* record)
{
    const int result = close(record->fd); // releases the flock as well
    record->magic = 0;
    free(record);
    return result == 0;
}

// The open record of a handle, held for the lifetime of this object; empty
// (ERROR_INVALID_HANDLE or, when access is asked for and missing,
// ERROR_ACCESS_DENIED set) when the handle is not open.
class RecordUse
{
public:
    explicit RecordUse(HANDLE handle, DWORD access = 0) : m_record(nullptr)
    {
        FilesLock lock;
        for (FileRecord* r = g_files; r; r = r->next)
            if (r == handle && r->magic == kFileMagic)
            {
                if (access && !(r->access & access))
                {
                    SetError(ERROR_ACCESS_DENIED);
                    return;
                }
                ++r->uses;
                m_record = r;
                return;
            }
        SetError(ERROR_INVALID_HANDLE);
    }

    ~RecordUse()
    {
        if (!m_record)
            return;
        bool last = false;
        {
            FilesLock lock;
            last = --m_record->uses == 0 && m_record->closed;
        }
        if (last)
        {
            const int saved = errno;
            DestroyRecord(m_record);
            errno = saved;
        }
    }

    RecordUse(const RecordUse&) = delete;
    RecordUse& operator=(const RecordUse&) = delete;

    explicit operator bool() const { return m_record != nullptr; }
    FileRecord* operator->() const { return m_record; }

private:
    FileRecord* m_record;
};

// Windows' sharing rule: an open succeeds only if every open handle on the file
// shares what the new one asks for, and the new one shares what each of them has.
bool SharingAllows(const FileRecord& open, DWORD access, DWORD share)
{
    if ((access & GENERIC_READ) && !(open.share & FILE_SHARE_READ))
        return false;
    if ((access & GENERIC_WRITE) && !(open.share & FILE_SHARE_WRITE))
        return false;
    if ((open.access & GENERIC_READ) && !(share & FILE_SHARE_READ))
        return false;
    if ((open.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE))
        return false;
    return true;
}

bool ReadAll(int fd, void* buffer, size_t count, size_t& done)
{
    done = 0;
    while (done < count)
    {
        ssize_t n = read(fd, static_cast<char*>(buffer) + done, count - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    return true;
}

bool WriteAll(int fd, const void* buffer, size_t count, size_t& done)
{
    done = 0;
    while (done < count)
    {
        ssize_t n = write(fd, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// The (device, inode) of a path, false when it does not exist.
bool Identify(const char* path, unsigned long long& device, unsigned long long& inode, bool& isDirectory)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return false;
    device = st.st_dev;
    inode = st.st_ino;
    isDirectory = S_ISDIR(st.st_mode);
    return true;
}

// Flushes a file or folder to disk, if it can be opened.
void SyncPath(const char* path, int flags)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC | flags);
    if (fd >= 0)
    {
        fsync(fd);
        close(fd);
    }
}

// Makes a finished rename durable: the file, then the folder that names it.
void SyncMoved(const char* path)
{
    SyncPath(path, 0);
    char folder[kPathCapacity];
    strcpy(folder, path);
    char* slash = strrchr(folder, '/');
    if (slash == folder)
        slash[1] = 0;
    else if (slash)
        *slash = 0;
    else
        strcpy(folder, ".");
    SyncPath(folder, O_DIRECTORY);
}

// ReadFile and WriteFile: the same checks and reports around one transfer
// (ReadAll or WriteAll) on a handle that needs the given access.
template <class Buffer>
BOOL Transfer(HANDLE handle, DWORD access, Buffer buffer, DWORD count, LPDWORD transferred,
              bool (*all)(int, Buffer, size_t, size_t&))
{
    if (transferred)
        *transferred = 0;
    RecordUse record(handle, access);
    if (!record)
        return FALSE;
    if (!buffer && count)
    {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size_t done = 0;
    bool ok = all(record->fd, buffer, count, done);
    if (transferred)
        *transferred = DWORD(done);
    if (!ok)
    {
        SetErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

} // namespace

void SetError(DWORD code)
{
    t_lastError = code;
}

DWORD ErrorFromErrno(int error)
{
    switch (error)
    {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EBUSY:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT:
        return ERROR_HANDLE_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case EWOULDBLOCK:
        return ERROR_SHARING_VIOLATION;
    default:
        return ERROR_GEN_FAILURE;
    }
}

void SetErrorFromErrno()
{
    SetError(ErrorFromErrno(errno));
}

bool TranslatePath(LPCSTR path, char (&out)[kPathCapacity])
{
    if (!path || !*path)
    {
        SetError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    size_t length = strlen(path);
    if (length >= kPathCapacity)
    {
        SetError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    for (size_t i = 0; i <= length; ++i)
        out[i] = path[i] == '\\' ? '/' : path[i];
    return true;
}

bool IsOpenWithoutDeleteSharing(unsigned long long device, unsigned long long inode)
{
    FilesLock lock;
    for (FileRecord* r = g_files; r; r = r->next)
        if (r->device == device && r->inode == inode && !(r->share & FILE_SHARE_DELETE))
            return true;
    return false;
}

} // namespace win32stub

using namespace win32stub;

extern "C" {

DWORD WINAPI GetLastError(void)
{
    return t_lastError;
}

void WINAPI SetLastError(DWORD dwErrCode)
{
    t_lastError = dwErrCode;
}

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                          DWORD dwCreationDisposition, DWORD, HANDLE)
{
    char path[kPathCapacity];
    if (!TranslatePath(lpFileName, path))
        return INVALID_HANDLE_VALUE;

    int mode = O_RDONLY;
    if ((dwDesiredAccess & GENERIC_READ) && (dwDesiredAccess & GENERIC_WRITE))
        mode = O_RDWR;
    else if (dwDesiredAccess & GENERIC_WRITE)
        mode = O_WRONLY;
    mode |= O_CLOEXEC;

    bool mayCreate = false, mustCreate = false, truncate = false;
    switch (dwCreationDisposition)
    {
    case CREATE_NEW:
        mustCreate = true;
        break;
    case CREATE_ALWAYS:
        mayCreate = truncate = true;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        mayCreate = true;
        break;
    case TRUNCATE_EXISTING:
        if (!(dwDesiredAccess & GENERIC_WRITE))
        {
            SetError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        truncate = true;
        break;
    default:
        SetError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }

    // An existing file is opened without O_TRUNC: it may only be cut once the
    // sharing check has let this handle in.
    bool existed = true;
    int fd = -1;
    for (;;)
    {
        if (!mustCreate)
        {
            fd = open(path, mode);
            if (fd >= 0 || errno != ENOENT || !mayCreate)
                break;
        }
        fd = open(path, mode | O_CREAT | O_EXCL, 0666);
        existed = false;
        if (fd >= 0 || errno != EEXIST || mustCreate)
            break;
        existed = true; // somebody created it meanwhile: open that one
    }
    if (fd < 0)
    {
        SetErrorFromErrno();
        return INVALID_HANDLE_VALUE;
    }

    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))
    {
        // Windows gives no file handle on a directory.
        SetError(ERROR_ACCESS_DENIED);
        close(fd);
        return INVALID_HANDLE_VALUE;
    }

    FileRecord* record = static_cast<FileRecord*>(malloc(sizeof(FileRecord)));
    if (!record)
    {
        close(fd);
        SetError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    record->magic = kFileMagic;
    record->fd = fd;
    record->device = st.st_dev;
    record->inode = st.st_ino;
    record->access = dwDesiredAccess & (GENERIC_READ | GENERIC_WRITE);
    record->share = dwShareMode & (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    record->uses = 0;
    record->closed = false;

    {
        FilesLock lock;
        bool allowed = true;
        for (FileRecord* r = g_files; r && allowed; r = r->next)
            if (r->device == record->device && r->inode == record->inode)
                allowed = SharingAllows(*r, record->access, record->share);
        // Other processes: an unshared handle holds an exclusive lock, others a shared one.
        if (allowed && record->access)
            allowed = flock(fd, (record->share ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0;
        if (!allowed)
        {
            close(fd);
            free(record);
            SetError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
        record->next = g_files;
        g_files = record;
    }

    if (truncate && existed && ftruncate(fd, 0) != 0)
    {
        SetErrorFromErrno();
        DWORD error = GetLastError();
        CloseHandle(record);
        SetError(error);
        return INVALID_HANDLE_VALUE;
    }
    bool reportsExisting = existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
    SetError(reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return record;
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED)
{
    return Transfer(hFile, GENERIC_READ, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, ReadAll);
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED)
{
    return Transfer(hFile, GENERIC_WRITE, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten, WriteAll);
}

BOOL WINAPI CloseHandle(HANDLE hObject)
{
    FileRecord* record = nullptr;
    {
        FilesLock lock;
        for (FileRecord** link = &g_files; *link; link = &(*link)->next)
            if (*link == hObject)
            {
                record = *link;
                *link = record->next;
                break;
            }
        if (record && record->uses > 0)
        {
            // A call on another thread still works on it: the handle is gone
            // for everybody else now, the last use closes the descriptor.
            record->closed = true;
            return TRUE;
        }
    }
    if (!record)
    {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!DestroyRecord(record))
    {
        SetErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh)
{
    RecordUse record(hFile);
    struct stat st;
    if (!record || fstat(record->fd, &st) != 0)
    {
        if (record)
            SetErrorFromErrno();
        return INVALID_FILE_SIZE;
    }
    unsigned long long size = (unsigned long long)st.st_size;
    if (lpFileSizeHigh)
        *lpFileSizeHigh = DWORD(size >> 32);
    SetError(ERROR_SUCCESS);
    return DWORD(size);
}

DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod)
{
    RecordUse record(hFile);
    if (!record)
        return INVALID_SET_FILE_POINTER;
    // Without the high part the distance is a signed 32-bit value.
    long long distance =
        lpDistanceToMoveHigh
            ? (long long)(((unsigned long long)(DWORD)*lpDistanceToMoveHigh << 32) | (DWORD)lDistanceToMove)
            : (long long)lDistanceToMove;
    long long origin = 0;
    switch (dwMoveMethod)
    {
    case FILE_BEGIN:
        origin = 0;
        break;
    case FILE_CURRENT:
        origin = lseek(record->fd, 0, SEEK_CUR);
        break;
    case FILE_END:
    {
        struct stat st;
        origin = fstat(record->fd, &st) == 0 ? (long long)st.st_size : -1;
        break;
    }
    default:
        SetError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (origin < 0)
    {
        SetErrorFromErrno();
        return INVALID_SET_FILE_POINTER;
    }
    // Overflow-free: |distance| < 2^63 and origin < 2^63.
    if ((distance < 0 && origin < -distance) || (distance > 0 && origin > (long long)(~0ull >> 1) - distance))
    {
        SetError(distance < 0 ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    long long target = origin + distance;
    if (!lpDistanceToMoveHigh && target > 0xFFFFFFFFll)
    {
        // A position beyond 32 bits cannot be reported without the high part.
        SetError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (lseek(record->fd, target, SEEK_SET) < 0)
    {
        SetErrorFromErrno();
        return INVALID_SET_FILE_POINTER;
    }
    if (lpDistanceToMoveHigh)
        *lpDistanceToMoveHigh = LONG((unsigned long long)target >> 32);
    SetError(ERROR_SUCCESS);
    return DWORD(target);
}

BOOL WINAPI FlushFileBuffers(HANDLE hFile)
{
    RecordUse record(hFile, GENERIC_WRITE);
    if (!record)
        return FALSE;
    if (fsync(record->fd) != 0 && errno != EINVAL && errno != EROFS)
    {
        SetErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR lpFileName)
{
    char path[kPathCapacity];
    if (!TranslatePath(lpFileName, path))
        return FALSE;
    unsigned long long device, inode;
    bool isDirectory = false;
    if (Identify(path, device, inode, isDirectory))
    {
        if (isDirectory)
        {
            SetError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (IsOpenWithoutDeleteSharing(device, inode))
        {
            SetError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
    }
    if (unlink(path) != 0)
    {
        SetErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI CopyFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, LPPROGRESS_ROUTINE lpProgressRoutine,
                        LPVOID lpData, LPBOOL pbCancel, DWORD dwCopyFlags)
{
    HANDLE source = CreateFileA(lpExistingFileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (source == INVALID_HANDLE_VALUE)
        return FALSE;
    bool failIfExists = (dwCopyFlags & COPY_FILE_FAIL_IF_EXISTS) != 0;
    HANDLE destination = CreateFileA(lpNewFileName, GENERIC_WRITE, 0, nullptr,
                                     failIfExists ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (destination == INVALID_HANDLE_VALUE)
    {
        DWORD error = GetLastError();
        CloseHandle(source);
        SetError(error);
        return FALSE;
    }

    FileRecord* in = static_cast<FileRecord*>(source);
    FileRecord* out = static_cast<FileRecord*>(destination);
    // The size and times come from the source: without them there is nothing
    // sound to report progress against or to keep, so the copy fails.
    struct stat st;
    memset(&st, 0, sizeof(st));
    DWORD error = fstat(in->fd, &st) == 0 ? ERROR_SUCCESS : ErrorFromErrno(errno);
    LARGE_INTEGER total, done;
    total.QuadPart = (LONGLONG)st.st_size;
    done.QuadPart = 0;

    bool report = lpProgressRoutine != nullptr;
    auto progress = [&](DWORD reason) {
        if (!report)
            return true;
        DWORD answer = lpProgressRoutine(total, done, total, done, 1, reason, source, destination, lpData);
        if (answer == PROGRESS_QUIET)
            report = false;
        else if (answer == PROGRESS_CANCEL || answer == PROGRESS_STOP)
        {
            error = ERROR_REQUEST_ABORTED;
            return false;
        }
        return true;
    };

    static const size_t kChunk = 64 * 1024;
    char* buffer = error == ERROR_SUCCESS ? static_cast<char*>(malloc(kChunk)) : nullptr;
    if (error == ERROR_SUCCESS && !buffer)
        error = ERROR_NOT_ENOUGH_MEMORY;
    if (error == ERROR_SUCCESS && progress(CALLBACK_STREAM_SWITCH))
    {
        for (;;)
        {
            if (pbCancel && *pbCancel)
            {
                error = ERROR_REQUEST_ABORTED;
                break;
            }
            size_t got = 0, put = 0;
            if (!ReadAll(in->fd, buffer, kChunk, got))
            {
                error = ErrorFromErrno(errno);
                break;
            }
            if (got == 0)
                break;
            if (!WriteAll(out->fd, buffer, got, put))
            {
                error = ErrorFromErrno(errno);
                break;
            }
            done.QuadPart += (LONGLONG)got;
            if (!progress(CALLBACK_CHUNK_FINISHED))
                break;
        }
    }
    free(buffer);

    if (error == ERROR_SUCCESS)
    {
        // Windows keeps the attributes and the last write time of the source.
        fchmod(out->fd, st.st_mode & 07777);
        struct timespec times[2] = { st.st_atim, st.st_mtim };
        futimens(out->fd, times);
    }
    CloseHandle(source);
    if (!CloseHandle(destination) && error == ERROR_SUCCESS)
        error = GetLastError();
    if (error != ERROR_SUCCESS)
    {
        DeleteFileA(lpNewFileName);
        SetError(error);
        return FALSE;
    }
    SetError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists)
{
    return CopyFileExA(lpExistingFileName, lpNewFileName, nullptr, nullptr, nullptr,
                       bFailIfExists ? COPY_FILE_FAIL_IF_EXISTS : 0);
}

BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags)
{
    char from[kPathCapacity], to[kPathCapacity];
    if (!TranslatePath(lpExistingFileName, from) || !TranslatePath(lpNewFileName, to))
        return FALSE;
    unsigned long long device, inode;
    bool isDirectory = false;
    if (!Identify(from, device, inode, isDirectory))
    {
        SetErrorFromErrno();
        return FALSE;
    }
    if (IsOpenWithoutDeleteSharing(device, inode))
    {
        SetError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    bool replace = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0;
    unsigned long long toDevice, toInode;
    bool toIsDirectory = false;
    if (Identify(to, toDevice, toInode, toIsDirectory))
    {
        if (toDevice == device && toInode == inode)
            return TRUE; // moving a file onto itself
        if (!replace)
        {
            SetError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        if (toIsDirectory)
        {
            SetError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (IsOpenWithoutDeleteSharing(toDevice, toInode))
        {
            SetError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
    }
    // renameat2 closes the race between the check above and the rename.
    int result = replace ? rename(from, to) : renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    if (result != 0 && !replace && (errno == EINVAL || errno == ENOSYS))
        result = rename(from, to); // the file system cannot refuse atomically; checked above
    if (result != 0)
    {
        if (errno == EXDEV && (dwFlags & MOVEFILE_COPY_ALLOWED) && !isDirectory)
        {
            if (!CopyFileA(lpExistingFileName, lpNewFileName, !replace))
                return FALSE;
            if (!DeleteFileA(lpExistingFileName))
            {
                DWORD error = GetLastError();
                DeleteFileA(lpNewFileName);
                SetError(error);
                return FALSE;
            }
            return TRUE;
        }
        SetError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno));
        return FALSE;
    }
    if (dwFlags & MOVEFILE_WRITE_THROUGH)
        SyncMoved(to);
    return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES)
{
    char path[kPathCapacity];
    if (!TranslatePath(lpPathName, path))
        return FALSE;
    if (mkdir(path, 0777) != 0)
    {
        SetError(errno == EEXIST   ? ERROR_ALREADY_EXISTS
                 : errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                   : ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName)
{
    char path[kPathCapacity];
    if (!TranslatePath(lpPathName, path))
        return FALSE;
    if (rmdir(path) != 0)
    {
        SetError(errno == EEXIST || errno == ENOTEMPTY ? ERROR_DIR_NOT_EMPTY
                 : errno == ENOTDIR                    ? ERROR_DIRECTORY
                                                       : ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName)
{
    char path[kPathCapacity];
    if (!TranslatePath(lpPathName, path))
        return FALSE;
    if (chdir(path) != 0)
    {
        SetError(errno == ENOTDIR ? ERROR_DIRECTORY : ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer)
{
    char* current = getcwd(nullptr, 0);
    if (!current)
    {
        SetErrorFromErrno();
        return 0;
    }
    size_t length = strlen(current);
    DWORD result;
    if (lpBuffer && length < nBufferLength)
    {
        memcpy(lpBuffer, current, length + 1);
        result = DWORD(length);
    }
    else
        result = DWORD(length + 1); // the size needed, terminating NUL included
    free(current);
    return result;
}

// POSIX special files (FIFOs, devices, sockets) show as devices, the way
// Windows marks what is neither a file nor a directory.
DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName)
{
    char path[kPathCapacity];
    if (!TranslatePath(lpFileName, path))
        return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (stat(path, &st) != 0)
    {
        SetErrorFromErrno();
        return INVALID_FILE_ATTRIBUTES;
    }
    SetError(ERROR_SUCCESS);
    if (S_ISDIR(st.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    if (!S_ISREG(st.st_mode))
        return FILE_ATTRIBUTE_DEVICE;
    return FILE_ATTRIBUTE_NORMAL;
}

DWORD WINAPI GetFileType(HANDLE hFile)
{
    RecordUse record(hFile);
    struct stat st;
    if (!record || fstat(record->fd, &st) != 0)
    {
        SetError(ERROR_INVALID_HANDLE);
        return FILE_TYPE_UNKNOWN;
    }
    SetError(ERROR_SUCCESS);
    if (S_ISREG(st.st_mode))
        return FILE_TYPE_DISK;
    if (S_ISCHR(st.st_mode))
        return FILE_TYPE_CHAR;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

} // extern "C"
