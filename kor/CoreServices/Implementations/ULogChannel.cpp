// The base behaviour of a log channel: lock from Begin to End, fan every
// piece out to the targets in list order, keep the list compact on removal.
#include "kor/CoreServices/Interfaces/ILogTarget.h"

namespace kor {

// Passes each step of a message, from Begin through its Write calls to End, on to the registered
// targets. Begin takes the lock and only End gives it back, so every Begin needs its End. Live
// targets fill slots 0 to m_targetNum - 1, with null behind them.
ULogChannel::ULogChannel() : m_targetNum(0), m_messageOpen(false), m_messageCount(0)
{
    for (int i = 0; i < MAX_TARGETS; ++i)
        m_targets[i] = nullptr;
}

ULogChannel::~ULogChannel()
{
    // An open message still holds the lock, so it is closed here; derived parts are already gone,
    // hence this class's own End.
    if (m_messageOpen)
        ULogChannel::End();
}

void ULogChannel::Lock()
{
    m_lock.lock();
}

void ULogChannel::Unlock()
{
    m_lock.unlock();
}

void ULogChannel::Begin()
{
    m_lock.lock();
    m_messageOpen = true;
    m_messageCount.fetch_add(1, std::memory_order_relaxed);
    for (int i = 0; i < m_targetNum; ++i)
        m_targets[i]->Begin();
}

void ULogChannel::Write(const UString& text)
{
    WriteToTargets(text);
}

void ULogChannel::End()
{
    for (int i = 0; i < m_targetNum; ++i)
        m_targets[i]->End();
    m_messageOpen = false;
    m_lock.unlock();
}

void ULogChannel::WriteToTargets(const UString& text)
{
    for (int i = 0; i < m_targetNum; ++i)
        m_targets[i]->Write(text);
}

int ULogChannel::AddTarget(ILogTarget* target)
{
    if (m_targetNum >= MAX_TARGETS)
        return -1;
    m_targets[m_targetNum] = target;
    return m_targetNum++;
}

ILogTarget* ULogChannel::RemoveTarget(ILogTarget* target)
{
    for (int i = 0; i < m_targetNum; ++i)
        if (m_targets[i] == target)
            return RemoveTargetAt((unsigned int)i);
    return nullptr;
}

ILogTarget* ULogChannel::RemoveTargetAt(unsigned int index)
{
    if (index >= (unsigned int)m_targetNum)
        return nullptr;
    ILogTarget* removed = m_targets[index];
    // Later targets move down one slot: removing index 0 from A, B, C leaves B at 0, so indexes
    // from AddTarget can go stale.
    for (int i = int(index); i + 1 < m_targetNum; ++i)
        m_targets[i] = m_targets[i + 1];
    m_targets[--m_targetNum] = nullptr;
    return removed;
}

} // namespace kor
