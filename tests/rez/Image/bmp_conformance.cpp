// BMP files written by ImageMagick (Windows V3 and V5 headers, OS/2 core
// headers, palettes of 1 to 8 bits, RLE8, 16-bit bit fields, 32-bit alpha)
// and run-length files made here, decoded by our loader, ImageMagick and
// (where it reads the kind) stb_image; and every BMP our writer makes, read
// back by all three.
#include "BmpFiles.h"

#include "rez/Image/LLoader_Image_BMP.h"

namespace {

using imgtest::BmpSpec;
using imgtest::Bytes;
using rez::LLoader_Image_BMP;

const char* const ALPHA_ROSE = "rose: -alpha set -channel A -fx i/w +channel";

const struct
{
    const char* name;
    std::string arguments;
    const char* prefix; // ImageMagick's writer variant
    bool stb;           // stb_image reads it (no run-length files)
} g_magickBmps[] = {
    { "v3_24", "rose:", "BMP3:", true },
    { "v5_24", "rose:", "BMP:", true },
    { "core_24", "rose:", "BMP2:", true },
    { "core_8", "rose: -colors 100 -type Palette", "BMP2:", true },
    { "v5_8", "rose: -colors 200 -type Palette -compress None", "BMP:", true },
    { "v5_4", "rose: -colors 16 -type Palette", "BMP:", true },
    { "v5_1", "rose: -monochrome", "BMP:", true },
    { "v3_8", "rose: -colors 50 -type Palette -compress None", "BMP3:", true },
    { "v3_rle8", "rose: -colors 50 -type Palette -compress RLE", "BMP3:", false },
    { "v5_rle8", "rose: -colors 200 -type Palette", "BMP:", false },
    { "v5_565", "rose: -define bmp:subtype=RGB565", "BMP:", true },
    { "v5_555", "rose: -define bmp:subtype=RGB555", "BMP:", true },
    { "v5_32_alpha", ALPHA_ROSE, "BMP:", true },
    { "v3_32_alpha", std::string(ALPHA_ROSE) + " -define bmp3:alpha=true", "BMP3:", true },
};

TEST(BmpConformance, ImageMagickFilesMatchThePeers)
{
    REQUIRE_MAGICK();
    int compared = 0;
    for (const auto& f : g_magickBmps)
    {
        SCOPED_TRACE(f.name);
        const Bytes file = imgtest::MagickMake(f.arguments, std::string(f.name) + ".bmp", f.prefix);
        ASSERT_FALSE(file.empty());
        rez::LData_Image image("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_BMP>(file, image));
        const imgtest::Rgba ours = imgtest::RecordRgba(image);
        // The peers widen 5- and 6-bit fields by their own rules (ImageMagick
        // rounds, we truncate value x 255 / max): compared by the stored bits.
        const std::string name = f.name;
        const int flags = name == "v5_565"                ? imgtest::COMPARE_565
                          : name == "v5_555"              ? imgtest::COMPARE_FIVE_BITS
                          : image.format == rez::PF_RGBA8 ? imgtest::COMPARE_ALPHA
                                                          : imgtest::COMPARE_COLOR;
        EXPECT_SAME_PIXELS(ours.pixels, imgtest::MagickDecode(file, "bmp"), flags);
        if (f.stb)
        {
            const imgtest::Rgba stb = imgtest::StbDecode(file);
            ASSERT_TRUE(stb.ok);
            EXPECT_SAME_PIXELS(ours.pixels, stb.pixels, flags);
        }
        ++compared;
    }
    EXPECT_EQ(compared, 14);
}

// The palette of the made run-length files: entry i is red 0x10 + 15i, green
// 0x20 + 11i, blue 0x30 + 7i.
Bytes MadePaletteRgba(const std::vector<std::string>& rows)
{
    Bytes out;
    for (const std::string& row : rows)
        for (char c : row)
        {
            const unsigned i = unsigned(c >= 'A' ? c - 'A' + 10 : c - '0');
            out.insert(out.end(), { (unsigned char)(0x10 + 15 * i), (unsigned char)(0x20 + 11 * i),
                                    (unsigned char)(0x30 + 7 * i), 255 });
        }
    return out;
}

// Run-length files no tool here writes: every escape, odd widths, runs that
// pass a row end, absolute runs with and without padding. The expected rows
// (palette indices in hexadecimal, top row first) follow the run-length rules
// by hand: the picture starts as entry 0, runs go on through the stored
// bottom-up rows, end of line moves to the start of the next stored row, a
// delta moves right and up, and the stored rows are then shown top first.
TEST(BmpConformance, MadeRunLengthFilesGiveTheExpectedPixels)
{
    const struct
    {
        const char* name;
        bool rle4;
        int width, height;
        Bytes data;
        std::vector<std::string> expected;
    } files[] = {
        { "rle8 escapes",
          false,
          5,
          4,
          { 3, 1, 0, 0, 0, 3, 4, 5, 6, 0, 2, 2, 3, 2, 0, 1 },
          { "00000", "22200", "45622", "11100" } },
        { "rle8 delta across rows",
          false,
          6,
          3,
          { 0, 2, 3, 1, 2, 9, 0, 4, 1, 2, 3, 4, 0, 0, 6, 7, 0, 1 },
          { "777777", "000991", "000000" } },
        { "rle8 long runs",
          false,
          7,
          5,
          { 20, 3, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 7, 9, 0, 0, 7, 10 },
          { "0000000", "2345000", "AAAAAAA", "9999999", "3333333" } },
        { "rle4 runs",
          true,
          9,
          3,
          { 9, 0x12, 0, 0, 0, 3, 0x45, 0x60, 0, 0, 4, 0x77, 0, 5, 0x89, 0xAB, 0xC0, 0 },
          { "777789ABC", "456000000", "121212121" } },
        { "rle4 delta",
          true,
          8,
          4,
          { 3, 0xF1, 0, 2, 3, 2, 2, 0x2E, 0, 0, 0, 7, 0x12, 0x34, 0x56, 0x70, 0, 1 },
          { "12345670", "0000002E", "00000000", "F1F00000" } },
    };
    for (const auto& f : files)
    {
        SCOPED_TRACE(f.name);
        BmpSpec s;
        s.bitCount = f.rle4 ? 4 : 8;
        s.compression = f.rle4 ? 2 : 1;
        s.width = f.width;
        s.height = f.height;
        for (unsigned i = 0; i < 16; ++i)
            s.palette.push_back(i * 0x0F0B07 + 0x102030);
        s.colorsUsed = 16;
        s.pixels = f.data;
        const Bytes file = imgtest::MakeBmp(s);
        const Bytes expected = MadePaletteRgba(f.expected);
        rez::LData_Image image("");
        ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_BMP>(file, image));
        EXPECT_SAME_PIXELS(imgtest::RecordRgba(image).pixels, expected, imgtest::COMPARE_COLOR);
        const auto magick = imgtest::MagickRead(file, "bmp");
        if (testcommon::HasSecondOpinion(magick, imgtest::MagickName(), std::string("the ") + f.name + " file"))
            EXPECT_SAME_PIXELS(magick.value, expected, imgtest::COMPARE_COLOR);
    }
}

TEST(BmpConformance, EverythingWeWriteReadsBackTheSameInThePeers)
{
    // Widths 1 to 4 cover every 24-bit row padding; 32-bit files name their
    // alpha mask, so the peers read the same alpha as we do.
    // stb_image refuses bytes between the headers and the pixels, so files
    // with text are read back by ImageMagick and by us.
    for (int format : { rez::PF_RGBX8, rez::PF_RGBA8 })
        for (int width : { 1, 2, 3, 4, 37 })
            for (bool withText : { false, true })
            {
                SCOPED_TRACE(std::string(rez::GetPixelFormatName(format)) + " width " + std::to_string(width) +
                             (withText ? " with text" : ""));
                rez::LData_Image image("");
                image.format = rez::PIXEL_FORMAT(format);
                image.imageData = new rez::ImageData(width, 9);
                const size_t n = size_t(width) * 9 * 4;
                image.imageData->pixels = new unsigned char[n];
                for (size_t i = 0; i < n; ++i)
                    image.imageData->pixels[i] = (unsigned char)((i * 77) ^ (i >> 2));
                LLoader_Image_BMP loader;
                kor::UStream_MemoryOutput out;
                rez::LOptions_Image options;
                if (withText)
                    options.title = "written by the rez tests";
                ASSERT_TRUE(loader.Save(out, image, options));
                const Bytes file(out.GetArray().GetData(), out.GetArray().GetData() + out.GetArray().Num());
                const imgtest::Rgba expected = imgtest::RecordRgba(image);

                rez::LData_Image back("");
                ASSERT_TRUE(imgtest::LoadBytes<LLoader_Image_BMP>(file, back));
                EXPECT_SAME_PIXELS(imgtest::RecordRgba(back).pixels, expected.pixels,
                                   format == rez::PF_RGBA8 ? imgtest::COMPARE_ALPHA : imgtest::COMPARE_COLOR);
                if (!withText)
                {
                    const auto stb = imgtest::StbRead(file);
                    if (testcommon::HasSecondOpinion(stb, "stb_image", "our BMP"))
                        EXPECT_SAME_PIXELS(stb.value.pixels, expected.pixels,
                                           format == rez::PF_RGBA8 ? imgtest::COMPARE_ALPHA : imgtest::COMPARE_COLOR);
                }
                const auto magick = imgtest::MagickRead(file, "bmp");
                if (testcommon::HasSecondOpinion(magick, imgtest::MagickName(), "our BMP"))
                    EXPECT_SAME_PIXELS(magick.value, expected.pixels,
                                       format == rez::PF_RGBA8 ? imgtest::COMPARE_ALPHA : imgtest::COMPARE_COLOR);
            }
}

} // namespace
