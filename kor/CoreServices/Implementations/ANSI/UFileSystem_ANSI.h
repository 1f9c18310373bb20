// The file system on the C runtime's stdio and directory calls, used by the static
// default core services object. Every operation runs inside its history guard.
#pragma once

#include "kor/CoreServices/Interfaces/IFileSystem.h"

namespace kor
{

class UFileSystem_ANSI : public IFileSystem
{
public:
	UFileSystem_ANSI();
	~UFileSystem_ANSI() override;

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
	UFileSystem_ANSI(const UFileSystem_ANSI&) = delete;
	UFileSystem_ANSI& operator=(const UFileSystem_ANSI&) = delete;

	bool m_initialised;
	UString m_workingDirectory;
};

} // namespace kor
