// Custom controls of the host UI: a plug-in module calls InitCustomControls once with its
// own module handle before it shows any of them.
#pragma once

#include "maxtypes.h"

// Answers non-zero; plug-ins may ignore the result.
HOSTSDK_API int InitCustomControls(HostInstance module);
