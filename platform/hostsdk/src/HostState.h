// Process-wide state of the stand-in host: the system log, notification registrations,
// counters and failure injections. One object, reached through HostState().
#pragma once

#include <mutex>
#include <vector>

#include "hostsdk_host.h"
#include "notify.h"

namespace hostsdk {

struct Registration
{
    NOTIFYPROC proc;
    void* param;
    int code;
};

struct State
{
    std::mutex lock; // guards the log; the log may be written from any thread
    std::vector<LogRecord> log;
    LogObserver observer = nullptr;
    void* observerUser = nullptr;

    std::vector<Registration> registrations;
    bool refuseRegistration = false;

    int customControlsCalls = 0;
    HostInstance customControlsModule = nullptr;

    long liveHeapObjects = 0;
    int failHeap = 0;

    long liveStorages = 0;
    int failStorageCreations = 0;
    int failStorageAllocations = 0;
    bool lendStorageMemory = true;

    int imageIOErrorCalls = 0;
    int lastImageIOError = 0;
};

State& HostState();

// Appends one entry to the system log and tells the observer.
void AddLogEntry(unsigned int type, bool dialog, const char* title, const char* text);

// Consumes one pending failure injection of the counter; true when this call must fail.
inline bool TakeFailure(int& counter)
{
    if (counter > 0)
    {
        --counter;
        return true;
    }
    return false;
}

} // namespace hostsdk
