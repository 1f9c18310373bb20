// The row filters undone: every filter at every filter unit against a plain
// byte-at-a-time reconstruction on random rows (alone and in pairs), one-byte
// Paeth over every (left, up, upper left) triple, and random filtered images
// at every pixel size decoded against libpng.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "PngFiles.h"
#include "UnfilterReference.h"
#include "rez/Image/LLoader_Image_PNG.h"

namespace {

using Base = rez::LLoader_Image_PNG_Base;

using testcommon::ReferencePaeth;
using testcommon::ReferenceUnfilter;

// Uniform bytes, or values close together so that the predictor's ties and
// boundaries come up often.
std::vector<unsigned char> RandomBytes(std::mt19937& rng, size_t n, bool close)
{
    std::vector<unsigned char> v(n);
    const int base = int(rng() & 255);
    for (auto& b : v)
        b = (unsigned char)(close ? base + int(rng() % 7) - 3 : int(rng() & 255));
    return v;
}

TEST(PngUnfilter, EveryFilterAtEveryUnitMatchesTheByteLoop)
{
    std::mt19937 rng(7);
    const size_t pixelCounts[] = { 1, 2, 3, 5, 7, 15, 16, 17, 31, 33, 64, 100, 257 };
    for (unsigned int unit : { 1u, 2u, 3u, 4u, 6u, 8u })
        for (unsigned int filter = 0; filter <= 5; ++filter)
            for (size_t pixels : pixelCounts)
                for (int trial = 0; trial < 6; ++trial)
                {
                    const size_t n = pixels * unit;
                    const bool close = trial & 1;
                    const bool firstRow = trial == 4;
                    const std::vector<unsigned char> prev =
                        firstRow ? std::vector<unsigned char>(n + 16, 0) : RandomBytes(rng, n + 16, close);
                    std::vector<unsigned char> row = RandomBytes(rng, n + 16, close);
                    std::vector<unsigned char> expected = row;
                    ReferenceUnfilter(unit, filter, expected.data(), prev.data(), n);
                    const std::vector<unsigned char> prevCopy = prev;
                    Base::UnfilterRow(unit, filter, row.data(), prev.data(), n);
                    // The bytes past the row are compared too: nothing beyond n is written.
                    ASSERT_EQ(row, expected)
                        << "unit " << unit << " filter " << filter << " pixels " << pixels << " trial " << trial;
                    ASSERT_EQ(prev, prevCopy);
                }
}

// Alpha planes are smooth: long runs where one guess of the one-byte Paeth
// holds, rows that repeat the one above, and a single change late in a row.
// Each shape against the byte loop, at lengths around the 16-byte blocks.
TEST(PngUnfilter, OneBytePaethOnStructuredRows)
{
    struct Shape
    {
        const char* name;
        unsigned char (*prev)(size_t i);
        unsigned char (*residual)(size_t i, size_t n);
    };
    const Shape shapes[] = {
        { "repeat a ramp", [](size_t i) { return (unsigned char)(i * 255 / 3839); },
          [](size_t, size_t) {
              return (unsigned char)0;
          } },
        { "repeat noise", [](size_t i) { return (unsigned char)(i * 2654435761u >> 13); },
          [](size_t, size_t) {
              return (unsigned char)0;
          } },
        { "one change in the last byte", [](size_t i) { return (unsigned char)(i / 7); },
          [](size_t i, size_t n) {
              return (unsigned char)(i + 1 == n ? 9 : 0);
          } },
        { "one change mid-row", [](size_t i) { return (unsigned char)(i * 3); },
          [](size_t i, size_t n) {
              return (unsigned char)(i == n / 2 ? 200 : 0);
          } },
        { "flat above, ramp below", [](size_t) { return (unsigned char)77; },
          [](size_t, size_t) {
              return (unsigned char)1;
          } },
        { "steps above, small residuals", [](size_t i) { return (unsigned char)(i / 40 * 30); },
          [](size_t i, size_t) {
              return (unsigned char)(i % 37 == 0 ? 1 : 0);
          } },
    };
    for (const Shape& shape : shapes)
        for (size_t n : { 1u, 15u, 16u, 17u, 47u, 48u, 100u, 3840u })
        {
            std::vector<unsigned char> prev(n + 16), row(n + 16, 0x5A);
            for (size_t i = 0; i < n; ++i)
            {
                prev[i] = shape.prev(i);
                row[i] = shape.residual(i, n);
            }
            std::vector<unsigned char> expected = row;
            ReferenceUnfilter(1, 4, expected.data(), prev.data(), n);
            Base::UnfilterRow(1, 4, row.data(), prev.data(), n);
            ASSERT_EQ(row, expected) << shape.name << ", " << n << " bytes";
        }
}

// Two rows undone together, the second against the first: the same bytes
// as the byte loop row after row, for every pair of filters (two Paeth rows
// take their own path at the wider units), nothing written past either row.
TEST(PngUnfilter, RowPairsMatchTheByteLoopRowAfterRow)
{
    std::mt19937 rng(9);
    for (unsigned int unit : { 1u, 2u, 3u, 4u, 6u, 8u })
        for (unsigned int filter0 = 0; filter0 <= 4; ++filter0)
            for (unsigned int filter1 = 0; filter1 <= 4; ++filter1)
                for (size_t pixels : { 1, 2, 7, 33, 100 })
                    for (bool close : { false, true })
                    {
                        const size_t n = pixels * unit;
                        const std::vector<unsigned char> prev = RandomBytes(rng, n, close);
                        // Both rows in one block, as a decoder holds them, with bytes behind.
                        std::vector<unsigned char> rows = RandomBytes(rng, 2 * n + 16, close);
                        std::vector<unsigned char> expected = rows;
                        ReferenceUnfilter(unit, filter0, expected.data(), prev.data(), n);
                        ReferenceUnfilter(unit, filter1, expected.data() + n, expected.data(), n);
                        Base::UnfilterRowPair(unit, filter0, filter1, rows.data(), rows.data() + n, prev.data(), n);
                        ASSERT_EQ(rows, expected) << "unit " << unit << " filters " << filter0 << "," << filter1
                                                  << " pixels " << pixels << " close " << close;
                    }
}

// A row over all 65536 (upper left, up) pairs in sequence, against each
// of which 'left' takes every value across 256 rows.
TEST(PngUnfilter, OneBytePaethOverEveryTriple)
{
    // De Bruijn sequence of order 2 over 256 symbols: every pair once.
    std::vector<unsigned char> prev;
    {
        std::vector<int> a(2 * 256, 0);
        std::vector<int> seq;
        struct Gen
        {
            std::vector<int>& a;
            std::vector<int>& seq;
            void Run(int t, int p)
            {
                if (t > 2)
                {
                    if (2 % p == 0)
                        for (int j = 1; j <= p; ++j)
                            seq.push_back(a[size_t(j)]);
                    return;
                }
                a[size_t(t)] = a[size_t(t - p)];
                Run(t + 1, p);
                for (int j = a[size_t(t - p)] + 1; j < 256; ++j)
                {
                    a[size_t(t)] = j;
                    Run(t + 1, t);
                }
            }
        } gen{ a, seq };
        gen.Run(1, 1);
        ASSERT_EQ(seq.size(), 65536u);
        for (int v : seq)
            prev.push_back((unsigned char)v);
        prev.push_back(prev[0]); // close the cycle: the last pair too
    }
    const size_t n = prev.size();
    std::vector<bool> seen(1 << 16, false);
    for (size_t i = 1; i < n; ++i)
        seen[size_t(prev[i - 1]) << 8 | prev[i]] = true;
    ASSERT_EQ(std::count(seen.begin(), seen.end(), true), 65536);

    std::vector<unsigned char> wanted(n), row(n);
    for (int k = 0; k < 256; ++k)
    {
        // Decoded byte i - 1 (left of byte i) is (i * 37 + k) mod 256.
        for (size_t i = 0; i < n; ++i)
            wanted[i] = (unsigned char)(i * 37 + size_t(k));
        for (size_t i = 0; i < n; ++i)
        {
            const int a = i ? wanted[i - 1] : 0;
            const int c = i ? prev[i - 1] : 0;
            row[i] = (unsigned char)(wanted[i] - ReferencePaeth(a, prev[i], c));
        }
        Base::UnfilterRow(1, 4, row.data(), prev.data(), n);
        ASSERT_EQ(row, wanted) << "left offset " << k;
    }
}

TEST(PngUnfilter, RandomFilteredImagesOfEveryPixelSizeDecodeAsLibpngDoes)
{
    // Colour type and depth per filter unit: 1, 2, 3, 4, 6, 8 bytes, and
    // sub-byte grey, whose unit is one byte as well.
    const int types[][2] = { { 0, 8 }, { 3, 8 },  { 0, 16 }, { 4, 8 },  { 2, 8 },
                             { 6, 8 }, { 4, 16 }, { 2, 16 }, { 6, 16 }, { 0, 2 } };
    std::mt19937 rng(11);
    std::vector<unsigned char> palette(256 * 3);
    for (auto& b : palette)
        b = (unsigned char)(rng() & 255);
    for (int interlace = 0; interlace <= 1; ++interlace)
        for (const auto& t : types)
            for (int trial = 0; trial < 2; ++trial)
            {
                const int w = trial ? 67 : 129, h = 11;
                const int channels = t[0] == 2 ? 3 : t[0] == 4 ? 2 : t[0] == 6 ? 4 : 1;
                const int bitsPerPixel = channels * t[1];
                // Filtered data for every row of every pass, random filter bytes 0 to 4.
                std::vector<unsigned char> raw;
                const int passes[7][4] = { { 0, 8, 0, 8 }, { 4, 8, 0, 8 }, { 0, 4, 4, 8 }, { 2, 4, 0, 4 },
                                           { 0, 2, 2, 4 }, { 1, 2, 0, 2 }, { 0, 1, 1, 2 } };
                const int whole[4] = { 0, 1, 0, 1 };
                const int passCount = interlace ? 7 : 1;
                for (int p = 0; p < passCount; ++p)
                {
                    const int* q = interlace ? passes[p] : whole;
                    const int first = q[0], step = q[1], firstRow = q[2], rowStep = q[3];
                    const int pw = w > first ? (w - first + step - 1) / step : 0;
                    const int ph = h > firstRow ? (h - firstRow + rowStep - 1) / rowStep : 0;
                    if (pw == 0 || ph == 0)
                        continue;
                    const size_t rowBytes = (size_t(pw) * size_t(bitsPerPixel) + 7) / 8;
                    for (int r = 0; r < ph; ++r)
                    {
                        raw.push_back((unsigned char)(rng() % 5));
                        const std::vector<unsigned char> bytes = RandomBytes(rng, rowBytes, r & 1);
                        raw.insert(raw.end(), bytes.begin(), bytes.end());
                    }
                }
                pngtest::PngBuilder builder;
                builder.Header(unsigned(w), unsigned(h), t[1], t[0], interlace);
                if (t[0] == 3)
                    builder.Chunk("PLTE", palette);
                const std::vector<unsigned char> file = builder.Chunk("IDAT", pngtest::Zlib(raw)).End().bytes;

                const pngtest::Decoded expected = pngtest::ReferenceDecode(file);
                ASSERT_TRUE(expected.ok);
                kor::UStream_MemoryInput stream(file.data(), file.size());
                rez::LData_Image image("");
                rez::LLoader_Image_PNG loader;
                ASSERT_TRUE(loader.Load(stream, image, 0));
                EXPECT_EQ(int(image.format), expected.format);
                EXPECT_EQ(pngtest::RecordPixels(image), expected.pixels)
                    << "type " << t[0] << " depth " << t[1] << " width " << w << " interlace " << interlace;
            }
}

} // namespace
