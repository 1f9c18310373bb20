// The core services object: a system allocator, a memory pool and a file
// system composed by template, plus the eight log channels wired to the
// process-wide target holders by Init. Construction needs no memory, so the
// static default object can be built from inside the first allocation.
#pragma once

#include "kor/CoreServices/Interfaces/ICoreServices.h"
#include "kor/CoreServices/Implementations/ULogChannels.h"
#include "kor/CoreServices/Implementations/ULogTargetHolder.h"
#include "kor/Utils/ErrorDescription.h"
#include "kor/Utils/UTypeName.h"

#include <new>

namespace kor {

// Holds an allocator, a pool, a file system and eight log channels by value and hands them out
// through ICoreServices. The constructor only fills the table that maps a level to its channel;
// Init then prepares the pool and connects the channels to the target holders. A message therefore
// goes from GetLog's channel to one or more holders, and from there to whatever target
// SetLogTarget installed. The holders live outside the object, so installing a target affects
// every services object connected to them.
template <class Allocator, class Pool, class FileSystem>
class UCoreServices : public ICoreServices
{
public:
    UCoreServices() : m_log2("DEBUG:   "), m_log7("WARNING: ")
    {
        m_logs[0] = &m_log0;
        m_logs[1] = &m_log1;
        m_logs[2] = &m_log2;
        m_logs[3] = &m_log3;
        m_logs[4] = &m_log4;
        m_logs[5] = &m_log5;
        m_logs[6] = &m_log6;
        m_logs[7] = &m_log7;
    }

    // Members go in reverse order: channels 7 to 0, file system, pool, allocator.
    ~UCoreServices() override {}

    // A copied m_logs would still point at the channels inside the source object.
    UCoreServices(const UCoreServices&) = delete;
    UCoreServices& operator=(const UCoreServices&) = delete;

    // The caller owns the returned pool. Null means that either the allocation or the pool's own
    // Init failed.
    IMemoryPool* CreateMemoryPool(int sizeHint) override
    {
        KOR_GUARD_BEGIN(MemberName(CREATE_MEMORY_POOL))
        Pool* pool = new (std::nothrow) Pool;
        if (!pool)
            return nullptr;
        if (!pool->Init(sizeHint))
        {
            delete pool;
            return nullptr;
        }
        return pool;
        KOR_GUARD_END
    }

    IMemoryAllocator& GetAllocator() override { return m_allocator; }
    IMemoryPool& GetMemoryPool() override { return m_pool; }
    IFileSystem& GetFileSystem() override { return m_fileSystem; }

    ULogChannel& GetLog(int level) override
    {
        // A bad level falls back to the discarding channel, so GetLog(-1) still returns a usable
        // reference.
        if (level < 0 || level >= LOG_LEVEL_NUM)
            level = 0;
        return *m_logs[level];
    }

    ILogTarget& GetLogTarget(int level) override
    {
        ULogTargetHolder& holder = GetLogTargetHolder(level);
        // The lock is released before the return, so the caller gets the holder without owning its
        // lock.
        holder.Lock();
        holder.Unlock();
        return holder;
    }

    ILogTarget* SetLogTarget(int level, ILogTarget* target) override
    {
        // Unlike GetLog, a bad level does not fall back to 0, which would replace the target of an
        // unrelated holder.
        if (level < 0 || level >= LOG_LEVEL_NUM)
            return nullptr;
        return GetLogTargetHolder(level).Install(target);
    }

    bool Init(int sizeHint) override
    {
        KOR_GUARD_BEGIN(MemberName(INIT))
        m_pool.Init(sizeHint);
        // (channel, holder level) in the order the connections are made.
        static const int connections[][2] = {
            { 1, 1 }, { 2, 1 }, { 2, 2 }, { 3, 3 }, { 3, 1 }, { 4, 1 }, { 4, 3 }, { 4, 4 },
            { 5, 5 }, { 5, 1 }, { 6, 1 }, { 6, 3 }, { 6, 6 }, { 7, 1 }, { 7, 7 }, { 7, 4 },
        };
        // Channel 7, for example, is connected to holders 1, 7 and 4. Channels 1 to 7 all reach
        // holder 1, while channel 0 is in no pair. The channels keep the holder's address, so a
        // target installed later needs no new connection.
        for (const auto& connection : connections)
            m_logs[connection[0]]->AddTarget(&GetLogTarget(connection[1]));
        return true;
        KOR_GUARD_END
    }

    // "kor::UCoreServices<class A,class P,class F>"
    static const char* ClassName()
    {
        static char name[512];
        // Initialising a function-local static runs the lambda once, even when several threads
        // arrive together, so the buffer is complete before it is returned.
        static const bool done = [] {
            const char* args[3] = { UTypeName<Allocator>::Get(), UTypeName<Pool>::Get(), UTypeName<FileSystem>::Get() };
            BuildTemplateName(name, sizeof(name), "kor::UCoreServices", args, 3, "");
            return true;
        }();
        (void)done;
        return name;
    }

    Allocator& GetAllocatorImplementation() { return m_allocator; }
    Pool& GetPoolImplementation() { return m_pool; }
    FileSystem& GetFileSystemImplementation() { return m_fileSystem; }

private:
    // These values index both names and suffixes in MemberName; a new member needs an entry in
    // each array and larger bounds.
    enum Member
    {
        CREATE_MEMORY_POOL,
        INIT
    };

    static const char* MemberName(Member member)
    {
        // 600 bytes are enough: ClassName gives at most 511 characters, and the longer suffix adds
        // 18 plus the terminator.
        static char names[2][600];
        static const bool done = [] {
            const char* suffixes[2] = { "::CreateMemoryPool", "::Init" };
            for (int i = 0; i < 2; ++i)
            {
                names[i][0] = 0;
                detail::AppendText(names[i], sizeof(names[i]), ClassName());
                detail::AppendText(names[i], sizeof(names[i]), suffixes[i]);
            }
            return true;
        }();
        (void)done;
        return names[member];
    }

    // The declaration order fixes the order of construction and destruction, so moving a member
    // changes both.
    Allocator m_allocator;
    Pool m_pool;
    FileSystem m_fileSystem;
    ULogChannel_Discard m_log0;
    ULogChannel_Plain m_log1;
    ULogChannel_Prefixed m_log2;
    ULogChannel_Plain m_log3;
    ULogChannel_Plain m_log4;
    ULogChannel_Plain m_log5;
    ULogChannel_Plain m_log6;
    ULogChannel_Prefixed m_log7;
    ULogChannel* m_logs[LOG_LEVEL_NUM];
};

} // namespace kor
