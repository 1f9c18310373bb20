// TGA files written by ImageMagick and files made here (15/16-bit colour,
// every origin, maps of every entry size), decoded by our loader and by
// stb_image and ImageMagick; and every TGA our writer makes, read back by
// all three.
#define STB_IMAGE_IMPLEMENTATION
#include "ImageTestSupport.h"

#include "rez/Image/LLoader_Image_TGA.h"

namespace {

using imgtest::Bytes;
using imgtest::Put8;
using imgtest::Put16;
using rez::LLoader_Image_TGA;

// ImageMagick's own TGA files from its built-in "rose:" image (70 x 46).
const struct
{
    const char* name;
    const char* arguments;
} g_magickTgas[] = {
    { "truecolor24", "rose:" },
    { "truecolor24_rle", "rose: -compress RLE" },
    { "truecolor32_alpha", "rose: -alpha set -channel A -fx i/w +channel" },
    { "truecolor32_alpha_rle", "rose: -alpha set -channel A -fx j/h +channel -compress RLE" },
    { "mapped", "rose: -colors 64 -type Palette" },
    { "mapped_rle", "rose: -colors 100 -type Palette -compress RLE" },
    { "grey", "rose: -colorspace gray -type Grayscale" },
    { "top_left", "rose: -orient TopLeft" },
};

TEST(TgaConformance, ImageMagickFilesMatchBothPeers)
{
    REQUIRE_MAGICK();
    int compared = 0;
    for (const auto& f : g_magickTgas)
    {
        const Bytes file = imgtest::MagickMake(f.arguments, std::string(f.name) + ".tga");
        ASSERT_FALSE(file.empty()) << f.name;
        rez::LData_Image image("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_TGA>(file, image)) << f.name;
        const imgtest::Rgba ours = imgtest::RecordRgba(image);
        const int flags = image.format == rez::PF_RGBA8 ? imgtest::COMPARE_ALPHA : imgtest::COMPARE_COLOR;
        EXPECT_SAME_PIXELS(ours.pixels, imgtest::MagickDecode(file, "tga"), flags);
        const imgtest::Rgba stb = imgtest::StbDecode(file);
        ASSERT_TRUE(stb.ok) << f.name;
        EXPECT_EQ(stb.width, ours.width);
        EXPECT_SAME_PIXELS(ours.pixels, stb.pixels, flags);
        ++compared;
    }
    EXPECT_EQ(compared, 8);
}

Bytes TgaHeader(unsigned type, unsigned width, unsigned height, unsigned depth, unsigned descriptor,
                unsigned mapType = 0, unsigned mapLength = 0, unsigned mapEntrySize = 0)
{
    Bytes b;
    for (unsigned v : { 0u, mapType, type })
        Put8(b, v);
    Put16(b, 0);
    Put16(b, mapLength);
    Put8(b, mapEntrySize);
    for (unsigned v : { 0u, 0u, width, height })
        Put16(b, v);
    Put8(b, depth);
    Put8(b, descriptor);
    return b;
}

// The made files: 7 x 5 pixels whose stored values vary in every channel, and
// a colour map of 40 entries.
const unsigned kMadeWidth = 7, kMadeHeight = 5, kMapLength = 40;
// Run-length files alternate a repeat packet of 4 pixels and a raw one of 3.
const unsigned kRepeatRun = 4, kRawRun = 3;

// Byte i of the colour map (two-byte entries keep their top bit clear).
unsigned MapByte(unsigned i, unsigned entryBytes)
{
    return (i * 37 + 11) & (entryBytes == 2 && i % 2 ? 0x7F : 0xFF);
}

// Byte k of stored value i: an index into the map, or a pixel's bytes.
unsigned ValueByte(bool mapped, unsigned pixelBytes, unsigned i, unsigned k)
{
    if (mapped)
        return (i * 3) % kMapLength;
    const unsigned v = (i * 53 + k * 91 + 7) & 0xFF;
    return pixelBytes == 2 && k == 1 ? v & 0x7F : v;
}

// A file of the given kind holding those values.
Bytes MadeTga(unsigned type, unsigned depth, unsigned descriptor, unsigned mapEntrySize)
{
    const unsigned w = kMadeWidth, h = kMadeHeight;
    const bool mapped = type == 1 || type == 9;
    Bytes file =
        TgaHeader(type, w, h, depth, descriptor, mapped ? 1 : 0, mapped ? kMapLength : 0, mapped ? mapEntrySize : 0);
    const unsigned entryBytes = (mapEntrySize + 7) / 8;
    if (mapped)
        for (unsigned i = 0; i < kMapLength * entryBytes; ++i)
            Put8(file, MapByte(i, entryBytes));
    const unsigned pixelBytes = mapped ? 1 : (depth + 7) / 8;
    auto value = [&](unsigned i, unsigned k) {
        return ValueByte(mapped, pixelBytes, i, k);
    };
    if (type >= 9)
    {
        // Alternate repeat and raw packets, some crossing a row end.
        unsigned i = 0;
        bool repeat = true;
        while (i < w * h)
        {
            const unsigned n = std::min(repeat ? kRepeatRun : kRawRun, w * h - i);
            Put8(file, (repeat ? 0x80 : 0) | (n - 1));
            for (unsigned p = 0; p < (repeat ? 1 : n); ++p)
                for (unsigned k = 0; k < pixelBytes; ++k)
                    Put8(file, value(i + p, k));
            i += n;
            repeat = !repeat;
        }
    }
    else
        for (unsigned i = 0; i < w * h; ++i)
            for (unsigned k = 0; k < pixelBytes; ++k)
                Put8(file, value(i, k));
    return file;
}

// What a made file shows by the TGA rules, as R, G, B, A top row first: a
// stored value (through the map for mapped types) of 15 or 16 bits is
// little-endian 5-5-5 with blue lowest, each channel c widened to
// truncate(c x 8.226); 24 bits are B, G, R; 32 bits B, G, R, A; grey is one
// byte. Stored rows run bottom-up unless descriptor bit 5 is set, and right
// to left when bit 4 is.
Bytes ExpectedTga(unsigned type, unsigned depth, unsigned descriptor, unsigned mapEntrySize)
{
    const bool mapped = type == 1 || type == 9;
    const unsigned bits = mapped ? mapEntrySize : depth;
    const unsigned entryBytes = (mapEntrySize + 7) / 8;
    const unsigned pixelBytes = mapped ? 1 : (depth + 7) / 8;
    auto widen = [](unsigned c) {
        return unsigned(float(c) * 8.226f);
    };
    Bytes out(size_t(kMadeWidth) * kMadeHeight * 4);
    for (unsigned i = 0; i < kMadeWidth * kMadeHeight; ++i)
    {
        // A pixel of a repeat packet shows the packet's first value.
        const unsigned inPacket = i % (kRepeatRun + kRawRun);
        const unsigned source = type >= 9 && inPacket < kRepeatRun ? i - inPacket : i;
        unsigned char v[4] = {};
        for (unsigned k = 0; k < (mapped ? entryBytes : pixelBytes); ++k)
            v[k] = (unsigned char)(mapped ? MapByte(ValueByte(true, 1, source, 0) * entryBytes + k, entryBytes)
                                          : ValueByte(false, pixelBytes, source, k));
        unsigned r, g, b, a = 255;
        if (type == 3)
            r = g = b = v[0];
        else if (bits == 15 || bits == 16)
        {
            const unsigned word = v[0] | unsigned(v[1]) << 8;
            r = widen(word >> 10 & 31);
            g = widen(word >> 5 & 31);
            b = widen(word & 31);
        }
        else
        {
            b = v[0];
            g = v[1];
            r = v[2];
            a = bits == 32 ? v[3] : 255;
        }
        const unsigned row = i / kMadeWidth, column = i % kMadeWidth;
        const unsigned x = descriptor & 0x10 ? kMadeWidth - 1 - column : column;
        const unsigned y = descriptor & 0x20 ? row : kMadeHeight - 1 - row;
        unsigned char* o = &out[4 * (size_t(y) * kMadeWidth + x)];
        o[0] = (unsigned char)r;
        o[1] = (unsigned char)g;
        o[2] = (unsigned char)b;
        o[3] = (unsigned char)a;
    }
    return out;
}

TEST(TgaConformance, MadeFilesGiveTheExpectedPixels)
{
    const struct
    {
        unsigned type, depth, descriptor, mapEntrySize;
    } kinds[] = {
        { 2, 16, 0x00, 0 },  { 2, 15, 0x20, 0 }, { 10, 16, 0x00, 0 }, { 2, 24, 0x10, 0 }, { 2, 24, 0x30, 0 },
        { 10, 24, 0x10, 0 }, { 2, 32, 0x08, 0 }, { 10, 32, 0x38, 0 }, { 1, 8, 0x00, 16 }, { 1, 8, 0x20, 24 },
        { 9, 8, 0x00, 32 },  { 9, 8, 0x20, 15 }, { 3, 8, 0x00, 0 },   { 3, 8, 0x30, 0 },
    };
    for (const auto& k : kinds)
    {
        const Bytes file = MadeTga(k.type, k.depth, k.descriptor, k.mapEntrySize);
        const std::string what = "type " + std::to_string(k.type) + " depth " + std::to_string(k.depth) +
                                 " descriptor " + std::to_string(k.descriptor) + " map " +
                                 std::to_string(k.mapEntrySize);
        SCOPED_TRACE(what);
        rez::LData_Image image("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_TGA>(file, image));
        const Bytes expected = ExpectedTga(k.type, k.depth, k.descriptor, k.mapEntrySize);
        EXPECT_SAME_PIXELS(imgtest::RecordRgba(image).pixels, expected, imgtest::COMPARE_ALPHA);
        // The peers widen five bits by their own rules, and may read the
        // attribute bit as alpha: those files are compared by the stored bits.
        const bool fiveBit = k.depth == 15 || k.depth == 16 || k.mapEntrySize == 15 || k.mapEntrySize == 16;
        const int flags = (fiveBit ? imgtest::COMPARE_FIVE_BITS : 0) |
                          (image.format == rez::PF_RGBA8 && !fiveBit ? imgtest::COMPARE_ALPHA : 0);
        // stb_image does not mirror right-to-left rows; ImageMagick does.
        if (!(k.descriptor & 0x10))
        {
            const auto stb = imgtest::StbRead(file);
            if (testcommon::HasSecondOpinion(stb, "stb_image", "the made TGA " + what))
                EXPECT_SAME_PIXELS(stb.value.pixels, expected, flags);
        }
        const auto magick = imgtest::MagickRead(file, "tga");
        if (testcommon::HasSecondOpinion(magick, imgtest::MagickName(), "the made TGA " + what))
            EXPECT_SAME_PIXELS(magick.value, expected, flags);
    }
}

TEST(TgaConformance, EverythingWeWriteReadsBackTheSameInBothPeers)
{
    // A 33 x 17 image in each format the writer takes, varied alpha included.
    const int formats[] = { rez::PF_RGBA8, rez::PF_RGBX8, rez::PF_L8, rez::PF_A8 };
    for (int format : formats)
    {
        rez::LData_Image image("");
        image.format = rez::PIXEL_FORMAT(format);
        image.imageData = new rez::ImageData(33, 17);
        const size_t n = 33 * 17 * size_t(rez::GetBytesPerPixel(format));
        image.imageData->pixels = new unsigned char[n];
        for (size_t i = 0; i < n; ++i)
            image.imageData->pixels[i] = (unsigned char)((i * 131) ^ (i >> 3));
        LLoader_Image_TGA loader;
        kor::UStream_MemoryOutput out;
        rez::LOptions_Image options;
        options.software = "rez tests";
        ASSERT_TRUE(loader.Save(out, image, options));
        const Bytes file(out.GetArray().GetData(), out.GetArray().GetData() + out.GetArray().Num());
        const imgtest::Rgba expected = imgtest::RecordRgba(image);
        const int flags = format == rez::PF_RGBA8 ? imgtest::COMPARE_ALPHA : imgtest::COMPARE_COLOR;
        SCOPED_TRACE(rez::GetPixelFormatName(format));

        rez::LData_Image back("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_TGA>(file, back));
        EXPECT_SAME_PIXELS(imgtest::RecordRgba(back).pixels, expected.pixels, flags);
        const auto stb = imgtest::StbRead(file);
        if (testcommon::HasSecondOpinion(stb, "stb_image",
                                         std::string("our ") + rez::GetPixelFormatName(format) + " TGA"))
            EXPECT_SAME_PIXELS(stb.value.pixels, expected.pixels, flags);
        const auto magick = imgtest::MagickRead(file, "tga");
        if (testcommon::HasSecondOpinion(magick, imgtest::MagickName(),
                                         std::string("our ") + rez::GetPixelFormatName(format) + " TGA"))
            EXPECT_SAME_PIXELS(magick.value, expected.pixels, flags);
    }
}

} // namespace
