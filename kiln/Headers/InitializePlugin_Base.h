// The plug-in's description record and the framework half of its start-up:
// its own core services object, log routing into the host, and the record the
// plug-in fills in through InitializePlugin.
#pragma once

#include "kiln/HModuleInfo.h"
#include "kor/CoreServices/Interfaces/ICoreServices.h"
#include "kor/Utils/UBaseString.h"

namespace kor {
class ILogTarget;
}

namespace kiln {

struct PluginVersion
{
    int major = 0;
    int minor = 0;
    kor::UString suffix;
};

// What the plug-in says about itself; read by the exports, the class
// descriptors and the image translators.
struct PluginInfo
{
    kor::UString author;
    kor::UString description;
    kor::UString copyright;
    kor::UString note1;
    kor::UString url;
    kor::UString email;
    kor::UString note2;
    PluginVersion version;
    ModuleInfoList modules;

    // Empties every text, zeroes the version and removes every module.
    void Reset();
};

extern PluginInfo g_pluginInfo;

// The plug-in's own core services (owned from start-up until unload) and the
// accessor that was current before start-up, put back at shutdown.
extern kor::ICoreServices* g_pluginCoreServices;
extern kor::CoreServicesAccessor g_previousCoreServicesAccessor;

// Creates the plug-in's core services, makes them current, routes log levels
// 2 and 3 (information), 7 (warning) and 5 (error) into the host's log, resets
// g_pluginInfo and calls InitializePlugin. Raises when the core services
// cannot be created.
void InitializePlugin_Base();

// The reverse: removes the module records (last to first) and restores the
// accessor that was current before InitializePlugin_Base.
void ShutdownPlugin_Base();

// The text pointer of a string, "" for a null string, for host calls that
// must not receive null.
inline const char* TextOf(const kor::UString& s)
{
    const char* text = s.GetText();
    return text ? text : "";
}

// Log outputs that lead into the host, supplied by the host-specific part.
enum HostLogKind
{
    HOST_LOG_INFORMATION,
    HOST_LOG_WARNING,
    HOST_LOG_ERROR,
};
kor::ILogTarget* GetHostLogSink(HostLogKind kind);

} // namespace kiln

// Supplied by the plug-in: fills the record (texts, version, modules).
void InitializePlugin(kiln::PluginInfo& info);
