// The host's core interface and its system log. The log formats each entry's text and keeps
// every entry for the host program (which shows or echoes them) and for tests.
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "HostState.h"
#include "maxapi.h"

LogSys::~LogSys() = default;
Interface::~Interface() = default;

namespace {

class HostLog : public LogSys
{
public:
    void LogEntry(unsigned int type, int dialogue, const MCHAR* title, const MCHAR* format, ...) override
    {
        std::string text;
        if (format)
        {
            va_list args;
            va_start(args, format);
            va_list again;
            va_copy(again, args);
            int n = std::vsnprintf(nullptr, 0, format, args);
            va_end(args);
            if (n > 0)
            {
                std::vector<char> buffer(static_cast<size_t>(n) + 1);
                std::vsnprintf(buffer.data(), buffer.size(), format, again);
                text.assign(buffer.data(), static_cast<size_t>(n));
            }
            va_end(again);
        }
        hostsdk::AddLogEntry(type, dialogue != 0, title, text.c_str());
    }
};

class CoreInterface : public Interface
{
public:
    LogSys* Log() override { return &m_log; }
    HostWindow GetMAXHWnd() override { return nullptr; }

private:
    HostLog m_log;
};

} // namespace

Interface* GetCOREInterface()
{
    // Never destroyed, like the host state: modules may log during their static destruction.
    static CoreInterface* core = new CoreInterface;
    return core;
}
