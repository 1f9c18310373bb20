// Host notifications: a plug-in registers a callback for a code; the host broadcasts codes
// when something happens (program shutdown is the one plug-ins here care about).
#pragma once

#include "maxtypes.h"

// Sent once when the program shuts down, before plug-in modules are unloaded.
const int NOTIFY_SYSTEM_SHUTDOWN = 0x49;

struct NotifyInfo
{
    int intcode;     // the notification code
    void* callParam; // data of this broadcast, may be null
};

typedef void (*NOTIFYPROC)(void* param, NotifyInfo* info);

// Non-zero when registered. Registering the same callback, parameter and code twice keeps one.
HOSTSDK_API int RegisterNotification(NOTIFYPROC proc, void* param, int code);
// Non-zero when that registration existed and was removed.
HOSTSDK_API int UnRegisterNotification(NOTIFYPROC proc, void* param, int code);
// Calls every callback registered for code, in registration order. A callback may register
// or unregister (itself included) while it runs.
HOSTSDK_API void BroadcastNotification(int code, void* callParam = nullptr);
