// The translators' row conversions against the one-pixel rules they replace,
// at widths that reach both the wide loops and their tails.
#include "kiln/Platform/3dsmax/HPixelRows.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace kiln;
namespace p3 = kiln::platform_3dsmax;

namespace {

// Compares each row converter with a plain calculation done one pixel at a time. The first test
// turns translator bytes into 64-bit host colours, and the second turns host colours back into
// translator bytes. The input comes from a seeded generator, so a failing case repeats with the
// same data. Widening multiplies by 257, which puts the byte into both halves of the word: 0 stays
// 0, 128 becomes 32896 and 255 becomes 65535.
unsigned short Widen(unsigned char v)
{
    return static_cast<unsigned short>(v * 257u);
}

// The colour one translator pixel becomes in host storage, pixel by pixel.
BMM_Color_64 Expected(unsigned int format, const unsigned char* p)
{
    switch (format)
    {
    case HIF_RGBA8:
        return BMM_Color_64(Widen(p[0]), Widen(p[1]), Widen(p[2]), Widen(p[3]));
    case HIF_RGB8:
        // RGB8 pixels take four bytes here too, but the fourth is ignored and alpha is fully
        // opaque.
        return BMM_Color_64(Widen(p[0]), Widen(p[1]), Widen(p[2]), 65535);
    case HIF_GRAY8:
        // Grey goes into all three colours, while alpha is 0 and not 65535 as for RGB8.
        return BMM_Color_64(Widen(p[0]), Widen(p[0]), Widen(p[0]), 0);
    default:
        // Takes HIF_RGBA16, the one remaining format in the test's list. Each word is low byte
        // first: 0x34, 0x12 gives 0x1234.
        return BMM_Color_64(
            static_cast<unsigned short>(p[0] | p[1] << 8), static_cast<unsigned short>(p[2] | p[3] << 8),
            static_cast<unsigned short>(p[4] | p[5] << 8), static_cast<unsigned short>(p[6] | p[7] << 8));
    }
}

// Needs n of at least 1, because the first byte is written without a check. The first two bytes
// are forced to 0 and 255 so that both ends of the range are covered whatever the seed produces.
std::vector<unsigned char> RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<unsigned char> bytes(n);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(random());
    bytes[0] = 0;
    if (n > 1)
        bytes[1] = 255;
    return bytes;
}

} // namespace

TEST(KilnPixelRows, RowsIntoHostColoursMatchThePixelRule)
{
    // Widths such as 8 and 768 divide evenly into groups of four or eight pixels, 5 and 17 leave
    // one pixel over, and 1 and 3 do not fill a group of four.
    for (unsigned int format : { HIF_RGBA8, HIF_RGB8, HIF_GRAY8, HIF_RGBA16 })
        for (int width : { 1, 3, 4, 5, 8, 17, 768 })
        {
            SCOPED_TRACE(testing::Message() << "format " << format << " width " << width);
            const unsigned int size = HImageBytesPerPixel(format);
            const std::vector<unsigned char> row = RandomBytes(size_t(width) * size, unsigned(width) * 7 + format);
            // The one extra colour is a guard: its red value of 1 must survive the conversion.
            std::vector<BMM_Color_64> colours(size_t(width) + 1, BMM_Color_64(1, 2, 3, 4));
            p3::RowToColor64(format, row.data(), width, colours.data());
            for (int x = 0; x < width; ++x)
            {
                const BMM_Color_64 e = Expected(format, row.data() + size_t(x) * size);
                const BMM_Color_64& c = colours[size_t(x)];
                ASSERT_TRUE(c.r == e.r && c.g == e.g && c.b == e.b && c.a == e.a) << "pixel " << x;
            }
            EXPECT_EQ(colours[size_t(width)].r, 1); // nothing written past the row
        }
}

TEST(KilnPixelRows, HostColoursIntoRowsMatchThePixelRule)
{
    for (bool alpha : { false, true })
        for (int width : { 1, 5, 33 })
        {
            // Eight random bytes for each pixel: the 64-bit colour uses all of them, the 32-bit
            // colour the first four.
            const std::vector<unsigned char> bytes = RandomBytes(size_t(width) * 8, unsigned(width) + alpha);
            const size_t n = static_cast<size_t>(width);
            std::vector<BMM_Color_64> c64(n);
            std::vector<BMM_Color_32> c32(n);
            std::vector<unsigned short> grey(n);
            for (int x = 0; x < width; ++x)
            {
                const unsigned char* p = bytes.data() + size_t(x) * 8;
                c64[size_t(x)] = BMM_Color_64(
                    static_cast<unsigned short>(p[0] << 8 | p[1]), static_cast<unsigned short>(p[2] << 8 | p[3]),
                    static_cast<unsigned short>(p[4] << 8 | p[5]), static_cast<unsigned short>(p[6] << 8 | p[7]));
                c32[size_t(x)] = BMM_Color_32(p[0], p[1], p[2], p[3]);
                // Grey reuses the 16-bit red value, so most inputs are not exact multiples of 257
                // and the rounding is tested as well.
                grey[size_t(x)] = c64[size_t(x)].r;
            }
            std::vector<unsigned char> out16(n * 8), out8(n * 4), outGrey(n);
            p3::Color64ToRgba16(c64.data(), width, alpha, out16.data());
            p3::Color32ToRgba8(c32.data(), width, alpha, out8.data());
            p3::Grey16ToGrey8(grey.data(), width, outGrey.data());
            for (int x = 0; x < width; ++x)
            {
                const BMM_Color_64& c = c64[size_t(x)];
                // Without the alpha flag the stored alpha is ignored and the output must be
                // opaque.
                const unsigned short a = alpha ? c.a : 65535;
                const unsigned short words[4] = { c.r, c.g, c.b, a };
                for (int k = 0; k < 4; ++k)
                {
                    // Low byte first, whatever the machine's own byte order: 0x1234 must come out
                    // as 0x34, then 0x12.
                    EXPECT_EQ(out16[size_t(x) * 8 + 2 * k], words[k] & 0xFF);
                    EXPECT_EQ(out16[size_t(x) * 8 + 2 * k + 1], words[k] >> 8);
                }
                const BMM_Color_32& d = c32[size_t(x)];
                EXPECT_EQ(out8[size_t(x) * 4], d.r);
                EXPECT_EQ(out8[size_t(x) * 4 + 1], d.g);
                EXPECT_EQ(out8[size_t(x) * 4 + 2], d.b);
                EXPECT_EQ(out8[size_t(x) * 4 + 3], alpha ? d.a : 255);
                // The division drops the remainder. The first pixel is always 0x00FF, and 255 /
                // 257 gives 0; 65535 gives 255, so values widened by 257 return exactly.
                EXPECT_EQ(outGrey[size_t(x)], grey[size_t(x)] / 257);
            }
        }
}
