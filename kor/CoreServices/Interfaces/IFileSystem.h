// The file system interface of the core services: it hands out streams on files
// (and on entries of ZIP archives named through a path) and does the few file and
// directory operations the system needs. Copy and Move take the destination first.
#pragma once

#include "kor/Types.h"
#include "kor/Utils/IStream.h"
#include "kor/Utils/UArray.h"
#include "kor/Utils/UBaseString.h"

namespace kor {

class IFileSystem
{
public:
    // Receives the completed fraction, 0.0 to 1.0.
    typedef void (*ProgressCallback)(float fraction);

    virtual ~IFileSystem() {}
    virtual bool Init() = 0;
    virtual void Shutdown() = 0;
    // A new stream owned by the caller, or null.
    virtual IStream_Input* CreateFileReader(const UString& path) = 0;
    // 'flag' is not used; 'keep' keeps an existing file instead of truncating it.
    virtual IStream_Output* CreateFileWriter(const UString& path, bool flag, bool keep) = 0;
    virtual unsigned __int64 GetFileSize(const UString& path) = 0;
    virtual bool ExistsFile(const UString& path) = 0;
    virtual bool Delete(const UString& path) = 0;
    virtual bool Copy(const UString& destination, const UString& source, bool overwrite, ProgressCallback progress) = 0;
    virtual bool Move(const UString& destination, const UString& source, bool overwrite, ProgressCallback progress) = 0;
    virtual bool MakeDirectory(const UString& path) = 0;
    virtual bool DeleteDirectory(const UString& path) = 0;
    virtual bool SetWorkingDirectory(const UString& path) = 0;
    // The cached working directory, with "/" appended.
    virtual const UString& GetWorkingDirectory() = 0;
    // No search is made: the result is empty.
    virtual UArray<UString> FindFiles(const UString& folder, const UString& pattern, bool recursive) = 0;
};

} // namespace kor
