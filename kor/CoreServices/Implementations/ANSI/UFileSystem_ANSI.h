// The file system on the C runtime's stdio and directory calls, used by the static
// default core services object. The guarded shell of every operation and the
// archive fallback come from UFileSystem_Guarded; this class adds the C runtime's calls.
#pragma once

#include "kor/CoreServices/Implementations/UFileSystem_Guarded.h"

namespace kor
{

class UFileSystem_ANSI : public UFileSystem_Guarded<UFileSystem_ANSI>
{
public:
	UFileSystem_ANSI();
	~UFileSystem_ANSI() override;

	// The guard names of the operations, indexed by FILE_SYSTEM_OPERATION.
	static const char* const* OperationNames();

private:
	friend class UFileSystem_Guarded<UFileSystem_ANSI>;

	static IStream_Input* OpenReader(const UString& path);
	static IStream_Output* OpenWriter(const UString& path, bool keep);
	static unsigned __int64 SizeOf(const UString& path);
	static bool CanOpen(const UString& path);
	static bool RemoveFile(const UString& path);
	static bool CopyOver(IFileSystem& fs, const UString& destination, const UString& source, bool overwrite,
		ProgressCallback progress);
	static bool MoveOver(IFileSystem& fs, const UString& destination, const UString& source, bool overwrite,
		ProgressCallback progress);
	static bool CreateFolder(const UString& path);
	static bool RemoveFolder(const UString& path);
	static bool ChangeFolder(const UString& path);
	static bool CurrentFolder(char* buffer, size_t capacity);
};

} // namespace kor
