// The Radiance loader's own rules: signature, header tokens and every
// message, the conversion, flat and run-length scanlines, where the pixel
// data starts, broken and truncated data, hostile sizes.
#include <gtest/gtest.h>

#include "HdrFiles.h"
#include "rez/Image/LRegistry_Image.h"

namespace {

using hdrtest::Bytes;
using hdrtest::Rgbe;

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// The record's pixel x, y as A, B, G, R.
std::vector<float> PixelAt(const hdrtest::Loaded& l, int x, int y)
{
    const size_t at = (size_t(y) * size_t(l.width) + size_t(x)) * 4;
    return std::vector<float>(l.floats.begin() + long(at), l.floats.begin() + long(at + 4));
}

// Every pixel of a record against the expected RGBE pixels.
void ExpectPixels(const hdrtest::Loaded& l, const std::vector<Rgbe>& pixels)
{
    ASSERT_EQ(l.floats.size(), pixels.size() * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        float want[4];
        hdrtest::Expected(pixels[i], want);
        ASSERT_TRUE(hdrtest::SameBits(want, &l.floats[i * 4], 4)) << "pixel " << i;
    }
}

TEST(HdrLoader, CanLoadAcceptsTheRadianceSignatureOnly)
{
    const struct
    {
        const char* bytes;
        bool accepted;
    } cases[] = {
        { "#?RADIANCE\n", true }, { "#?RADIANCE", true }, { "#?RGBE\nFORMAT", false },
        { "#?RADIANC", false },   { "", false },
    };
    rez::LLoader_Image_HDR loader;
    for (const auto& c : cases)
    {
        imgtest::NamedInput stream(Text(c.bytes), "x.hdr");
        EXPECT_EQ(loader.CanLoad(stream), c.accepted) << c.bytes;
        EXPECT_EQ(stream.GetPosition(), 0u) << c.bytes;
    }
    imgtest::NamedInput stream(Text(hdrtest::Header(1, 1) + "abcd"), "a.hdr");
    EXPECT_EQ(rez::FindImageLoader(stream), rez::FindImageLoaderByKey(rez::IMAGE_LOADER_HDR));
    EXPECT_FALSE(loader.CanSave(rez::PF_RGBA32F));
}

TEST(HdrLoader, FlatPixelsBecomeFloatsWithAlphaOne)
{
    // 3 x 2: the pixel (128, 64, 0, 129) is R 1.0, G 0.5, B 0.0; an exponent
    // of 0 is black whatever the mantissas say.
    const std::vector<Rgbe> pixels = {
        { 128, 64, 0, 129 }, { 200, 200, 200, 0 },   { 255, 1, 17, 136 },
        { 1, 2, 3, 1 },      { 255, 255, 255, 255 }, { 0, 0, 0, 0 },
    };
    const hdrtest::Loaded l =
        hdrtest::Load(hdrtest::Concat(hdrtest::Header(2, 3), hdrtest::Scanlines(pixels, 3, false)));
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.width, 3);
    EXPECT_EQ(l.height, 2);
    EXPECT_EQ(PixelAt(l, 0, 0), (std::vector<float>{ 1.0f, 0.0f, 0.5f, 1.0f }));
    EXPECT_EQ(PixelAt(l, 1, 0), (std::vector<float>{ 1.0f, 0.0f, 0.0f, 0.0f }));
    ExpectPixels(l, pixels);
}

TEST(HdrLoader, LoadInfoReadsTheHeaderOnlyAndLoadReplacesThePart)
{
    const std::vector<Rgbe> pixels = hdrtest::Pixels(200, 300);
    const Bytes file = hdrtest::Concat(hdrtest::Header(300, 200, "GAMMA=2.2\nEXPOSURE=0.5\n# a comment\n"),
                                       hdrtest::Scanlines(pixels, 200, false));
    imgtest::NamedInput stream(file, "a.hdr");
    rez::LData_Image image("");
    rez::LLoader_Image_HDR loader;
    ASSERT_TRUE(loader.LoadInfo(stream, image, 0));
    EXPECT_EQ(image.format, rez::PF_RGBA32F);
    EXPECT_EQ(image.imageData->width, 200);
    EXPECT_EQ(image.imageData->height, 300);
    EXPECT_EQ(image.imageData->pixels.Get(), nullptr);
    EXPECT_LT(stream.GetPosition(), file.size() / 2);
    imgtest::NamedInput again(file, "a.hdr");
    ASSERT_TRUE(loader.Load(again, image, 0));
    ASSERT_NE(image.imageData->pixels.Get(), nullptr);
}

TEST(HdrLoader, AHeaderLongerThanTheFirstReadStillGivesItsSize)
{
    // LoadInfo reads the first 64 KiB; a comment of 100 000 bytes pushes the
    // size line past them, so the rest of the file must be read as well.
    const std::vector<Rgbe> pixels = hdrtest::Pixels(3, 2);
    const std::string comment = "#" + std::string(100000, 'c') + "\n";
    const Bytes file = hdrtest::Concat(hdrtest::Header(2, 3, comment), hdrtest::Scanlines(pixels, 3, false));
    imgtest::NamedInput stream(file, "long.hdr");
    rez::LData_Image image("");
    rez::LLoader_Image_HDR loader;
    ASSERT_TRUE(loader.LoadInfo(stream, image, 0));
    EXPECT_EQ(image.imageData->width, 3);
    EXPECT_EQ(image.imageData->height, 2);
    const hdrtest::Loaded l = hdrtest::Load(file, "long.hdr");
    ASSERT_TRUE(l.ok);
    ExpectPixels(l, pixels);
}

TEST(HdrLoader, EveryHeaderMessageComesWithTheStreamName)
{
    const std::string bad = "Can't handle file \"bad.hdr";
    const struct
    {
        std::string header;
        std::string message;
    } cases[] = {
        { "#?RADIANCEX\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 3\n",
          "File \"bad.hdr\" doesn't seem to be a \"Radiance RGBE\" file." },
        { "P6\n3 2\n255\n", "File \"bad.hdr\" doesn't seem to be a \"Radiance RGBE\" file." },
        { "#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 2 +X 3\n",
          bad + ". It uses the unsupported format \"32-bit_rle_xyze\"." },
        { "#?RADIANCE\nEXPOSURE=1.0\n\n-Y 2 +X 3\n", bad + ". Can't determine the image format." },
        { "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n+Y 2 +X 3\n", bad + ". Can't determine the image dimensions." },
        { "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 -X 3\n", bad + ". Can't determine the image dimensions." },
        { "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 0 +X 3\n", bad + ". Can't determine the image dimensions." },
        { "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y -2 +X 3\n", bad + ". Can't determine the image dimensions." },
        { "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 0\n", bad + ". Can't determine the image dimensions." },
        { "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 30000 +X 30000\n",
          bad + ". Can't determine the image dimensions." },
        { "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n", bad + ". Can't determine the image dimensions." },
    };
    for (const auto& c : cases)
    {
        const Bytes file = hdrtest::Concat(c.header, Bytes(24, 0x80));
        const hdrtest::Loaded l = hdrtest::Load(file, "bad.hdr");
        EXPECT_FALSE(l.ok) << c.header;
        EXPECT_EQ(l.messages, std::vector<std::string>{ c.message }) << c.header;

        imgtest::NamedInput stream(file, "bad.hdr");
        rez::LData_Image image("");
        imgtest::WarningRecorder log;
        EXPECT_FALSE(rez::LLoader_Image_HDR().LoadInfo(stream, image, 0)) << c.header;
        EXPECT_EQ(log.messages, std::vector<std::string>{ c.message }) << c.header;
    }
}

TEST(HdrLoader, HeaderValuesAndCommentsDoNotDisturbTheSize)
{
    const std::vector<Rgbe> pixels = hdrtest::Pixels(5, 4);
    const std::string header =
        "#?RADIANCE\n# made by hand # with two comments\nGAMMA=1.8\nFORMAT=32-bit_rle_rgbe  # and one here\n"
        "EXPOSURE= 2.5\nPRIMARIES=0.640 0.330 0.290 0.600 0.150 0.060 0.333 0.333\n\n-Y 4 +X 5\n";
    const hdrtest::Loaded l = hdrtest::Load(hdrtest::Concat(header, hdrtest::Scanlines(pixels, 5, false)));
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.width, 5);
    EXPECT_EQ(l.height, 4);
    ExpectPixels(l, pixels);
}

TEST(HdrLoader, PixelsStartRightAfterTheResolutionLine)
{
    // The first pixel's bytes are a blank, a newline, "#" and "=": any
    // reading that started a byte early or late, or read them as header text,
    // would shift every pixel.
    std::vector<Rgbe> pixels = hdrtest::Pixels(4, 3);
    pixels[0] = { ' ', '\n', '#', '=' };
    const hdrtest::Loaded l =
        hdrtest::Load(hdrtest::Concat(hdrtest::Header(3, 4), hdrtest::Scanlines(pixels, 4, false)));
    ASSERT_TRUE(l.ok);
    ExpectPixels(l, pixels);
}

TEST(HdrLoader, OnlyTheHeaderIsReadForTokens)
{
    // Text in the pixel data that would name the format is not header text.
    const Bytes file = hdrtest::Concat("#?RADIANCE\n\n-Y 1 +X 8\n", Text("FORMAT=32-bit_rle_rgbe\n\n\n\n\n\n\n\n\n\n"));
    const hdrtest::Loaded l = hdrtest::Load(file, "f.hdr");
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.messages, std::vector<std::string>{ "Can't handle file \"f.hdr. Can't determine the image format." });
}

TEST(HdrLoader, RunLengthScanlinesAreDecodedAndOthersReadFlat)
{
    for (int width : { 8, 9, 127, 128, 129, 300 })
    {
        const std::vector<Rgbe> pixels = hdrtest::Pixels(width, 5, unsigned(width));
        const hdrtest::Loaded l =
            hdrtest::Load(hdrtest::Concat(hdrtest::Header(5, width), hdrtest::Scanlines(pixels, width, true)));
        ASSERT_TRUE(l.ok) << width;
        ExpectPixels(l, pixels);
    }
    // Scanlines coded either way in one file: each is read by its own start.
    const int width = 40;
    const std::vector<Rgbe> pixels = hdrtest::Pixels(width, 4, 5);
    Bytes data;
    hdrtest::PutRunLength(data, &pixels[0], width);
    hdrtest::PutFlat(data, &pixels[size_t(width)], width);
    hdrtest::PutRunLength(data, &pixels[size_t(width) * 2], width);
    hdrtest::PutFlat(data, &pixels[size_t(width) * 3], width);
    ExpectPixels(hdrtest::Load(hdrtest::Concat(hdrtest::Header(4, width), data)), pixels);
}

TEST(HdrLoader, ScanlinesThatCannotBeRunLengthCodedAreFlat)
{
    // A width below 8, and a run-length start whose length is not the width:
    // both are the flat pixels (2, 2, 0, width) and so on.
    for (int width : { 7, 12 })
    {
        std::vector<Rgbe> pixels = hdrtest::Pixels(width, 2, 3);
        pixels[0] = { 2, 2, 0, (unsigned char)(width == 7 ? 7 : 13) };
        const hdrtest::Loaded l =
            hdrtest::Load(hdrtest::Concat(hdrtest::Header(2, width), hdrtest::Scanlines(pixels, width, false)));
        ASSERT_TRUE(l.ok);
        ExpectPixels(l, pixels);
    }
}

TEST(HdrLoader, BrokenRunLengthDataEndsTheImageInBlack)
{
    // Width 8, two scanlines. The first is whole; the second breaks off in
    // its red plane: a zero count, a literal longer than the line, or a run
    // longer than the line.
    const std::vector<Rgbe> pixels = hdrtest::Pixels(8, 2, 9);
    Bytes whole;
    hdrtest::PutRunLength(whole, &pixels[0], 8);
    const Bytes breaks[] = { { 2, 2, 0, 8, 0, 5 },
                             { 2, 2, 0, 8, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9 },
                             { 2, 2, 0, 8, 137, 4 } };
    for (const Bytes& broken : breaks)
    {
        Bytes data = whole;
        data.insert(data.end(), broken.begin(), broken.end());
        data.insert(data.end(), 40, 0x81); // more bytes that must not be read as pixels
        const hdrtest::Loaded l = hdrtest::Load(hdrtest::Concat(hdrtest::Header(2, 8), data));
        ASSERT_TRUE(l.ok);
        EXPECT_TRUE(l.messages.empty());
        std::vector<Rgbe> expected(pixels.begin(), pixels.begin() + 8);
        expected.resize(16, Rgbe{ 0, 0, 0, 0 });
        ExpectPixels(l, expected);
    }
}

TEST(HdrLoader, AStreamThatEndsEarlyLoadsWithEveryMissingPixelBlack)
{
    for (bool runLength : { false, true })
    {
        const std::vector<Rgbe> pixels = hdrtest::Pixels(12, 6, 4);
        const std::string header = hdrtest::Header(6, 12);
        const Bytes file = hdrtest::Concat(header, hdrtest::Scanlines(pixels, 12, runLength));
        size_t lastIdentical = 0;
        for (size_t cut = header.size() - 1; cut < file.size(); ++cut)
        {
            const hdrtest::Loaded l = hdrtest::Load(Bytes(file.begin(), file.begin() + long(cut)));
            ASSERT_TRUE(l.ok) << cut;
            EXPECT_TRUE(l.messages.empty());
            // Every pixel is either what the whole file gives or black, and
            // the decoded pixels come first and grow with the data.
            size_t identical = 0;
            bool blackSeen = false;
            for (size_t i = 0; i < pixels.size(); ++i)
            {
                float want[4];
                hdrtest::Expected(pixels[i], want);
                const float black[4] = { 1.0f, 0.0f, 0.0f, 0.0f };
                const bool same = hdrtest::SameBits(want, &l.floats[i * 4], 4);
                ASSERT_TRUE(same || hdrtest::SameBits(black, &l.floats[i * 4], 4)) << cut << " " << i;
                if (same && !blackSeen)
                    ++identical;
                blackSeen = blackSeen || !same;
            }
            EXPECT_GE(identical, lastIdentical) << cut;
            lastIdentical = identical;
        }
        // Flat data decodes every whole pixel; a cut run-length line may
        // lose the run its last byte belonged to.
        if (!runLength)
        {
            EXPECT_EQ(lastIdentical, pixels.size() - 1);
        }
    }
}

} // namespace
