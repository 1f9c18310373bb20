// The PNG writer, read back by libpng: every format the writer accepts, at
// sizes that exercise the row and filter edges; the chunk sequence with a
// text block; and the records it refuses.
#include <gtest/gtest.h>

#include <random>

#include "PngFiles.h"
#include "rez/Image/LLoader_Image_PNG.h"

namespace {

// Each test builds a record with Fill, runs the writer into a memory stream and inspects the bytes
// that come out. The format test walks a table of formats against a table of sizes and compares
// what libpng and the project's own loader decode with the pixels of the source record. The layout
// tests instead read the file at fixed offsets, which hold because a PNG starts with an 8-byte
// signature and a 25-byte IHDR chunk. The refusal test checks return values and that the output
// stays empty.
struct FormatCase
{
    rez::PIXEL_FORMAT format;
    int colorType, bitDepth;
    // Differs from format only for PF_A8: it is stored as 8-bit grey, so a reader sees PF_L8.
    rez::PIXEL_FORMAT loadsAs;
};

const FormatCase g_formats[] = {
    { rez::PF_RGBA8, 6, 8, rez::PF_RGBA8 },    { rez::PF_RGBX8, 2, 8, rez::PF_RGBX8 },
    { rez::PF_RGBA16, 6, 16, rez::PF_RGBA16 }, { rez::PF_A8, 0, 8, rez::PF_L8 },
    { rez::PF_L8, 0, 8, rez::PF_L8 },          { rez::PF_L16, 0, 16, rez::PF_L16 },
    { rez::PF_LA8, 4, 8, rez::PF_LA8 },
};

// In a one-pixel-wide row no byte has a left neighbour, and a one-row image has no row above; the
// filter must take zeros there.
const int g_sizes[][2] = { { 1, 1 }, { 1, 9 }, { 9, 1 }, { 13, 5 }, { 33, 17 }, { 100, 3 } };

// Needs a record without pixel data: both pointers are overwritten and nothing they held is
// released.
void Fill(rez::LData_Image& image, rez::PIXEL_FORMAT format, int w, int h, unsigned seed)
{
    image.format = format;
    image.imageData = new rez::ImageData(w, h);
    const size_t n = size_t(w) * size_t(h) * size_t(rez::GetBytesPerPixel(format));
    image.imageData->pixels = new unsigned char[n];
    // Smooth gradients plus noise, so every filter predictor gets exercised.
    std::mt19937 rng(seed);
    // The sum wraps in the cast: byte 110 gives 770 / 3 = 256 plus noise, stored as 0 to 4.
    for (size_t i = 0; i < n; ++i)
        image.imageData->pixels[i] = (unsigned char)((i * 7) / 3 + (rng() % 5));
}

TEST(PngWriter, EveryFormatAndOddSizeReadsBackInLibpng)
{
    rez::LLoader_Image_PNG loader;
    for (const FormatCase& fc : g_formats)
    {
        ASSERT_TRUE(loader.CanSave(fc.format));
        for (const auto& size : g_sizes)
        {
            rez::LData_Image image("");
            // The seed depends on the size alone (13 x 5 gives 408), so a failure repeats exactly.
            Fill(image, fc.format, size[0], size[1], unsigned(size[0] * 31 + size[1]));
            kor::UStream_MemoryOutput out;
            ASSERT_TRUE(loader.Save(out, image, rez::LOptions_Image()));
            const std::vector<unsigned char> file = pngtest::ToVector(out);

            const pngtest::Decoded back = pngtest::ReferenceDecode(file);
            ASSERT_TRUE(back.ok) << rez::GetPixelFormatName(fc.format) << " " << size[0] << "x" << size[1];
            EXPECT_EQ(back.colorType, fc.colorType);
            EXPECT_EQ(back.bitDepth, fc.bitDepth);
            EXPECT_EQ(back.width, size[0]);
            EXPECT_EQ(back.height, size[1]);
            std::vector<unsigned char> expected = pngtest::RecordPixels(image);
            if (fc.format == rez::PF_RGBX8)
                for (size_t i = 0; i < expected.size(); i += 4)
                    expected[i] = 0xFF; // X is not stored; readers give 255
            EXPECT_EQ(back.pixels, expected) << rez::GetPixelFormatName(fc.format) << " " << size[0] << "x" << size[1];

            // And our own reader gives the record back.
            kor::UStream_MemoryInput in(file.data(), file.size());
            rez::LData_Image again("");
            ASSERT_TRUE(loader.Load(in, again, 0));
            EXPECT_EQ(again.format, fc.loadsAs);
            EXPECT_EQ(pngtest::RecordPixels(again), expected);
        }
    }
}

TEST(PngWriter, RowsArePaethFilteredInOneIdat)
{
    rez::LLoader_Image_PNG loader;
    rez::LData_Image image("");
    Fill(image, rez::PF_LA8, 5, 4, 1);
    kor::UStream_MemoryOutput out;
    ASSERT_TRUE(loader.Save(out, image, rez::LOptions_Image()));
    const std::vector<unsigned char> file = pngtest::ToVector(out);
    // signature, IHDR (25 bytes), then IDAT
    ASSERT_GT(file.size(), 8u + 25 + 12);
    EXPECT_EQ(std::string(file.begin() + 37, file.begin() + 41), "IDAT");
    // PNG integers are big-endian. The first byte is widened to unsigned because shifting a value
    // of 128 or more by 24 would not fit an int.
    const unsigned idatLength = unsigned(file[33]) << 24 | file[34] << 16 | file[35] << 8 | file[36];
    EXPECT_EQ(file[41], 0x78);
    EXPECT_EQ(file[42], 0xDA);
    // Four rows, each a filter byte plus 5 pixels of 2 bytes: 44 bytes.
    std::vector<unsigned char> raw(4 * (1 + 5 * 2));
    uLongf rawSize = raw.size();
    // rawSize goes in as the capacity and comes back as the decoded size. Extra data would fail
    // here, missing rows at the next check.
    ASSERT_EQ(uncompress(raw.data(), &rawSize, file.data() + 41, idatLength), Z_OK);
    ASSERT_EQ(rawSize, raw.size());
    // Rows are 11 bytes apart, so the filter bytes sit at 0, 11, 22 and 33; 4 is Paeth.
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(raw[size_t(y) * 11], 4);
    // IEND right after the one IDAT.
    EXPECT_EQ(std::string(file.begin() + 41 + idatLength + 8, file.begin() + 41 + idatLength + 12), "IEND");
    // After the data come 4 bytes of CRC and the 12 bytes of an empty IEND chunk, and nothing
    // else.
    EXPECT_EQ(file.size(), 41 + idatLength + 4 + 12);
}

TEST(PngWriter, TextFieldsGoIntoOneTextChunkAfterTheHeader)
{
    rez::LLoader_Image_PNG loader;
    rez::LData_Image image("");
    Fill(image, rez::PF_L8, 3, 3, 2);
    rez::LOptions_Image options;
    options.title = "T1";
    options.comment = "hello";
    kor::UStream_MemoryOutput out;
    ASSERT_TRUE(loader.Save(out, image, options));
    const std::vector<unsigned char> file = pngtest::ToVector(out);
    EXPECT_EQ(std::string(file.begin() + 37, file.begin() + 41), "tEXt");
    // The explicit length keeps the embedded zero bytes; without it the string would end after
    // "Title".
    const std::string expected("Title\0T1\0Comment\0hello\0", 23);
    const unsigned length = unsigned(file[33]) << 24 | file[34] << 16 | file[35] << 8 | file[36];
    ASSERT_EQ(length, expected.size());
    EXPECT_EQ(std::string(file.begin() + 41, file.begin() + 41 + length), expected);
    // CRC over type and data.
    const unsigned crc = (unsigned)crc32(0, file.data() + 37, 4 + length);
    // The stored CRC follows the data directly. The sum starts at the type, offset 37, since the
    // length field is not covered.
    const unsigned char* c = file.data() + 41 + length;
    EXPECT_EQ(crc, unsigned(c[0]) << 24 | c[1] << 16 | c[2] << 8 | c[3]);
    EXPECT_TRUE(pngtest::ReferenceDecode(file).ok);

    // Without text, no tEXt chunk.
    kor::UStream_MemoryOutput plain;
    ASSERT_TRUE(loader.Save(plain, image, rez::LOptions_Image()));
    const std::vector<unsigned char> p = pngtest::ToVector(plain);
    EXPECT_EQ(std::string(p.begin() + 37, p.begin() + 41), "IDAT");
}

TEST(PngWriter, RefusesRecordsItCannotWriteWithoutWriting)
{
    rez::LLoader_Image_PNG loader;
    // The bound is inclusive, so PF_NONE itself is tried as well.
    for (int f = 0; f <= rez::PF_NONE; ++f)
    {
        const bool accepted = f == rez::PF_RGBA8 || f == rez::PF_RGBX8 || f == rez::PF_RGBA16 || f == rez::PF_A8 ||
                              f == rez::PF_L8 || f == rez::PF_L16 || f == rez::PF_LA8;
        EXPECT_EQ(loader.CanSave(f), accepted) << f;
    }
    rez::LData_Image empty("");
    kor::UStream_MemoryOutput out;
    EXPECT_FALSE(loader.Save(out, empty, rez::LOptions_Image()));
    EXPECT_EQ(out.GetArray().Num(), 0);

    rez::LData_Image floats("");
    // The bytes need not form sensible floats, as the format alone must cause the refusal.
    Fill(floats, rez::PF_RGBA32F, 2, 2, 3);
    EXPECT_FALSE(loader.Save(out, floats, rez::LOptions_Image()));
    EXPECT_EQ(out.GetArray().Num(), 0);

    // A stream that takes nothing fails the signature write.
    rez::LData_Image image("");
    // PF_L8 is a format the writer accepts, so the failure below comes from the stream.
    Fill(image, rez::PF_L8, 2, 2, 4);
    kor::UStream_MemoryOutput full(false);
    EXPECT_FALSE(loader.Save(full, image, rez::LOptions_Image()));
}

} // namespace
