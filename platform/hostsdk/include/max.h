// Umbrella header of the host SDK stand-in: everything a plug-in module uses.
#pragma once

#include "baseinterface.h"
#include "bitmap.h"
#include "custcont.h"
#include "log.h"
#include "maxapi.h"
#include "maxheap.h"
#include "maxtypes.h"
#include "notify.h"
#include "plugapi.h"
#include "tab.h"
