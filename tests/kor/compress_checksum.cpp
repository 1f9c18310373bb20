// Crc32 and Adler32 against zlib's crc32 and adler32 on buffers of many
// lengths and alignments, continued across splits, plus the known values.
#include "kor/Utils/UCompressor.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

// Compares the CRC-32 and Adler-32 functions with fixed known values and with zlib on the same
// buffers, then rebuilds a CRC by hand from the exposed table. The buffers come from a generator
// with a fixed seed, so a failing length and offset can be reproduced.
std::vector<unsigned char> RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<unsigned char> b(n);
    for (auto& x : b)
        x = (unsigned char)rng();
    return b;
}

TEST(Checksum, KnownValues)
{
    const unsigned char iend[4] = { 'I', 'E', 'N', 'D' };
    EXPECT_EQ(kor::Crc32(0, 4, iend), 0xAE426082u);
    // With length 0 the data pointer may be null, and the result is the checksum's starting value:
    // 0 for CRC-32, 1 for Adler-32.
    EXPECT_EQ(kor::Crc32(0, 0, nullptr), 0u);
    EXPECT_EQ(kor::Adler32(nullptr, 0), 1u);
    const unsigned char digits[9] = { '1', '2', '3', '4', '5', '6', '7', '8', '9' };
    EXPECT_EQ(kor::Crc32(0, 9, digits), 0xCBF43926u);
    EXPECT_EQ(kor::Adler32(digits, 9), 0x091E01DEu);
}

TEST(Checksum, EqualZlibOnManyLengthsAndSplits)
{
    const std::vector<unsigned char> data = RandomBytes(70000, 1);
    std::mt19937 rng(2);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    // 5552 is the most bytes Adler-32 can add up in 32 bits before it must reduce modulo 65521, so
    // the lengths step around that limit and its double.
    for (size_t n : { 5551, 5552, 5553, 11104, 65521, 69999 })
        lengths.push_back(n);
    for (size_t n : lengths)
        for (size_t offset : { 0, 1, 3, 7 })
        {
            // Length 69999 still fits at offset 1, ending exactly at 70000, but is skipped at 3
            // and 7.
            if (offset + n > data.size())
                continue;
            const unsigned char* p = data.data() + offset;
            const unsigned long zcrc = crc32(0, p, uInt(n));
            ASSERT_EQ(kor::Crc32(0, unsigned(n), p), zcrc) << n << " at " << offset;
            ASSERT_EQ(kor::Adler32(p, unsigned(n)), adler32(1, p, uInt(n))) << n << " at " << offset;
            // The split may be 0 or n, so either part can be empty.
            const size_t split = n ? rng() % (n + 1) : 0;
            ASSERT_EQ(kor::Crc32(kor::Crc32(0, unsigned(split), p), unsigned(n - split), p + split), zcrc);
        }
    // All ones stress Adler-32's deferred modulo.
    const std::vector<unsigned char> ones(1000000, 0xFF);
    EXPECT_EQ(kor::Adler32(ones.data(), unsigned(ones.size())), adler32(1, ones.data(), uInt(ones.size())));
    EXPECT_EQ(kor::Crc32(0, unsigned(ones.size()), ones.data()), crc32(0, ones.data(), uInt(ones.size())));
}

// The plain 256-entry table, run over a chunk directly, gives the same result.
TEST(Checksum, TableRunDirectlyGivesTheSameCrc)
{
    const unsigned int* table = kor::Crc32Table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[1], 0x77073096u);
    EXPECT_EQ(table[255], 0x2D02EF8Du);
    const std::vector<unsigned char> data = RandomBytes(1000, 3);
    // The table leaves out CRC-32's inversions, so the loop starts from all ones and the result is
    // inverted at the end.
    unsigned int c = 0xFFFFFFFFu;
    for (unsigned char b : data)
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    EXPECT_EQ(~c, kor::Crc32(0, unsigned(data.size()), data.data()));
}

} // namespace
