// The Windows file system: unshared file handles, and Copy and Move left to the
// system's own calls (Move falls back to copy and delete).
#include "kor/CoreServices/Implementations/Windows/UFileSystem_Windows.h"

#include "kor/CoreServices/Implementations/UArchiveFallback.h"
#include "kor/CoreServices/Implementations/Windows/UFileWindows_SerializingPolicy.h"
#include "kor/Utils/ErrorDescription.h"

#include <windows.h>
#include <new>

namespace kor
{
namespace platform_windows
{

namespace
{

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

IStream_Input* OpenReader(const UString& path)
{
	HANDLE handle = OpenForReading(path);
	if (handle == INVALID_HANDLE_VALUE)
		return nullptr;
	IStream_Input* stream = new (std::nothrow) UStream_FileWindows_Input(static_cast<void*>(handle), path);
	if (!stream)
		CloseHandle(handle);
	return stream;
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

UFileSystem_Windows::UFileSystem_Windows() : m_initialised(false)
{
}

UFileSystem_Windows::~UFileSystem_Windows()
{
}

bool UFileSystem_Windows::Init()
{
	KOR_GUARD_BEGIN("kor::platform_windows::UFileSystem_Windows::Init")
	m_initialised = true;
	GetWorkingDirectory();
	return true;
	KOR_GUARD_END
}

void UFileSystem_Windows::Shutdown()
{
	KOR_GUARD_BEGIN("kor::platform_windows::UFileSystem_Windows::Shutdown")
	m_initialised = false;
	KOR_GUARD_END
}

IStream_Input* UFileSystem_Windows::CreateFileReader(const UString& path)
{
	KOR_GUARD_BEGIN("kor::platform_windows::UFileSystem_Windows::CreateFileReader")
	if (IStream_Input* stream = OpenReader(path))
		return stream;
	return OpenArchiveEntry(path, OpenReader);
	KOR_GUARD_END
}

IStream_Output* UFileSystem_Windows::CreateFileWriter(const UString& path, bool flag, bool keep)
{
	KOR_GUARD_BEGIN("kor::platform_windows::UFileSystem_Windows::CreateFileWriter")
	(void)flag;
	// Keeping a file writes over it from its beginning.
	HANDLE handle = CreateFileA(PathText(path), GENERIC_WRITE, 0, nullptr, keep ? OPEN_ALWAYS : CREATE_ALWAYS, 0, nullptr);
	if (handle == INVALID_HANDLE_VALUE)
		return nullptr;
	IStream_Output* stream = new (std::nothrow) UStream_FileWindows_Output(static_cast<void*>(handle), path);
	if (!stream)
		CloseHandle(handle);
	return stream;
	KOR_GUARD_END
}

unsigned __int64 UFileSystem_Windows::GetFileSize(const UString& path)
{
	KOR_GUARD_BEGIN("kor::platform_windows::UFileSystem_Windows::GetFileSize")
	HANDLE handle = OpenForReading(path);
	if (handle == INVALID_HANDLE_VALUE)
		return 0;
	SetLastError(ERROR_SUCCESS);
	DWORD size = ::GetFileSize(handle, nullptr);
	if (size == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS)
		size = 0;
	CloseHandle(handle);
	return size;
	KOR_GUARD_END
}

bool UFileSystem_Windows::ExistsFile(const UString& path)
{
	KOR_GUARD_BEGIN("kor::platform_windows::UFileSystem_Windows::ExistsFile")
	HANDLE handle = OpenForReading(path);
	if (handle == INVALID_HANDLE_VALUE)
		return false;
	CloseHandle(handle);
	return true;
	KOR_GUARD_END
}

bool UFileSystem_Windows::Delete(const UString& path)
{
	KOR_GUARD_BEGIN("kor::platform_windows::UFileSystem_Windows::Delete")
	return DeleteFileA(PathText(path)) != FALSE;
	KOR_GUARD_END
}

bool UFileSystem_Windows::Copy(const UString& destination, const UString& source, bool overwrite, ProgressCallback progress)
{
	KOR_GUARD_BEGIN("kor::platform_windows::UFileSystem_Windows::Copy")
	if (progress)
		progress(0.0f);
	ProgressContext context = { progress };
	BOOL cancel = FALSE;
	const bool result = CopyFileExA(PathText(source), PathText(destination), progress ? CopyProgress : nullptr,
		&context, &cancel, overwrite ? 0 : COPY_FILE_FAIL_IF_EXISTS) != FALSE;
	if (result && progress)
		progress(1.0f);
	return result;
	KOR_GUARD_END
}

bool UFileSystem_Windows::Move(const UString& destination, const UString& source, bool overwrite, ProgressCallback progress)
{
	KOR_GUARD_BEGIN("kor::platform_windows::UFileSystem_Windows::Move")
	if (progress)
		progress(0.0f);
	bool result = MoveFileExA(PathText(source), PathText(destination),
		MOVEFILE_WRITE_THROUGH | (overwrite ? MOVEFILE_REPLACE_EXISTING : 0)) != FALSE;
	if (!result)
	{
		result = CopyFileA(PathText(source), PathText(destination), overwrite ? FALSE : TRUE) != FALSE;
		if (result && !Delete(source))
		{
			Delete(destination);
			result = false;
		}
	}
	if (progress)
		progress(1.0f);
	return result;
	KOR_GUARD_END
}

bool UFileSystem_Windows::MakeDirectory(const UString& path)
{
	KOR_GUARD_BEGIN("kor::platform_windows::UFileSystem_Windows::MakeDirectory")
	return CreateDirectoryA(PathText(path), nullptr) != FALSE;
	KOR_GUARD_END
}

bool UFileSystem_Windows::DeleteDirectory(const UString& path)
{
	KOR_GUARD_BEGIN("kor::platform_windows::UFileSystem_Windows::DeleteDirectory")
	return RemoveDirectoryA(PathText(path)) != FALSE;
	KOR_GUARD_END
}

bool UFileSystem_Windows::SetWorkingDirectory(const UString& path)
{
	KOR_GUARD_BEGIN("kor::platform_windows::UFileSystem_Windows::SetWorkingDirectory")
	const bool changed = SetCurrentDirectoryA(PathText(path)) != FALSE;
	if (changed)
	{
		m_workingDirectory = PathText(path);
		m_workingDirectory.Append("/");
	}
	return changed;
	KOR_GUARD_END
}

const UString& UFileSystem_Windows::GetWorkingDirectory()
{
	KOR_GUARD_BEGIN("kor::platform_windows::UFileSystem_Windows::GetWorkingDirectory")
	if (m_workingDirectory.Length() > 0)
		return m_workingDirectory;
	char buffer[4096];
	const DWORD length = GetCurrentDirectoryA(sizeof(buffer), buffer);
	// 0 is a failure: the buffer holds nothing then, as with getcwd's null.
	if (length > 4095 || length == 0)
		KOR_RAISE("current path longer than 4096 bytes");
	buffer[length] = 0;
	m_workingDirectory = buffer;
	m_workingDirectory.Append("/");
	return m_workingDirectory;
	KOR_GUARD_END
}

UArray<UString> UFileSystem_Windows::FindFiles(const UString& folder, const UString& pattern, bool recursive)
{
	KOR_GUARD_BEGIN("kor::platform_windows::UFileSystem_Windows::FindFiles")
	(void)folder;
	(void)pattern;
	(void)recursive;
	return UArray<UString>();
	KOR_GUARD_END
}

} // namespace platform_windows
} // namespace kor
