// The file system on the Windows file API, used by the running plug-in. Every
// operation runs inside its history guard. The header keeps <windows.h> out of
// the code that includes it.
#pragma once

#include "kor/CoreServices/Interfaces/IFileSystem.h"

namespace kor
{
namespace platform_windows
{

class UFileSystem_Windows : public IFileSystem
{
public:
	UFileSystem_Windows();
	~UFileSystem_Windows() override;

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
	UFileSystem_Windows(const UFileSystem_Windows&) = delete;
	UFileSystem_Windows& operator=(const UFileSystem_Windows&) = delete;

	bool m_initialised;
	UString m_workingDirectory;
};

} // namespace platform_windows
} // namespace kor
