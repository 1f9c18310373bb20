// The JNG import and export modules on their own: each record format reaches
// the translator layout it belongs to, and translator buffers come back as
// JNG files with the formats and values the writer route promises.
#include "E2eSupport.h"
#include "TestData.h"
#include "tests/rez/Image/PngFiles.h"

#include "jng_plugin/JNGExporter.h"
#include "jng_plugin/JNGImporter.h"
#include "kor/Utils/UStream_Memory.h"
#include "rez/Image/LRegistry_Image.h"

#include <gtest/gtest.h>

#include <memory>

using kiln::HImageInfo;
using e2e::Bytes;

namespace {

// Lets unique_ptr hand a translator back through DestroyImageTranslator instead of a plain delete,
// also when an ASSERT leaves the test early.
struct Deleter
{
    void operator()(BitmapIO* io) const { kiln::platform_3dsmax::DestroyImageTranslator(io); }
};

kor::UArray<unsigned char> Buffer(const Bytes& bytes)
{
    kor::UArray<unsigned char> a;
    for (unsigned char b : bytes)
        a.AddItem(b);
    return a;
}

// The way back from Buffer: copies the array's Num() items, so the result stays valid after the
// array is gone.
Bytes Vector(const kor::UArray<unsigned char>& a)
{
    return Bytes(a.GetData(), a.GetData() + a.Num());
}

} // namespace

// Feeds the importer PNG files, whose samples are lossless, so the translator bytes can be
// compared exactly. Each row goes through ReadInfo and Read, which must agree on the format.
TEST(JngImporter, EachRecordFormatReachesItsTranslatorLayout)
{
    struct Row
    {
        const char* name;
        e2e::Image png;
        kiln::HIMAGE_FORMAT format;
        Bytes pixel; // the first pixel in the translator layout
    };
    // Sixteen-bit channels are expected low byte first, so 0x1234 gives 0x34, 0x12. Grey with
    // alpha has its grey value repeated: 10, 20 becomes 10, 10, 10, 20.
    const Row rows[] = {
        { "RGBA8", { 1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, { 1, 2, 3, 4 } }, kiln::HIF_RGBA8, { 1, 2, 3, 4 } },
        { "RGB8", { 1, 1, PNG_COLOR_TYPE_RGB, 8, { 5, 6, 7 } }, kiln::HIF_RGB8, { 5, 6, 7 } },
        { "RGBA16",
          { 1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, { 0x1234, 0x5678, 0x9ABC, 0xDEF0 } },
          kiln::HIF_RGBA16,
          { 0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE } },
        { "L8", { 1, 1, PNG_COLOR_TYPE_GRAY, 8, { 9 } }, kiln::HIF_GRAY8, { 9 } },
        { "LA8", { 1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, { 10, 20 } }, kiln::HIF_RGBA8, { 10, 10, 10, 20 } },
        // A grey image without alpha arrives opaque.
        { "L16",
          { 1, 1, PNG_COLOR_TYPE_GRAY, 16, { 0x1234 } },
          kiln::HIF_RGBA16,
          { 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0xFF, 0xFF } },
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        e2e::Image png = r.png;
        // Seven pixels check the stride and both the wide loops and their tails.
        png.width = 7;
        // The table holds one pixel; six copies make seven. EncodePng reads width times channels
        // samples, so the list has to grow along with the width.
        for (int copy = 1; copy < 7; ++copy)
            png.samples.insert(png.samples.end(), r.png.samples.begin(), r.png.samples.end());
        const Bytes file = e2e::EncodePng(png);
        std::unique_ptr<JNGImporter, Deleter> importer(new JNGImporter);

        kor::UStream_MemoryInput infoStream(file.data(), file.size());
        HImageInfo info;
        ASSERT_FALSE(importer->ReadInfo(info, infoStream).failed);
        EXPECT_EQ(info.width, 7);
        EXPECT_EQ(info.height, 1);
        EXPECT_EQ(info.format, r.format);

        // A second stream over the same bytes, so that Read starts at the beginning wherever
        // ReadInfo stopped.
        kor::UStream_MemoryInput stream(file.data(), file.size());
        HImageInfo readInfo;
        kor::UArray<unsigned char> pixels;
        // A leftover item that Read must drop. If it stayed, RGBA8 would give 29 bytes instead of
        // 28 and the size check would fail.
        pixels.AddItem(77); // emptied first
        ASSERT_FALSE(importer->Read(readInfo, pixels, stream).failed);
        EXPECT_EQ(readInfo.format, r.format);
        const size_t size = kiln::HImageBytesPerPixel(r.format);
        ASSERT_EQ(size_t(pixels.Num()), 7 * size);
        // Steps by the format's pixel size but compares only the bytes the table lists. RGB8 lists
        // three, so anything a pixel holds beyond its colour is not checked.
        for (int p = 0; p < 7; ++p)
            for (size_t i = 0; i < r.pixel.size(); ++i)
                EXPECT_EQ(pixels[int(p * size + i)], r.pixel[i]) << "pixel " << p << " byte " << i;
    }
}

TEST(JngImporter, AStreamNoLoaderKnowsFailsWithAWarning)
{
    // Created before the importer is called, so that the warnings of both calls are caught.
    pngtest::WarningRecorder warnings;
    const Bytes junk = { 'j', 'u', 'n', 'k', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    kor::UStream_MemoryInput stream(junk.data(), junk.size());
    std::unique_ptr<JNGImporter, Deleter> importer(new JNGImporter);
    HImageInfo info;
    EXPECT_TRUE(importer->ReadInfo(info, stream).failed);
    // A failed ReadInfo must leave the stream at its start; the Read below uses the same stream
    // and has to meet the same bytes.
    EXPECT_EQ(stream.GetPosition(), 0u);
    kor::UArray<unsigned char> pixels;
    EXPECT_TRUE(importer->Read(info, pixels, stream).failed);
    // One warning from ReadInfo and one from Read. The ASSERT also protects the index in the next
    // check.
    ASSERT_EQ(warnings.messages.size(), 2u);
    EXPECT_NE(warnings.messages[0].find("\": unknown image format"), std::string::npos) << warnings.messages[0];
}

// Writes each layout, then loads the result with the resource library. Record format and alpha are
// compared; colour is not.
TEST(JngExporter, WritesEachTranslatorFormatAsJng)
{
    struct Row
    {
        const char* name;
        kiln::HIMAGE_FORMAT format;
        Bytes pixels; // 3 x 1
        int readFormat;
        Bytes alpha; // expected alpha bytes after reading back, if any
    };
    // The RGBA16 alphas are 65535, 65280 and 256, low byte first. Divided by 257 they give 255,
    // 254 and 0, while taking just the high byte would give 255, 255 and 1. The RGB8 row has a
    // fourth byte of 0 per pixel, which must not turn up as alpha.
    const Row rows[] = {
        { "RGBA16",
          kiln::HIF_RGBA16,
          { 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x00, 0xFF, 0, 0, 0, 0, 0, 0, 0x00, 0x01 },
          rez::PF_RGBA8,
          { 255, 254, 0 } },
        { "RGBA8", kiln::HIF_RGBA8, { 9, 9, 9, 1, 9, 9, 9, 128, 9, 9, 9, 255 }, rez::PF_RGBA8, { 1, 128, 255 } },
        { "RGB8", kiln::HIF_RGB8, { 9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9, 0 }, rez::PF_RGBX8, {} },
        { "GRAY8", kiln::HIF_GRAY8, { 0, 128, 255 }, rez::PF_L8, {} },
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        std::unique_ptr<JNGExporter, Deleter> exporter(new JNGExporter);
        HImageInfo info;
        info.width = 3;
        info.height = 1;
        info.format = r.format;
        kor::UStream_MemoryOutput out;
        ASSERT_FALSE(exporter->Write(info, Buffer(r.pixels), out).failed);
        const Bytes file = Vector(out.GetArray());
        ASSERT_GT(file.size(), 8u);
        // The second signature byte tells the formats apart: 'J' in a JNG file, 'P' in a PNG file.
        EXPECT_EQ(file[1], 'J');

        rez::LData_Image image;
        kor::UStream_MemoryInput in(file.data(), file.size());
        ASSERT_TRUE(rez::LoadImage(in, image));
        EXPECT_EQ(image.format, r.readFormat);
        // The record stores alpha as the first of a pixel's four bytes, hence index 4 * i. Rows
        // without expected alpha skip the loop.
        for (size_t i = 0; i < r.alpha.size(); ++i)
            EXPECT_EQ(image.imageData->pixels.Get()[4 * i], r.alpha[i]) << i;
    }
}

TEST(JngExporter, RefusesWithoutTouchingTheStream)
{
    std::unique_ptr<JNGExporter, Deleter> exporter(new JNGExporter);
    HImageInfo info;
    info.width = 2;
    info.height = 2;
    kor::UStream_MemoryOutput out;
    // The format alone must cause the refusal: 16 bytes would be enough for 2 x 2 pixels of four
    // bytes.
    info.format = kiln::HIF_NONE;
    EXPECT_TRUE(exporter->Write(info, Buffer(Bytes(16, 1)), out).failed);
    info.format = kiln::HIF_RGBA8;
    EXPECT_TRUE(exporter->Write(info, Buffer(Bytes(15, 1)), out).failed); // one byte short
    // 64 bytes are 16 per pixel, more than any layout in the table above needs, so a short buffer
    // cannot be the reason for this refusal.
    info.format = static_cast<kiln::HIMAGE_FORMAT>(7);
    EXPECT_TRUE(exporter->Write(info, Buffer(Bytes(64, 1)), out).failed);
    // All three attempts share this stream, so one check at the end covers them all.
    EXPECT_EQ(out.GetArray().Num(), 0);
}
