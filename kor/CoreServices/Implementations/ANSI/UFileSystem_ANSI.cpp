// The portable file system: stdio streams, the C runtime's directory calls, and a
// Copy and Move made of streams (Move always copies and deletes).
#include "kor/CoreServices/Implementations/ANSI/UFileSystem_ANSI.h"

#include "kor/CoreServices/Implementations/ANSI/UFileANSI_SerializingPolicy.h"
#include "kor/CoreServices/Implementations/UArchiveFallback.h"
#include "kor/Portability.h"
#include "kor/Utils/ErrorDescription.h"

#include <cstdio>
#if defined(_WIN32)
#include <direct.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <new>

namespace kor
{

namespace
{

#if defined(_MSC_VER)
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

IStream_Input* OpenReader(const UString& path)
{
	FILE* file = OpenFileANSI(PathText(path), kReadMode);
	if (!file)
		return nullptr;
	IStream_Input* stream = new (std::nothrow) UStream_FileANSI_Input(file, path);
	if (!stream)
		fclose(file);
	return stream;
}

// Streams the operations own for their duration.
template<class T>
struct Owned
{
	T* p;
	~Owned() { delete p; }
};

} // namespace

UFileSystem_ANSI::UFileSystem_ANSI() : m_initialised(false)
{
}

UFileSystem_ANSI::~UFileSystem_ANSI()
{
}

bool UFileSystem_ANSI::Init()
{
	KOR_GUARD_BEGIN("kor::UFileSystem_ANSI::Init")
	m_initialised = true;
	GetWorkingDirectory();
	return true;
	KOR_GUARD_END
}

void UFileSystem_ANSI::Shutdown()
{
	KOR_GUARD_BEGIN("kor::UFileSystem_ANSI::Shutdown")
	m_initialised = false;
	KOR_GUARD_END
}

IStream_Input* UFileSystem_ANSI::CreateFileReader(const UString& path)
{
	KOR_GUARD_BEGIN("kor::UFileSystem_ANSI::CreateFileReader")
	if (IStream_Input* stream = OpenReader(path))
		return stream;
	return OpenArchiveEntry(path, OpenReader);
	KOR_GUARD_END
}

IStream_Output* UFileSystem_ANSI::CreateFileWriter(const UString& path, bool flag, bool keep)
{
	KOR_GUARD_BEGIN("kor::UFileSystem_ANSI::CreateFileWriter")
	(void)flag;
	FILE* file = OpenFileANSI(PathText(path), keep ? kAppendMode : kWriteMode);
	if (!file)
		return nullptr;
	IStream_Output* stream = new (std::nothrow) UStream_FileANSI_Output(file, path);
	if (!stream)
		fclose(file);
	return stream;
	KOR_GUARD_END
}

unsigned __int64 UFileSystem_ANSI::GetFileSize(const UString& path)
{
	KOR_GUARD_BEGIN("kor::UFileSystem_ANSI::GetFileSize")
	FILE* file = OpenFileANSI(PathText(path), "r");
	if (!file)
		return 0;
	long size = fseek(file, 0, SEEK_END) == 0 ? ftell(file) : -1;
	fclose(file);
	return size < 0 ? 0 : (unsigned __int64)(__int64)size;
	KOR_GUARD_END
}

bool UFileSystem_ANSI::ExistsFile(const UString& path)
{
	KOR_GUARD_BEGIN("kor::UFileSystem_ANSI::ExistsFile")
	FILE* file = OpenFileANSI(PathText(path), "r");
	if (!file)
		return false;
	fclose(file);
	return true;
	KOR_GUARD_END
}

bool UFileSystem_ANSI::Delete(const UString& path)
{
	KOR_GUARD_BEGIN("kor::UFileSystem_ANSI::Delete")
	// POSIX remove also takes empty directories; this operation deletes files only.
	if (IsDirectory(PathText(path)))
		return false;
	return remove(PathText(path)) == 0;
	KOR_GUARD_END
}

bool UFileSystem_ANSI::Copy(const UString& destination, const UString& source, bool overwrite, ProgressCallback progress)
{
	KOR_GUARD_BEGIN("kor::UFileSystem_ANSI::Copy")
	if (progress)
		progress(0.0f);
	bool result = false;
	Owned<IStream_Input> in = { SameFile(destination, source) ? nullptr : CreateFileReader(source) };
	if (in.p)
	{
		const unsigned __int64 size = in.p->GetSize();
		// An existing destination is replaced whatever 'overwrite' says.
		Owned<IStream_Output> out = { CreateFileWriter(destination, overwrite, false) };
		if (out.p)
		{
			bool failed = false;
			unsigned char chunk[1024];
			for (unsigned __int64 copied = 0; copied < size;)
			{
				const unsigned __int64 wanted = size - copied < sizeof(chunk) ? size - copied : sizeof(chunk);
				const unsigned __int64 got = in.p->Serialize(chunk, wanted);
				if (in.p->m_failed || got == 0)
				{
					failed = true;
					break;
				}
				out.p->Serialize(chunk, got);
				if (out.p->m_failed)
				{
					failed = true;
					break;
				}
				copied += got;
				if (progress)
					progress(float(copied) / float(size));
			}
			out.p->Close();
			if (failed || in.p->m_failed || out.p->m_failed)
				Delete(destination);
			else
				result = true;
		}
		in.p->Close();
	}
	if (progress)
		progress(1.0f);
	return result;
	KOR_GUARD_END
}

bool UFileSystem_ANSI::Move(const UString& destination, const UString& source, bool overwrite, ProgressCallback progress)
{
	KOR_GUARD_BEGIN("kor::UFileSystem_ANSI::Move")
	if (progress)
		progress(0.0f);
	bool result = Copy(destination, source, overwrite, progress);
	if (result && !Delete(source))
	{
		Delete(destination);
		result = false;
	}
	if (progress)
		progress(1.0f);
	return result;
	KOR_GUARD_END
}

bool UFileSystem_ANSI::MakeDirectory(const UString& path)
{
	KOR_GUARD_BEGIN("kor::UFileSystem_ANSI::MakeDirectory")
#if defined(_WIN32)
	return _mkdir(PathText(path)) == 0;
#else
	return mkdir(PathText(path), 0777) == 0;
#endif
	KOR_GUARD_END
}

bool UFileSystem_ANSI::DeleteDirectory(const UString& path)
{
	KOR_GUARD_BEGIN("kor::UFileSystem_ANSI::DeleteDirectory")
#if defined(_WIN32)
	return _rmdir(PathText(path)) == 0;
#else
	return rmdir(PathText(path)) == 0;
#endif
	KOR_GUARD_END
}

bool UFileSystem_ANSI::SetWorkingDirectory(const UString& path)
{
	KOR_GUARD_BEGIN("kor::UFileSystem_ANSI::SetWorkingDirectory")
#if defined(_WIN32)
	const bool changed = _chdir(PathText(path)) == 0;
#else
	const bool changed = chdir(PathText(path)) == 0;
#endif
	if (changed)
	{
		m_workingDirectory = PathText(path);
		m_workingDirectory.Append("/");
	}
	return changed;
	KOR_GUARD_END
}

const UString& UFileSystem_ANSI::GetWorkingDirectory()
{
	KOR_GUARD_BEGIN("kor::UFileSystem_ANSI::GetWorkingDirectory")
	if (m_workingDirectory.Length() > 0)
		return m_workingDirectory;
	char buffer[4096];
#if defined(_WIN32)
	const char* current = _getcwd(buffer, sizeof(buffer));
#else
	const char* current = getcwd(buffer, sizeof(buffer));
#endif
	if (!current)
		KOR_RAISE("current path longer than 4096 bytes");
	m_workingDirectory = buffer;
	m_workingDirectory.Append("/");
	return m_workingDirectory;
	KOR_GUARD_END
}

UArray<UString> UFileSystem_ANSI::FindFiles(const UString& folder, const UString& pattern, bool recursive)
{
	KOR_GUARD_BEGIN("kor::UFileSystem_ANSI::FindFiles")
	(void)folder;
	(void)pattern;
	(void)recursive;
	return UArray<UString>();
	KOR_GUARD_END
}

} // namespace kor
