// Compress, checked by zlib's inflate (every stream must give back the input)
// and by the block layout the reference decoder reports (stored fall-backs,
// final flags, one dynamic block per 1 MiB segment).
#include "kor/Utils/UCompressor.h"

#include "DeflateOracle.h"
#include "DeflateTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using deflate_oracle::BlockInfo;
using deflate_test::Bytes;

const unsigned SEGMENT = 1u << 20;

Bytes Compressed(const Bytes& data)
{
    static kor::UCompressor compressor; // one object for every call, as callers reuse it
    kor::UArray<unsigned char> out;
    EXPECT_TRUE(kor::Compress(data.data(), unsigned(data.size()), compressor, out));
    const long long n = (long long)data.size();
    EXPECT_GE(out.Max(), n + 5 * (n / 32768) + 5);
    return Bytes(out.GetData(), out.GetData() + out.Num());
}

// Compresses, checks that zlib and our decoder both give the input back, and
// returns the block layout.
std::vector<BlockInfo> RoundTrip(const Bytes& data, const char* what)
{
    const Bytes z = Compressed(data);
    Bytes back;
    EXPECT_TRUE(deflate_test::ZlibInflate(z.data(), z.size(), data.size(), back)) << what;
    EXPECT_TRUE(back == data) << what << ": zlib gives other bytes";

    static kor::UCompressor compressor;
    kor::UArray<unsigned char> ours;
    EXPECT_TRUE(kor::Decompress(z.data(), unsigned(z.size()), compressor, ours)) << what;
    EXPECT_TRUE(ours.Num() == int(data.size()) && std::equal(data.begin(), data.end(), ours.GetData())) << what;

    std::vector<BlockInfo> blocks;
    Bytes oracle;
    EXPECT_TRUE(deflate_oracle::Decompress(z.data(), z.size(), oracle, &blocks)) << what;
    // Only the last block is final, and nothing follows it but padding.
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i].final, i + 1 == blocks.size()) << what << " block " << i;
    return blocks;
}

Bytes Random(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = (unsigned char)rng();
    return b;
}

// Compressible text of n bytes made of words.
Bytes Words(size_t n, unsigned seed)
{
    static const char* words[] = { "alpha ", "beta ", "gamma ", "delta ", "epsilon\n", "zeta ", "eta ", "theta, " };
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n)
    {
        const char* w = words[rng() % 8];
        b.insert(b.end(), w, w + strlen(w));
    }
    b.resize(n);
    return b;
}

TEST(Deflate, EmptyInputWritesNothing)
{
    kor::UCompressor compressor;
    kor::UArray<unsigned char> out;
    EXPECT_FALSE(kor::Compress(nullptr, 0, compressor, out));
    EXPECT_EQ(out.Num(), 0);
}

TEST(Deflate, UpToFourBytesAreOneFinalStoredBlock)
{
    for (unsigned n = 1; n <= 4; ++n)
    {
        const Bytes data = Random(n, n);
        const Bytes z = Compressed(data);
        EXPECT_EQ(z.size(), n + 5);
        const std::vector<BlockInfo> blocks = RoundTrip(data, "tiny");
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].type, 0);
        EXPECT_EQ(blocks[0].storedLength, n);
    }
}

TEST(Deflate, IncompressibleInputBecomesStoredBlocks)
{
    const std::vector<BlockInfo> blocks = RoundTrip(Random(200000, 1), "random");
    ASSERT_EQ(blocks.size(), 4u);
    const size_t lengths[4] = { 65535, 65535, 65535, 200000 - 3 * 65535 };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(blocks[i].type, 0);
        EXPECT_EQ(blocks[i].storedLength, lengths[i]);
    }
}

TEST(Deflate, OneDynamicBlockPerSegment)
{
    const Bytes zeros(3 * SEGMENT, 0);
    const Bytes z = Compressed(zeros);
    EXPECT_LT(z.size(), 12000u);
    const std::vector<BlockInfo> blocks = RoundTrip(zeros, "zeros");
    ASSERT_EQ(blocks.size(), 3u);
    for (const BlockInfo& b : blocks)
        EXPECT_EQ(b.type, 2);
}

// A non-final dynamic block ending mid-byte, then a segment that falls back
// to stored blocks: the stored header begins at the very next bit.
TEST(Deflate, StoredFallbackStartsWhereTheDynamicBlockEnded)
{
    bool midByte = false;
    for (unsigned seed = 0; seed < 16 && !midByte; ++seed)
    {
        Bytes data = Words(SEGMENT, seed);
        const Bytes tail = Random(100000, seed);
        data.insert(data.end(), tail.begin(), tail.end());
        const std::vector<BlockInfo> blocks = RoundTrip(data, "dynamic then stored");
        ASSERT_EQ(blocks.size(), 3u);
        EXPECT_EQ(blocks[0].type, 2);
        EXPECT_EQ(blocks[1].type, 0);
        EXPECT_EQ(blocks[1].storedLength, 65535u);
        EXPECT_EQ(blocks[2].storedLength, 100000u - 65535u);
        midByte = blocks[1].startBit % 8 != 0;
    }
    EXPECT_TRUE(midByte) << "no input ended its dynamic block in mid-byte";
}

// A segment without any match (every three-byte sequence occurs once) still
// gets a dynamic block, with HDIST 2 and both distance lengths 0.
TEST(Deflate, SegmentWithoutMatches)
{
    // De Bruijn sequence over 16 letters, window 3.
    Bytes data;
    std::vector<int> a(4 * 3, 0);
    std::function<void(int, int)> db = [&](int t, int p) {
        if (t > 3)
        {
            if (3 % p == 0)
                for (int j = 1; j <= p; ++j)
                    data.push_back((unsigned char)('a' + a[size_t(j)]));
            return;
        }
        a[size_t(t)] = a[size_t(t - p)];
        db(t + 1, p);
        for (int j = a[size_t(t - p)] + 1; j < 16; ++j)
        {
            a[size_t(t)] = j;
            db(t + 1, t);
        }
    };
    db(1, 1);
    ASSERT_EQ(data.size(), 4096u);
    const std::vector<BlockInfo> blocks = RoundTrip(data, "no matches");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].type, 2);
    EXPECT_EQ(blocks[0].hdist, 2);
    EXPECT_EQ(blocks[0].distanceLengths, std::vector<int>({ 0, 0 }));
}

TEST(Deflate, SegmentBoundaries)
{
    // Exactly one segment, one byte more, and a last segment below 4 bytes
    // (stored, final, after a non-final dynamic block).
    for (size_t n : { size_t(SEGMENT), size_t(SEGMENT) + 1, size_t(SEGMENT) + 2, 2 * size_t(SEGMENT) + 3 })
    {
        const std::vector<BlockInfo> blocks = RoundTrip(Words(n, unsigned(n)), "boundary");
        const size_t segments = (n + SEGMENT - 1) / SEGMENT;
        ASSERT_EQ(blocks.size(), segments);
        if (n % SEGMENT && n % SEGMENT < 4)
        {
            EXPECT_EQ(blocks.back().type, 0);
        }
    }
}

TEST(Deflate, CorpusInflatesWithZlib)
{
    std::mt19937 rng(9);
    for (int i = 0; i < 200; ++i)
    {
        const size_t n = 1 + rng() % 3000;
        Bytes b = (i % 2) ? Words(n, unsigned(i)) : Random(n, unsigned(i));
        if (i % 5 == 0)
            for (auto& x : b)
                x = (unsigned char)(x % 3);
        RoundTrip(b, "small");
    }
    const Bytes text = deflate_test::SourceText();
    ASSERT_GT(text.size(), 10000u);
    RoundTrip(text, "source text");
    // Long matches at every distance up to the window, and runs of each length.
    Bytes repeats;
    for (size_t d = 1; repeats.size() < 3 * SEGMENT; d = d * 3 + 1)
    {
        const Bytes r = Random(d % 40000 + 1, unsigned(d));
        for (int k = 0; k < 4; ++k)
            repeats.insert(repeats.end(), r.begin(), r.end());
    }
    RoundTrip(repeats, "repeats");
}

TEST(Deflate, RealImageData)
{
    REQUIRE_TESTDATA("bench", dir);
    for (const auto& path : deflate_test::BenchImages())
    {
        const Bytes pixels = deflate_test::ReadImageData(path);
        ASSERT_FALSE(pixels.empty()) << path;
        RoundTrip(pixels, path.filename().string().c_str());
    }
}

} // namespace
