// The bodies of the file systems' shared shell (UFileSystem_Guarded.h),
// included only by the .cpp of each file system, which instantiates the shell
// over its platform calls: no other code needs to know those calls.
#pragma once

#include "kor/CoreServices/Implementations/UArchiveFallback.h"
#include "kor/CoreServices/Implementations/UFileSystem_Guarded.h"
#include "kor/Utils/ErrorDescription.h"

namespace kor {

// Runs each file system operation inside a guard that carries the operation's name, and leaves the
// real work to FileSystemPolicy<Tag>. The shell itself adds the archive fallback for readers, the
// progress calls around copy and move, and a cached working directory, which Init fills early.
// Copy and move pass the shell on to the policy, so the calls made from there are guarded as well.
// The initialised flag is only recorded: no operation here tests it.
template <class Tag>
const char* UFileSystem_Guarded<Tag>::Name(FILE_SYSTEM_OPERATION operation)
{
    return FileSystemPolicy<Tag>::OperationNames()[operation];
}

template <class Tag>
bool UFileSystem_Guarded<Tag>::Init()
{
    KOR_GUARD_BEGIN(Name(FSO_INIT))
    m_initialised = true;
    // Called only to fill the cache; the returned reference is not needed.
    GetWorkingDirectory();
    return true;
    KOR_GUARD_END
}

// The cached working directory survives, so a later Init finds it filled and does not ask the
// platform again.
template <class Tag>
void UFileSystem_Guarded<Tag>::Shutdown()
{
    KOR_GUARD_BEGIN(Name(FSO_SHUTDOWN))
    m_initialised = false;
    KOR_GUARD_END
}

template <class Tag>
IStream_Input* UFileSystem_Guarded<Tag>::CreateFileReader(const UString& path)
{
    KOR_GUARD_BEGIN(Name(FSO_CREATE_FILE_READER))
    if (IStream_Input* stream = FileSystemPolicy<Tag>::OpenReader(path))
        return stream;
    // A real file wins over an archive. For a missing "data/pack.zip/a.txt" the fallback opens
    // "data/pack.zip" and looks for the entry "a.txt" in it.
    return OpenArchiveEntry(path, FileSystemPolicy<Tag>::OpenReader);
    KOR_GUARD_END
}

template <class Tag>
IStream_Output* UFileSystem_Guarded<Tag>::CreateFileWriter(const UString& path, bool flag, bool keep)
{
    KOR_GUARD_BEGIN(Name(FSO_CREATE_FILE_WRITER))
    (void)flag;
    // Only keep reaches the platform; the value of flag changes nothing, including the overwrite
    // value that a copy passes in its place.
    return FileSystemPolicy<Tag>::OpenWriter(path, keep);
    KOR_GUARD_END
}

template <class Tag>
unsigned __int64 UFileSystem_Guarded<Tag>::GetFileSize(const UString& path)
{
    KOR_GUARD_BEGIN(Name(FSO_GET_FILE_SIZE))
    return FileSystemPolicy<Tag>::SizeOf(path);
    KOR_GUARD_END
}

// Has no archive fallback, so a path that CreateFileReader can serve from an archive may still be
// reported as absent.
template <class Tag>
bool UFileSystem_Guarded<Tag>::ExistsFile(const UString& path)
{
    KOR_GUARD_BEGIN(Name(FSO_EXISTS_FILE))
    return FileSystemPolicy<Tag>::CanOpen(path);
    KOR_GUARD_END
}

template <class Tag>
bool UFileSystem_Guarded<Tag>::Delete(const UString& path)
{
    KOR_GUARD_BEGIN(Name(FSO_DELETE))
    return FileSystemPolicy<Tag>::RemoveFile(path);
    KOR_GUARD_END
}

template <class Tag>
bool UFileSystem_Guarded<Tag>::Copy(const UString& destination, const UString& source, bool overwrite,
                                    ProgressCallback progress)
{
    KOR_GUARD_BEGIN(Name(FSO_COPY))
    if (progress)
        progress(0.0f);
    // No final 1.0 is sent from here; CopyOver has to report it on each of its ways out.
    return FileSystemPolicy<Tag>::CopyOver(*this, destination, source, overwrite, progress);
    KOR_GUARD_END
}

template <class Tag>
bool UFileSystem_Guarded<Tag>::Move(const UString& destination, const UString& source, bool overwrite,
                                    ProgressCallback progress)
{
    KOR_GUARD_BEGIN(Name(FSO_MOVE))
    if (progress)
        progress(0.0f);
    // The result is held back so that 1.0 is reported after a failed move too: it means finished,
    // not succeeded.
    const bool result = FileSystemPolicy<Tag>::MoveOver(*this, destination, source, overwrite, progress);
    if (progress)
        progress(1.0f);
    return result;
    KOR_GUARD_END
}

template <class Tag>
bool UFileSystem_Guarded<Tag>::MakeDirectory(const UString& path)
{
    KOR_GUARD_BEGIN(Name(FSO_MAKE_DIRECTORY))
    return FileSystemPolicy<Tag>::CreateFolder(path);
    KOR_GUARD_END
}

template <class Tag>
bool UFileSystem_Guarded<Tag>::DeleteDirectory(const UString& path)
{
    KOR_GUARD_BEGIN(Name(FSO_DELETE_DIRECTORY))
    return FileSystemPolicy<Tag>::RemoveFolder(path);
    KOR_GUARD_END
}

template <class Tag>
bool UFileSystem_Guarded<Tag>::SetWorkingDirectory(const UString& path)
{
    KOR_GUARD_BEGIN(Name(FSO_SET_WORKING_DIRECTORY))
    const bool changed = FileSystemPolicy<Tag>::ChangeFolder(path);
    // A failed change leaves the cache as it was. After success it holds the path as passed plus a
    // slash, so "/home/kor" is stored as "/home/kor/".
    if (changed)
    {
        m_workingDirectory = path.GetTextOrEmpty();
        m_workingDirectory.Append("/");
    }
    return changed;
    KOR_GUARD_END
}

// Returns a reference to the cached member, so its text changes with the next successful
// SetWorkingDirectory. A directory change made outside this object is not noticed once the cache
// is filled.
template <class Tag>
const UString& UFileSystem_Guarded<Tag>::GetWorkingDirectory()
{
    KOR_GUARD_BEGIN(Name(FSO_GET_WORKING_DIRECTORY))
    if (m_workingDirectory.Length() > 0)
        return m_workingDirectory;
    char buffer[4096];
    // The capacity includes the terminating zero, so the longest path that fits has 4095
    // characters.
    if (!FileSystemPolicy<Tag>::CurrentFolder(buffer, sizeof(buffer)))
        KOR_RAISE("current path longer than 4096 bytes");
    m_workingDirectory = buffer;
    m_workingDirectory.Append("/");
    return m_workingDirectory;
    KOR_GUARD_END
}

template <class Tag>
UArray<UString> UFileSystem_Guarded<Tag>::FindFiles(const UString& folder, const UString& pattern, bool recursive)
{
    KOR_GUARD_BEGIN(Name(FSO_FIND_FILES))
    (void)folder;
    (void)pattern;
    (void)recursive;
    return UArray<UString>();
    KOR_GUARD_END
}

} // namespace kor
