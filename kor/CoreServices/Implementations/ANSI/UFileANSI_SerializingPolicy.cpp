// The portable file streams' handle work on the C runtime's FILE. Positions use
// the runtime's widest offset type, so files beyond 2 GiB keep true positions.
#include "kor/CoreServices/Implementations/ANSI/UFileANSI_SerializingPolicy.h"

#include <cerrno>
#include <sys/stat.h>
#if defined(_WIN32)
#include <sys/types.h>
#endif

namespace kor {

namespace {

#if defined(_WIN32)
__int64 TellFile(FILE* file)
{
    return _ftelli64(file);
}
int SeekFile(FILE* file, __int64 offset, int origin)
{
    return _fseeki64(file, offset, origin);
}
#else
__int64 TellFile(FILE* file)
{
    return ftello(file);
}
int SeekFile(FILE* file, __int64 offset, int origin)
{
    return fseeko(file, off_t(offset), origin);
}
#endif

// A path that exists but is no regular file (a FIFO, a device, a socket, a
// directory) is not opened for reading at all: opening a FIFO without a
// writer would wait forever, and a device never ends.
bool IsOpenableForReading(const char* path)
{
#if defined(_WIN32)
    struct _stat64 st;
    if (_stat64(path, &st) != 0)
        return true; // absent: the open reports it
    return (st.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat st;
    if (stat(path, &st) != 0)
        return true; // absent: the open reports it
    return S_ISREG(st.st_mode);
#endif
}

} // namespace

FILE* OpenFileANSI(const char* path, const char* mode)
{
    if (!path)
        return nullptr;
    if (mode[0] == 'r' && !IsOpenableForReading(path))
    {
        errno = EACCES;
        return nullptr;
    }
    FILE* file = fopen(path, mode);
#if !defined(_WIN32)
    // POSIX opens directories for reading; the file system treats them as absent,
    // as the Windows runtime does.
    struct stat st;
    if (file && (fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode)))
    {
        fclose(file);
        errno = EISDIR;
        return nullptr;
    }
#endif
    return file;
}

unsigned __int64 UFileANSI_SerializingPolicy_Input::Serialize(void* buffer, unsigned __int64 count)
{
    const size_t wanted = size_t((unsigned int)count);
    if (!m_file || !buffer)
    {
        if (count)
            m_failed = true;
        return 0;
    }
    const size_t got = wanted ? fread(buffer, 1, wanted, m_file) : 0;
    if (got == 0 && count)
        m_failed = true;
    return got;
}

bool UFileANSI_SerializingPolicy_Input::CloseFile()
{
    const bool closed = fclose(m_file) == 0;
    m_file = nullptr;
    return closed;
}

unsigned __int64 UFileANSI_SerializingPolicy_Input::QuerySize()
{
    if (!m_file)
    {
        m_failed = true;
        return 0;
    }
    const __int64 position = TellFile(m_file);
    __int64 size = -1;
    if (position >= 0 && SeekFile(m_file, 0, SEEK_END) == 0)
        size = TellFile(m_file);
    if (position < 0 || SeekFile(m_file, position, SEEK_SET) != 0 || size < 0)
    {
        m_failed = true;
        return 0;
    }
    return (unsigned __int64)size;
}

unsigned __int64 UFileANSI_SerializingPolicy_Input::QueryPosition()
{
    const __int64 position = m_file ? TellFile(m_file) : -1;
    if (position < 0)
        m_failed = true;
    return (unsigned __int64)position;
}

void UFileANSI_SerializingPolicy_Input::Seek(int offset, FileSeekOrigin origin)
{
    const int whence = origin == FILE_SEEK_BEGIN ? SEEK_SET : origin == FILE_SEEK_END ? SEEK_END : SEEK_CUR;
    if (!m_file || SeekFile(m_file, offset, whence) != 0)
        m_failed = true;
}

unsigned __int64 UFileANSI_SerializingPolicy_Output::Serialize(const void* buffer, unsigned __int64 count)
{
    if (count == 0)
        return 0;
    if (!m_file || !buffer)
    {
        m_failed = true;
        return 0;
    }
    const size_t written = fwrite(buffer, 1, size_t(count), m_file);
    if (written < count)
        m_failed = true;
    return written;
}

bool UFileANSI_SerializingPolicy_Output::CloseFile()
{
    const bool closed = fclose(m_file) == 0;
    m_file = nullptr;
    return closed;
}

bool UFileANSI_SerializingPolicy_Output::FlushFile()
{
    return fflush(m_file) == 0;
}

} // namespace kor
