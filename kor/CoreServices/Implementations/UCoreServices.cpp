// The process-wide accessor and creator, and the static default core services
// object on the C runtime that the accessor answers until the host framework
// installs its own (and again after it stops).
#include "kor/CoreServices/Implementations/UCoreServices_ANSI.h"

#include <cstdlib>

namespace kor {

UCoreServices_ANSI::~UCoreServices_ANSI()
{}

namespace {

// The default object lives in plain static storage. It is built on the first
// call of the accessor and destroyed at unload. A module's static objects may
// still release memory after that (they are destroyed in an order nobody
// controls), so a call after the destruction builds the object once more in
// the same storage and leaves it alive: it owns no resources the end of the
// process or the unloading of the module would not take back.
alignas(UCoreServices_ANSI) unsigned char g_defaultStorage[sizeof(UCoreServices_ANSI)];
UCoreServices_ANSI* g_defaultObject = nullptr;
bool g_defaultDestroyed = false;

struct DefaultObjectLifetime
{
    DefaultObjectLifetime() { g_defaultObject = new (static_cast<void*>(g_defaultStorage)) UCoreServices_ANSI; }
    ~DefaultObjectLifetime()
    {
        g_defaultObject->~UCoreServices_ANSI();
        g_defaultObject = nullptr;
        g_defaultDestroyed = true;
    }
};

} // namespace

ICoreServices& GetDefaultCoreServices()
{
    static DefaultObjectLifetime lifetime;
    (void)lifetime;
    if (!g_defaultObject && g_defaultDestroyed)
        g_defaultObject = new (static_cast<void*>(g_defaultStorage)) UCoreServices_ANSI;
    return *g_defaultObject;
}

CoreServicesAccessor g_getCoreServices = GetDefaultCoreServices;
CoreServicesCreator g_createCoreServices = CreateCoreServices_Default;

CoreServicesAccessor SetCoreServicesAccessor(CoreServicesAccessor accessor)
{
    CoreServicesAccessor previous = g_getCoreServices;
    g_getCoreServices = accessor;
    return previous;
}

} // namespace kor
