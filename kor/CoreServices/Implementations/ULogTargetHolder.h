// The eight process-wide log target holders, one per level. A holder forwards
// a message to the target installed on it, if any; all core services objects
// share them, so the host's outputs are installed once per level.
#pragma once

#include "kor/CoreServices/Interfaces/ILogTarget.h"

#include <mutex>

namespace kor {

class ULogTargetHolder : public ILogTarget
{
public:
    ULogTargetHolder() : m_target(nullptr) {}

    ULogTargetHolder(const ULogTargetHolder&) = delete;
    ULogTargetHolder& operator=(const ULogTargetHolder&) = delete;

    void Lock() override { m_lock.lock(); }
    void Unlock() override { m_lock.unlock(); }
    // Forwarding takes no lock: targets change only while no message is in flight.
    void Begin() override
    {
        if (m_target)
            m_target->Begin();
    }
    void Write(const UString& text) override
    {
        if (m_target)
            m_target->Write(text);
    }
    void End() override
    {
        if (m_target)
            m_target->End();
    }

    // Installs a target (null uninstalls) under the lock; returns the previous one.
    ILogTarget* Install(ILogTarget* target);
    ILogTarget* GetInstalled() const { return m_target; }

private:
    std::recursive_mutex m_lock;
    ILogTarget* m_target;
};

enum
{
    LOG_LEVEL_NUM = 8
};

// The holder of a level (0 to 7); built on first use, destroyed at unload.
ULogTargetHolder& GetLogTargetHolder(int level);

} // namespace kor
