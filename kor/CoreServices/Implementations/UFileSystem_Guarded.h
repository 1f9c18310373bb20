// What both file systems share, held once: the history guard around each of
// the fifteen operations (named after the concrete class), the archive
// fallback of CreateFileReader, the progress bracket of Copy and Move, and
// the initialised flag with the cached working directory. Tag is the file
// system class; its .cpp defines the platform's calls (FileSystemPolicy<Tag>),
// includes UFileSystem_GuardedBody.h and instantiates the shell there, so no
// other code sees either.
#pragma once

#include "kor/CoreServices/Interfaces/IFileSystem.h"

namespace kor {

// The operations in slot order; they index a class's table of guard names.
enum FILE_SYSTEM_OPERATION
{
    FSO_INIT,
    FSO_SHUTDOWN,
    FSO_CREATE_FILE_READER,
    FSO_CREATE_FILE_WRITER,
    FSO_GET_FILE_SIZE,
    FSO_EXISTS_FILE,
    FSO_DELETE,
    FSO_COPY,
    FSO_MOVE,
    FSO_MAKE_DIRECTORY,
    FSO_DELETE_DIRECTORY,
    FSO_SET_WORKING_DIRECTORY,
    FSO_GET_WORKING_DIRECTORY,
    FSO_FIND_FILES,
    FSO_COUNT
};

// The guard names of a file system class from its qualified name (a string
// literal), e.g. "kor::UFileSystem_ANSI" gives "kor::UFileSystem_ANSI::Init".
#define KOR_FILE_SYSTEM_OPERATION_NAMES(className)                                                                     \
    {                                                                                                                  \
        className "::Init", className "::Shutdown", className "::CreateFileReader", className "::CreateFileWriter",    \
            className "::GetFileSize", className "::ExistsFile", className "::Delete", className "::Copy",             \
            className "::Move", className "::MakeDirectory", className "::DeleteDirectory",                            \
            className "::SetWorkingDirectory", className "::GetWorkingDirectory", className "::FindFiles"              \
    }

// The platform's own calls behind the shell, declared once here and defined
// for its file system (the tag) in that file system's .cpp, as explicit
// specialisations of these members. Their names stay apart from the Windows
// API's, whose A/W macros would rename them.
template <class Tag>
struct FileSystemPolicy
{
    typedef IFileSystem::ProgressCallback ProgressCallback;

    // The FSO_COUNT guard names, in slot order.
    static const char* const* OperationNames();
    // A file stream, or null.
    static IStream_Input* OpenReader(const UString& path);
    static IStream_Output* OpenWriter(const UString& path, bool keep);
    // 0 when the file cannot be opened.
    static unsigned __int64 SizeOf(const UString& path);
    static bool CanOpen(const UString& path);
    static bool RemoveFile(const UString& path);
    // After the shell's progress 0.0; reports its own end.
    static bool CopyOver(IFileSystem& fs, const UString& destination, const UString& source, bool overwrite,
                         ProgressCallback progress);
    // Inside the shell's progress 0.0 and 1.0.
    static bool MoveOver(IFileSystem& fs, const UString& destination, const UString& source, bool overwrite,
                         ProgressCallback progress);
    static bool CreateFolder(const UString& path);
    static bool RemoveFolder(const UString& path);
    static bool ChangeFolder(const UString& path);
    // False when the current folder does not fit the buffer.
    static bool CurrentFolder(char* buffer, size_t capacity);
};

template <class Tag>
class UFileSystem_Guarded : public IFileSystem
{
public:
    UFileSystem_Guarded() : m_initialised(false) {}

    bool Init() override;
    void Shutdown() override;
    IStream_Input* CreateFileReader(const UString& path) override;
    IStream_Output* CreateFileWriter(const UString& path, bool flag, bool keep) override;
    unsigned __int64 GetFileSize(const UString& path) override;
    bool ExistsFile(const UString& path) override;
    bool Delete(const UString& path) override;
    bool Copy(const UString& destination, const UString& source, bool overwrite, ProgressCallback progress) override;
    bool Move(const UString& destination, const UString& source, bool overwrite, ProgressCallback progress) override;
    bool MakeDirectory(const UString& path) override;
    bool DeleteDirectory(const UString& path) override;
    bool SetWorkingDirectory(const UString& path) override;
    const UString& GetWorkingDirectory() override;
    UArray<UString> FindFiles(const UString& folder, const UString& pattern, bool recursive) override;

    bool IsInitialised() const { return m_initialised; }

private:
    UFileSystem_Guarded(const UFileSystem_Guarded&) = delete;
    UFileSystem_Guarded& operator=(const UFileSystem_Guarded&) = delete;

    static const char* Name(FILE_SYSTEM_OPERATION operation);

    bool m_initialised;
    UString m_workingDirectory;
};

} // namespace kor
