// The framework half of the plug-in's start-up and its reverse: the plug-in's
// own core services object, the routing of its log levels into the host, and
// the description record the plug-in fills in.
#include "kiln/Headers/InitializePlugin_Base.h"

#include "kor/CoreServices/Interfaces/ILogTarget.h"
#include "kor/Utils/ErrorDescription.h"

namespace kiln {

kor::ICoreServices* g_pluginCoreServices = nullptr;
kor::CoreServicesAccessor g_previousCoreServicesAccessor = nullptr;

namespace {

kor::ICoreServices& PluginCoreServicesAccessor()
{
    return *g_pluginCoreServices;
}

// Destroys the plug-in's core services at unload. Declared before g_pluginInfo
// so that the record's strings are released first. If the host never sent its
// shutdown notification the accessor still points here; it is put back first
// so that nothing reaches the destroyed object.
struct PluginCoreServicesOwner
{
    ~PluginCoreServicesOwner()
    {
        if (kor::g_getCoreServices == &PluginCoreServicesAccessor && g_previousCoreServicesAccessor)
            kor::g_getCoreServices = g_previousCoreServicesAccessor;
        delete g_pluginCoreServices;
        g_pluginCoreServices = nullptr;
    }
} s_pluginCoreServicesOwner;

} // namespace

PluginInfo g_pluginInfo;

void PluginInfo::Reset()
{
    author = "";
    description = "";
    copyright = "";
    note1 = "";
    url = "";
    email = "";
    note2 = "";
    version.major = 0;
    version.minor = 0;
    version.suffix = "";
    modules.Empty();
}

void InitializePlugin_Base()
{
    KOR_OPERATION("InitializePlugin_Base");
    kor::ICoreServices* created = kor::g_createCoreServices(4096);
    if (g_pluginCoreServices)
    {
        // A repeated start-up: the old object may still be current.
        if (kor::g_getCoreServices == &PluginCoreServicesAccessor && g_previousCoreServicesAccessor)
            kor::g_getCoreServices = g_previousCoreServicesAccessor;
        delete g_pluginCoreServices;
    }
    g_pluginCoreServices = created;
    if (!created)
        KOR_RAISE("unable to create the os core service object");

    if (kor::g_getCoreServices != &PluginCoreServicesAccessor)
        g_previousCoreServicesAccessor = kor::g_getCoreServices;
    kor::g_getCoreServices = &PluginCoreServicesAccessor;

    created->SetLogTarget(2, GetHostLogSink(HOST_LOG_INFORMATION));
    created->SetLogTarget(3, GetHostLogSink(HOST_LOG_INFORMATION));
    created->SetLogTarget(7, GetHostLogSink(HOST_LOG_WARNING));
    created->SetLogTarget(5, GetHostLogSink(HOST_LOG_ERROR));

    g_pluginInfo.Reset();
    InitializePlugin(g_pluginInfo);
}

void ShutdownPlugin_Base()
{
    g_pluginInfo.modules.Empty();
    if (g_previousCoreServicesAccessor)
        kor::g_getCoreServices = g_previousCoreServicesAccessor;
}

} // namespace kiln
