// The BMP loader and writer on hand-made files: every depth with its row
// padding, row order, V4/V5 and OS/2 core headers with their palettes,
// run-length escapes, bit fields, 32-bit alpha, every message, files that
// end early, bad sizes and offsets, and the writer's layout and refusals.
#include "BmpFiles.h"

#include "kor/Utils/UBytes.h"
#include "rez/Image/LLoader_Image_BMP.h"

namespace {

using imgtest::BmpSpec;
using imgtest::Bytes;
using imgtest::MakeBmp;
using imgtest::PackedRows;
using imgtest::Put8;
using rez::LLoader_Image_BMP;

// One pixel as four bytes, so a failed comparison shows all its channels together.
typedef std::vector<unsigned char> V;

// The pixel at (x, y) as A, B, G, R.
V PixelAt(const rez::LData_Image& image, int x, int y)
{
    // Rows in memory have no padding, so the stride is 4 times the width. This holds only for
    // 4-byte formats, and x and y must lie inside the image, since nothing checks them.
    const unsigned char* p = image.imageData->pixels + 4 * (size_t(y) * size_t(image.imageData->width) + size_t(x));
    return V(p, p + 4);
}

// Takes a colour as 0xRRGGBB and gives the bytes PixelAt returns for it with the first byte at
// 255: 0x102030 becomes 255, 0x30, 0x20, 0x10.
V Opaque(unsigned rgb)
{
    return V{ 255, (unsigned char)rgb, (unsigned char)(rgb >> 8), (unsigned char)(rgb >> 16) };
}

TEST(BmpLoader, UncompressedDepthsSkipTheirRowPaddingAndTurnBottomUpRows)
{
    const std::vector<unsigned> palette = { 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xABCDEF };
    // Stored rows, bottom row first: width 10 at 1 bit (2 bytes + 2 padding),
    // width 5 at 4 bits (3 bytes + 1), width 3 at 8 and 24 bits.
    const struct
    {
        unsigned bitCount;
        std::vector<std::vector<unsigned>> rows;
    } cases[] = {
        { 1, { { 1, 0, 1, 1, 0, 0, 0, 1, 1, 0 }, { 0, 1, 0, 0, 1, 1, 1, 0, 0, 1 } } },
        { 4, { { 1, 2, 3, 4, 5 }, { 5, 4, 3, 2, 1 } } },
        { 8, { { 5, 0, 3 }, { 2, 4, 1 } } },
        { 24, { { 0x010203, 0x040506, 0x070809 }, { 0x0A0B0C, 0x0D0E0F, 0x101112 } } },
    };
    for (const auto& c : cases)
    {
        BmpSpec s;
        s.bitCount = c.bitCount;
        s.width = int(c.rows[0].size());
        s.height = 2;
        if (c.bitCount <= 8)
            s.palette = palette;
        // At 24 bits the palette stays empty, so this is 0. The 1-bit file declares six entries
        // although its pixels can reach only the first two, so the pixel data has to be found
        // behind all six.
        s.colorsUsed = unsigned(s.palette.size());
        s.pixels = PackedRows(c.rows, c.bitCount);
        rez::LData_Image image("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_BMP>(MakeBmp(s), image)) << c.bitCount;
        EXPECT_EQ(image.format, rez::PF_RGBX8);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < s.width; ++x)
            {
                // The file holds the bottom row first, so image row 0 is stored row 1. The value
                // is a palette index up to 8 bits and the colour itself at 24.
                const unsigned v = c.rows[size_t(1 - y)][size_t(x)];
                EXPECT_EQ(PixelAt(image, x, y), Opaque(c.bitCount <= 8 ? palette[v] : v))
                    << c.bitCount << " " << x << "," << y;
            }
    }
}

TEST(BmpLoader, NegativeHeightMeansTopDownRows)
{
    BmpSpec s;
    s.width = 1;
    // Only the sign differs from the bottom-up case: the first stored row is now the top one, and
    // the loaded image must still report a height of 2.
    s.height = -2;
    s.pixels = PackedRows({ { 0x112233 }, { 0x445566 } }, 24);
    rez::LData_Image image("");
    ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_BMP>(MakeBmp(s), image));
    EXPECT_EQ(image.imageData->height, 2);
    EXPECT_EQ(PixelAt(image, 0, 0), Opaque(0x112233));
    EXPECT_EQ(PixelAt(image, 0, 1), Opaque(0x445566));
}

TEST(BmpLoader, PalettesStartAfterTheWholeInfoHeader)
{
    // V4 and V5 headers (108 and 124 bytes), and the OS/2 core header of 12
    // bytes with 16-bit sizes and 3-byte palette entries.
    for (unsigned headerSize : { 108u, 124u, 12u, 56u })
    {
        // The palette follows the header, so a loader that assumed 40 bytes would take header
        // bytes for colours here. The indices 2, 0, 1 touch all three entries, which makes a
        // shifted start or a wrong entry size show up.
        BmpSpec s;
        s.headerSize = headerSize;
        s.bitCount = 4;
        s.width = 3;
        s.height = 1;
        s.palette = { 0x102030, 0x405060, 0x708090 };
        if (headerSize == 12)
            s.palette.resize(16, 0); // core palettes have 2^bitCount entries
        else
            s.colorsUsed = 3;
        s.pixels = PackedRows({ { 2, 0, 1 } }, 4);
        rez::LData_Image image("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_BMP>(MakeBmp(s), image)) << headerSize;
        EXPECT_EQ(PixelAt(image, 0, 0), Opaque(0x708090)) << headerSize;
        EXPECT_EQ(PixelAt(image, 1, 0), Opaque(0x102030)) << headerSize;
        EXPECT_EQ(PixelAt(image, 2, 0), Opaque(0x405060)) << headerSize;
    }
}

TEST(BmpLoader, IndicesBeyondThePaletteReadBlack)
{
    BmpSpec s;
    s.bitCount = 8;
    s.width = 2;
    s.colorsUsed = 2;
    s.palette = { 0xFFFFFF, 0x808080 };
    // Index 1 is the last entry of the two declared and index 200 is far past them, so the second
    // lookup must not reach beyond the palette.
    s.pixels = PackedRows({ { 1, 200 } }, 8);
    rez::LData_Image image("");
    ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_BMP>(MakeBmp(s), image));
    EXPECT_EQ(PixelAt(image, 0, 0), Opaque(0x808080));
    EXPECT_EQ(PixelAt(image, 1, 0), Opaque(0));
}

// RLE8 over a 4 x 3 image, rows stored bottom-up: palette entry i is 0x0i0i0i.
BmpSpec Rle8(const Bytes& data)
{
    // The palette makes an index recognisable in the result: entry 5 is 0x050505. Its 16 entries
    // also cover every 4-bit index, which lets the RLE4 case reuse this spec after changing depth,
    // compression and size.
    BmpSpec s;
    s.bitCount = 8;
    s.compression = 1;
    s.width = 4;
    s.height = 3;
    for (unsigned i = 0; i < 16; ++i)
        s.palette.push_back(i * 0x010101);
    s.colorsUsed = 16;
    s.pixels = data;
    return s;
}

TEST(BmpLoader, RunLengthEscapesMoveThePositionAndSkippedPixelsAreEntryZero)
{
    // Stored row 0: a run of 2 of index 1, end of line. Row 1: delta (2, 1)
    // to row 2, x 2; a run of 2 of index 3, end of bitmap. Every pixel not
    // written is entry 0; the delta writes no notice.
    const Bytes data = { 2, 1, 0, 0, 0, 2, 2, 1, 2, 3, 0, 1 };
    // Has to exist before the load, or messages sent during it would be missed.
    imgtest::WarningRecorder recorder;
    rez::LData_Image image("");
    ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_BMP>(MakeBmp(Rle8(data)), image));
    EXPECT_TRUE(recorder.messages.empty());
    // Stored row 2, reached by the delta, is the top row. Stored row 1 is passed over whole, and
    // in stored row 0 the run covers only x 0 and 1.
    const unsigned expected[3][4] = { { 0, 0, 3, 3 }, { 0, 0, 0, 0 }, { 1, 1, 0, 0 } }; // top row first
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(image, x, y), Opaque(expected[y][x] * 0x010101)) << x << "," << y;
}

TEST(BmpLoader, RunLengthAbsoluteRunsAndTheirPadding)
{
    // RLE8: an absolute run of 3 indices and its padding byte, then a run of
    // 4 continuing past the row end. RLE4: absolute runs of 3 pixels (2 bytes,
    // no padding) and 5 pixels (3 bytes and one padding byte), an encoded run
    // of 3 alternating nibbles.
    {
        // After 5, 6, 7 and the padding 0, the pair 4, 9 starts at x 3: one pixel ends stored row
        // 0 and the other three fill x 0 to 2 of the next row. If the padding were not skipped, 0,
        // 4 would be read as another absolute run.
        const Bytes data = { 0, 3, 5, 6, 7, 0, 4, 9, 0, 1 };
        rez::LData_Image image("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_BMP>(MakeBmp(Rle8(data)), image));
        const unsigned expected[3][4] = { { 0, 0, 0, 0 }, { 9, 9, 9, 0 }, { 5, 6, 7, 9 } };
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(PixelAt(image, x, y), Opaque(expected[y][x] * 0x010101)) << x << "," << y;
    }
    {
        // 0x12 0x30 gives 1, 2, 3 with the last nibble unused, and 0x45 0x67 0x80 gives 4 to 8.
        // The padding byte is 0xFF so that reading it as a count would start a run of 255 pixels.
        // The pair 3, 0xAB gives 10, 11, 10, which makes 11 pixels in all.
        BmpSpec s = Rle8({ 0, 3, 0x12, 0x30, 0, 5, 0x45, 0x67, 0x80, 0xFF, 3, 0xAB, 0, 1 });
        s.bitCount = 4;
        s.compression = 2;
        s.width = 11;
        s.height = 1;
        rez::LData_Image image("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_BMP>(MakeBmp(s), image));
        const unsigned expected[11] = { 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 10 };
        for (int x = 0; x < 11; ++x)
            EXPECT_EQ(PixelAt(image, x, 0), Opaque(expected[x] * 0x010101)) << x;
    }
}

TEST(BmpLoader, BitFieldsScaleEachChannelToItsFullRange)
{
    // 16-bit 5-6-5: white is white; a zero mask gives colour 0 and the X
    // byte stays 255. 32-bit with a stored alpha mask (V5) and with alpha in
    // the bits no colour uses (40-byte header).
    {
        BmpSpec s;
        s.bitCount = 16;
        s.compression = 3;
        s.width = 3;
        s.masks = { 0xF800, 0x07E0, 0x001F };
        // 0x0821 holds the value 1 in each of the three channels, the smallest step above zero, so
        // it shows how the scaling rounds.
        s.pixels = PackedRows({ { 0xFFFF, 0x07E0, 0x0821 } }, 16);
        rez::LData_Image image("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_BMP>(MakeBmp(s), image));
        EXPECT_EQ(image.format, rez::PF_RGBX8);
        EXPECT_EQ(PixelAt(image, 0, 0), (V{ 255, 255, 255, 255 }));
        EXPECT_EQ(PixelAt(image, 1, 0), (V{ 255, 0, 255, 0 }));
        EXPECT_EQ(PixelAt(image, 2, 0), (V{ 255, 8, 4, 8 })); // 1 x 255 / 31 = 8, 1 x 255 / 63 = 4

        // The largest value under a zero mask is 0, so scaling by it would divide by zero. White
        // then loses just its red.
        s.masks = { 0, 0x07E0, 0x001F };
        rez::LData_Image noRed("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_BMP>(MakeBmp(s), noRed));
        EXPECT_EQ(PixelAt(noRed, 0, 0), (V{ 255, 255, 255, 0 }));
    }
    {
        BmpSpec s;
        s.headerSize = 124;
        s.bitCount = 32;
        s.compression = 3;
        s.width = 2;
        s.masks = { 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000 };
        // One pixel has alpha 0x80 and the other 0, and both have to come through as stored.
        s.pixels = PackedRows({ { 0x80102030, 0x00405060 } }, 32);
        rez::LData_Image image("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_BMP>(MakeBmp(s), image));
        EXPECT_EQ(image.format, rez::PF_RGBA8);
        EXPECT_EQ(PixelAt(image, 0, 0), (V{ 0x80, 0x30, 0x20, 0x10 }));
        EXPECT_EQ(PixelAt(image, 1, 0), (V{ 0x00, 0x60, 0x50, 0x40 }));

        // A stored alpha mask of 0: opaque.
        s.masks[3] = 0;
        rez::LData_Image opaque("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_BMP>(MakeBmp(s), opaque));
        EXPECT_EQ(PixelAt(opaque, 0, 0), (V{ 0xFF, 0x30, 0x20, 0x10 }));

        // 40-byte header: alpha is what the colour masks leave over.
        s.headerSize = 40;
        s.masks = { 0x000003FF, 0x000FFC00, 0x3FF00000 }; // 10-10-10 with 2 bits of alpha
        // The colour masks together cover 0x3FFFFFFF, which leaves the top two bits. 0x40000000
        // has 1 of at most 3 there, and 1 x 255 / 3 = 85.
        s.pixels = PackedRows({ { 0xFFFFFFFF, 0x40000000 } }, 32);
        rez::LData_Image wide("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_BMP>(MakeBmp(s), wide));
        EXPECT_EQ(PixelAt(wide, 0, 0), (V{ 255, 255, 255, 255 }));
        EXPECT_EQ(PixelAt(wide, 1, 0), (V{ 85, 0, 0, 0 }));
    }
}

TEST(BmpLoader, ThirtyTwoBitAlphaOfAllZeroLoadsOpaqueOtherAlphaIsKept)
{
    BmpSpec s;
    s.bitCount = 32;
    s.width = 2;
    s.pixels = PackedRows({ { 0x00102030, 0x00405060 } }, 32);
    rez::LData_Image image("");
    ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_BMP>(MakeBmp(s), image));
    EXPECT_EQ(PixelAt(image, 0, 0), (V{ 255, 0x30, 0x20, 0x10 }));
    EXPECT_EQ(PixelAt(image, 1, 0), (V{ 255, 0x60, 0x50, 0x40 }));

    // The choice is made for the whole image, not for each pixel: one alpha of 7 is enough to keep
    // the second pixel's 0, which became 255 in the load above. The colours are the same in both
    // files.
    s.pixels = PackedRows({ { 0x07102030, 0x00405060 } }, 32);
    rez::LData_Image kept("");
    ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_BMP>(MakeBmp(s), kept));
    EXPECT_EQ(PixelAt(kept, 0, 0), (V{ 7, 0x30, 0x20, 0x10 }));
    EXPECT_EQ(PixelAt(kept, 1, 0), (V{ 0, 0x60, 0x50, 0x40 }));
}

TEST(BmpLoader, EveryMessageAndTheSilentFailures)
{
    const std::string corrupt = "Can't handle file \"f\". It may be corrupt.";
    const std::string os2 = "Can't handle file \"f\". Perhaps it is an unsupported OS/2 bitmap or just a corrupt one.";
    BmpSpec plain;
    plain.width = 2;
    plain.pixels = PackedRows({ { 1, 2 } }, 24);
    const Bytes good = MakeBmp(plain);
    // Each case starts from a copy of the valid 2 x 1 file and changes only what it names, so a
    // refusal can be traced to that change. The 8 bytes of pixel data stay the same even when the
    // size grows.
    auto with = [&](auto change) {
        BmpSpec s = plain;
        change(s);
        return MakeBmp(s);
    };
    Bytes ba = good;
    ba[1] = 'A';
    Bytes noSize = good;
    // Offset 2 is the file size field in the 14-byte file header.
    imgtest::Set32(noSize, 2, 0);
    const struct
    {
        const char* what;
        Bytes file;
        std::string message; // empty: fails without a message
    } cases[] = {
        { "empty", Bytes(), corrupt },
        { "short file header", Bytes(good.begin(), good.begin() + 9), corrupt },
        { "short info header", Bytes(good.begin(), good.begin() + 30), corrupt },
        { "BA", ba, os2 },
        { "file size 0", noSize, os2 },
        { "header of 16 bytes", with([](BmpSpec& s) { s.headerSize = 16; }), os2 },
        { "2 bits", with([](BmpSpec& s) { s.bitCount = 2; }),
          "Can't handle file \"f\". This bitmap specifies an unsupported color depth" },
        { "width 0", with([](BmpSpec& s) { s.width = 0; }), corrupt },
        { "width -3", with([](BmpSpec& s) { s.width = -3; }), corrupt },
        { "height 0", with([](BmpSpec& s) { s.height = 0; }), corrupt },
        { "too large", with([](BmpSpec& s) {
              // 0x40000 x 0x40000 is 2 to the power 36, which wraps to 0 in 32 bits, so a size
              // check done in 32-bit arithmetic would let it through.
              s.width = 0x40000;
              s.height = 0x40000;
          }),
          corrupt },
        { "offset inside the header", with([](BmpSpec& s) { s.dataOffset = 30; }), corrupt },
        { "4000 x 4000 from 8 bytes", with([](BmpSpec& s) {
              // At 24 bits this needs 48,000,000 bytes. Files that merely end early do load, as a
              // later test shows, but a size so far beyond the data is refused.
              s.width = 4000;
              s.height = 4000;
          }),
          corrupt },
        { "run-length 4000 x 4000 from 8 bytes", with([](BmpSpec& s) {
              // Run-length data may rightly be much smaller than its image, yet 8 bytes hold four
              // pairs of at most 255 pixels, 1020 out of 16,000,000.
              s.width = 4000;
              s.height = 4000;
              s.bitCount = 8;
              s.compression = 1;
          }),
          corrupt },
        { "compression 4", with([](BmpSpec& s) { s.compression = 4; }), "" },
        { "bit fields at 24 bits", with([](BmpSpec& s) { s.compression = 3; }), "" },
    };
    for (const auto& c : cases)
    {
        // Starts as true so that the check below passes only if the load really reported failure.
        bool loaded = true;
        const std::vector<std::string> messages = imgtest::LoadMessages<LLoader_Image_BMP>(c.file, loaded);
        EXPECT_FALSE(loaded) << c.what;
        if (c.message.empty())
            EXPECT_TRUE(messages.empty()) << c.what;
        else
        {
            // Stops the test here when the count is wrong, since the next line reads messages[0].
            ASSERT_EQ(messages.size(), 1u) << c.what;
            EXPECT_EQ(messages[0], c.message) << c.what;
        }
    }
    // CanLoad takes the other OS/2 signatures, which Load then refuses.
    for (const char* pair : { "BA", "CI", "CP", "IC", "PT", "BM" })
    {
        Bytes file = good;
        file[0] = (unsigned char)pair[0];
        file[1] = (unsigned char)pair[1];
        LLoader_Image_BMP loader;
        imgtest::NamedInput stream(file, "f");
        EXPECT_TRUE(loader.CanLoad(stream)) << pair;
        // CanLoad has to put the stream back at the start, or a Load that follows would begin in
        // the middle of the header.
        EXPECT_EQ(stream.GetPosition(), 0u);
    }
}

TEST(BmpLoader, AFileThatEndsEarlyLoadsWithTheRestZero)
{
    // 24-bit bottom-up rows of 3 pixels and 3 padding bytes, cut anywhere in
    // the pixel data; and a run-length file cut in its runs.
    BmpSpec s;
    s.width = 3;
    s.height = 3;
    s.pixels = PackedRows(
        { { 0x010101, 0x020202, 0x030303 }, { 0x040404, 0x050505, 0x060606 }, { 0x070707, 0x080808, 0x090909 } }, 24);
    const Bytes full = MakeBmp(s);
    // 54 is the two headers with no pixel data at all. Cuts of 87 to 89 lose only padding of the
    // last row, so all nine pixels must be there.
    for (size_t cut = 54; cut < full.size(); ++cut)
    {
        rez::LData_Image image("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_BMP>(Bytes(full.begin(), full.begin() + long(cut)), image)) << cut;
        for (int stored = 0; stored < 9; ++stored)
        {
            // The offset just past this pixel's last byte, with rows of 12 bytes. Stored pixel 4
            // is row 1, column 1: 54 + 12 + 6 = 72. A cut at 71 leaves two of its three bytes, and
            // the pixel must then be black as a whole.
            const size_t end = 54 + size_t(stored / 3) * 12 + size_t(stored % 3 + 1) * 3;
            const V expected = end <= cut ? Opaque(unsigned(stored + 1) * 0x010101) : Opaque(0);
            EXPECT_EQ(PixelAt(image, stored % 3, 2 - stored / 3), expected) << cut << " " << stored;
        }
    }
    // Three runs of 4 fill the three rows without end-of-line escapes, each one continuing where
    // the last stopped.
    const Bytes rle = MakeBmp(Rle8({ 4, 5, 4, 6, 4, 7, 0, 1 }));
    const size_t dataStart = rle.size() - 8;
    for (size_t cut = dataStart; cut < rle.size(); ++cut)
    {
        rez::LData_Image image("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_BMP>(Bytes(rle.begin(), rle.begin() + long(cut)), image)) << cut;
        for (int row = 0; row < 3; ++row)
        {
            // A run needs both its count and its index: row 1 appears once 4 bytes of data are
            // left, and a count alone at the end writes nothing.
            const bool present = dataStart + 2 * size_t(row) + 2 <= cut;
            EXPECT_EQ(PixelAt(image, 0, 2 - row), Opaque(present ? unsigned(5 + row) * 0x010101 : 0))
                << cut << " " << row;
        }
    }
}

// Runs the writer into memory and returns what it wrote, even when it reports failure, so a test
// can see whether a refused image left bytes behind. Pass result to learn what Save returned.
Bytes Saved(rez::LData_Image& image, const rez::LOptions_Image& options, bool* result = nullptr)
{
    LLoader_Image_BMP loader;
    kor::UStream_MemoryOutput out;
    const bool ok = loader.Save(out, image, options);
    if (result)
        *result = ok;
    return Bytes(out.GetArray().GetData(), out.GetArray().GetData() + out.GetArray().Num());
}

void MakeImage(rez::LData_Image& image, int format, int width, int height)
{
    image.format = rez::PIXEL_FORMAT(format);
    image.imageData = new rez::ImageData(width, height);
    const size_t n = size_t(width) * size_t(height) * size_t(rez::GetBytesPerPixel(format));
    image.imageData->pixels = new unsigned char[n];
    // 29 is odd, so the low byte takes 256 different values before it repeats, and swapped
    // channels or rows change the comparison. The first byte of the first pixel is 5, not 255.
    for (size_t i = 0; i < n; ++i)
        image.imageData->pixels[i] = (unsigned char)(i * 29 + 5);
}

// A 32-bit file has the 108-byte header with all four masks (alpha's named,
// so readers that take the 40-byte form's spare bits as padding see alpha).
TEST(BmpWriter, ThirtyTwoBitFilesUseBitFieldsAndLoadBackUnchanged)
{
    rez::LData_Image image("");
    MakeImage(image, rez::PF_RGBA8, 3, 2);
    const Bytes file = Saved(image, rez::LOptions_Image());
    // 14 bytes of file header and 108 of info header make 122; 3 x 2 pixels of 4 bytes make 24.
    ASSERT_EQ(file.size(), 122u + 24u);
    EXPECT_EQ(kor::LoadLE32(&file[10]), 122u);
    EXPECT_EQ(kor::LoadLE32(&file[2]), 146u);
    EXPECT_EQ(kor::LoadLE32(&file[14]), 108u);
    // A negative height marks the rows as top-down, which is why the pixel bytes can be compared
    // below with the image's memory as they stand.
    EXPECT_EQ(int32_t(kor::LoadLE32(&file[22])), -2);
    EXPECT_EQ(kor::LoadLE16(&file[28]), 32u);
    EXPECT_EQ(kor::LoadLE32(&file[30]), 3u);
    // The masks are in the order red, green, blue, alpha. A pixel lies in memory as A, B, G, R, so
    // read as a little-endian number it has red in the top byte and alpha in the lowest.
    EXPECT_EQ(kor::LoadLE32(&file[54]), 0xFF000000u);
    EXPECT_EQ(kor::LoadLE32(&file[58]), 0x00FF0000u);
    EXPECT_EQ(kor::LoadLE32(&file[62]), 0x0000FF00u);
    EXPECT_EQ(kor::LoadLE32(&file[66]), 0x000000FFu);
    EXPECT_EQ(kor::LoadLE32(&file[70]), 0x73524742u); // sRGB
    EXPECT_EQ(Bytes(file.begin() + 74, file.begin() + 122), Bytes(48, 0));
    EXPECT_EQ(Bytes(file.begin() + 122, file.end()),
              Bytes(image.imageData->pixels.Get(), image.imageData->pixels.Get() + 24));
    rez::LData_Image back("");
    ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_BMP>(file, back));
    EXPECT_EQ(back.format, rez::PF_RGBA8);
    EXPECT_EQ(imgtest::RecordRgba(back).pixels, imgtest::RecordRgba(image).pixels);
}

TEST(BmpWriter, TwentyFourBitRowsArePaddedAndTextSitsBeforeThePixels)
{
    rez::LOptions_Image options;
    options.title = "ab";
    options.comment = "c";
    rez::LData_Image image("");
    MakeImage(image, rez::PF_RGBX8, 1, 2);
    const Bytes file = Saved(image, options);
    // The text takes 5 bytes, "ab" and "c" each with a closing zero, and each row is 3 bytes plus
    // 1 of padding. The pixels therefore start at 59, and a reader must go by the offset field,
    // not by the header size.
    ASSERT_EQ(file.size(), 54u + 5u + 8u);
    EXPECT_EQ(kor::LoadLE32(&file[10]), 59u);
    EXPECT_EQ(kor::LoadLE32(&file[30]), 0u);
    EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 59), (Bytes{ 'a', 'b', 0, 'c', 0 }));
    const unsigned char* p = image.imageData->pixels;
    // The first byte of each pixel in memory is left out, and the top row comes first.
    EXPECT_EQ(Bytes(file.begin() + 59, file.end()), (Bytes{ p[1], p[2], p[3], 0, p[5], p[6], p[7], 0 }));
    rez::LData_Image back("");
    ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_BMP>(file, back));
    EXPECT_EQ(imgtest::RecordRgba(back).pixels, imgtest::RecordRgba(image).pixels);
}

TEST(BmpWriter, RefusesWhatItCannotWriteWithoutWriting)
{
    // Three separate reasons to refuse: an image with nothing set, one with a format and size but
    // no pixel buffer, and one with real pixels in a format the writer does not take.
    rez::LData_Image none("");
    rez::LData_Image noPixels("");
    noPixels.format = rez::PF_RGBX8;
    noPixels.imageData = new rez::ImageData(2, 2);
    rez::LData_Image grey("");
    MakeImage(grey, rez::PF_L8, 2, 2);
    for (rez::LData_Image* image : { &none, &noPixels, &grey })
    {
        bool result = true;
        // The empty output shows that the checks come before the first header byte is written. As
        // result starts as true, the false must come from Save.
        EXPECT_TRUE(Saved(*image, rez::LOptions_Image(), &result).empty());
        EXPECT_FALSE(result);
    }
}

} // namespace
