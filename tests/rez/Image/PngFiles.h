// Shared pieces of the PNG tests: a warning-channel recorder, an independent
// reference decode through libpng (raw samples, converted here into the
// record layouts), a libpng read-back of written files, and hand-made PNG
// files on the shared chunk builder.
#pragma once

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "ChunkBuilder.h"
#include "ImageTestSupport.h"
#include "PngMemoryIo.h"
#include "WarningRecorder.h"
#include "kor/Utils/UStream_Memory.h"
#include "rez/Image/LData_Image.h"

namespace pngtest {

using testcommon::WarningRecorder;

// Holds one reference decode. Pixels are packed without row padding, and ok turns true only once
// every pixel has been converted.
struct Decoded
{
    bool ok = false;
    int width = 0, height = 0;
    int format = rez::PF_NONE;
    std::vector<unsigned char> pixels; // in the record layout of 'format'
    // Raw libpng view, for read-back tests.
    int colorType = -1, bitDepth = 0;
};

// Replaces libpng's default warning output. Errors keep the default handler, which jumps back to
// the setjmp point in ReferenceDecode.
inline void IgnoreWarning(png_structp, png_const_charp)
{}

// Decodes with libpng: de-interlaced, sub-byte samples unpacked, nothing else
// transformed; then converted into the layout the record format defines.
inline Decoded ReferenceDecode(const std::vector<unsigned char>& file)
{
    Decoded d;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnoreWarning);
    png_infop info = png_create_info_struct(png);
    // libpng keeps only a pointer to this state, so it must stay alive until the last read.
    testcommon::PngMemorySource state{ file.data(), file.size(), 0 };
    // Both vectors are declared ahead of setjmp, so an error jump does not skip their destructors.
    std::vector<unsigned char> raw;
    std::vector<png_bytep> rows;
    // Returns 0 at first; a libpng error in the calls below comes back here with a nonzero value.
    // Pixels are filled only after the whole image is read, so a failed decode carries none.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        d.ok = false;
        return d;
    }
    png_set_read_fn(png, &state, testcommon::PngReadFromMemory);
    png_read_info(png, info);
    const int w = int(png_get_image_width(png, info));
    const int h = int(png_get_image_height(png, info));
    const int ct = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // Packing gives each 1, 2 or 4-bit sample its own byte but does not scale it; grey is scaled
    // further down and palette indices must stay raw.
    if (depth < 8)
        png_set_packing(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Asked after png_read_update_info, so the unpacking is counted: a 1-bit row of width 10 takes
    // 10 bytes, not 2.
    const size_t rowBytes = png_get_rowbytes(png, info);
    raw.resize(rowBytes * size_t(h));
    rows.resize(size_t(h));
    // The row pointers lead into raw, which must not be resized from here on.
    for (int y = 0; y < h; ++y)
        rows[size_t(y)] = raw.data() + rowBytes * size_t(y);
    png_read_image(png, rows.data());
    png_colorp plte = nullptr;
    int plteNum = 0;
    if (ct == PNG_COLOR_TYPE_PALETTE)
        png_get_PLTE(png, info, &plte, &plteNum);
    d.width = w;
    d.height = h;
    d.colorType = ct;
    d.bitDepth = depth;

    auto be16 = [](const unsigned char* p) {
        return unsigned(p[0]) << 8 | p[1];
    };
    for (int y = 0; y < h; ++y)
    {
        const unsigned char* r = rows[size_t(y)];
        for (int x = 0; x < w; ++x)
        {
            switch (ct)
            {
            case 0:
                // PNG stores 16-bit samples high byte first, the record low byte first, hence the
                // swap. Smaller depths are stretched to 0..255: at depth 2 the value 2 gives 2 *
                // 255 / 3 = 170, and at depth 8 nothing changes.
                if (depth == 16)
                {
                    d.pixels.push_back(r[2 * x + 1]);
                    d.pixels.push_back(r[2 * x]);
                }
                else
                    d.pixels.push_back((unsigned char)(r[x] * 255 / ((1 << depth) - 1)));
                break;
            case 2:
                if (depth == 16)
                {
                    const unsigned char* s = r + 6 * x;
                    // Reversing all six bytes turns RGB into BGR and each sample to low byte first
                    // in one go; the leading 0xFFFF is the opaque filler.
                    unsigned char px[8] = { 0xFF, 0xFF, s[5], s[4], s[3], s[2], s[1], s[0] };
                    d.pixels.insert(d.pixels.end(), px, px + 8);
                }
                else
                {
                    const unsigned char* s = r + 3 * x;
                    unsigned char px[4] = { 0xFF, s[2], s[1], s[0] };
                    d.pixels.insert(d.pixels.end(), px, px + 4);
                }
                break;
            case 3:
            {
                const int i = r[x];
                unsigned char px[4] = { 0xFF, 0, 0, 0 };
                // An index past the palette's end keeps the opaque black set above instead of
                // reading beyond plte.
                if (i < plteNum)
                {
                    px[1] = plte[i].blue;
                    px[2] = plte[i].green;
                    px[3] = plte[i].red;
                }
                d.pixels.insert(d.pixels.end(), px, px + 4);
                break;
            }
            case 4:
                if (depth == 16)
                {
                    // Alpha goes first, then grey. Dividing by 257 maps 65535 to 255 and
                    // truncates: 256 becomes 0, where taking the high byte would give 1.
                    d.pixels.push_back((unsigned char)(be16(r + 4 * x + 2) / 257));
                    d.pixels.push_back((unsigned char)(be16(r + 4 * x) / 257));
                }
                else
                {
                    d.pixels.push_back(r[2 * x + 1]);
                    d.pixels.push_back(r[2 * x]);
                }
                break;
            case 6:
                if (depth == 16)
                {
                    const unsigned char* s = r + 8 * x;
                    unsigned char px[8] = { s[7], s[6], s[5], s[4], s[3], s[2], s[1], s[0] };
                    d.pixels.insert(d.pixels.end(), px, px + 8);
                }
                else
                {
                    const unsigned char* s = r + 4 * x;
                    unsigned char px[4] = { s[3], s[2], s[1], s[0] };
                    d.pixels.insert(d.pixels.end(), px, px + 4);
                }
                break;
            }
        }
    }
    // The format must match the bytes pushed above: 16-bit RGB shares PF_RGBA16 because its filler
    // fills the alpha place, and grey with alpha is PF_LA8 at both depths.
    switch (ct)
    {
    case 0:
        d.format = depth == 16 ? rez::PF_L16 : rez::PF_L8;
        break;
    case 2:
        d.format = depth == 16 ? rez::PF_RGBA16 : rez::PF_RGBX8;
        break;
    case 3:
        d.format = rez::PF_RGBX8;
        break;
    case 4:
        d.format = rez::PF_LA8;
        break;
    case 6:
        d.format = depth == 16 ? rez::PF_RGBA16 : rez::PF_RGBA8;
        break;
    }
    // Frees the palette plte points to as well, so this has to follow the conversion loop.
    png_destroy_read_struct(&png, &info, nullptr);
    d.ok = true;
    return d;
}

// Copies the written bytes, so the result does not depend on the stream's lifetime.
inline std::vector<unsigned char> ToVector(kor::UStream_MemoryOutput& out)
{
    kor::UArray<unsigned char>& a = out.GetArray();
    return std::vector<unsigned char>(a.GetData(), a.GetData() + a.Num());
}

using imgtest::RecordPixels;

// ---- hand-made files --------------------------------------------------------

using testcommon::PutBE32;
using testcommon::Zlib;

// Builds a PNG chunk by chunk; CRCs come from zlib.
struct PngBuilder : testcommon::ChunkFileBuilder
{
    PngBuilder() : ChunkFileBuilder(testcommon::PngSignature()) {}

    // Hides the base method of the same name to return PngBuilder, so that calls can be chained
    // with Header and End.
    PngBuilder& Chunk(const char* type, const std::vector<unsigned char>& data, bool goodCrc = true)
    {
        ChunkFileBuilder::Chunk(type, data, goodCrc);
        return *this;
    }
    // Values are not checked, so headers that break the PNG rules can be built too. The data comes
    // to 13 bytes: two 4-byte sizes and five single bytes.
    PngBuilder& Header(unsigned int w, unsigned int h, int depth, int colorType, int interlace = 0)
    {
        std::vector<unsigned char> d;
        PutBE32(d, w);
        PutBE32(d, h);
        d.push_back((unsigned char)depth);
        d.push_back((unsigned char)colorType);
        // Compression method and filter method, for which PNG defines only 0.
        d.push_back(0);
        d.push_back(0);
        d.push_back((unsigned char)interlace);
        return Chunk("IHDR", d);
    }
    // Call it last, since IEND closes a PNG file and carries no data.
    PngBuilder& End() { return Chunk("IEND", {}); }
};

} // namespace pngtest
