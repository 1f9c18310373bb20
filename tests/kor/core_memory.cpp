// UMemoryPool counters and the exact statistics report, and the system
// allocators' failure message.
#include "CoreRecordingTarget.h"

#include "kor/CoreServices/Implementations/UMemoryPool.h"
#include "kor/CoreServices/Implementations/ANSI/UMemoryAllocator_ANSI.h"
#include "kor/CoreServices/Implementations/Windows/UMemoryAllocator_Windows.h"
#include "kor/CoreServices/Implementations/UCoreServices_ANSI.h"
#include "kor/Portability.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Collects one report through a channel of its own, so that no other output can mix with it. It
// also checks that the whole report is sent as a single piece, which keeps its lines together.
std::string ReportOf(kor::UMemoryPool& pool)
{
    kor::ULogChannel channel;
    RecordingTarget target;
    channel.AddTarget(&target);
    pool.WriteStatistics(channel);
    // One message: Begin, one piece of text, End.
    EXPECT_EQ(target.m_pieces.size(), 3u);
    EXPECT_EQ(target.m_pieces.front(), "<B>");
    EXPECT_EQ(target.m_pieces.back(), "<E>");
    return target.Text();
}

} // namespace

TEST(CoreMemory, FreshPoolReport)
{
    kor::UMemoryPool pool;
    // The minimum starts at the largest 32-bit value so that the first real allocation lowers it.
    // Divided by 1048576 that is just under 4096 and rounds to 4096.0000. The average is 0 as long
    // as there is nothing to divide by.
    EXPECT_EQ(ReportOf(pool), "memory allocator statistics:\r\n"
                              "    memory currently used: 0 bytes (0.0000MB)\r\n"
                              "    number of current allocations: 0\r\n"
                              "    number of maximum allocations: 0\r\n"
                              "    number of cumulated allocations: 0\r\n"
                              "    cumulated allocation overhead: 0 bytes (0.0000MB)\r\n"
                              "    average allocation size: 0 bytes (0.0000MB)\r\n"
                              "    minimum allocation size: 4294967295 bytes (4096.0000MB)\r\n"
                              "    maximum allocation size: 0 bytes (0.0000MB)\r\n"
                              "    current number of zero-size allocations: 0\r\n"
                              "    maximum number of zero-size allocations: 0\r\n");
}

TEST(CoreMemory, CountersFollowAllocationsAndReleases)
{
    kor::UMemoryPool pool;
    EXPECT_TRUE(pool.Init(4096));
    // Both blocks are live before the first is released, so the peak is 2 while the current count
    // falls back to 1.
    void* ten = pool.Allocate(10, "a");
    void* thirty = pool.Allocate(30, "b");
    ASSERT_TRUE(ten && thirty);
    memset(ten, 1, 10);
    memset(thirty, 2, 30);
    pool.Release(ten, "c");
    kor::UMemoryPool::Statistics s = pool.GetStatistics();
    // Bytes in use are measured as the heap reports the live block.
    EXPECT_EQ(s.m_bytesInUse, (__int64)kor::HeapBlockSize(thirty));
    // The heap may hand out more than was asked for, so the request of 30 bytes is only a lower
    // limit.
    EXPECT_GE(s.m_bytesInUse, 30);
    EXPECT_EQ(s.m_currentAllocations, 1);
    EXPECT_EQ(s.m_maximumAllocations, 2u);
    EXPECT_EQ(s.m_cumulatedAllocations, 2u);
    // Minimum and maximum record the requested sizes, unlike the bytes in use, which follow the
    // heap's block sizes.
    EXPECT_EQ(s.m_minimumSize, 10u);
    EXPECT_EQ(s.m_maximumSize, 30u);
    pool.Release(thirty, "d");
    s = pool.GetStatistics();
    EXPECT_EQ(s.m_bytesInUse, 0);
    EXPECT_EQ(s.m_currentAllocations, 0);
    // Releasing everything brings the current values back to zero but leaves the peak.
    EXPECT_EQ(s.m_maximumAllocations, 2u);
    pool.Destroy();
}

TEST(CoreMemory, ZeroSizeAllocationsAndNullReleases)
{
    kor::UMemoryPool pool;
    // A request for zero bytes returns null and is counted apart: neither the cumulated count nor
    // the minimum size changes, or the minimum would drop to 0 for good.
    EXPECT_EQ(pool.Allocate(0, "z"), nullptr);
    kor::UMemoryPool::Statistics s = pool.GetStatistics();
    EXPECT_EQ(s.m_currentZeroSize, 1);
    EXPECT_EQ(s.m_maximumZeroSize, 1u);
    EXPECT_EQ(s.m_cumulatedAllocations, 0u);
    EXPECT_EQ(s.m_minimumSize, 4294967295u);
    // Releasing null is taken as the counterpart of a zero-size allocation. One allocation and two
    // releases give 1 - 2 = -1, so this counter has to be signed.
    pool.Release(nullptr, "z");
    pool.Release(nullptr, "z");
    s = pool.GetStatistics();
    EXPECT_EQ(s.m_currentZeroSize, -1);
    EXPECT_EQ(s.m_maximumZeroSize, 1u);
    EXPECT_EQ(s.m_currentAllocations, 0);

    void* block = pool.Allocate(1048576, "m");
    ASSERT_TRUE(block);
    // Taken while the block is live, since the report has to show one current allocation.
    const std::string report = ReportOf(pool);
    pool.Release(block, "m");
    EXPECT_NE(report.find("    current number of zero-size allocations: -1\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("    minimum allocation size: 1048576 bytes (1.0000MB)\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("    maximum allocation size: 1048576 bytes (1.0000MB)\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("    number of current allocations: 1\r\n"), std::string::npos) << report;
}

TEST(CoreMemory, NegativeBytesInUsePrintWithASign)
{
    kor::UMemoryPool pool;
    // A block the pool did not hand out: the counters go below zero.
    void* foreign = malloc(2097152);
    ASSERT_TRUE(foreign);
    // The size has to be read before the release, as the block is gone afterwards.
    const size_t size = kor::HeapBlockSize(foreign);
    pool.Release(foreign, "x");
    const std::string report = ReportOf(pool);
    char expected[128];
    // The expected line is built at run time because the heap decides the real block size. Both
    // the bytes and the megabytes have to carry the minus sign.
    snprintf(expected, sizeof(expected), "    memory currently used: -%zu bytes (-%.4fMB)\r\n", size, size / 1048576.0);
    EXPECT_NE(report.find(expected), std::string::npos) << report;
    EXPECT_NE(report.find("    number of current allocations: -1\r\n"), std::string::npos) << report;
}

TEST(CoreMemory, ConcurrentCountersStayConsistent)
{
    kor::UMemoryPool pool;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&pool] {
            // Each thread holds at most one block at a time, so four threads can never have more
            // than four live. The sizes run from 16 + 0 to 16 + 63 = 79, and 4 * 2000 rounds give
            // the 8000 allocations expected below.
            for (int i = 0; i < 2000; ++i)
                pool.Release(pool.Allocate(16 + i % 64, "t"), "t");
        });
    // The counters are read only after all threads have ended, otherwise the zero checks could
    // meet a block still in use.
    for (std::thread& thread : threads)
        thread.join();
    const kor::UMemoryPool::Statistics s = pool.GetStatistics();
    EXPECT_EQ(s.m_bytesInUse, 0);
    EXPECT_EQ(s.m_currentAllocations, 0);
    EXPECT_EQ(s.m_cumulatedAllocations, 8000u);
    // Only an upper limit can be checked here, since how far the threads overlap depends on the
    // scheduler.
    EXPECT_LE(s.m_maximumAllocations, 4u);
    EXPECT_EQ(s.m_minimumSize, 16u);
    EXPECT_EQ(s.m_maximumSize, 79u);
}

namespace {

// Routes the accessor to a local core services object whose channel 7
// records, for the allocators' failure messages.
class CoreAllocators : public ::testing::Test
{
protected:
    // The allocators find their log through the global accessor, so it is pointed at this
    // fixture's object. The target goes directly on the channel, which avoids the shared holders.
    void SetUp() override
    {
        s_services = &m_services;
        m_services.GetLog(7).AddTarget(&m_target);
        m_previous = kor::SetCoreServicesAccessor([]() -> kor::ICoreServices& { return *s_services; });
    }
    // Runs while the fixture's members still exist, so the accessor never refers to a destroyed
    // object.
    void TearDown() override { kor::SetCoreServicesAccessor(m_previous); }

    // Static because the accessor is a plain function pointer and its lambda cannot capture the
    // fixture.
    static kor::ICoreServices* s_services;
    kor::UCoreServices_ANSI m_services;
    RecordingTarget m_target;
    kor::CoreServicesAccessor m_previous = nullptr;
};

kor::ICoreServices* CoreAllocators::s_services = nullptr;

} // namespace

TEST_F(CoreAllocators, AnsiAllocatorAllocatesAndReleases)
{
    kor::UMemoryAllocator_ANSI allocator;
    void* block = allocator.Allocate(100, "global operator new");
    ASSERT_TRUE(block);
    memset(block, 0xab, 100);
    allocator.Release(block, "global operator delete");
    // Success is silent: the channel hears from the allocator only when something fails.
    EXPECT_TRUE(m_target.m_pieces.empty());
}

TEST_F(CoreAllocators, WindowsAllocatorGivesZeroedPagesAndReportsFailures)
{
    kor::platform_windows::UMemoryAllocator_Windows allocator;
    unsigned char* block = static_cast<unsigned char*>(allocator.Allocate(100, "global operator new"));
    ASSERT_TRUE(block);
    // Whole pages, zero-filled by the system: the block starts on a page and its
    // first page is all there.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4096, 0u);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(block[i], 0) << i;
    // The last byte of the page can be written although only 100 bytes were requested.
    block[4095] = 1;
    allocator.Release(block, "global operator delete");
    EXPECT_TRUE(m_target.m_pieces.empty());

    // No system serves a zero-byte reservation.
    EXPECT_EQ(allocator.Allocate(0, "global operator new"), nullptr);
    // The failure is reported as well as returned: the message carries the requested size and the
    // caller's location text, and channel 7 adds the prefix.
    EXPECT_EQ(m_target.m_pieces,
              (std::vector<std::string>{
                  "<B>", "WARNING: ", "memory allocation of 0 bytes from location \"global operator new\" failed",
                  "\r\n", "<E>" }));

    // Drops the pieces of the failed allocation, so that the comparison below sees the release
    // message alone.
    m_target.m_pieces.clear();
    int local = 0;
    // An address on the stack was never reserved by the system, so the release is refused. Release
    // returns no result, which makes the log message the only sign of it.
    allocator.Release(&local, "global operator delete[]");
    EXPECT_EQ(m_target.Text(), "WARNING: memory release from location \"global operator delete[]\" failed\r\n");
}
