// The JNG writer: chunk layout and JHDR fields, text, both alpha codings with
// their JPEG streams equal to libjpeg's own, and every file we write read
// back by libmng and by our reader, which must agree.
#include "JngFiles.h"

#include <cmath>

#include "rez/Image/LLoader_Image_JNG.h"
#include "rez/Image/LRegistry_Image.h"

using namespace jngtest;

namespace {

// Any format not named here counts as one byte per pixel. That is right for PF_A8 and PF_L8 but
// not for the 16-bit formats, so a wider format must be added here before MakeRecord or Channel
// may use it.
int BytesPerPixel(rez::PIXEL_FORMAT f)
{
    return f == rez::PF_RGBA8 || f == rez::PF_RGBX8 ? 4 : f == rez::PF_LA8 ? 2 : 1;
}

// A record of the format: sharp-edged samples from MakeSamples, or smooth
// waves (where JPEG loss is small enough to bound).
void MakeRecord(rez::LData_Image& image, rez::PIXEL_FORMAT format, int w, int h, unsigned int seed = 1,
                bool smooth = false)
{
    const int bpp = BytesPerPixel(format);
    Bytes s = MakeSamples(w, h, bpp, seed);
    // The waves stay within 128 ± 110, that is 18 to 238, so the cast to a byte never wraps. Each
    // channel c gets its own periods (6 + c across, 9 - c down), so a writer that swapped two
    // channels would show up in a comparison. With at most four channels, 9 - c is never below 6.
    if (smooth)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < bpp; ++c)
                    s[((size_t)y * w + x) * bpp + c] =
                        (unsigned char)(128 + 110 * std::sin(x / (6.0 + c) + seed) * std::cos(y / (9.0 - c)));
    image.format = format;
    image.imageData = new rez::ImageData(w, h);
    image.imageData->pixels = new unsigned char[s.size()];
    memcpy(image.imageData->pixels, s.data(), s.size());
}

Bytes Save(rez::LData_Image& image, const rez::LOptions_Image& options)
{
    rez::LLoader_Image_JNG loader;
    kor::UStream_MemoryOutput out;
    // This is EXPECT rather than ASSERT because ASSERT needs a function returning void. After a
    // failed save the test therefore runs on with whatever bytes were written.
    EXPECT_TRUE(loader.Save(out, image, options));
    return ToBytes(out.GetArray());
}

// Byte 'offset' of every pixel: one channel of the record.
Bytes Channel(const rez::LData_Image& image, int offset)
{
    // In the two formats with alpha, offset 0 is the alpha byte. In PF_LA8 offset 1 is the grey.
    const int bpp = BytesPerPixel(image.format);
    const size_t n = (size_t)image.imageData->width * image.imageData->height;
    Bytes out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = image.imageData->pixels[i * bpp + offset];
    return out;
}

// R, G, B of the record (grey formats repeat the grey).
Bytes Rgb(const rez::LData_Image& image)
{
    // The result has three bytes per pixel for each format, so records of different formats can be
    // compared sample by sample.
    const size_t n = (size_t)image.imageData->width * image.imageData->height;
    const unsigned char* p = image.imageData->pixels;
    Bytes out;
    for (size_t i = 0; i < n; ++i)
    {
        switch (image.format)
        {
        case rez::PF_RGBA8:
        case rez::PF_RGBX8:
            // Record pixels are stored in reverse, as A, B, G, R, so red is at offset 3. Offset 0
            // is skipped: it holds alpha in PF_RGBA8 and carries no colour in PF_RGBX8.
            out.insert(out.end(), { p[4 * i + 3], p[4 * i + 2], p[4 * i + 1] });
            break;
        case rez::PF_LA8:
            out.insert(out.end(), { p[2 * i + 1], p[2 * i + 1], p[2 * i + 1] });
            break;
        // PF_A8 and PF_L8 end here: their single byte is taken as grey.
        default:
            out.insert(out.end(), { p[i], p[i], p[i] });
            break;
        }
    }
    return out;
}

} // namespace

TEST(JngWrite, ChunkLayoutAndJhdrPerFormat)
{
    struct Case
    {
        // The rows pair each format with both alpha codings. Where there is no alpha, alphaAsJpeg
        // must change nothing, and PF_A8 is expected as a plain grey file (colour type 8) without
        // an alpha chunk.
        rez::PIXEL_FORMAT format;
        bool alphaAsJpeg;
        const char* order;
        int colorType, alphaDepth, alphaMethod;
    } cases[] = {
        { rez::PF_RGBX8, false, "JHDR JDAT IEND", 10, 0, 0 },
        { rez::PF_RGBX8, true, "JHDR JDAT IEND", 10, 0, 0 },
        { rez::PF_RGBA8, false, "JHDR IDAT JDAT IEND", 14, 8, 0 },
        { rez::PF_RGBA8, true, "JHDR JDAA JDAT IEND", 14, 8, 8 },
        { rez::PF_L8, false, "JHDR JDAT IEND", 8, 0, 0 },
        { rez::PF_A8, true, "JHDR JDAT IEND", 8, 0, 0 },
        { rez::PF_LA8, false, "JHDR IDAT JDAT IEND", 12, 8, 0 },
        { rez::PF_LA8, true, "JHDR JDAA JDAT IEND", 12, 8, 8 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << rez::GetPixelFormatName(c.format) << (c.alphaAsJpeg ? " jpeg alpha" : ""));
        rez::LData_Image image;
        MakeRecord(image, c.format, 21, 13);
        rez::LOptions_Image options;
        options.alphaAsJpeg = c.alphaAsJpeg;
        const Bytes file = Save(image, options);
        ASSERT_TRUE(Bytes(file.begin(), file.begin() + 8) == JngSignature());
        EXPECT_EQ(ChunkOrder(file), c.order);
        EXPECT_TRUE(SplitChunks(file)[0].data == JhdrData(21, 13, c.colorType, 8, c.alphaDepth, c.alphaMethod));
        EXPECT_EQ(image.format, c.format); // a PF_RGBA8 record is relabelled only while it is written
        // Every chunk's CRC is right, and the file ends exactly with IEND.
        EXPECT_TRUE(Bytes(file.end() - 12, file.end()) ==
                    (Bytes{ 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82 }));
        // The walk starts after the 8-byte signature. A chunk is a 4-byte length n, a 4-byte name,
        // n data bytes and a 4-byte CRC, hence the step of 12 + n. The CRC covers name and data
        // but not the length: for IEND, n is 0, so 4 bytes are summed and the CRC is at p + 8.
        size_t p = 8;
        while (p + 12 <= file.size())
        {
            const unsigned int n = GetBE32(&file[p]);
            EXPECT_EQ(GetBE32(&file[p + 8 + n]), (unsigned int)crc32(0, &file[p + 4], n + 4));
            p += 12 + n;
        }
        // A wrong length field would make the walk stop short of the end or jump past it.
        EXPECT_EQ(p, file.size());
    }
}

TEST(JngWrite, TextComesRightAfterJhdr)
{
    rez::LData_Image image;
    MakeRecord(image, rez::PF_RGBA8, 8, 8);
    rez::LOptions_Image options;
    options.author = "Ann";
    const Bytes file = Save(image, options);
    EXPECT_EQ(ChunkOrder(file), "JHDR tEXt IDAT JDAT IEND");
    // The expected data is the keyword, a zero, the text and one more zero, so the terminator
    // after "Ann" counts towards the chunk length.
    EXPECT_TRUE(SplitChunks(file)[1].data == (Bytes{ 'A', 'u', 't', 'h', 'o', 'r', 0, 'A', 'n', 'n', 0 }));
}

// JDAT and JDAA streams are exactly what libjpeg writes for the same
// samples at the quality the compression factors give.
TEST(JngWrite, JpegStreamsUseTheirOwnQualities)
{
    const int w = 27, h = 15;
    rez::LData_Image image;
    MakeRecord(image, rez::PF_LA8, w, h);
    rez::LOptions_Image options;
    options.alphaAsJpeg = true;
    options.alphaCompression = 0.5f;
    options.compression = 0.25f;
    const std::vector<Chunk> chunks = SplitChunks(Save(image, options));
    ASSERT_EQ(chunks.size(), 4u);
    // Byte 13 of the JHDR data is the alpha compression method, and 8 means a JPEG stream in JDAA.
    EXPECT_EQ(chunks[0].data[13], 8);
    const Bytes alpha = Channel(image, 0), grey = Channel(image, 1);
    // A higher compression factor means a lower quality: 0.5 gives 50 for the alpha and 0.25 gives
    // 75 for the grey. Different factors make a mix-up of the two options fail.
    EXPECT_TRUE(chunks[1].data == PeerEncodeJpeg(alpha.data(), w, h, 1, JCS_GRAYSCALE, 50));
    EXPECT_TRUE(chunks[2].data == PeerEncodeJpeg(grey.data(), w, h, 1, JCS_GRAYSCALE, 75));

    rez::LData_Image colour;
    MakeRecord(colour, rez::PF_RGBA8, w, h);
    // Default options give deflate alpha, so chunk 1 is IDAT and chunk 2 is JDAT, written at
    // quality 100.
    const std::vector<Chunk> c2 = SplitChunks(Save(colour, rez::LOptions_Image()));
    const Bytes rgb = Rgb(colour);
    EXPECT_TRUE(c2[2].data == PeerEncodeJpeg(rgb.data(), w, h, 3, JCS_RGB, 100));
    // The deflate alpha inflates (zlib) to Paeth-filtered rows of the alpha bytes.
    const Bytes& idat = c2[1].data;
    // Each row is one filter byte followed by w alpha bytes, here 28 * 15 = 420 bytes. The buffer
    // has exactly that size, so uncompress fails on longer data, and the rawSize check catches
    // shorter data.
    Bytes raw((size_t)(w + 1) * h);
    uLongf rawSize = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &rawSize, idat.data(), idat.size()), Z_OK);
    ASSERT_EQ(rawSize, raw.size());
    // Filter type 4 is Paeth. This looks at the first row's filter byte.
    EXPECT_EQ(raw[0], 4);
}

TEST(JngWrite, RefusesWhatItCannotWrite)
{
    rez::LLoader_Image_JNG loader;
    kor::UStream_MemoryOutput out;
    rez::LData_Image empty;
    EXPECT_FALSE(loader.Save(out, empty, rez::LOptions_Image()));
    // The same output is used for both refused saves, so it must still be empty after each: a
    // refusal may not leave a partial file behind.
    EXPECT_EQ(out.GetArray().Num(), 0);

    // PF_NONE itself is included in the loop and must be refused too.
    for (int f = 0; f <= rez::PF_NONE; ++f)
        EXPECT_EQ(loader.CanSave(f),
                  f == rez::PF_RGBA8 || f == rez::PF_RGBX8 || f == rez::PF_A8 || f == rez::PF_L8 || f == rez::PF_LA8)
            << f;
    EXPECT_EQ(rez::FindImageSaver(rez::PF_LA8), rez::FindImageLoaderByKey(rez::IMAGE_LOADER_JNG));
    EXPECT_EQ(rez::FindImageSaver(rez::PF_RGBA16), nullptr);

    // A record filled by LoadInfo has no pixels to write.
    rez::LData_Image info;
    info.format = rez::PF_RGBX8;
    info.imageData = new rez::ImageData(4, 4);
    EXPECT_FALSE(loader.Save(out, info, rez::LOptions_Image()));
    EXPECT_EQ(out.GetArray().Num(), 0);
}

// Every kind of file we write, read by libmng and by our reader.
TEST(JngWrite, LibmngAndOurReaderAgree)
{
    struct Size
    {
        int w, h;
    } sizes[] = { { 1, 1 }, { 17, 9 }, { 64, 48 }, { 333, 7 } };
    const rez::PIXEL_FORMAT formats[] = { rez::PF_RGBA8, rez::PF_RGBX8, rez::PF_A8, rez::PF_L8, rez::PF_LA8 };
    int files = 0;
    for (const Size& size : sizes)
        for (rez::PIXEL_FORMAT format : formats)
            for (int variant = 0; variant < 3; ++variant)
            {
                const bool jpegAlpha = variant == 1;
                const bool text = variant == 2;
                const bool hasAlpha = format == rez::PF_RGBA8 || format == rez::PF_LA8;
                // Without alpha, variant 1 would write the same kind of file as variant 0.
                // Skipping it here, before the file counter, is what the total at the end relies
                // on.
                if (!hasAlpha && jpegAlpha)
                    continue;
                SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " " << rez::GetPixelFormatName(format)
                                                << (jpegAlpha ? " jpeg alpha" : "") << (text ? " text" : ""));
                rez::LData_Image source;
                // The seed shifts the waves, so sizes and variants do not all share one picture.
                // Smooth content is needed for the loss bounds below.
                MakeRecord(source, format, size.w, size.h, (unsigned int)(size.w + variant), true);
                rez::LOptions_Image options;
                options.alphaAsJpeg = jpegAlpha;
                options.alphaCompression = 0.1f;
                options.compression = variant == 2 ? 0.2f : 0.0f;
                if (text)
                {
                    options.title = "A title";
                    options.comment = "Some words";
                }
                const Bytes file = Save(source, options);

                rez::LData_Image ours;
                NamedInput in(file, "test.jng");
                // Loading goes through the registry, so the file must also be recognised as JNG.
                ASSERT_TRUE(rez::LoadImage(in, ours));
                MngCanvas mng;
                ASSERT_TRUE(MngDecode(file, mng));
                ASSERT_EQ(mng.width, size.w);
                ASSERT_EQ(mng.height, size.h);
                ++files;

                const size_t n = (size_t)size.w * size.h;
                const Bytes oursRgb = Rgb(ours);
                const Bytes sourceRgb = Rgb(source);
                // Formats without alpha are compared as fully opaque, so libmng must report 255
                // for each of their pixels.
                const Bytes oursAlpha = hasAlpha ? Channel(ours, 0) : Bytes(n, 255);
                const Bytes sourceAlpha = hasAlpha ? Channel(source, 0) : Bytes(n, 255);
                size_t colourDiffers = 0, alphaDiffers = 0;
                int worstAlphaLoss = 0;
                double colourLoss = 0, alphaLoss = 0;
                for (size_t i = 0; i < n; ++i)
                {
                    const unsigned char* m = &mng.rgba[4 * i];
                    // The canvas is in R, G, B, A order, the reverse of the record, so alpha is at
                    // offset 3.
                    alphaDiffers += m[3] != oursAlpha[i];
                    worstAlphaLoss = std::max(worstAlphaLoss, std::abs(oursAlpha[i] - sourceAlpha[i]));
                    alphaLoss += std::abs(oursAlpha[i] - sourceAlpha[i]);
                    // libmng leaves fully transparent pixels of the canvas untouched.
                    if (m[3] != 0)
                        for (int c = 0; c < 3; ++c)
                            colourDiffers += m[c] != oursRgb[3 * i + c];
                    for (int c = 0; c < 3; ++c)
                        colourLoss += std::abs(oursRgb[3 * i + c] - sourceRgb[3 * i + c]);
                }
                EXPECT_EQ(alphaDiffers, 0u);
                EXPECT_EQ(colourDiffers, 0u);
                // Deflate alpha is exact; JPEG data stays within its loss.
                if (!jpegAlpha)
                    EXPECT_EQ(worstAlphaLoss, 0);
                else
                    EXPECT_LT(alphaLoss / n, 3.0);
                // This is the mean error per colour sample, in levels out of 255. A mean lets
                // single samples stray further.
                EXPECT_LT(colourLoss / (3.0 * n), 4.0);
            }
    // Four sizes, each with five formats in variants 0 and 2, plus variant 1 for the two formats
    // with alpha: 4 * 12 = 48 files.
    EXPECT_EQ(files, 4 * (5 * 2 + 2));
}
