// Helpers shared by the POSIX implementations of the Windows calls: the per-thread
// last error, errno translation and path translation (both separators accepted).
#pragma once

#include "windows.h"

namespace win32stub {

// Longest path the stand-in accepts, terminating NUL included.
constexpr unsigned kPathCapacity = 4096;

void SetError(DWORD code);
// Maps the current errno onto the nearest Windows error code and stores it.
void SetErrorFromErrno();
DWORD ErrorFromErrno(int error);

// Copies a Windows path into out with backslashes turned into slashes, as Windows
// treats both as separators. False (and ERROR_FILENAME_EXCED_RANGE or
// ERROR_PATH_NOT_FOUND set) when the path is null, empty or too long.
bool TranslatePath(LPCSTR path, char (&out)[kPathCapacity]);

// True when a handle of this process that is open on the file (device, inode)
// forbids deleting or renaming it (opened without FILE_SHARE_DELETE).
bool IsOpenWithoutDeleteSharing(unsigned long long device, unsigned long long inode);

} // namespace win32stub
