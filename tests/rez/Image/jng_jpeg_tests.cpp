// The JPEG glue and the JPEG loader, checked against libjpeg used directly:
// decoded pixels must equal libjpeg's default decode, encoded streams must
// equal libjpeg's own encode at the same quality, and every error leaves as
// ErrorDescription thrown through libjpeg's frames.
#include "JngFiles.h"

#include "kor/Utils/ErrorDescription.h"
#include "rez/Image/LLoader_Image_JPG.h"
#include "rez/Image/LRegistry_Image.h"

using namespace jngtest;

namespace {

struct ColourCase
{
    const char* name;
    // The colour space inside the JPEG stream. The samples handed to the encoder are RGB in every
    // case.
    J_COLOR_SPACE streamSpace;
    bool progressive;
};

// The adjustment runs on libjpeg's compress settings before encoding. The colour space has to be
// set first, because jpeg_simple_progression builds its scan script from the components and colour
// space in force at that moment.
Bytes EncodeColour(const Bytes& rgb, int w, int h, const ColourCase& c)
{
    return PeerEncodeJpegAdjusted(rgb.data(), w, h, 3, JCS_RGB, 85, [&](jpeg_compress_struct& info) {
        jpeg_set_colorspace(&info, c.streamSpace);
        if (c.progressive)
            jpeg_simple_progression(&info);
    });
}

// Loads a broken stream with a new loader and checks every field of the exception. It returns
// void, as FAIL requires, and FAIL leaves only this helper, so a test that calls it several times
// goes on to its next stream.
void ExpectJpegError(const Bytes& file)
{
    rez::LLoader_Image_JPG loader;
    rez::LData_Image image;
    NamedInput in(file, "bad.jpg");
    try
    {
        loader.Load(in, image, 0);
        FAIL() << "no exception";
    }
    catch (const kor::ErrorDescription& e)
    {
        EXPECT_STREQ(e.GetMessage(), "Error during JPEG decompression");
        // The line is compared as a literal, so the exception must keep reporting 35 even when the
        // source it is thrown from is edited.
        EXPECT_EQ(e.GetLine(), 35);
        EXPECT_EQ(e.GetType(), kor::ErrorDescription::UNKNOWN);
        // Only part of the path is compared, which leaves the directory in front of it and the
        // file extension open.
        EXPECT_NE(std::string(e.GetFile()).find("Image/LLoader_Image_JPG_Base"), std::string::npos);
        EXPECT_NE(std::string(e.GetHistory()).find("rez::LLoader_Image_JPG_Base::IJG_ErrorAndAbort"),
                  std::string::npos);
    }
}

} // namespace

TEST(JpegDecode, ColourStreamsGiveLibjpegPixelsAsRgbx8)
{
    const ColourCase cases[] = {
        { "YCbCr 4:2:0", JCS_YCbCr, false },
        { "RGB (Adobe, no transform)", JCS_RGB, false },
        { "progressive", JCS_YCbCr, true },
    };
    // Neither side is a multiple of 8 or 16, so the last blocks in both directions are only partly
    // used and the loader has to cut them off properly.
    const int w = 41, h = 29;
    const Bytes rgb = MakeSamples(w, h, 3);
    for (const ColourCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes file = EncodeColour(rgb, w, h, c);
        const JpegImage peer = PeerDecodeJpeg(file.data(), file.size());
        ASSERT_EQ(peer.components, 3);

        rez::LLoader_Image_JPG loader;
        rez::LData_Image image;
        NamedInput in(file, "a.jpg");
        ASSERT_TRUE(loader.Load(in, image, 0));
        ASSERT_EQ(image.format, rez::PF_RGBX8);
        ASSERT_EQ(image.imageData->width, w);
        ASSERT_EQ(image.imageData->height, h);
        const unsigned char* p = image.imageData->pixels;
        size_t mismatches = 0;
        // The loader stores 255, blue, green, red, while libjpeg delivers red, green, blue, so
        // sample 0 of a pixel belongs in byte 3 and sample 2 in byte 1. Mismatches are counted and
        // checked once, which avoids a separate failure for each of the 1189 pixels.
        for (size_t i = 0; i < (size_t)w * h; ++i)
            mismatches += p[4 * i] != 255 || p[4 * i + 1] != peer.samples[3 * i + 2] ||
                          p[4 * i + 2] != peer.samples[3 * i + 1] || p[4 * i + 3] != peer.samples[3 * i];
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST(JpegDecode, GreyStreamGivesL8)
{
    const int w = 37, h = 23;
    const Bytes grey = MakeSamples(w, h, 1);
    const Bytes file = PeerEncodeJpeg(grey.data(), w, h, 1, JCS_GRAYSCALE, 90);
    const JpegImage peer = PeerDecodeJpeg(file.data(), file.size());

    rez::LData_Image image;
    NamedInput in(file, "test.jng");
    // Goes through rez::LoadImage and not a loader object, so this also covers the choice of the
    // loader for the stream.
    ASSERT_TRUE(rez::LoadImage(in, image));
    ASSERT_EQ(image.format, rez::PF_L8);
    // One byte per pixel without row padding, so the whole array can be compared with libjpeg's
    // samples at once.
    EXPECT_EQ(Bytes(image.imageData->pixels.Get(), image.imageData->pixels.Get() + w * h), peer.samples);
}

// Four-component streams become RGBA8 with alpha 255; libjpeg's APP14 marker
// means Adobe's inverted storage.
TEST(JpegDecode, CmykConvertsToRgba8)
{
    const int w = 19, h = 11;
    const Bytes cmyk = MakeSamples(w, h, 4, 7);
    for (bool adobe : { true, false })
    {
        SCOPED_TRACE(adobe ? "Adobe marker" : "no marker");
        const Bytes file = PeerEncodeJpeg(cmyk.data(), w, h, 4, JCS_CMYK, 95, adobe);
        const JpegImage peer = PeerDecodeJpeg(file.data(), file.size());
        ASSERT_EQ(peer.components, 4);

        rez::LLoader_Image_JPG loader;
        rez::LData_Image image;
        NamedInput in(file, "test.jng");
        ASSERT_TRUE(loader.Load(in, image, 0));
        ASSERT_EQ(image.format, rez::PF_RGBA8);
        const unsigned char* p = image.imageData->pixels;
        int worst = 0;
        for (size_t i = 0; i < (size_t)w * h; ++i)
        {
            const unsigned char* s = &peer.samples[4 * i];
            // Both branches turn the sample into a brightness, where 255 means no ink. Adobe
            // streams already store it that way; without the marker the sample is ink and is
            // subtracted from 255. So 200 and 128 with the marker mean the same as 55 and 127
            // without it, and both give 200 * 128 / 255 = 100.4, rounded to 100.
            double k = adobe ? s[3] : 255 - s[3];
            for (int c = 0; c < 3; ++c)
            {
                const double ink = adobe ? s[c] : 255 - s[c];
                const int expected = (int)(ink * k / 255.0 + 0.5);
                // Cyan controls red, magenta green and yellow blue, and the pixel is stored as
                // alpha, blue, green, red, so components 0, 1 and 2 are found in bytes 3, 2 and 1.
                const int got = p[4 * i + 3 - c];
                worst = std::max(worst, std::abs(expected - got));
            }
            ASSERT_EQ(p[4 * i], 255);
        }
        // A difference of one step is allowed, so the loader may round the product differently
        // from the floating-point formula used here.
        EXPECT_LE(worst, 1);
    }
}

// A component count other than 1, 3 or 4 must not read past libjpeg's rows.
TEST(JpegDecode, TwoComponentStreamReadsAsGrey)
{
    const int w = 13, h = 9;
    const Bytes two = MakeSamples(w, h, 2);
    // JCS_UNKNOWN makes libjpeg store the two components as they are, without a colour conversion.
    const Bytes file = PeerEncodeJpeg(two.data(), w, h, 2, JCS_UNKNOWN, 90);
    const JpegImage peer = PeerDecodeJpeg(file.data(), file.size());
    ASSERT_EQ(peer.components, 2);
    rez::LLoader_Image_JPG loader;
    rez::LData_Image image;
    NamedInput in(file, "test.jng");
    ASSERT_TRUE(loader.Load(in, image, 0));
    // The result is a four-byte colour format and not L8: the first component is spread over the
    // colour bytes, and the second one is not used.
    ASSERT_EQ(image.format, rez::PF_RGBX8);
    const unsigned char* p = image.imageData->pixels;
    for (size_t i = 0; i < (size_t)w * h; ++i)
    {
        ASSERT_EQ(p[4 * i + 1], peer.samples[2 * i]);
        ASSERT_EQ(p[4 * i + 3], peer.samples[2 * i]);
    }
}

TEST(JpegDecode, LoadInfoGivesSizeAndFormatWithoutPixels)
{
    const Bytes rgb = MakeSamples(30, 20, 3);
    const Bytes file = PeerEncodeJpeg(rgb.data(), 30, 20, 3, JCS_RGB, 80);
    rez::LLoader_Image_JPG loader;
    rez::LData_Image image;
    NamedInput in(file, "test.jng");
    ASSERT_TRUE(loader.LoadInfo(in, image, 0));
    EXPECT_EQ(image.format, rez::PF_RGBX8);
    EXPECT_EQ(image.imageData->width, 30);
    EXPECT_EQ(image.imageData->height, 20);
    // The image data object exists and carries the size, but its pixel array stays null. Code that
    // only asked for the info must not read pixels.
    EXPECT_EQ(image.imageData->pixels.Get(), nullptr);
}

TEST(JpegDecode, BrokenStreamsThrowThroughLibjpeg)
{
    const Bytes rgb = MakeSamples(64, 48, 3);
    const Bytes good = PeerEncodeJpeg(rgb.data(), 64, 48, 3, JCS_RGB, 90);

    // Begins with the three bytes the loader identifies a JPEG by, so the failure has to come from
    // decoding and not from recognition.
    ExpectJpegError(Bytes{ 0xFF, 0xD8, 0xFF, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A });
    // Cut in the middle of the entropy data: the rows that arrive decode, the end throws.
    ExpectJpegError(Bytes(good.begin(), good.begin() + good.size() * 6 / 10));
    // An APP1 whose length claims more than the file holds.
    ExpectJpegError(Bytes{ 0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xF0, 'E', 'x', 'i', 'f' });
    // 12-bit sample precision in the frame header.
    Bytes twelve = good;
    // Finds the baseline frame header, marker 0xFF 0xC0. Two length bytes follow it, so the sample
    // precision is at i + 4, and the loop bound keeps that index inside the file. If the marker
    // were not found, the stream would stay intact and the check below would report a missing
    // exception.
    for (size_t i = 0; i + 4 < twelve.size(); ++i)
        if (twelve[i] == 0xFF && twelve[i + 1] == 0xC0)
        {
            twelve[i + 4] = 12;
            break;
        }
    ExpectJpegError(twelve);
    // An empty stream handed directly to Load must throw as well, without any bytes to recognise.
    ExpectJpegError(Bytes());
}

// A frame whose pixel array would pass the image limit is refused with the
// PNG family's size message before libjpeg starts (633 bytes claiming 23200 x
// 23200 once took 2 GB); LoadInfo still reports what the header says.
TEST(JpegDecode, FramesPastTheImageLimitAreRefusedBeforeDecoding)
{
    // The streams really hold 16 x 16 pixels, and only the size in the frame header is replaced
    // below. The files stay tiny while the claimed sizes are huge, so the refusal must rest on the
    // header alone.
    const Bytes rgb = MakeSamples(16, 16, 3);
    const Bytes grey = MakeSamples(16, 16, 1);
    const Bytes colourFile = PeerEncodeJpeg(rgb.data(), 16, 16, 3, JCS_RGB, 90);
    const Bytes greyFile = PeerEncodeJpeg(grey.data(), 16, 16, 1, JCS_GRAYSCALE, 90);
    const Bytes progressive = PeerEncodeJpegAdjusted(
        rgb.data(), 16, 16, 3, JCS_RGB, 90, [](jpeg_compress_struct& info) { jpeg_simple_progression(&info); });
    struct Case
    {
        const char* name;
        Bytes file;
        // Colour takes four bytes per pixel: 23171 x 23171 needs 2147580964 bytes, just over 2^31,
        // where 23170 x 23170 would need 2147395600. Grey takes one byte, so its sides can be
        // twice as long. 65500 is the longest side libjpeg itself accepts, so libjpeg would not
        // turn these frames down for their dimensions.
        unsigned int width, height;
    } cases[] = {
        { "colour 23200 x 23200", colourFile, 23200, 23200 },
        { "colour 23171 x 23171", colourFile, 23171, 23171 }, // just past the limit
        { "progressive 65500 x 65500", progressive, 65500, 65500 },
        { "grey 65500 x 65500", greyFile, 65500, 65500 },
        { "grey 46341 x 46341", greyFile, 46341, 46341 }, // 2^31 + 4697 bytes
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes file = WithFrameSize(c.file, c.width, c.height);
        rez::LLoader_Image_JPG loader;
        WarningRecorder warnings;
        rez::LData_Image image;
        NamedInput in(file, "big.jpg");
        // This is a plain false with one warning, unlike the broken streams above, which throw.
        EXPECT_FALSE(loader.Load(in, image, 0));
        ASSERT_EQ(warnings.messages.size(), 1u);
        EXPECT_EQ(warnings.messages[0], "File \"big.jpg\" is corrupt. It uses an invalid image size");
        EXPECT_TRUE(!image.imageData || !image.imageData->pixels);

        // The first input has already been read from, so the info is loaded from a new one over
        // the same bytes.
        NamedInput again(file, "big.jpg");
        rez::LData_Image info;
        ASSERT_TRUE(loader.LoadInfo(again, info, 0));
        EXPECT_EQ(info.imageData->width, int(c.width));
        EXPECT_EQ(info.imageData->height, int(c.height));
    }
}

TEST(JpegEncode, StreamsEqualLibjpegAtTheDerivedQuality)
{
    const int w = 35, h = 21;
    const Bytes rgb = MakeSamples(w, h, 3, 3);
    const Bytes grey = MakeSamples(w, h, 1, 4);
    struct Case
    {
        float compression;
        // The quality expected for the compression, 100 * (1 - compression): 0.25 gives 75 and 0.5
        // gives 50.
        int quality;
        bool colour;
    } cases[] = { { 0.0f, 100, true }, { 0.25f, 75, true }, { 0.5f, 50, false }, { 0.0f, 100, false } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.quality);
        rez::LData_Image image;
        image.format = c.colour ? rez::PF_RGBX8 : rez::PF_L8;
        image.imageData = new rez::ImageData(w, h);
        const int bpp = c.colour ? 4 : 1;
        image.imageData->pixels = new unsigned char[w * h * bpp];
        for (int i = 0; i < w * h; ++i)
        {
            if (c.colour)
            {
                // The unused byte gets changing values on purpose: if the encoder took it for a
                // colour, the stream would no longer equal libjpeg's.
                image.imageData->pixels[4 * i] = (unsigned char)(i * 13); // ignored
                image.imageData->pixels[4 * i + 1] = rgb[3 * i + 2];
                image.imageData->pixels[4 * i + 2] = rgb[3 * i + 1];
                image.imageData->pixels[4 * i + 3] = rgb[3 * i];
            }
            else
                image.imageData->pixels[i] = grey[i];
        }
        rez::LOptions_Image options;
        options.compression = c.compression;
        kor::UArray<unsigned char> out;
        ASSERT_TRUE(rez::LLoader_Image_JPG_Base::EncodeJpeg(image, out, options));
        const Bytes expected = c.colour ? PeerEncodeJpeg(rgb.data(), w, h, 3, JCS_RGB, c.quality)
                                        : PeerEncodeJpeg(grey.data(), w, h, 1, JCS_GRAYSCALE, c.quality);
        // The streams are compared byte for byte, so the encoder must use the same libjpeg
        // settings as the peer, not just give similar pixels.
        EXPECT_EQ(ToBytes(out), expected);
    }
}

// Large enough for the destination array to grow many times by 4096 bytes.
TEST(JpegEncode, LargeImageRoundTrips)
{
    const int w = 300, h = 200;
    rez::LData_Image image;
    image.format = rez::PF_L8;
    image.imageData = new rez::ImageData(w, h);
    image.imageData->pixels = new unsigned char[w * h];
    // The product wraps modulo 2^32, which is well defined for unsigned values, and its top byte
    // is kept: 0, 158, 60 for i = 0, 1, 2. Such jumps between neighbours compress badly, which
    // keeps the stream above the 20480 bytes required below.
    for (int i = 0; i < w * h; ++i)
        image.imageData->pixels[i] = (unsigned char)((i * 2654435761u) >> 24); // noise: big stream
    kor::UArray<unsigned char> out;
    ASSERT_TRUE(rez::LLoader_Image_JPG_Base::EncodeJpeg(image, out, rez::LOptions_Image()));
    ASSERT_GT(out.Num(), 5 * 4096);
    const JpegImage peer = PeerDecodeJpeg(out.GetData(), out.Num());
    ASSERT_EQ(peer.width, w);
    ASSERT_EQ(peer.height, h);
    int worst = 0;
    for (int i = 0; i < w * h; ++i)
        worst = std::max(worst, std::abs(peer.samples[i] - image.imageData->pixels[i]));
    // JPEG is lossy even at high quality, so a small error per sample is allowed. A stream damaged
    // while the array grew would miss by far more.
    EXPECT_LE(worst, 8);
}

TEST(JpegLoader, IdentifiesByThreeBytesAndHasNoWriter)
{
    rez::LLoader_Image_JPG loader;
    NamedInput two(Bytes{ 0xFF, 0xD8 }, "test.jng");
    EXPECT_FALSE(loader.CanLoad(two));
    // CanLoad must put the stream back where it was, also when it runs out of bytes. Otherwise the
    // next loader asked, or the load itself, would start in the middle of the file.
    EXPECT_EQ(two.GetPosition(), 0u);
    NamedInput yes(Bytes{ 0xFF, 0xD8, 0xFF, 0xE0 }, "test.jng");
    EXPECT_TRUE(loader.CanLoad(yes));
    EXPECT_EQ(yes.GetPosition(), 0u);
    NamedInput no(Bytes{ 0xFF, 0xD8, 0xFE, 0xE0 }, "test.jng");
    EXPECT_FALSE(loader.CanLoad(no));

    // Works on the stream that CanLoad has already looked at, so it relies on the restored
    // position. Both lookups must return the same registered loader object, as the pointers are
    // compared.
    EXPECT_EQ(rez::FindImageLoader(yes), rez::FindImageLoaderByKey(rez::IMAGE_LOADER_JPG));
    for (int f = 0; f <= rez::PF_NONE; ++f)
        EXPECT_EQ(loader.CanSave(f), f == rez::PF_RGBX8 || f == rez::PF_A8 || f == rez::PF_L8) << f;
    kor::UStream_MemoryOutput out;
    rez::LData_Image image;
    // Save refuses and writes nothing, although CanSave accepts three formats. The tests above
    // encode through the static EncodeJpeg instead.
    EXPECT_FALSE(loader.Save(out, image, rez::LOptions_Image()));
    EXPECT_EQ(out.GetArray().Num(), 0);
}
