// Memory streams: reads that run out, the clamped Skip and StepBack moves, and
// the output stream's growth and fixed-capacity refusal.
#include "kor/Utils/UStream_Memory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

// Drives the memory input and output streams call by call and checks the returned byte counts, the
// position and the m_failed flag. For input, the position stays between 0 and the block's size,
// and running out or moving onto the end sets m_failed, which a Rewind leaves set. For output, the
// tests look into the array behind the stream, whose Num and Max show what was written and what
// storage is held. Each test builds its own streams, so their order does not matter.
TEST(MemoryInput, ReadsUntilTheEndThenFails)
{
    const char data[] = "abcdef";
    kor::UStream_MemoryInput in(data, 6);
    EXPECT_TRUE(in.IsOpen());
    EXPECT_EQ(in.GetSize(), 6u);
    EXPECT_EQ(in.GetName(), "");
    char buffer[16] = {};
    EXPECT_EQ(in.Serialize(nullptr, 3), 0u); // nothing to copy into: no failure
    EXPECT_EQ(in.Serialize(buffer, 0), 0u);
    EXPECT_FALSE(in.m_failed);
    EXPECT_EQ(in.Serialize(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(in.Serialize(buffer, 10), 2u); // short read at the end
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_FALSE(in.m_failed);
    EXPECT_TRUE(in.IsEnd());
    EXPECT_EQ(in.Serialize(buffer, 1), 0u);
    EXPECT_TRUE(in.m_failed);
    in.Rewind();
    EXPECT_EQ(in.Serialize(buffer, 1), 1u);
    EXPECT_TRUE(in.m_failed); // sticky
    in.SeekEnd();
    EXPECT_EQ(in.GetPosition(), 6u);
    in.Close();
    EXPECT_FALSE(in.IsOpen());
    EXPECT_EQ(in.GetSize(), 0u);
}

TEST(MemoryInput, EmptyAndNullBlocks)
{
    // The claimed size of 10 is ignored for a null block: the size reads 0 and the stream starts
    // at its end.
    kor::UStream_MemoryInput none(nullptr, 10);
    EXPECT_FALSE(none.IsOpen());
    EXPECT_EQ(none.GetSize(), 0u);
    EXPECT_TRUE(none.IsEnd());
    char c;
    EXPECT_EQ(none.Serialize(&c, 1), 0u);
    EXPECT_TRUE(none.m_failed);
    // A valid pointer with size 0 is not open either, so IsOpen needs both a block and at least
    // one byte.
    kor::UStream_MemoryInput empty("x", 0);
    EXPECT_FALSE(empty.IsOpen());
    EXPECT_TRUE(empty.IsEnd());
}

struct MoveCase
{
    const char* name;
    unsigned long long start;
    bool skip; // Skip or StepBack
    long long count;
    unsigned long long position;
    bool failed;
};

TEST(MemoryInput, SkipAndStepBackEdges)
{
    // The block holds 4 bytes, so valid read positions are 0 to 3. Standing on 4 after a Skip is a
    // failure even for a count of 0, while StepBack may land exactly on 0. LLONG_MIN has no
    // positive counterpart in long long, so turning it into the opposite move by plain negation
    // would overflow; its rows expect the clamped end of the block instead.
    const MoveCase cases[] = {
        { "skip to the last byte", 0, true, 3, 3, false },
        { "skip onto the end fails", 0, true, 4, 4, true },
        { "skip zero at the end fails", 4, true, 0, 4, true },
        { "skip far beyond", 1, true, LLONG_MAX, 4, true },
        { "negative skip steps back", 3, true, -2, 1, false },
        { "most negative skip rewinds", 3, true, LLONG_MIN, 0, true },
        { "step back to the start", 2, false, 2, 0, false },
        { "step back too far rewinds", 2, false, 5, 0, true },
        { "negative step back skips", 1, false, -2, 3, false },
        { "most negative step back ends", 1, false, LLONG_MIN, 4, true },
    };
    const char data[4] = { 1, 2, 3, 4 };
    for (const MoveCase& c : cases)
    {
        kor::UStream_MemoryInput in(data, 4);
        in.Skip((long long)c.start);
        // Skip is also used to reach the start, and a start of 4 already sets the sticky flag.
        // Clearing it makes the last column report the tested move alone.
        in.m_failed = false;
        kor::IStream_Input& result = c.skip ? in.Skip(c.count) : in.StepBack(c.count);
        EXPECT_EQ(&result, &in) << c.name;
        EXPECT_EQ(in.GetPosition(), c.position) << c.name;
        EXPECT_EQ(in.m_failed, c.failed) << c.name;
    }
}

TEST(MemoryOutput, GrowsAndAppends)
{
    kor::UStream_MemoryOutput out;
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(out.GetName(), "");
    std::string expected;
    for (int i = 0; i < 300; ++i)
    {
        const std::string piece = std::to_string(i) + ",";
        EXPECT_EQ(out.Serialize(piece.data(), piece.size()), piece.size());
        expected += piece;
    }
    EXPECT_EQ(out.Serialize(nullptr, 5), 0u);
    EXPECT_EQ(out.Serialize("x", 0), 0u);
    // An ASSERT, because the next check reads expected.size() bytes straight from the array. The
    // pieces add up to 10 * 2 + 90 * 3 + 200 * 4 = 1090 bytes.
    ASSERT_EQ(out.GetArray().Num(), int(expected.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetArray().GetData()), expected.size()), expected);
    EXPECT_FALSE(out.m_failed);
    EXPECT_TRUE(out.IsOpen());
    const int capacity = out.GetArray().Max();
    out.Reset();
    EXPECT_EQ(out.GetArray().Num(), 0);
    EXPECT_EQ(out.GetArray().Max(), capacity); // storage kept
    out.Serialize("ab", 2);
    out.Close();
    EXPECT_EQ(out.GetArray().Num(), 0);
    // A new stream is not open, yet a closed one with no bytes left is, so IsOpen does not follow
    // the number of bytes held.
    EXPECT_TRUE(out.IsOpen());
}

TEST(MemoryOutput, FixedCapacityRefusesWhatDoesNotFit)
{
    unsigned char bytes[65];
    memset(bytes, 7, sizeof bytes);
    kor::UStream_MemoryOutput out(false);
    out.GetArray().SetMax(64);
    // A write is all or nothing: 65 bytes into room for 64 store none rather than the first 64.
    EXPECT_EQ(out.Serialize(bytes, 65), 0u);
    EXPECT_EQ(out.GetArray().Num(), 0);
    EXPECT_TRUE(out.m_failed); // a refused write is a failure of the stream
    // The failure flag does not block later writes; one that fits exactly still goes through.
    EXPECT_EQ(out.Serialize(bytes, 64), 64u);
    EXPECT_EQ(out.Serialize(bytes, 1), 0u);
    EXPECT_EQ(out.GetArray().Num(), 64);
    EXPECT_EQ(out.GetArray().Max(), 64);
}

} // namespace
