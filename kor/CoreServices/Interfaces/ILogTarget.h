// Log output: ILogTarget receives messages piece by piece (Begin, Write...,
// End); ULogChannel is a target that fans each message out to up to four
// targets and keeps its messages whole by holding its lock from Begin to End.
#pragma once

#include "kor/Types.h"
#include "kor/Utils/UBaseString.h"

#include <atomic>
#include <mutex>

namespace kor {

class ILogTarget
{
public:
    virtual ~ILogTarget() {}
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual void Begin() = 0;
    virtual void Write(const UString& text) = 0;
    virtual void End() = 0;
};

class ULogChannel : public ILogTarget
{
public:
    enum
    {
        MAX_TARGETS = 4
    };

    ULogChannel();
    ~ULogChannel() override;

    ULogChannel(const ULogChannel&) = delete;
    ULogChannel& operator=(const ULogChannel&) = delete;

    void Lock() override;
    void Unlock() override;
    void Begin() override;
    void Write(const UString& text) override;
    void End() override;

    // Index of the new entry, or -1 when the channel already has four targets.
    virtual int AddTarget(ILogTarget* target);
    // The removed target, or null when it is not in the list.
    virtual ILogTarget* RemoveTarget(ILogTarget* target);
    // The removed target, or null when the index is not below the count.
    virtual ILogTarget* RemoveTargetAt(unsigned int index);

    int GetTargetNum() const { return m_targetNum; }
    ILogTarget* GetTarget(int index) const { return index >= 0 && index < m_targetNum ? m_targets[index] : nullptr; }
    bool IsMessageOpen() const { return m_messageOpen; }
    // How many messages the channel has begun since it was made, so a caller
    // can tell whether an operation reported anything.
    unsigned int GetMessageCount() const { return m_messageCount.load(std::memory_order_relaxed); }

protected:
    // Writes one piece to every target in list order.
    void WriteToTargets(const UString& text);

private:
    std::recursive_mutex m_lock;
    ILogTarget* m_targets[MAX_TARGETS];
    int m_targetNum;
    bool m_messageOpen;
    std::atomic<unsigned int> m_messageCount;
};

} // namespace kor
