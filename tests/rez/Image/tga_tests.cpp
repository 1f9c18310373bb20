// The TGA loader and writer on hand-made files: orientation bits, 15/16-bit
// colour, run-length packets, colour maps (and maps on images that do not
// use them), every message, files that end early, size limits, and the
// writer's header, image ID and refusals.
#include "ImageTestSupport.h"

#include "rez/Image/LLoader_Image_TGA.h"

namespace {

using imgtest::Bytes;
using imgtest::Put8;
using imgtest::Put16;
using rez::LLoader_Image_TGA;

// Writes the 18 header bytes in file order, which is not the order of the parameters. The three
// zero words are the first map entry and the x and y origin. Whatever the header announces (image
// ID, colour map, pixels) must be appended by the caller in that order.
Bytes TgaHeader(unsigned type, unsigned width, unsigned height, unsigned depth, unsigned descriptor,
                unsigned mapType = 0, unsigned mapLength = 0, unsigned mapEntrySize = 0, unsigned idLength = 0)
{
    Bytes b;
    Put8(b, idLength);
    Put8(b, mapType);
    Put8(b, type);
    Put16(b, 0);
    Put16(b, mapLength);
    Put8(b, mapEntrySize);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, width);
    Put16(b, height);
    Put8(b, depth);
    Put8(b, descriptor);
    return b;
}

// The record word of a pixel (A, B, G, R at increasing addresses).
std::vector<unsigned char> PixelAt(const rez::LData_Image& image, int x, int y)
{
    // The stride is 4 bytes, so this fits only the 32-bit formats. An L8 image has one byte per
    // pixel and is read directly through pixels. Nothing checks x, y or a missing pixel array.
    const unsigned char* p = image.imageData->pixels + 4 * (size_t(y) * size_t(image.imageData->width) + size_t(x));
    return std::vector<unsigned char>(p, p + 4);
}

// Uses of V{ ... } inside the test macros need their own parentheses, because the preprocessor
// splits macro arguments at commas within braces.
typedef std::vector<unsigned char> V;

TEST(TgaLoader, OriginBitsPutStoredRowsAndColumnsInPlace)
{
    // Six 24-bit pixels of width 3, height 2; stored pixel i has blue = i.
    for (unsigned descriptor : { 0x00u, 0x20u, 0x10u, 0x30u })
    {
        Bytes file = TgaHeader(2, 3, 2, 24, descriptor);
        for (unsigned i = 0; i < 6; ++i)
        {
            // The file stores blue, green, red. In memory the same pixel reads X, B, G, R, so
            // stored pixel i is expected as 255, i, 100, 200.
            Put8(file, i);
            Put8(file, 100);
            Put8(file, 200);
        }
        rez::LData_Image image("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_TGA>(file, image));
        ASSERT_EQ(image.format, rez::PF_RGBX8);
        for (int i = 0; i < 6; ++i)
        {
            // Bit 0x20 means the top row is stored first, bit 0x10 that each row runs right to
            // left. For i = 5 the stored row is 1 and the stored column 2: descriptor 0x00 puts
            // the pixel at x 2, y 0, and 0x30 puts it at x 0, y 1.
            const int storedRow = i / 3, storedColumn = i % 3;
            const int y = (descriptor & 0x20) ? storedRow : 1 - storedRow;
            const int x = (descriptor & 0x10) ? 2 - storedColumn : storedColumn;
            EXPECT_EQ(PixelAt(image, x, y), (V{ 255, (unsigned char)i, 100, 200 })) << descriptor << " " << i;
        }
    }
}

TEST(TgaLoader, SixteenBitPixelsScaleFiveBitChannels)
{
    // 0x7FFF is white, 0x0001 the smallest blue; the attribute bits choose
    // the format but never give alpha.
    for (unsigned descriptor : { 0x20u, 0x21u })
    {
        Bytes file = TgaHeader(2, 3, 1, 16, descriptor);
        Put16(file, 0x7FFF);
        Put16(file, 0x0001);
        // Top bit set, red 16, green 1, blue 31. The expected bytes come from v * 255 / 31 rounded
        // down: 16 gives 131 and 1 gives 8. Rounding to nearest, or repeating the high bits, would
        // give 132 for the red.
        Put16(file, 0x8000 | (16 << 10) | (1 << 5) | 31);
        rez::LData_Image image("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_TGA>(file, image));
        // The low four descriptor bits count the attribute bits per pixel: 0x21 announces one and
        // selects RGBA8, 0x20 none and selects RGBX8.
        EXPECT_EQ(image.format, descriptor & 0x0F ? rez::PF_RGBA8 : rez::PF_RGBX8);
        // This pixel has its top bit clear and the third has it set, yet the first byte is 255 for
        // both, under either descriptor.
        EXPECT_EQ(PixelAt(image, 0, 0), (V{ 255, 255, 255, 255 }));
        EXPECT_EQ(PixelAt(image, 1, 0), (V{ 255, 8, 0, 0 }));
        EXPECT_EQ(PixelAt(image, 2, 0), (V{ 255, 255, 8, 131 }));
    }
}

TEST(TgaLoader, RunLengthPacketsRepeatCopyCrossRowsAndStopAtTheLastPixel)
{
    // Width 4, height 2, grey-free true colour 24-bit top-down:
    // 0x85 repeats one value 6 times (across the row end), 0x01 copies two
    // values, the third packet would pass the last pixel and is cut.
    Bytes file = TgaHeader(10, 4, 2, 24, 0x20);
    // The low seven bits of a packet byte hold the pixel count less one, and the high bit marks a
    // repeat. So 0x85 gives 6 pixels and 0x01 gives 2, which already fills the 8 pixels of the
    // image; the 4 pixels of 0x83 find no room, and the load must still succeed.
    for (unsigned v : { 0x85u, 1u, 2u, 3u, 0x01u, 10u, 11u, 12u, 20u, 21u, 22u, 0x83u, 9u, 9u, 9u })
        Put8(file, v);
    rez::LData_Image image("");
    ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_TGA>(file, image));
    // Pixels 4 and 5 land at x 0 and 1 of the second row, which shows that a run continues over
    // the row end.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(PixelAt(image, i % 4, i / 4), (V{ 255, 1, 2, 3 })) << i;
    EXPECT_EQ(PixelAt(image, 2, 1), (V{ 255, 10, 11, 12 }));
    EXPECT_EQ(PixelAt(image, 3, 1), (V{ 255, 20, 21, 22 }));
}

TEST(TgaLoader, ColorMapsGiveIndexedColorsAndMissingEntriesReadBlack)
{
    // A 16-bit map of two entries; index 5 is beyond it. The same indices
    // run-length coded give the same image.
    for (unsigned type : { 1u, 9u })
    {
        // Map type 1 with two entries of 16 bits: four map bytes stand between the header and the
        // indices.
        Bytes file = TgaHeader(type, 3, 1, 8, 0x20, 1, 2, 16);
        Put16(file, 0x7C00); // red
        Put16(file, 0x001F); // blue
        // Only the run-length type has packet bytes. 0x02 announces three literal indices, so the
        // same index bytes can follow for both types.
        if (type == 9)
            Put8(file, 0x02);
        // Index 1 comes before index 0, so colours handed out in map order instead of by index
        // would fail.
        for (unsigned v : { 1u, 0u, 5u })
            Put8(file, v);
        rez::LData_Image image("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_TGA>(file, image)) << type;
        EXPECT_EQ(image.format, rez::PF_RGBX8);
        EXPECT_EQ(PixelAt(image, 0, 0), (V{ 255, 255, 0, 0 }));
        EXPECT_EQ(PixelAt(image, 1, 0), (V{ 255, 0, 0, 255 }));
        EXPECT_EQ(PixelAt(image, 2, 0), (V{ 255, 0, 0, 0 }));
    }
    // Mapped data without a map.
    Bytes file = TgaHeader(1, 2, 1, 8, 0x20, 0, 0, 24);
    Put8(file, 0);
    Put8(file, 7);
    rez::LData_Image image("");
    ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_TGA>(file, image));
    EXPECT_EQ(PixelAt(image, 0, 0), (V{ 255, 0, 0, 0 }));
    EXPECT_EQ(PixelAt(image, 1, 0), (V{ 255, 0, 0, 0 }));
}

TEST(TgaLoader, ColorMapOfATrueColorOrGreyImageIsSkipped)
{
    // Three 24-bit map entries that a true-colour or grey image does not use:
    // they must not be taken for its first pixels.
    {
        Bytes file = TgaHeader(2, 2, 1, 24, 0x20, 1, 3, 24);
        // Three entries of 24 bits make 9 bytes. If they were not skipped, the first pixel would
        // read 0xEE in all three colours.
        for (int i = 0; i < 9; ++i)
            Put8(file, 0xEE);
        for (unsigned v : { 1u, 2u, 3u, 4u, 5u, 6u })
            Put8(file, v);
        rez::LData_Image image("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_TGA>(file, image));
        EXPECT_EQ(PixelAt(image, 0, 0), (V{ 255, 1, 2, 3 }));
        EXPECT_EQ(PixelAt(image, 1, 0), (V{ 255, 4, 5, 6 }));
    }
    {
        // The image depth is 8 but the map entries have 24 bits, so the bytes to skip follow from
        // the entry size: 9, not 3.
        Bytes file = TgaHeader(3, 2, 1, 8, 0x20, 1, 3, 24);
        for (int i = 0; i < 9; ++i)
            Put8(file, 0xEE);
        Put8(file, 17);
        Put8(file, 34);
        rez::LData_Image image("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_TGA>(file, image));
        // The format is asserted first because the next checks take one byte per pixel.
        ASSERT_EQ(image.format, rez::PF_L8);
        EXPECT_EQ(image.imageData->pixels[0], 17);
        EXPECT_EQ(image.imageData->pixels[1], 34);
    }
}

TEST(TgaLoader, EveryMessage)
{
    const std::string unsupportedFormat =
        "Can't handle file \"f\". This tga file uses an unsupported image format (it may be corrupt).";
    // Each row is built to give exactly one message. The row "no image data" is the only one that
    // loads, so a message alone does not mean failure. The short header has 10 of the 18 bytes.
    const struct
    {
        const char* what;
        Bytes file;
        bool loads;
        std::string message;
    } cases[] = {
        { "depth 12", TgaHeader(2, 1, 1, 12, 0), false,
          "Can't handle \"f\". This tga file uses an unsupported color depth (supported: 8, 15, 16, 24 and 32 bits per "
          "pixel)." },
        { "no image data", TgaHeader(0, 4, 4, 24, 0), true,
          "File \"f\" doesn't contain any image data. There are tga files without image data, but that is usually not "
          "intended to be like that." },
        { "run-length grey", TgaHeader(11, 1, 1, 8, 0), false,
          "File \"f\" is a RLE encoded grayscale tga file, which is not supported yet. Please send in the file which "
          "caused this message to get full mind-blowing support of realistic RLE encoded grayscale 'TrueVision "
          "Graphics Adapter (TM)' files." },
        { "image type 32", TgaHeader(32, 1, 1, 8, 0), false, unsupportedFormat },
        { "16-bit grey", TgaHeader(3, 1, 1, 16, 0), false, unsupportedFormat },
        { "16-bit indices", TgaHeader(1, 1, 1, 16, 0, 1, 1, 24), false, unsupportedFormat },
        { "8-bit true colour", TgaHeader(2, 1, 1, 8, 0), false, unsupportedFormat },
        { "short header", Bytes(10, 0), false, unsupportedFormat },
        { "width 0", TgaHeader(2, 0, 5, 24, 0), false, unsupportedFormat },
    };
    for (const auto& c : cases)
    {
        bool loaded = false;
        const std::vector<std::string> messages = imgtest::LoadMessages<LLoader_Image_TGA>(c.file, loaded);
        EXPECT_EQ(loaded, c.loads) << c.what;
        // An assertion that ends the test, because messages[0] is read next. It also catches a
        // failure that is reported twice.
        ASSERT_EQ(messages.size(), 1u) << c.what;
        EXPECT_EQ(messages[0], c.message) << c.what;
    }
    // A file without image data loads as a part without pixels.
    rez::LData_Image image("");
    // The size from the header is kept while the pixel array stays null, so users of a loaded
    // image must test pixels and not just imageData.
    ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_TGA>(TgaHeader(0, 4, 3, 24, 0), image));
    EXPECT_EQ(image.imageData->width, 4);
    EXPECT_EQ(image.imageData->pixels.Get(), nullptr);
}

TEST(TgaLoader, AFileThatEndsEarlyLoadsWithTheRestZero)
{
    // 24-bit raw and run-length files of 5 x 3, cut at every length: the
    // pixels the file holds are decoded, the others are 0 with X 255.
    Bytes raw = TgaHeader(2, 5, 3, 24, 0x20), rle = TgaHeader(10, 5, 3, 24, 0x20);
    for (unsigned i = 0; i < 15; ++i)
    {
        // The values start at 1, so no decoded pixel can be mistaken for one left at zero. The
        // largest, 3 * 14 + 1 = 43, fits a byte.
        Put8(raw, i + 1);
        Put8(raw, 2 * i + 1);
        Put8(raw, 3 * i + 1);
        Put8(rle, 0); // one raw packet per pixel
        Put8(rle, i + 1);
        Put8(rle, 2 * i + 1);
        Put8(rle, 3 * i + 1);
    }
    for (const Bytes* full : { &raw, &rle })
    {
        const size_t perPixel = full == &raw ? 3 : 4;
        // The cuts start at the bare header, with no pixel byte at all, and end one byte short of
        // the full file. Anything shorter than the header is refused, as the "short header" row
        // above shows.
        for (size_t cut = LLoader_Image_TGA::HEADER_SIZE; cut < full->size(); ++cut)
        {
            const Bytes file(full->begin(), full->begin() + long(cut));
            rez::LData_Image image("");
            ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_TGA>(file, image)) << cut;
            // The division drops a pixel that is only partly there. With 7 data bytes the raw file
            // has 2 complete pixels (7 / 3) and the run-length file 1 (7 / 4); the rest must be
            // black, without stray channels from the cut pixel.
            const size_t complete = (cut - LLoader_Image_TGA::HEADER_SIZE) / perPixel;
            for (unsigned i = 0; i < 15; ++i)
            {
                const V expected = i < complete ? V{ 255, (unsigned char)(i + 1), (unsigned char)(2 * i + 1),
                                                     (unsigned char)(3 * i + 1) }
                                                : V{ 255, 0, 0, 0 };
                EXPECT_EQ(PixelAt(image, int(i % 5), int(i / 5)), expected) << cut << " " << i;
            }
        }
    }
}

TEST(TgaLoader, SizesBeyondOnePixelArrayAreRefusedBeforeAllocating)
{
    // 65535 x 65535 x 4 bytes is past the container limit: LoadInfo already
    // refuses it, and a 20-byte file does not make the loader allocate 16 GB.
    Bytes file = TgaHeader(2, 65535, 65535, 32, 0x28);
    Put16(file, 0);
    // Starts as true, so the check below passes only if the load really stored false.
    bool loaded = true;
    const std::vector<std::string> messages = imgtest::LoadMessages<LLoader_Image_TGA>(file, loaded);
    EXPECT_FALSE(loaded);
    ASSERT_EQ(messages.size(), 1u);
    rez::LData_Image info("");
    EXPECT_FALSE(imgtest::LoadInfoBytes<LLoader_Image_TGA>(file, info));

    // 10000 x 10000 from 40 bytes of data: even run-length packets of 128
    // pixels could not fill it, so no 400 MB array is made for it.
    for (unsigned type : { 2u, 10u })
    {
        Bytes small = TgaHeader(type, 10000, 10000, 24, 0x20);
        // The fill gives both types data to read: 40 bytes are 13 raw pixels, or 10 run-length
        // packets of 4 bytes, at best 1,280 pixels out of 100 million. Short files are otherwise
        // tolerated, as the 5 x 3 images above show, so the refusal rests on the size claimed.
        small.resize(small.size() + 40, 0x81);
        const std::vector<std::string> refused = imgtest::LoadMessages<LLoader_Image_TGA>(small, loaded);
        EXPECT_FALSE(loaded);
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0],
                  "Can't handle file \"f\". This tga file uses an unsupported image format (it may be corrupt).");
    }
}

// Returns whatever reached the stream even if Save answered false, so a test can check that a
// refusal wrote nothing. Pass result to see the answer itself.
Bytes Saved(rez::LData_Image& image, const rez::LOptions_Image& options, bool* result = nullptr)
{
    LLoader_Image_TGA loader;
    kor::UStream_MemoryOutput out;
    const bool ok = loader.Save(out, image, options);
    if (result)
        *result = ok;
    return Bytes(out.GetArray().GetData(), out.GetArray().GetData() + out.GetArray().Num());
}

rez::LData_Image* MakeImage(rez::LData_Image& image, int format, int width, int height)
{
    image.format = rez::PIXEL_FORMAT(format);
    image.imageData = new rez::ImageData(width, height);
    const size_t n = size_t(width) * size_t(height) * size_t(rez::GetBytesPerPixel(format));
    image.imageData->pixels = new unsigned char[n];
    // The factor 7 is odd, so the pattern takes 256 different values before it repeats, and
    // swapped or shifted pixels show up. It also fills the X byte of RGBX8, which is then not 255.
    for (size_t i = 0; i < n; ++i)
        image.imageData->pixels[i] = (unsigned char)(i * 7 + 3);
    return &image;
}

TEST(TgaWriter, HeaderImageIdAndPixelOrder)
{
    rez::LOptions_Image options;
    options.title = "ab";
    options.author = "c";
    rez::LData_Image grey("");
    MakeImage(grey, rez::PF_L8, 3, 2);
    const Bytes file = Saved(grey, options);
    // Header, image ID and 3 x 2 grey bytes. The ID is "ab" and "c", each with a closing zero, so
    // 3 + 2 = 5 bytes; the comment that was not set adds none.
    ASSERT_EQ(file.size(), 18u + 5u + 6u);
    EXPECT_EQ(file[0], 5);
    EXPECT_EQ(file[2], 3);
    EXPECT_EQ(file[16], 8);
    EXPECT_EQ(file[17], 0x20);
    EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 23), (Bytes{ 'a', 'b', 0, 'c', 0 }));
    // The rows are written top first, as descriptor 0x20 says, so grey pixels come out in exactly
    // their memory order.
    EXPECT_EQ(Bytes(file.begin() + 23, file.end()),
              Bytes(grey.imageData->pixels.Get(), grey.imageData->pixels.Get() + 6));

    const struct
    {
        int format;
        unsigned type, depth, descriptor;
    } colour[] = { { rez::PF_RGBA8, 2, 32, 0x28 }, { rez::PF_RGBX8, 2, 24, 0x20 }, { rez::PF_A8, 3, 8, 0x20 } };
    for (const auto& c : colour)
    {
        rez::LData_Image image("");
        MakeImage(image, c.format, 5, 3);
        const Bytes written = Saved(image, rez::LOptions_Image());
        EXPECT_EQ(written[2], c.type);
        EXPECT_EQ(written[16], c.depth);
        EXPECT_EQ(written[17], c.descriptor);
        rez::LData_Image back("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_TGA>(written, back));
        EXPECT_EQ(back.format, c.format == rez::PF_A8 ? rez::PF_L8 : c.format);
        // Compared as RGBA records, not as raw bytes: the X byte of the pattern is not in a 24-bit
        // file, and A8 comes back as L8.
        EXPECT_EQ(imgtest::RecordRgba(back).pixels, imgtest::RecordRgba(image).pixels) << c.format;
    }
}

TEST(TgaWriter, ImageIdIsCutAt255Bytes)
{
    rez::LOptions_Image options;
    options.comment = std::string(300, 'x').c_str();
    rez::LData_Image image("");
    MakeImage(image, rez::PF_RGBX8, 2, 2);
    const Bytes file = Saved(image, options);
    // The header gives the ID length in a single byte, so 255 is the most it can state.
    EXPECT_EQ(file[0], 255);
    // The bytes written must match that length, or a reader would look for the 2 x 2 x 3 = 12
    // pixel bytes in the wrong place.
    EXPECT_EQ(file.size(), 18u + 255u + 12u);
}

TEST(TgaWriter, RefusesWhatItCannotWriteWithoutWriting)
{
    rez::LData_Image none("");
    rez::LData_Image noPixels("");
    noPixels.format = rez::PF_RGBA8;
    noPixels.imageData = new rez::ImageData(2, 2);
    rez::LData_Image deep("");
    MakeImage(deep, rez::PF_RGBA16, 2, 2);
    rez::LData_Image wide("");
    // The width field has 16 bits, and 65536 is the first width that does not fit: it would be
    // stored as 0.
    MakeImage(wide, rez::PF_L8, 65536, 1);
    for (rez::LData_Image* image : { &none, &noPixels, &deep, &wide })
    {
        // Starts as true, so a Save that never reports its answer cannot pass.
        bool result = true;
        const Bytes file = Saved(*image, rez::LOptions_Image(), &result);
        EXPECT_FALSE(result);
        EXPECT_TRUE(file.empty());
    }
    LLoader_Image_TGA loader;
    EXPECT_TRUE(loader.CanSave(rez::PF_A8));
    EXPECT_FALSE(loader.CanSave(rez::PF_LA8));
}

TEST(TgaLoader, CanLoadChecksTheHeaderAndKeepsThePosition)
{
    // Only the header decides here, as no row has pixel data. Type 33 is accepted and 4 is not, so
    // the types are not checked by a simple upper limit. The other refusals are a depth of 12,
    // descriptor bit 0x40, map type 2 and a header one byte short.
    const struct
    {
        Bytes file;
        bool accepted;
    } cases[] = {
        { TgaHeader(2, 1, 1, 24, 0), true },
        { TgaHeader(33, 1, 1, 8, 0), true },
        { TgaHeader(4, 1, 1, 24, 0), false },
        { TgaHeader(2, 1, 1, 12, 0), false },
        { TgaHeader(2, 1, 1, 24, 0x40), false },
        { TgaHeader(2, 1, 1, 24, 0, 2), false },
        { Bytes(17, 0), false },
    };
    for (const auto& c : cases)
    {
        LLoader_Image_TGA loader;
        imgtest::NamedInput stream(c.file, "f");
        EXPECT_EQ(loader.CanLoad(stream), c.accepted);
        // Holds for accepted and refused streams alike, so the same stream can go on to Load or to
        // another loader without a seek.
        EXPECT_EQ(stream.GetPosition(), 0u);
    }
}

} // namespace
