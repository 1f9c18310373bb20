// The stand-in host's process-wide state and the host-side queries over it, plus the heap
// operators and the table copy (the host's utility services).
#include "HostState.h"

#include <cstdlib>
#include <cstring>

#include "custcont.h"
#include "log.h"
#include "maxheap.h"
#include "tab.h"

namespace hostsdk {

// Holds the host's log, counters and failure settings in one State object, created on first use,
// and lets the host program read, set and reset them. The heap operators and InitCustomControls
// update the same object as plug-in code calls them, so a test can set a failure count, run the
// code and then read the counters. The lock covers the log and its observer only. TabBase, at the
// end, uses no State and manages its own buffer.
State& HostState()
{
    // Never destroyed: plug-in modules may log or free host objects during static destruction.
    static State* state = new State;
    return *state;
}

void AddLogEntry(unsigned int type, bool dialog, const char* title, const char* text)
{
    State& s = HostState();
    LogRecord record{ type, dialog, title ? title : "", text ? text : "" };
    // The observer and its user pointer are copied as a pair under the lock but called after it is
    // released. The mutex is not recursive, so an observer that calls LogCount or LogAt would
    // otherwise deadlock.
    LogObserver observer;
    void* user;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.log.push_back(record);
        observer = s.observer;
        user = s.observerUser;
    }
    if (observer)
        observer(record, user);
}

int LogCount()
{
    State& s = HostState();
    std::lock_guard<std::mutex> guard(s.lock);
    return static_cast<int>(s.log.size());
}

LogRecord LogAt(int i)
{
    State& s = HostState();
    std::lock_guard<std::mutex> guard(s.lock);
    // Returns a copy, which stays valid after ClearLog; an index out of range, negative ones
    // included, throws std::out_of_range.
    return s.log.at(static_cast<size_t>(i));
}

void ClearLog()
{
    State& s = HostState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.log.clear();
}

const char* LogTypeName(unsigned int type)
{
    switch (type)
    {
    case SYSLOG_ERROR:
        return "error";
    case SYSLOG_WARN:
        return "warning";
    case SYSLOG_INFO:
        return "info";
    case SYSLOG_DEBUG:
        return "debug";
    default:
        return "unknown";
    }
}

void SetLogObserver(LogObserver observer, void* user)
{
    State& s = HostState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.observer = observer;
    s.observerUser = user;
}

int RegisteredNotificationCount(int code)
{
    int n = 0;
    // Code -1 matches every registration.
    for (const Registration& r : HostState().registrations)
        if (code == -1 || r.code == code)
            ++n;
    return n;
}

void SetRefuseNotificationRegistration(bool refuse)
{
    HostState().refuseRegistration = refuse;
}
void ClearNotifications()
{
    HostState().registrations.clear();
}

int InitCustomControlsCalls()
{
    return HostState().customControlsCalls;
}
HostInstance LastCustomControlsModule()
{
    return HostState().customControlsModule;
}
void ResetInitCustomControls()
{
    HostState().customControlsCalls = 0;
    HostState().customControlsModule = nullptr;
}

long LiveHeapObjects()
{
    return HostState().liveHeapObjects;
}
void FailHeapAllocations(int n)
{
    // TakeFailure counts this down, so 2 makes the next two heap allocations return null and the
    // third go through to malloc.
    HostState().failHeap = n;
}

long LiveStorages()
{
    return HostState().liveStorages;
}
void FailStorageCreations(int n)
{
    HostState().failStorageCreations = n;
}
void FailStorageAllocations(int n)
{
    HostState().failStorageAllocations = n;
}
void SetLendStorageMemory(bool lend)
{
    HostState().lendStorageMemory = lend;
}

int ImageIOErrorCalls()
{
    return HostState().imageIOErrorCalls;
}
int LastImageIOError()
{
    return HostState().lastImageIOError;
}

void ResetHostState()
{
    State& s = HostState();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.log.clear();
        s.observer = nullptr;
        s.observerUser = nullptr;
    }
    s.registrations.clear();
    s.refuseRegistration = false;
    s.customControlsCalls = 0;
    s.customControlsModule = nullptr;
    s.failHeap = 0;
    s.failStorageCreations = 0;
    s.failStorageAllocations = 0;
    s.lendStorageMemory = true;
    s.imageIOErrorCalls = 0;
    s.lastImageIOError = 0;
}

} // namespace hostsdk

// ---- Custom controls ----

int InitCustomControls(HostInstance module)
{
    hostsdk::State& s = hostsdk::HostState();
    ++s.customControlsCalls;
    s.customControlsModule = module;
    return 1;
}

// ---- Host heap ----

namespace {

void* HeapAllocate(std::size_t size)
{
    hostsdk::State& s = hostsdk::HostState();
    if (hostsdk::TakeFailure(s.failHeap))
        return nullptr;
    // malloc(0) may return null, which would look like a failure, so an empty request takes one
    // byte.
    void* p = std::malloc(size ? size : 1);
    if (p)
        ++s.liveHeapObjects;
    return p;
}

void HeapFree(void* p)
{
    if (!p)
        return;
    --hostsdk::HostState().liveHeapObjects;
    std::free(p);
}

} // namespace

// Being noexcept, a null result makes the new expression yield null without running the
// constructor, so callers must test the pointer.
void* MaxHeapOperators::operator new(std::size_t size) noexcept
{
    return HeapAllocate(size);
}
void* MaxHeapOperators::operator new[](std::size_t size) noexcept
{
    return HeapAllocate(size);
}
void MaxHeapOperators::operator delete(void* p) noexcept
{
    HeapFree(p);
}
void MaxHeapOperators::operator delete[](void* p) noexcept
{
    HeapFree(p);
}

// ---- Host table ----

TabBase::~TabBase()
{
    std::free(m_data);
}

bool TabBase::Reserve(int n)
{
    // Caps the total at 0x3FFFFFFF elements without overflowing the test itself; the doubling
    // below then stays within int.
    if (n < 0 || m_count > 0x3FFFFFFF - n)
        return false;
    if (m_count + n <= m_max)
        return true;
    // With 4 elements in a table of 4, reserving 5 more needs 9, so the capacity goes 4, 8, 16.
    int newMax = m_max ? m_max : 4;
    while (newMax < m_count + n)
        newMax *= 2;
    // The result goes to a temporary because a failed realloc leaves the old block allocated, and
    // m_data must still point to it.
    void* p = std::realloc(m_data, static_cast<std::size_t>(newMax) * m_elemSize);
    if (!p)
        return false;
    m_data = p;
    m_max = newMax;
    return true;
}

bool TabBase::CopyFrom(const TabBase& other)
{
    // With the count at zero, Reserve makes room for the other table's elements alone, and a
    // failed copy leaves this table empty.
    m_count = 0;
    if (other.m_elemSize != m_elemSize || !Reserve(other.m_count))
        return false;
    if (other.m_count)
        std::memcpy(m_data, other.m_data, static_cast<std::size_t>(other.m_count) * m_elemSize);
    m_count = other.m_count;
    return true;
}
