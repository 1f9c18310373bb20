// The module's five entry points, the only symbols it exports to the host.
#include "kiln/Platform/3dsmax/Main.h"

KILN_DEFINE_PLUGIN_EXPORTS()
