// What both file systems share, held once: the history guard around each of
// the fifteen operations (named after the concrete class), the archive
// fallback of CreateFileReader, the progress bracket of Copy and Move, and
// the initialised flag with the cached working directory. The concrete class
// passes itself as Platform and supplies the platform's own calls as static
// operations (listed below); it names its operations with
// KOR_FILE_SYSTEM_OPERATION_NAMES.
#pragma once

#include "kor/CoreServices/Implementations/UArchiveFallback.h"
#include "kor/CoreServices/Interfaces/IFileSystem.h"
#include "kor/Utils/ErrorDescription.h"

namespace kor
{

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
#define KOR_FILE_SYSTEM_OPERATION_NAMES(className) \
	{ \
		className "::Init", className "::Shutdown", className "::CreateFileReader", className "::CreateFileWriter", \
		className "::GetFileSize", className "::ExistsFile", className "::Delete", className "::Copy", \
		className "::Move", className "::MakeDirectory", className "::DeleteDirectory", \
		className "::SetWorkingDirectory", className "::GetWorkingDirectory", className "::FindFiles" \
	}

// Platform supplies, as static operations:
//   const char* const* OperationNames()           the FSO_COUNT guard names
//   IStream_Input* OpenReader(path)                a file stream, or null
//   IStream_Output* OpenWriter(path, keep)         a file stream, or null
//   unsigned __int64 SizeOf(path)                  0 when it cannot be opened
//   bool CanOpen(path), bool RemoveFile(path)
//   bool CopyOver(fs, destination, source, overwrite, progress)
//       after the bracket's 0.0; the platform reports the end itself
//   bool MoveOver(fs, destination, source, overwrite, progress)
//       inside the bracket's 0.0 and 1.0
// (names apart from the Windows API's, whose A/W macros would rename them).
//   bool CreateFolder(path), bool RemoveFolder(path), bool ChangeFolder(path)
//   bool CurrentFolder(buffer, capacity)           false when it does not fit
template<class Platform>
class UFileSystem_Guarded : public IFileSystem
{
public:
	UFileSystem_Guarded() : m_initialised(false) {}

	bool Init() override
	{
		KOR_GUARD_BEGIN(Name(FSO_INIT))
		m_initialised = true;
		GetWorkingDirectory();
		return true;
		KOR_GUARD_END
	}

	void Shutdown() override
	{
		KOR_GUARD_BEGIN(Name(FSO_SHUTDOWN))
		m_initialised = false;
		KOR_GUARD_END
	}

	IStream_Input* CreateFileReader(const UString& path) override
	{
		KOR_GUARD_BEGIN(Name(FSO_CREATE_FILE_READER))
		if (IStream_Input* stream = Platform::OpenReader(path))
			return stream;
		return OpenArchiveEntry(path, Platform::OpenReader);
		KOR_GUARD_END
	}

	IStream_Output* CreateFileWriter(const UString& path, bool flag, bool keep) override
	{
		KOR_GUARD_BEGIN(Name(FSO_CREATE_FILE_WRITER))
		(void)flag;
		return Platform::OpenWriter(path, keep);
		KOR_GUARD_END
	}

	unsigned __int64 GetFileSize(const UString& path) override
	{
		KOR_GUARD_BEGIN(Name(FSO_GET_FILE_SIZE))
		return Platform::SizeOf(path);
		KOR_GUARD_END
	}

	bool ExistsFile(const UString& path) override
	{
		KOR_GUARD_BEGIN(Name(FSO_EXISTS_FILE))
		return Platform::CanOpen(path);
		KOR_GUARD_END
	}

	bool Delete(const UString& path) override
	{
		KOR_GUARD_BEGIN(Name(FSO_DELETE))
		return Platform::RemoveFile(path);
		KOR_GUARD_END
	}

	bool Copy(const UString& destination, const UString& source, bool overwrite, ProgressCallback progress) override
	{
		KOR_GUARD_BEGIN(Name(FSO_COPY))
		if (progress)
			progress(0.0f);
		return Platform::CopyOver(*this, destination, source, overwrite, progress);
		KOR_GUARD_END
	}

	bool Move(const UString& destination, const UString& source, bool overwrite, ProgressCallback progress) override
	{
		KOR_GUARD_BEGIN(Name(FSO_MOVE))
		if (progress)
			progress(0.0f);
		const bool result = Platform::MoveOver(*this, destination, source, overwrite, progress);
		if (progress)
			progress(1.0f);
		return result;
		KOR_GUARD_END
	}

	bool MakeDirectory(const UString& path) override
	{
		KOR_GUARD_BEGIN(Name(FSO_MAKE_DIRECTORY))
		return Platform::CreateFolder(path);
		KOR_GUARD_END
	}

	bool DeleteDirectory(const UString& path) override
	{
		KOR_GUARD_BEGIN(Name(FSO_DELETE_DIRECTORY))
		return Platform::RemoveFolder(path);
		KOR_GUARD_END
	}

	bool SetWorkingDirectory(const UString& path) override
	{
		KOR_GUARD_BEGIN(Name(FSO_SET_WORKING_DIRECTORY))
		const bool changed = Platform::ChangeFolder(path);
		if (changed)
		{
			m_workingDirectory = path.GetTextOrEmpty();
			m_workingDirectory.Append("/");
		}
		return changed;
		KOR_GUARD_END
	}

	const UString& GetWorkingDirectory() override
	{
		KOR_GUARD_BEGIN(Name(FSO_GET_WORKING_DIRECTORY))
		if (m_workingDirectory.Length() > 0)
			return m_workingDirectory;
		char buffer[4096];
		if (!Platform::CurrentFolder(buffer, sizeof(buffer)))
			KOR_RAISE("current path longer than 4096 bytes");
		m_workingDirectory = buffer;
		m_workingDirectory.Append("/");
		return m_workingDirectory;
		KOR_GUARD_END
	}

	UArray<UString> FindFiles(const UString& folder, const UString& pattern, bool recursive) override
	{
		KOR_GUARD_BEGIN(Name(FSO_FIND_FILES))
		(void)folder;
		(void)pattern;
		(void)recursive;
		return UArray<UString>();
		KOR_GUARD_END
	}

	bool IsInitialised() const { return m_initialised; }

private:
	UFileSystem_Guarded(const UFileSystem_Guarded&) = delete;
	UFileSystem_Guarded& operator=(const UFileSystem_Guarded&) = delete;

	static const char* Name(FILE_SYSTEM_OPERATION operation) { return Platform::OperationNames()[operation]; }

	bool m_initialised;
	UString m_workingDirectory;
};

} // namespace kor
