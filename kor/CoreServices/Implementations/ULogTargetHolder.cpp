// Storage of the eight holders: one static array built on first use, and a
// table of handles to them filled by a static initialiser so they exist
// before any core services object connects to them.
#include "kor/CoreServices/Implementations/ULogTargetHolder.h"

namespace kor {

namespace {

ULogTargetHolder* HolderArray()
{
    static ULogTargetHolder holders[LOG_LEVEL_NUM];
    return holders;
}

struct HolderTable
{
    HolderTable()
    {
        ULogTargetHolder* holders = HolderArray();
        for (int i = 0; i < LOG_LEVEL_NUM; ++i)
            m_handles[i] = holders + i;
    }
    ULogTargetHolder* m_handles[LOG_LEVEL_NUM];
};

const HolderTable g_logTargetHolders;

} // namespace

ILogTarget* ULogTargetHolder::Install(ILogTarget* target)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    ILogTarget* previous = m_target;
    m_target = target;
    return previous;
}

ULogTargetHolder& GetLogTargetHolder(int level)
{
    if (level < 0 || level >= LOG_LEVEL_NUM)
        level = 0;
    // The table may not be filled yet when a static initialiser elsewhere logs.
    ULogTargetHolder* handle = g_logTargetHolders.m_handles[level];
    return handle ? *handle : HolderArray()[level];
}

} // namespace kor
