// The rasteriser's output pinned byte for byte: every printable ASCII glyph of
// the shared fonts at four sizes through Load (and the CJK subset's own
// characters, all cubic and busy), one CRC-32 per texture level, against
// values recorded from the straightforward implementation. Any change
// of the rasteriser that alters a single byte of these textures shows up
// here. Passing is necessary, not sufficient: a rounding change that happens
// to spare these fonts need not spare others, so the arithmetic itself must
// stay operation for operation the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TestData.h"
#include "kor/Utils/UCompressor.h"
#include "kor/Utils/UStream_Memory.h"
#include "rez/Font/LLoader_Font_OTF.h"

namespace {

struct Expected
{
    const char* file;
    float size;
    bool subsetText; // the characters of the CJK subset's list instead of ASCII
    int width, height;
    std::vector<unsigned> levels; // CRC-32 of each level's pixels, level 0 first
};

// Recorded once; a failure prints the row the current code produces.
const Expected g_expected[] = {
    { "DejaVuSans.ttf",
      13.5f,
      false,
      128,
      128,
      { 0x8C09BF59, 0xA9D1D9F8, 0x69E086DD, 0xCD742E92, 0x9EF1C0B4, 0x4B623EA5, 0x3FD15E37, 0x0762AE69 } },
    { "DejaVuSans.ttf",
      24.0f,
      false,
      256,
      128,
      { 0x2FDBACC9, 0x429DE634, 0x486C7647, 0x51D7015B, 0xBE224C03, 0xD3791CF4, 0x960CE4B0, 0x60D2362B } },
    { "DejaVuSans.ttf",
      32.0f,
      false,
      256,
      256,
      { 0xE87F7AEE, 0xAF285F6E, 0x0E97787F, 0x56770218, 0x7508AA9C, 0xA0A31B02, 0x9425D2A0, 0xC0E81943, 0x000F6A70 } },
    { "DejaVuSans.ttf",
      64.0f,
      false,
      512,
      512,
      { 0x5EA6B611, 0x369B0AA3, 0x3925739B, 0x2BD8FC28, 0xA6B4E280, 0xF084AE04, 0xE6E54399, 0xFB0F046B, 0xFC466333,
        0x000F6A70 } },
    { "NimbusSans-Regular.otf",
      13.5f,
      false,
      128,
      128,
      { 0x40BF5930, 0x6E9C8DAA, 0x13A6659C, 0xACA01C37, 0xFB490165, 0xACDC783A, 0xC0184D77, 0xC603B3C2 } },
    { "NimbusSans-Regular.otf",
      24.0f,
      false,
      256,
      128,
      { 0x7D688C6F, 0xC525F875, 0x1C0A951E, 0x9504BC3E, 0x9E7159B0, 0x6775661E, 0xD04A233A, 0x67569197 } },
    { "NimbusSans-Regular.otf",
      32.0f,
      false,
      256,
      256,
      { 0xFC5CDA7C, 0x592432F7, 0x9AE2ED3C, 0x10FB6D2E, 0x55138457, 0xBCAB92D0, 0x8F7F5766, 0xB8D906C5, 0x0762AE69 } },
    { "NimbusSans-Regular.otf",
      64.0f,
      false,
      512,
      512,
      { 0x4A649FA0, 0xFCE47D19, 0x732EE6C2, 0x5F9715D0, 0x0A3534DE, 0x7BF9C66D, 0xDF0BAF04, 0x186D1DE9, 0x460ED621,
        0x0762AE69 } },
    { "Cantarell-Regular.otf",
      13.5f,
      false,
      128,
      128,
      { 0xCAE1F1CE, 0x10583CED, 0x2C0675BE, 0x6E211551, 0x3130EBF4, 0xA65F41B9, 0xAC94DEB5, 0x58672661 } },
    { "Cantarell-Regular.otf",
      24.0f,
      false,
      256,
      128,
      { 0x7CA5BC64, 0xD52F5BE5, 0x43D22100, 0xB9AC9D44, 0xBE98E38A, 0x1A70C114, 0x42172252, 0x99F2E015 } },
    { "Cantarell-Regular.otf",
      32.0f,
      false,
      256,
      256,
      { 0xDEE278B7, 0xCAC28959, 0x7343269F, 0x8FE120D9, 0x19DDA4C6, 0x1433E836, 0xAF5F288D, 0x5D062C95, 0x9E6BFFD3 } },
    { "Cantarell-Regular.otf",
      64.0f,
      false,
      512,
      512,
      { 0x6B648B28, 0x78BB3EC1, 0x053EE759, 0x45D8C301, 0xBE0C0F41, 0x3F2C0CA4, 0x3106E3A1, 0xDEC8F0A2, 0x5FEF3F3A,
        0x9E6BFFD3 } },
    { "NotoSansCJKjp-Subset.otf",
      13.5f,
      false,
      128,
      128,
      { 0x1BF9E835, 0x8BDB8728, 0x5DAD6863, 0x8204BE48, 0x62034AF6, 0x586CE010, 0xF25C8E57, 0x280DD2EE } },
    { "NotoSansCJKjp-Subset.otf",
      24.0f,
      false,
      256,
      128,
      { 0x93393EE5, 0xD7ECFF45, 0xEAC423AC, 0x9BF1DB61, 0x5F7F50D4, 0xB756A2E7, 0x12C5125C, 0x02F524C9 } },
    { "NotoSansCJKjp-Subset.otf",
      32.0f,
      false,
      256,
      256,
      { 0x5E9A9F33, 0x1E6A8F22, 0xAA5267C9, 0xF03AAAD6, 0x22F59AE4, 0x297D9201, 0xA5FC2294, 0xF91A2FEB, 0xEE010B5C } },
    { "NotoSansCJKjp-Subset.otf",
      64.0f,
      false,
      512,
      512,
      { 0xCDC3EB83, 0xAEFDABAE, 0xC38BC579, 0xDF5E5F06, 0xA71EDAE2, 0x549CAFDA, 0x372C333C, 0x167C9627, 0x0247761F,
        0xEE010B5C } },
    { "NotoSansCJKjp-Subset.otf",
      24.0f,
      true,
      256,
      256,
      { 0x690E752F, 0x260F6307, 0x10085DB5, 0xE2043437, 0x28405C38, 0x5BBA0022, 0x8FBF5767, 0x4C54ECF1, 0xD202EF8D } },
};

// Printable ASCII, or the BMP characters of a UTF-8 list (line ends left out);
// NUL-terminated either way.
std::vector<unsigned short> Text(const std::vector<unsigned char>& utf8)
{
    std::vector<unsigned short> text;
    if (utf8.empty())
        for (unsigned short c = 0x20; c < 0x7F; ++c)
            text.push_back(c);
    for (size_t i = 0; i < utf8.size();)
    {
        const unsigned lead = utf8[i];
        const size_t n = lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        unsigned code = n == 3 ? lead & 0x0F : n == 2 ? lead & 0x1F : lead;
        for (size_t k = 1; k < n && i + k < utf8.size(); ++k)
            code = code << 6 | (utf8[i + k] & 0x3F);
        i += n;
        if (code != '\n' && code != '\r' && code != 0 && code <= 0xFFFF)
            text.push_back((unsigned short)code);
    }
    text.push_back(0);
    return text;
}

std::string Row(const char* file, float size, bool subsetText, int width, int height, const std::vector<unsigned>& crcs)
{
    char head[128];
    std::snprintf(head, sizeof head, "{ \"%s\", %.1ff, %s, %d, %d, {", file, double(size),
                  subsetText ? "true" : "false", width, height);
    std::string row = head;
    for (size_t i = 0; i < crcs.size(); ++i)
    {
        char item[16];
        std::snprintf(item, sizeof item, "%s0x%08X", i ? ", " : " ", crcs[i]);
        row += item;
    }
    return row + " } },";
}

} // namespace

TEST(AtlasRasterExact, EveryLevelOfEveryFontAndSize)
{
    REQUIRE_TESTDATA("fonts", dir);
    const std::vector<unsigned short> ascii = Text({});
    const std::vector<unsigned short> subset = Text(testcommon::ReadFileBytes(dir / "NotoSansCJKjp-Subset.chars.txt"));
    ASSERT_GT(subset.size(), 1u);

    rez::LLoader_Font_OTF loader;
    for (const Expected& e : g_expected)
    {
        const std::vector<unsigned char> file = testcommon::ReadFileBytes(dir / e.file);
        ASSERT_FALSE(file.empty()) << e.file;
        kor::UStream_MemoryInput stream(file.data(), file.size());
        rez::LData_Font font;
        const std::vector<unsigned short>& text = e.subsetText ? subset : ascii;
        ASSERT_TRUE(loader.Load(stream, e.size, text.data(), font)) << e.file << " " << e.size;
        const rez::ImageData* level = font.texture.imageData;
        ASSERT_NE(level, nullptr);
        std::vector<unsigned> crcs;
        for (; level; level = level->nextLevel)
            crcs.push_back(kor::Crc32(0, unsigned(level->width) * unsigned(level->height), level->pixels.Get()));
        const int width = font.texture.imageData->width, height = font.texture.imageData->height;
        EXPECT_TRUE(width == e.width && height == e.height && crcs == e.levels)
            << "now: " << Row(e.file, e.size, e.subsetText, width, height, crcs);
    }
}
