// Notification registrations and their broadcast.
#include "notify.h"

#include <vector>

#include "HostState.h"

namespace {

bool Same(const hostsdk::Registration& r, NOTIFYPROC proc, void* param, int code)
{
    return r.proc == proc && r.param == param && r.code == code;
}

} // namespace

int RegisterNotification(NOTIFYPROC proc, void* param, int code)
{
    hostsdk::State& s = hostsdk::HostState();
    if (!proc || s.refuseRegistration)
        return 0;
    for (const hostsdk::Registration& r : s.registrations)
        if (Same(r, proc, param, code))
            return 1;
    s.registrations.push_back({ proc, param, code });
    return 1;
}

int UnRegisterNotification(NOTIFYPROC proc, void* param, int code)
{
    std::vector<hostsdk::Registration>& regs = hostsdk::HostState().registrations;
    for (size_t i = 0; i < regs.size(); ++i)
    {
        if (Same(regs[i], proc, param, code))
        {
            regs.erase(regs.begin() + static_cast<long>(i));
            return 1;
        }
    }
    return 0;
}

void BroadcastNotification(int code, void* callParam)
{
    // Work from a snapshot, and call a registration only while it still exists: a callback
    // may unregister itself or others (the shutdown callback of a module does).
    std::vector<hostsdk::Registration> snapshot = hostsdk::HostState().registrations;
    for (const hostsdk::Registration& r : snapshot)
    {
        if (r.code != code)
            continue;
        bool stillThere = false;
        for (const hostsdk::Registration& now : hostsdk::HostState().registrations)
            if (Same(now, r.proc, r.param, r.code))
                stillThere = true;
        if (!stillThere)
            continue;
        NotifyInfo info{ code, callParam };
        r.proc(r.param, &info);
    }
}
