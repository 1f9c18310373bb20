// The stream steps every reader shares: peeking keeps the position, moves of
// any 64-bit distance reach their offset in steps a file stream accepts, and
// a stream's bytes come as one block, lent by memory streams where the reader
// only looks and copied (with their padding) where it changes them.
#include "kor/Utils/UStream_Block.h"
#include "kor/Utils/UStream_Memory.h"
#include "kor/Utils/UStream_Steps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const uint64_t GiB = 1ull << 30;

// A stream of 'size' bytes that exist only as a function of their offset,
// moved the way the Windows file streams move: a single Skip or StepBack of
// 2^31 bytes or more is refused (the stream fails and stays). It can also
// deliver fewer bytes per read than asked, as a pipe would.
class FarStream : public kor::IStream_Input
{
public:
    explicit FarStream(uint64_t size, uint64_t mostPerRead = UINT64_MAX)
        : m_size(size), m_position(0), m_mostPerRead(mostPerRead), m_largestMove(0)
    {}

    static unsigned char ByteAt(uint64_t offset) { return (unsigned char)(offset ^ (offset >> 29)); }

    unsigned __int64 Serialize(void* buffer, unsigned __int64 count) override
    {
        uint64_t n = m_position < m_size ? m_size - m_position : 0;
        n = n < count ? n : count;
        n = n < m_mostPerRead ? n : m_mostPerRead;
        for (uint64_t i = 0; i < n; ++i)
            static_cast<unsigned char*>(buffer)[i] = ByteAt(m_position + i);
        m_position += n;
        if (n == 0 && count != 0)
            m_failed = true;
        return n;
    }
    void Close() override {}
    bool IsOpen() override { return true; }
    kor::UString GetName() override { return kor::UString("far"); }
    unsigned __int64 GetSize() override { return m_size; }
    unsigned __int64 GetPosition() override { return m_position; }
    void Rewind() override { m_position = 0; }
    void SeekEnd() override { m_position = m_size; }
    IStream_Input& Skip(__int64 count) override { return Move(count); }
    IStream_Input& StepBack(__int64 count) override { return Move(-count); }
    bool IsEnd() override { return m_position >= m_size; }

    uint64_t LargestMove() const { return m_largestMove; }

private:
    IStream_Input& Move(__int64 distance)
    {
        const uint64_t magnitude = distance < 0 ? 0 - uint64_t(distance) : uint64_t(distance);
        if (magnitude > m_largestMove)
            m_largestMove = magnitude;
        if (magnitude >= (1ull << 31) || (distance < 0 && magnitude > m_position))
            m_failed = true;
        else
            m_position += uint64_t(distance);
        return *this;
    }

    uint64_t m_size;
    uint64_t m_position;
    uint64_t m_mostPerRead;
    uint64_t m_largestMove;
};

TEST(StreamSteps, PeekKeepsThePositionAndAnswersShortReads)
{
    const unsigned char data[10] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    const struct
    {
        uint64_t from, asked, got;
    } cases[] = { { 3, 4, 4 }, { 0, 10, 10 }, { 8, 4, 2 }, { 10, 4, 0 }, { 5, 0, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " asked " << c.asked);
        kor::UStream_MemoryInput in(data, sizeof(data));
        kor::SkipBy(in, int64_t(c.from));
        unsigned char out[16] = {};
        EXPECT_EQ(kor::PeekBytes(in, out, c.asked), c.got);
        EXPECT_EQ(in.GetPosition(), c.from);
        EXPECT_EQ(memcmp(out, data + c.from, size_t(c.got)), 0);
    }
}

TEST(StreamSteps, MovesPastTwoGigabytesInStepsTheStreamAccepts)
{
    FarStream far(6 * GiB + 100);
    kor::MoveTo(far, 5 * GiB + 7);
    EXPECT_EQ(far.GetPosition(), 5 * GiB + 7);
    kor::SkipBy(far, -int64_t(3 * GiB));
    EXPECT_EQ(far.GetPosition(), 2 * GiB + 7);
    kor::SkipBy(far, int64_t(4 * GiB));
    EXPECT_EQ(far.GetPosition(), 6 * GiB + 7);
    kor::MoveTo(far, 1);
    EXPECT_EQ(far.GetPosition(), 1u);
    kor::MoveTo(far, 1);
    EXPECT_EQ(far.GetPosition(), 1u);
    EXPECT_FALSE(far.m_failed);
    EXPECT_LE(far.LargestMove(), kor::STREAM_STEP);
    // A peek far into the stream steps back to where it was.
    kor::MoveTo(far, 5 * GiB);
    unsigned char b[3] = {};
    EXPECT_EQ(kor::PeekBytes(far, b, 3), 3u);
    EXPECT_EQ(b[2], FarStream::ByteAt(5 * GiB + 2));
    EXPECT_EQ(far.GetPosition(), 5 * GiB);
}

TEST(StreamSteps, ReadsOnAfterShortReadsUntilTheStreamEnds)
{
    FarStream slow(50, 3);
    kor::MoveTo(slow, 10);
    unsigned char out[64] = {};
    EXPECT_EQ(kor::ReadInSteps(slow, out, 30), 30u);
    EXPECT_EQ(out[29], FarStream::ByteAt(39));
    EXPECT_EQ(kor::ReadInSteps(slow, out, 30), 10u);
    EXPECT_EQ(slow.GetPosition(), 50u);
}

TEST(StreamBlock, MemoryStreamsLendUnlessTheReaderWritesOrPads)
{
    const std::string text = "0123456789";
    const struct
    {
        const char* name;
        kor::UBlockOptions options;
        size_t size;
        bool lent;
    } cases[] = {
        { "plain", {}, 7, true },
        { "limited", { .limit = 4 }, 4, true },
        { "padded", { .padding = 3 }, 7, false },
        { "writable", { .writable = true }, 7, false },
        { "limited and padded", { .limit = 2, .padding = 1, .writable = true }, 2, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        kor::UStream_MemoryInput in(text.data(), text.size());
        kor::SkipBy(in, 3);
        kor::UStream_Block block;
        ASSERT_TRUE(block.ReadRest(in, c.options));
        EXPECT_EQ(block.Size(), c.size);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.Data()), block.Size()), text.substr(3, c.size));
        EXPECT_EQ(in.GetPosition(), 3 + c.size);
        EXPECT_EQ(block.Data() == reinterpret_cast<const unsigned char*>(text.data()) + 3, c.lent);
        EXPECT_EQ(block.Writable() == nullptr, c.lent);
        for (size_t i = 0; i < c.options.padding; ++i)
            EXPECT_EQ(block.Data()[c.size + i], 0) << i;
    }
}

TEST(StreamBlock, CopiesWhatAStreamDeliversAndKeepsItsPaddingBehindIt)
{
    // Three bytes per read: a stream that gives less than it announces keeps
    // what it gave, and the padding follows the bytes that came.
    FarStream slow(100, 3);
    kor::MoveTo(slow, 10);
    kor::UStream_Block block;
    ASSERT_TRUE(block.ReadRest(slow, { .padding = 2 }));
    ASSERT_EQ(block.Size(), 3u);
    EXPECT_EQ(block.Data()[0], FarStream::ByteAt(10));
    EXPECT_EQ(block.Data()[3], 0);
    EXPECT_EQ(block.Data()[4], 0);
    EXPECT_NE(block.Writable(), nullptr);
    EXPECT_EQ(block.Left(1), 2u);
    EXPECT_EQ(block.Left(9), 0u);
    EXPECT_EQ(block.At(4), nullptr);
}

TEST(StreamBlock, ReadsARangeFarIntoAStreamAndCutsItAtTheEnd)
{
    FarStream far(5 * GiB);
    kor::UStream_Block block;
    ASSERT_TRUE(block.ReadAt(far, 4 * GiB + 5, 16));
    ASSERT_EQ(block.Size(), 16u);
    EXPECT_EQ(block.Data()[15], FarStream::ByteAt(4 * GiB + 20));
    EXPECT_LE(far.LargestMove(), kor::STREAM_STEP);
    // Cut at the end of the stream; past it nothing is read and the stream stays.
    ASSERT_TRUE(block.ReadAt(far, 5 * GiB - 4, 100));
    EXPECT_EQ(block.Size(), 4u);
    const uint64_t at = far.GetPosition();
    ASSERT_TRUE(block.ReadAt(far, 5 * GiB + 1, 100));
    EXPECT_EQ(block.Size(), 0u);
    EXPECT_EQ(far.GetPosition(), at);
    EXPECT_FALSE(far.m_failed);
}

TEST(StreamBlock, RefusesWhatWouldNotFitOneContainer)
{
    FarStream far(5 * GiB);
    kor::UStream_Block block;
    EXPECT_FALSE(block.ReadRest(far));
    EXPECT_EQ(block.Size(), 0u);
    EXPECT_EQ(far.GetPosition(), 0u);
    // A limit makes the same stream readable; padding counts against the limit.
    EXPECT_TRUE(block.ReadRest(far, { .limit = 64 }));
    EXPECT_EQ(block.Size(), 64u);
    kor::UStream_MemoryInput small("abc", 3);
    EXPECT_FALSE(block.ReadRest(small, { .padding = size_t(kor::CONTAINER_LIMIT) }));
    EXPECT_EQ(small.GetPosition(), 0u);
}

} // namespace
