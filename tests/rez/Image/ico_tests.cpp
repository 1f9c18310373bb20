// The ICO loader: the directory and the entry chosen by the selector, bit
// counts taken from the colour count or the info header, the AND mask, 32-bit
// alpha, PNG-coded entries, every message and files that end early; and
// icons written by ImageMagick or made here, compared with ImageMagick.
#include "BmpFiles.h"

#include "rez/Image/LLoader_Image_ICO.h"
#include "rez/Image/LLoader_Image_PNG.h"

namespace {

using imgtest::BmpSpec;
using imgtest::Bytes;
using imgtest::PackedRows;
using imgtest::Put8;
using imgtest::Put16;
using imgtest::Put32;
using rez::LLoader_Image_ICO;

typedef std::vector<unsigned char> V;

// Returns the four stored bytes of one pixel in memory order, which the tests below expect as
// alpha, blue, green, red. Row 0 is the top row. The factor 4 makes this valid only for images
// with four bytes per pixel and a pixel array, so callers must have loaded the image in full
// first.
V PixelAt(const rez::LData_Image& image, int x, int y)
{
    const unsigned char* p = image.imageData->pixels + 4 * (size_t(y) * size_t(image.imageData->width) + size_t(x));
    return V(p, p + 4);
}

struct IconEntry
{
    // The first four values are written as single bytes and bitCount as 16 bits. A side of 256
    // does not fit a byte and is given as 0.
    unsigned width, height, colorCount, reserved, bitCount;
    Bytes data;
};

// Builds a whole icon file in memory: a 6-byte directory header, one 16-byte entry per image, then
// the image data in the same order. Sizes and offsets are taken from the data, so a test that
// wants a wrong field has to patch the finished bytes. Type 1 is an icon; one test passes 2 to get
// a cursor.
Bytes MakeIcon(const std::vector<IconEntry>& entries, unsigned type = 1)
{
    Bytes b;
    Put16(b, 0);
    Put16(b, type);
    Put16(b, unsigned(entries.size()));
    // The first image starts right behind the directory: with one entry at 6 + 16 = 22, with two
    // entries at 38. Each entry then moves the offset on by the size of its own data, which holds
    // only because the second loop appends the data without gaps.
    unsigned offset = 6 + 16 * unsigned(entries.size());
    for (const IconEntry& e : entries)
    {
        for (unsigned v : { e.width, e.height, e.colorCount, e.reserved })
            Put8(b, v);
        Put16(b, 1);
        Put16(b, e.bitCount);
        Put32(b, unsigned(e.data.size()));
        Put32(b, offset);
        offset += unsigned(e.data.size());
    }
    for (const IconEntry& e : entries)
        imgtest::Append(b, e.data);
    return b;
}

// An icon bitmap: header (height doubled), palette, colour rows and mask
// rows, both stored bottom-up; pixel (x, y) of the stored rows gets value
// f(x, y), mask bit m(x, y).
template <class Value, class Mask>
Bytes IconBitmap(unsigned bitCount, int width, int height, Value f, Mask m, unsigned paletteSize = 0)
{
    // The info header counts colour rows and mask rows together, so a 32 x 32 image is described
    // as 32 x 64. A loader has to halve the height before it uses it.
    BmpSpec s;
    s.bitCount = bitCount;
    s.width = width;
    s.height = 2 * height;
    // Gives each palette index its own colour, cut to 24 bits, so a wrong index shows up as a
    // wrong colour. Index 0 is 0x102030 and index 1 is 0x1F3D5B + 0x102030 = 0x2F5D8B. The tests
    // repeat this formula to work out what they expect, so both must change together.
    for (unsigned i = 0; i < paletteSize; ++i)
        s.palette.push_back((i * 0x1F3D5B + 0x102030) & 0xFFFFFF);
    std::vector<std::vector<unsigned>> rows(static_cast<size_t>(height)), mask(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            rows[size_t(y)].push_back(f(x, y));
            mask[size_t(y)].push_back(m(x, y));
        }
    Bytes b = imgtest::BmpInfoBlock(s);
    imgtest::Append(b, PackedRows(rows, bitCount));
    // With 32 bits the alpha is in the pixel itself and no mask rows are written, so the mask
    // function passed by the caller has no effect on the file.
    if (bitCount < 32)
        imgtest::Append(b, PackedRows(mask, 1));
    return b;
}

TEST(IcoLoader, AndMaskGivesTransparencyRowsBottomUp)
{
    // A 32 x 32 4-bit icon whose first stored mask bit is 1: the bottom-left
    // pixel is transparent, everything else opaque.
    const Bytes data = IconBitmap(
        4, 32, 32, [](int x, int y) { return unsigned(x + y) % 16; },
        [](int x, int y) { return x == 0 && y == 0 ? 1u : 0u; }, 16);
    rez::LData_Image image("");
    ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_ICO>(MakeIcon({ { 32, 32, 16, 0, 4, data } }), image));
    EXPECT_EQ(image.format, rez::PF_RGBA8);
    ASSERT_EQ(image.imageData->width, 32);
    ASSERT_EQ(image.imageData->height, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            // Output row y comes from stored row 31 - y, so the expected index is x + 31 - y
            // modulo 16. At the bottom-left, x = 0 and y = 31 give index 0, hence 0x102030, and
            // the bytes 0, 0x30, 0x20, 0x10 with the alpha cleared by the mask bit.
            const unsigned rgb = ((unsigned(x + 31 - y) % 16) * 0x1F3D5B + 0x102030) & 0xFFFFFF;
            const V expected = { (unsigned char)(x == 0 && y == 31 ? 0 : 255), (unsigned char)rgb,
                                 (unsigned char)(rgb >> 8), (unsigned char)(rgb >> 16) };
            EXPECT_EQ(PixelAt(image, x, y), expected) << x << "," << y;
        }
}

TEST(IcoLoader, SelectorChoosesTheEntryAndSizeByteZeroMeans256)
{
    const Bytes small = IconBitmap(
        24, 2, 2, [](int, int) { return 0x112233u; }, [](int, int) { return 0u; });
    // This mask is 1 everywhere while that of the small entry is 0 everywhere, so the two entries
    // differ in size, colour and alpha, and taking the wrong one cannot go unnoticed.
    const Bytes large = IconBitmap(
        24, 256, 256, [](int, int) { return 0x445566u; }, [](int, int) { return 1u; });
    const Bytes file = MakeIcon({ { 2, 2, 0, 0, 24, small }, { 0, 0, 0, 0, 24, large } });
    rez::LData_Image info("");
    ASSERT_TRUE(imgtest::LoadInfoBytes<LLoader_Image_ICO>(file, info, 1));
    EXPECT_EQ(info.imageData->width, 256);
    EXPECT_EQ(info.imageData->height, 256);
    // Reading only the info must leave the pixel array unallocated, even though the size is
    // already filled in.
    EXPECT_EQ(info.imageData->pixels.Get(), nullptr);
    rez::LData_Image image("");
    ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_ICO>(file, image, 1));
    EXPECT_EQ(image.imageData->width, 256);
    // A set mask bit clears the alpha only. The colour 0x445566 stays in the pixel as blue 0x66,
    // green 0x55, red 0x44.
    EXPECT_EQ(PixelAt(image, 255, 255), (V{ 0, 0x66, 0x55, 0x44 }));
    rez::LData_Image first("");
    ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_ICO>(file, first, 0));
    EXPECT_EQ(first.imageData->width, 2);
    EXPECT_EQ(PixelAt(first, 1, 1), (V{ 255, 0x33, 0x22, 0x11 }));
}

TEST(IcoLoader, BitCountComesFromTheColorCountOrTheInfoHeader)
{
    // Entries with bit count 0: 2 colours mean 1 bit, 16 colours 4 bits, and
    // with a colour count of 0 the info header tells (8 bits here).
    const struct
    {
        unsigned colorCount, bitCount;
    } cases[] = { { 2, 1 }, { 16, 4 }, { 0, 8 } };
    for (const auto& c : cases)
    {
        // The columns alternate between palette entries 0 and 1, indices that exist at every depth
        // tested. If the loader took the wrong depth, it would also misplace the start of the
        // colour rows, because the palette size of 2, 16 or 256 entries follows from the bit
        // count.
        const Bytes data = IconBitmap(
            c.bitCount, 8, 2, [](int x, int) { return unsigned(x) % 2; }, [](int, int) { return 0u; },
            1u << c.bitCount);
        const Bytes file = MakeIcon({ { 8, 2, c.colorCount, 0, 0, data } });
        rez::LData_Image info("");
        EXPECT_TRUE(imgtest::LoadInfoBytes<LLoader_Image_ICO>(file, info)) << c.bitCount;
        rez::LData_Image image("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_ICO>(file, image)) << c.bitCount;
        EXPECT_EQ(PixelAt(image, 1, 0), (V{ 255, 0x8B, 0x5D, 0x2F })) << c.bitCount; // palette entry 1: 0x2F5D8B
    }
}

TEST(IcoLoader, ThirtyTwoBitEntriesKeepTheirAlpha)
{
    // The top byte of each value is its alpha: 0, 0x40 and 0x80 for x = 0, 1 and 2, above the
    // constant colour 0x102030. The middle values show that alpha is copied through and not
    // reduced to opaque or transparent.
    const Bytes data = IconBitmap(
        32, 3, 1, [](int x, int) { return unsigned(x) * 0x40000000u + 0x00102030u; }, [](int, int) { return 1u; });
    rez::LData_Image image("");
    ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_ICO>(MakeIcon({ { 3, 1, 0, 0, 32, data } }), image));
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(PixelAt(image, x, 0), (V{ (unsigned char)(x * 0x40), 0x30, 0x20, 0x10 }));
}

TEST(IcoLoader, PngEntriesAreDecodedIntoRgba8)
{
    // Our PNG writer makes the entry: RGBA8 and grey PNGs.
    for (int format : { rez::PF_RGBA8, rez::PF_L8 })
    {
        rez::LData_Image source("");
        source.format = rez::PIXEL_FORMAT(format);
        source.imageData = new rez::ImageData(5, 4);
        // 5 x 4 pixels make 20. The fill below steps by 11, which is odd, so none of the at most
        // 80 bytes repeats modulo 256, and a swapped channel or pixel changes the result. In the
        // RGBA8 case the alpha varies as well.
        const size_t n = 20 * size_t(rez::GetBytesPerPixel(format));
        source.imageData->pixels = new unsigned char[n];
        for (size_t i = 0; i < n; ++i)
            source.imageData->pixels[i] = (unsigned char)(i * 11 + 1);
        rez::LLoader_Image_PNG png;
        kor::UStream_MemoryOutput out;
        ASSERT_TRUE(png.Save(out, source, rez::LOptions_Image()));
        const Bytes pngBytes(out.GetArray().GetData(), out.GetArray().GetData() + out.GetArray().Num());
        rez::LData_Image image("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_ICO>(MakeIcon({ { 5, 4, 0, 0, 32, pngBytes } }), image));
        // The grey PNG must come out as RGBA8 too. The formats then differ between source and
        // result, so both go through RecordRgba before they are compared.
        EXPECT_EQ(image.format, rez::PF_RGBA8);
        EXPECT_EQ(imgtest::RecordRgba(image).pixels, imgtest::RecordRgba(source).pixels);
    }
}

TEST(IcoLoader, EveryMessage)
{
    const Bytes data = IconBitmap(
        8, 4, 4, [](int, int) { return 1u; }, [](int, int) { return 0u; }, 4);
    const Bytes good = MakeIcon({ { 4, 4, 0, 0, 8, data } });
    // Changes one byte of a copy of the good file. With a single entry, byte 0 belongs to the
    // reserved directory field, byte 9 is the reserved entry byte, byte 12 is the low byte of the
    // bit count and byte 18 the low byte of the data offset, which is 22 in the good file.
    auto patched = [&](size_t at, unsigned char v) {
        Bytes b = good;
        b[at] = v;
        return b;
    };
    // These three variants damage the info header inside the image data: its size is at byte 0,
    // the width at 4, the height at 8 and the bit count at 14. The directory around them stays
    // consistent, because MakeIcon computes it from the changed data.
    Bytes depth3 = data;
    depth3[14] = 3;
    Bytes header20 = data;
    header20[0] = 20;
    Bytes huge = data; // 3000 x 3000 described by a few bytes
    imgtest::Set32(huge, 4, 3000);
    // The height is stored doubled, so 6000 stands for 3000 rows.
    imgtest::Set32(huge, 8, 6000);
    const std::string corrupt = "File \"f\" is corrupt.";
    const struct
    {
        const char* what;
        Bytes file;
        uintptr_t selector;
        std::string message;
    } cases[] = {
        { "empty", Bytes(), 0, corrupt },
        { "short directory", Bytes(good.begin(), good.begin() + 4), 0, corrupt },
        { "cursor", MakeIcon({ { 4, 4, 0, 0, 8, data } }, 2), 0,
          "Can't handle file \"f\". Perhaps it is an unsupported icon format or just a corrupt one." },
        { "reserved directory field", patched(0, 1), 0,
          "Can't handle file \"f\". Perhaps it is an unsupported icon format or just a corrupt one." },
        { "no images", Bytes(good.begin(), good.begin() + 4), 0, corrupt },
        { "image count 0", MakeIcon({}), 0,
          "Warning,  \"f\" seems to be a valid icon file, but does not contain any images." },
        { "selector past the directory", good, 1, corrupt },
        { "short entry", Bytes(good.begin(), good.begin() + 15), 0, corrupt },
        { "reserved entry byte", patched(9, 1), 0, "Can't handle file \"f\". The file seems to be corrupt." },
        { "entry bit count 3", patched(12, 3), 0,
          "Can't handle file \"f\". This bitmap specifies an unsupported color depth" },
        { "header bit count 3", MakeIcon({ { 4, 4, 16, 0, 0, depth3 } }), 0,
          "Can't handle file \"f\". This icon specifies an unsupported color depth" },
        { "data offset inside the directory", patched(18, 10), 0, corrupt },
        { "info header of 20 bytes", MakeIcon({ { 4, 4, 0, 0, 8, header20 } }), 0, corrupt },
        { "out of proportion", MakeIcon({ { 4, 4, 0, 0, 8, huge } }), 0, corrupt },
    };
    for (const auto& c : cases)
    {
        // Starts as true so that the check below passes only if the load really reported failure.
        bool loaded = true;
        const std::vector<std::string> messages = imgtest::LoadMessages<LLoader_Image_ICO>(c.file, loaded, c.selector);
        EXPECT_FALSE(loaded) << c.what;
        // Each bad file must give exactly one message, so a second complaint about the same file
        // fails here as well. The check has to stop the test, since messages[0] is read next.
        ASSERT_EQ(messages.size(), 1u) << c.what;
        EXPECT_EQ(messages[0], c.message) << c.what;
    }
}

TEST(IcoLoader, AFileThatEndsEarlyLoadsWithTheRestZero)
{
    // A 24-bit 2 x 2 icon with a mask making pixel (1, 0) of the stored rows
    // transparent. Cut in the colour rows, missing pixels are 0; cut in the
    // mask, missing mask rows leave their pixels opaque.
    const Bytes data = IconBitmap(
        24, 2, 2, [](int x, int y) { return unsigned(1 + x + 2 * y) * 0x010101u; },
        [](int x, int y) { return x == 1 && y == 0 ? 1u : 0u; });
    const Bytes full = MakeIcon({ { 2, 2, 0, 0, 24, data } });
    // Directory header, one entry and info header; a 24-bit icon has no palette. Colour rows take
    // 6 bytes padded to 8 and mask rows 1 byte padded to 4, so the colours cover bytes 62 to 77,
    // the mask 78 to 85, and the file has 86 bytes.
    const size_t pixelStart = 6 + 16 + 40;
    for (size_t cut = pixelStart; cut < full.size(); ++cut)
    {
        rez::LData_Image image("");
        // The entry still states the full data size after the cut, so the loader must accept an
        // entry that reaches past the end of the file.
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_ICO>(Bytes(full.begin(), full.begin() + long(cut)), image)) << cut;
        for (int stored = 0; stored < 4; ++stored)
        {
            const int x = stored % 2, storedRow = stored / 2;
            // A pixel counts only when all three of its bytes are there. Stored pixel (1, 0) needs
            // a cut of at least 62 + 6 = 68, and a cut at 66 or 67 must leave it at 0, not half
            // filled.
            const bool colour = pixelStart + size_t(storedRow) * 8 + size_t(x + 1) * 3 <= cut;
            // Both mask bits of a row are in its first byte, so the padding may be missing: row 0
            // counts from a cut of 79, row 1 from 83.
            const bool maskRow = pixelStart + 16 + size_t(storedRow) * 4 + 1 <= cut;
            const unsigned char v = colour ? (unsigned char)(stored + 1) : 0;
            // The mask lies behind all colours, so a missing colour means a missing mask row too,
            // and the pixel is all zero, alpha included. Once the colour is there, only a mask bit
            // that was read and is set makes it transparent.
            const unsigned char alpha = !colour && !maskRow ? 0 : (maskRow && x == 1 && storedRow == 0) ? 0 : 255;
            EXPECT_EQ(PixelAt(image, x, 1 - storedRow), (V{ alpha, v, v, v })) << cut << " " << stored;
        }
    }
}

TEST(IcoConformance, ImageMagickIconsMatch)
{
    REQUIRE_MAGICK();
    const struct
    {
        const char* name;
        const char* arguments;
        // How many images the file holds; the loop below passes each index both to the loader as
        // selector and to ImageMagick.
        int entries;
    } icons[] = {
        { "rgba32", "rose: -resize 32x32! -alpha set -channel A -fx i/w +channel", 1 },
        { "palette16", "rose: -resize 32x32! -colors 16 -type Palette", 1 },
        { "palette256", "rose: -resize 48x48! -colors 200 -type Palette", 1 },
        { "sizes", "rose: -define icon:auto-resize=16,24,32,48,256", 5 },
    };
    int compared = 0;
    for (const auto& icon : icons)
    {
        const Bytes file = imgtest::MagickMake(icon.arguments, std::string(icon.name) + ".ico");
        ASSERT_FALSE(file.empty()) << icon.name;
        for (int i = 0; i < icon.entries; ++i)
        {
            SCOPED_TRACE(std::string(icon.name) + " entry " + std::to_string(i));
            rez::LData_Image image("");
            ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_ICO>(file, image, uintptr_t(i)));
            EXPECT_SAME_PIXELS(imgtest::RecordRgba(image).pixels, imgtest::MagickDecode(file, "ico", i),
                               imgtest::COMPARE_ALPHA);
            ++compared;
        }
    }
    // 1 + 1 + 1 + 5 entries. The total must be adapted when the table changes, and it shows that
    // no entry was passed over.
    EXPECT_EQ(compared, 8);
}

TEST(IcoConformance, MadeIconsGiveTheExpectedPixels)
{
    // Every bit count below 32 with an irregular mask and a width that pads
    // both the colour rows and the mask rows. By the icon rules each pixel is
    // its palette entry (24 bits: its B, G, R), opaque where its mask bit is 0,
    // and the stored rows run bottom-up.
    const int width = 13, height = 7;
    for (unsigned bitCount : { 1u, 4u, 8u, 24u })
    {
        SCOPED_TRACE(bitCount);
        // At 24 bits red grows by 0x13 per column, up to 0xE4, and green by 0x21 per row, up to
        // 0xC6, so no channel runs into the next. At lower depths the value is a palette index
        // kept below 2 to the power of bitCount.
        const auto value = [&](int x, int y) {
            return bitCount == 24 ? unsigned(x * 0x130000 + y * 0x2100 + 0x40)
                                  : unsigned(x * 3 + y) % (1u << (bitCount < 8 ? bitCount : 8));
        };
        // The sum equals x * (y + 1), so every third column is transparent, and so are the whole
        // stored rows 2 and 5. As the pattern is not symmetric, a mask read top-down is caught.
        const auto mask = [](int x, int y) {
            return unsigned(x * y + x) % 3 == 0 ? 1u : 0u;
        };
        const unsigned paletteSize = bitCount <= 8 ? 1u << bitCount : 0u;
        const Bytes file = MakeIcon(
            { { width, height, 0, 0, bitCount, IconBitmap(bitCount, width, height, value, mask, paletteSize) } });
        Bytes expected;
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x)
            {
                const int stored = height - 1 - row;
                const unsigned v = value(x, stored);
                const unsigned rgb = bitCount == 24 ? v : (v * 0x1F3D5B + 0x102030) & 0xFFFFFF;
                // The expected bytes are in the order red, green, blue, alpha that RecordRgba
                // yields, unlike the stored order that PixelAt shows.
                expected.insert(expected.end(), { (unsigned char)(rgb >> 16), (unsigned char)(rgb >> 8),
                                                  (unsigned char)rgb, (unsigned char)(mask(x, stored) ? 0 : 255) });
            }
        rez::LData_Image image("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_ICO>(file, image));
        EXPECT_SAME_PIXELS(imgtest::RecordRgba(image).pixels, expected, imgtest::COMPARE_ALPHA);
        // The same expected pixels are held against ImageMagick's reading of the file, so an error
        // in the arithmetic above would show as a disagreement there and not only as a loader
        // failure.
        const auto magick = imgtest::MagickRead(file, "ico");
        if (testcommon::HasSecondOpinion(magick, imgtest::MagickName(),
                                         "the made " + std::to_string(bitCount) + "-bit icon"))
            EXPECT_SAME_PIXELS(magick.value, expected, imgtest::COMPARE_ALPHA);
    }
}

} // namespace
