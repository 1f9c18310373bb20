// The host's system log: entries with a type, an optional dialog and a printf-style text.
#pragma once

#include "maxtypes.h"

// Entry types.
const unsigned int SYSLOG_ERROR = 0x1;
const unsigned int SYSLOG_WARN = 0x2;
const unsigned int SYSLOG_INFO = 0x4;
const unsigned int SYSLOG_DEBUG = 0x8;

// Whether an entry also pops up a dialog.
const int NO_DIALOG = 0;
const int DISPLAY_DIALOG = 1;

class HOSTSDK_API LogSys
{
public:
    virtual ~LogSys();
    // One entry. format is a printf format (pass "%s" and the text to log text verbatim);
    // title may be null.
    virtual void LogEntry(unsigned int type, int dialogue, const MCHAR* title, const MCHAR* format, ...)
        __attribute__((format(printf, 5, 6))) = 0;
};
