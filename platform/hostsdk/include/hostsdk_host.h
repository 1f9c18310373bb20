// The host side of the SDK stand-in: what the host program and tests use to look into the
// host (system log entries, notification registrations, heap and storage counts) and to
// provoke host failures. Plug-in modules never need this header.
#pragma once

#include <string>

#include "maxtypes.h"

namespace hostsdk {

// One entry of the system log, as the host keeps it.
struct LogRecord
{
    unsigned int type; // SYSLOG_ERROR, SYSLOG_WARN, SYSLOG_INFO or SYSLOG_DEBUG
    bool dialog;       // the entry asked for a dialog
    std::string title; // empty when no title was given
    std::string text;  // the formatted text
};

HOSTSDK_API int LogCount();
// A copy of entry i (0 = oldest); i must be below LogCount(). A copy, because the log may
// grow (and move its entries) while the caller still looks at one.
HOSTSDK_API LogRecord LogAt(int i);
HOSTSDK_API void ClearLog();
// "error", "warning", "info", "debug" or "unknown".
HOSTSDK_API const char* LogTypeName(unsigned int type);
// Called for every new entry as it is made (null to stop); the host program echoes with it.
typedef void (*LogObserver)(const LogRecord& record, void* user);
HOSTSDK_API void SetLogObserver(LogObserver observer, void* user);

// Registrations currently held for a code (any code when code is -1).
HOSTSDK_API int RegisteredNotificationCount(int code = -1);
// While set, RegisterNotification refuses (answers 0).
HOSTSDK_API void SetRefuseNotificationRegistration(bool refuse);
// Drops every registration (a host that is resetting).
HOSTSDK_API void ClearNotifications();

// Calls of InitCustomControls so far, and the module handle of the latest.
HOSTSDK_API int InitCustomControlsCalls();
HOSTSDK_API HostInstance LastCustomControlsModule();
HOSTSDK_API void ResetInitCustomControls();

// Objects allocated on the host heap (MaxHeapOperators) and not yet freed.
HOSTSDK_API long LiveHeapObjects();
// The next n host heap allocations fail (answer null).
HOSTSDK_API void FailHeapAllocations(int n);

// Bitmap storages in existence (created and not yet destroyed).
HOSTSDK_API long LiveStorages();
// The next n storage creations (BMMCreateStorage) answer null.
HOSTSDK_API void FailStorageCreations(int n);
// The next n storage allocations (BitmapStorage::Allocate) fail.
HOSTSDK_API void FailStorageAllocations(int n);
// While false, storages lend no memory (GetStoragePtr answers null), as a host whose
// storage keeps its pixels out of reach; true again on reset.
HOSTSDK_API void SetLendStorageMemory(bool lend);

// Calls of ProcessImageIOError so far and the code of the latest.
HOSTSDK_API int ImageIOErrorCalls();
HOSTSDK_API int LastImageIOError();

// Puts the whole host state above back to that of a new process (log, notifications,
// counters, failure injections); live object counts stay.
HOSTSDK_API void ResetHostState();

} // namespace hostsdk
