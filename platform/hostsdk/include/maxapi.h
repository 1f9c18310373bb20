// The host's core interface, reached by plug-ins through GetCOREInterface.
#pragma once

#include "log.h"
#include "maxtypes.h"

class HOSTSDK_API Interface
{
public:
    virtual ~Interface();
    // The system log.
    virtual LogSys* Log() = 0;
    // The main window of the host (none in a program without UI).
    virtual HostWindow GetMAXHWnd() = 0;
};

HOSTSDK_API Interface* GetCOREInterface();
