// One warning line on channel 7 of the current core services, built from a
// fixed prefix, the stream's name and a fixed suffix: the way every loader
// reports a file it cannot handle.
#pragma once

#include "kor/CoreServices/Interfaces/ICoreServices.h"
#include "kor/CoreServices/Interfaces/ULogMessage.h"
#include "kor/Utils/UBaseString.h"

namespace rez {

inline void ReportWarning(const char* prefix, const kor::UString& name, const char* suffix)
{
    kor::ULogMessage message(kor::g_getCoreServices().GetLog(7), prefix);
    message << name << suffix;
}

} // namespace rez
