// The host-facing entry of a kiln plug-in: the five exports, the lazy start-up
// they trigger, the class descriptors handed to the host, and the table of
// host class IDs that unique module IDs map to.
#pragma once

#include "plugapi.h"

namespace kiln::platform_3dsmax {

enum
{
    CLASS_ID_COUNT = 36
};

// Host class IDs by module unique ID; shared by every plug-in of the family,
// so an entry never changes meaning.
extern const Class_ID g_3dsmaxClassIDs[CLASS_ID_COUNT];

// What the exports answer. All but CanAutoDefer start the plug-in first.
const MCHAR* Export_LibDescription();
int Export_LibNumberClasses();
ClassDesc* Export_LibClassDesc(int i);
unsigned int Export_LibVersion();
int Export_CanAutoDefer();

// Set once start-up has completed; never cleared.
bool IsPluginInitialized();

} // namespace kiln::platform_3dsmax

// Defines the five C-linkage entry points of a plug-in module. Expanded once in
// the module itself: the framework is a static library whose symbols stay
// inside the module, so the exports must be the module's own.
#define KILN_DEFINE_PLUGIN_EXPORTS()                                                                                   \
    HOST_PLUGIN_EXPORT const MCHAR* LibDescription()                                                                   \
    {                                                                                                                  \
        return ::kiln::platform_3dsmax::Export_LibDescription();                                                       \
    }                                                                                                                  \
    HOST_PLUGIN_EXPORT int LibNumberClasses()                                                                          \
    {                                                                                                                  \
        return ::kiln::platform_3dsmax::Export_LibNumberClasses();                                                     \
    }                                                                                                                  \
    HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i)                                                                  \
    {                                                                                                                  \
        return ::kiln::platform_3dsmax::Export_LibClassDesc(i);                                                        \
    }                                                                                                                  \
    HOST_PLUGIN_EXPORT unsigned int LibVersion()                                                                       \
    {                                                                                                                  \
        return ::kiln::platform_3dsmax::Export_LibVersion();                                                           \
    }                                                                                                                  \
    HOST_PLUGIN_EXPORT int CanAutoDefer()                                                                              \
    {                                                                                                                  \
        return ::kiln::platform_3dsmax::Export_CanAutoDefer();                                                         \
    }
