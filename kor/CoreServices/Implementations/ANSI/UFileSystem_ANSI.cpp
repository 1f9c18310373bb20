// The portable file system's calls: stdio streams, the C runtime's directory calls,
// and a Copy and Move made of streams (Move always copies and deletes).
#include "kor/CoreServices/Implementations/ANSI/UFileSystem_ANSI.h"

#include "kor/CoreServices/Implementations/UFileSystem_GuardedBody.h"

#include "kor/CoreServices/Implementations/ANSI/UFileANSI_SerializingPolicy.h"
#include "kor/Portability.h"

#include <cstdio>
#include <memory>
#include <new>
#if defined(_WIN32)
#include <direct.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kor {

namespace {

#if defined(_MSC_VER)
// Supplies the C runtime side of the operations that the guarded shell forwards to, as explicit
// specialisations chosen by the UFileSystem_ANSI tag. Opening, sizing and testing a file go
// through OpenFileANSI, and a reader or writer wraps the resulting FILE in a stream for the
// caller. Copy and move instead call back into the IFileSystem they are given, so their steps pass
// through its guards and its archive fallback. The working directory set here belongs to the whole
// process, not to one object.
const char* const kReadMode = "rbS";
const char* const kWriteMode = "wbS";
const char* const kAppendMode = "abS";
#else
// The sequential-access hint S is the Microsoft runtime's own.
const char* const kReadMode = "rb";
const char* const kWriteMode = "wb";
const char* const kAppendMode = "ab";
#endif

const char* PathText(const UString& path)
{
    return path.GetTextOrEmpty();
}

// True when both paths name one existing file: copying a file onto itself would
// truncate it before it is read.
bool SameFile(const UString& a, const UString& b)
{
    return IsSameExistingFile(PathText(a), PathText(b));
}

// stat follows symbolic links, so a link to a directory counts as one. The Windows branch can
// answer false because remove does not take directories there.
bool IsDirectory(const char* path)
{
#if defined(_WIN32)
    (void)path;
    return false;
#else
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

} // namespace

UFileSystem_ANSI::UFileSystem_ANSI()
{}

UFileSystem_ANSI::~UFileSystem_ANSI()
{}

template <>
const char* const* FileSystemPolicy<UFileSystem_ANSI>::OperationNames()
{
    // The shell indexes this table by FILE_SYSTEM_OPERATION, so the macro's order and the enum's
    // must change together.
    static const char* const names[FSO_COUNT] = KOR_FILE_SYSTEM_OPERATION_NAMES("kor::UFileSystem_ANSI");
    return names;
}

template <>
IStream_Input* FileSystemPolicy<UFileSystem_ANSI>::OpenReader(const UString& path)
{
    FILE* file = OpenFileANSI(PathText(path), kReadMode);
    if (!file)
        return nullptr;
    // When the nothrow new gives null, no stream holds the FILE, so it has to be closed here.
    IStream_Input* stream = new (std::nothrow) UStream_FileANSI_Input(file, path);
    if (!stream)
        fclose(file);
    return stream;
}

template <>
IStream_Output* FileSystemPolicy<UFileSystem_ANSI>::OpenWriter(const UString& path, bool keep)
{
    FILE* file = OpenFileANSI(PathText(path), keep ? kAppendMode : kWriteMode);
    if (!file)
        return nullptr;
    IStream_Output* stream = new (std::nothrow) UStream_FileANSI_Output(file, path);
    if (!stream)
        fclose(file);
    return stream;
}

template <>
unsigned __int64 FileSystemPolicy<UFileSystem_ANSI>::SizeOf(const UString& path)
{
    FILE* file = OpenFileANSI(PathText(path), "r");
    if (!file)
        return 0;
    // The end offset is the size. A failed seek or ftell gives -1, which becomes 0, the same
    // answer as for an empty file.
    long size = fseek(file, 0, SEEK_END) == 0 ? ftell(file) : -1;
    fclose(file);
    return size < 0 ? 0 : (unsigned __int64)(__int64)size;
}

template <>
bool FileSystemPolicy<UFileSystem_ANSI>::CanOpen(const UString& path)
{
    FILE* file = OpenFileANSI(PathText(path), "r");
    if (!file)
        return false;
    fclose(file);
    return true;
}

template <>
bool FileSystemPolicy<UFileSystem_ANSI>::RemoveFile(const UString& path)
{
    // POSIX remove also takes empty directories; this operation deletes files only.
    if (IsDirectory(PathText(path)))
        return false;
    return remove(PathText(path)) == 0;
}

template <>
bool FileSystemPolicy<UFileSystem_ANSI>::CopyOver(IFileSystem& fs, const UString& destination, const UString& source,
                                                  bool overwrite, ProgressCallback progress)
{
    bool result = false;
    // The source is opened before the destination, so a missing source ends in false without
    // truncating an existing destination.
    const std::unique_ptr<IStream_Input> in(SameFile(destination, source) ? nullptr : fs.CreateFileReader(source));
    if (in)
    {
        const unsigned __int64 size = in->GetSize();
        // An existing destination is replaced whatever 'overwrite' says.
        const std::unique_ptr<IStream_Output> out(fs.CreateFileWriter(destination, overwrite, false));
        if (out)
        {
            bool failed = false;
            unsigned char chunk[1024];
            // A size of 2500 goes in pieces of 1024, 1024 and 452 bytes, reporting about 0.41,
            // 0.82 and 1.0. Size 0 skips the loop and its division, leaves an empty destination
            // and succeeds.
            for (unsigned __int64 copied = 0; copied < size;)
            {
                const unsigned __int64 wanted = size - copied < sizeof(chunk) ? size - copied : sizeof(chunk);
                const unsigned __int64 got = in->Serialize(chunk, wanted);
                // A short read is fine, but zero bytes before the full size must count as failure,
                // or the loop would never end.
                if (in->m_failed || got == 0)
                {
                    failed = true;
                    break;
                }
                out->Serialize(chunk, got);
                if (out->m_failed)
                {
                    failed = true;
                    break;
                }
                copied += got;
                if (progress)
                    progress(float(copied) / float(size));
            }
            // Closed before the delete below, because Windows does not remove a file that stdio
            // still holds open.
            out->Close();
            if (failed || in->m_failed || out->m_failed)
                fs.Delete(destination);
            else
                result = true;
        }
        in->Close();
    }
    if (progress)
        progress(1.0f);
    return result;
}

template <>
bool FileSystemPolicy<UFileSystem_ANSI>::MoveOver(IFileSystem& fs, const UString& destination, const UString& source,
                                                  bool overwrite, ProgressCallback progress)
{
    bool result = fs.Copy(destination, source, overwrite, progress);
    // If the source cannot be deleted, the new copy is removed so that the file does not stay in
    // both places. A source read out of an archive ends this way, having no file of its own to
    // delete.
    if (result && !fs.Delete(source))
    {
        fs.Delete(destination);
        result = false;
    }
    return result;
}

template <>
bool FileSystemPolicy<UFileSystem_ANSI>::CreateFolder(const UString& path)
{
#if defined(_WIN32)
    return _mkdir(PathText(path)) == 0;
#else
    return mkdir(PathText(path), 0777) == 0;
#endif
}

template <>
bool FileSystemPolicy<UFileSystem_ANSI>::RemoveFolder(const UString& path)
{
#if defined(_WIN32)
    return _rmdir(PathText(path)) == 0;
#else
    return rmdir(PathText(path)) == 0;
#endif
}

template <>
bool FileSystemPolicy<UFileSystem_ANSI>::ChangeFolder(const UString& path)
{
#if defined(_WIN32)
    return _chdir(PathText(path)) == 0;
#else
    return chdir(PathText(path)) == 0;
#endif
}

template <>
bool FileSystemPolicy<UFileSystem_ANSI>::CurrentFolder(char* buffer, size_t capacity)
{
#if defined(_WIN32)
    return _getcwd(buffer, int(capacity)) != nullptr;
#else
    return getcwd(buffer, capacity) != nullptr;
#endif
}

// After the calls it forwards to are specialised.
const char* const* UFileSystem_ANSI::OperationNames()
{
    return FileSystemPolicy<UFileSystem_ANSI>::OperationNames();
}

// Has to follow the specialisations above, since C++ forbids specialising a member after a use has
// instantiated it.
template class UFileSystem_Guarded<UFileSystem_ANSI>;

} // namespace kor
