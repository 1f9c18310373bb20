// The nothrow buffer: growth keeps the records, a size whose bytes overflow or
// pass the container limit is refused before anything is asked of memory, and
// an allocation that fails leaves the buffer as it was. The nothrow array
// allocation is replaced in this program so a test can make it fail and see
// every request.
#include "kor/Utils/UBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

namespace {

size_t g_requests = 0;
size_t g_largest = 0;
bool g_fail = false;

} // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    ++g_requests;
    if (size > g_largest)
        g_largest = size;
    if (g_fail)
        return nullptr;
    try
    {
        return ::operator new[](size);
    }
    catch (...)
    {
        return nullptr;
    }
}

namespace {

struct Record
{
    uint32_t a;
    uint16_t b;
};

class BufferTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_requests = g_largest = 0;
        g_fail = false;
    }
    void TearDown() override { g_fail = false; }
};

TEST_F(BufferTest, GrowthKeepsTheRecordsHeld)
{
    kor::UBuffer<Record> buffer;
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_TRUE(buffer.Push(Record{ i, uint16_t(i * 3) }));
    ASSERT_EQ(buffer.Num(), 1000u);
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(buffer[i].a, i);
    // Doubling from 64: a thousand pushes cost a handful of allocations.
    EXPECT_LE(g_requests, 5u);
    Record* more = buffer.Append(24);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more, buffer.Data() + 1000);
    EXPECT_EQ(buffer.Num(), 1024u);
    buffer.Truncate(10);
    EXPECT_EQ(buffer.Num(), 10u);
    EXPECT_EQ(buffer[9].b, 27);
}

TEST_F(BufferTest, RefusesCountsWhoseBytesOverflowOrPassTheLimit)
{
    // Records of 8 bytes: 2^61 of them wrap a 64-bit byte count to 0, and
    // one past MOST passes the container limit.
    const struct
    {
        const char* name;
        uint64_t count;
    } cases[] = {
        { "bytes wrap to zero", 1ull << 61 },
        { "bytes wrap past zero", (1ull << 61) + 3 },
        { "largest count", UINT64_MAX },
        { "one past the limit", kor::UBuffer<uint64_t>::MOST + 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        kor::UBuffer<uint64_t> buffer;
        ASSERT_TRUE(buffer.Push(7));
        g_requests = 0;
        EXPECT_FALSE(buffer.Reserve(c.count));
        EXPECT_FALSE(buffer.Resize(c.count));
        EXPECT_EQ(buffer.Append(c.count), nullptr);
        EXPECT_EQ(g_requests, 0u);
        EXPECT_EQ(buffer.Num(), 1u);
        EXPECT_EQ(buffer[0], 7u);
    }
    // An extra count that wraps the sum with the records held.
    kor::UBuffer<unsigned char> bytes;
    ASSERT_TRUE(bytes.Resize(5));
    EXPECT_FALSE(bytes.Reserve(UINT64_MAX - 2));
    EXPECT_EQ(bytes.Num(), 5u);
}

TEST_F(BufferTest, AFailedAllocationLeavesTheBufferAsItWas)
{
    kor::UBuffer<int> buffer;
    ASSERT_TRUE(buffer.Resize(3));
    const size_t max = buffer.Max();
    ASSERT_TRUE(buffer.Resize(max));
    for (size_t i = 0; i < max; ++i)
        buffer[i] = int(i);
    const int* before = buffer.Data();
    g_fail = true;
    EXPECT_FALSE(buffer.Reserve(1));
    EXPECT_FALSE(buffer.Push(-1));
    EXPECT_EQ(buffer.Append(2), nullptr);
    // Handing over fewer records than the storage holds needs an exact
    // block: it fails and keeps them.
    buffer.Truncate(3);
    EXPECT_EQ(buffer.Release(), nullptr);
    g_fail = false;
    EXPECT_EQ(buffer.Data(), before);
    EXPECT_EQ(buffer.Max(), max);
    ASSERT_EQ(buffer.Num(), 3u);
    EXPECT_EQ(buffer[2], 2);
}

TEST_F(BufferTest, GrowsTowardsAKnownMostAndHandsOverExactly)
{
    kor::UBuffer<unsigned char> buffer;
    ASSERT_TRUE(buffer.Reserve(100, 1000));
    EXPECT_GE(buffer.Max(), 100u);
    // From 640 a doubling would take 1280: past the known final size it stops there.
    ASSERT_TRUE(buffer.Resize(600));
    EXPECT_EQ(buffer.Max(), 640u);
    ASSERT_TRUE(buffer.Reserve(300, 1000));
    EXPECT_EQ(buffer.Max(), 1000u);
    ASSERT_TRUE(buffer.Resize(900));
    buffer[899] = 42;
    g_largest = 0;
    unsigned char* exact = buffer.Release();
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(g_largest, 900u);
    EXPECT_EQ(exact[899], 42);
    EXPECT_EQ(buffer.Num(), 0u);
    EXPECT_EQ(buffer.Data(), nullptr);
    delete[] exact;
    // An empty buffer hands over one byte, so an empty result is not a failure.
    unsigned char* none = buffer.Release();
    EXPECT_NE(none, nullptr);
    delete[] none;
}

} // namespace
