// Decoding of PNG-family image data: zlib header checks, inflate, the row
// filters undone (LLoader_Image_PNG_Base_Unfilter.cpp), Adam7, and the
// conversion of every colour type and depth into the record's formats.
// Every size is computed in 64 bits and checked before anything is touched.
#include "rez/Image/LLoader_Image_PNG_Base.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "kor/Portability.h"
#if KOR_SSE2
#include <emmintrin.h>
#endif

#include "kor/Utils/UBytes.h"
#include "kor/Utils/UCompressor.h"
#include "kor/Utils/USize.h"
#include "rez/LWarning.h"

namespace rez {

namespace {

enum Conversion
{
    CONV_GREY_PACKED, // 1, 2, 4 bits -> L8, scaled
    CONV_GREY8,
    CONV_GREY16, // -> L16 little-endian
    CONV_RGB8,   // -> X B G R
    CONV_RGB16,  // -> FFFF B G R (words)
    CONV_PALETTE_PACKED,
    CONV_PALETTE8,
    CONV_GREY_ALPHA8,  // -> A grey
    CONV_GREY_ALPHA16, // -> A/257 grey/257
    CONV_RGBA8,        // -> A B G R
    CONV_RGBA16        // -> A B G R (words)
};

struct DecodeSetup
{
    Conversion conversion;
    unsigned int bitsPerPixel;
    unsigned int filterUnit;
    int outBytes;          // bytes per output pixel
    unsigned char scale;   // packed grey: 255 / (2^depth - 1)
    uint32_t palette[256]; // little-endian words R<<24 | G<<16 | B<<8 | 0xFF
};

using kor::Load32;
using kor::Load64;
using kor::Store32;
using kor::Store64;

bool Setup(const PngHeader& header, DecodeSetup& setup)
{
    const unsigned int depth = header.bitDepth;
    if (LLoader_Image_PNG_Base::GetDecodedFormat(header.colorType, depth) == PF_NONE)
        return false;
    unsigned int samples = 1;
    switch (header.colorType)
    {
    case 0:
        setup.conversion = depth < 8 ? CONV_GREY_PACKED : depth == 8 ? CONV_GREY8 : CONV_GREY16;
        setup.outBytes = depth == 16 ? 2 : 1;
        break;
    case 2:
        samples = 3;
        setup.conversion = depth == 8 ? CONV_RGB8 : CONV_RGB16;
        setup.outBytes = depth == 8 ? 4 : 8;
        break;
    case 3:
        setup.conversion = depth < 8 ? CONV_PALETTE_PACKED : CONV_PALETTE8;
        setup.outBytes = 4;
        break;
    case 4:
        samples = 2;
        setup.conversion = depth == 8 ? CONV_GREY_ALPHA8 : CONV_GREY_ALPHA16;
        setup.outBytes = 2;
        break;
    default:
        samples = 4;
        setup.conversion = depth == 8 ? CONV_RGBA8 : CONV_RGBA16;
        setup.outBytes = depth == 8 ? 4 : 8;
        break;
    }
    setup.bitsPerPixel = depth * samples;
    setup.filterUnit = setup.bitsPerPixel < 8 ? 1 : setup.bitsPerPixel / 8;
    setup.scale = depth == 1 ? 255 : depth == 2 ? 85 : depth == 4 ? 17 : 1;
    return true;
}

void BuildPalette(DecodeSetup& setup, const unsigned char* palette, unsigned int paletteSize)
{
    // Indices with no entry read as black so nothing outside the palette is read.
    unsigned int entries = palette ? paletteSize / 3 : 0;
    if (entries > 256)
        entries = 256;
    for (unsigned int i = 0; i < 256; ++i)
    {
        if (i < entries)
        {
            const unsigned char* e = palette + 3 * i;
            setup.palette[i] = (uint32_t)e[0] << 24 | (uint32_t)e[1] << 16 | (uint32_t)e[2] << 8 | 0xFF;
        }
        else
            setup.palette[i] = 0xFF;
    }
}

// ---- conversion ------------------------------------------------------------

// Converts count pixels of one unfiltered row; output pixels are 'step'
// bytes apart (the pixel size, or more for Adam7 passes).
template <Conversion C>
void ConvertRow(const unsigned char* src, unsigned char* dst, size_t count, size_t step, const DecodeSetup& setup,
                unsigned int depth)
{
    switch (C)
    {
    case CONV_GREY_PACKED:
    case CONV_PALETTE_PACKED:
    {
        const unsigned int mask = (1u << depth) - 1;
        const unsigned int perByte = 8 / depth;
        for (size_t i = 0; i < count; ++i)
        {
            const unsigned int shift = 8 - depth - (unsigned int)(i % perByte) * depth;
            const unsigned int v = (src[i / perByte] >> shift) & mask;
            if (C == CONV_GREY_PACKED)
                dst[i * step] = (unsigned char)(v * setup.scale);
            else
                Store32(dst + i * step, setup.palette[v]);
        }
        break;
    }
    case CONV_GREY8:
        if (step == 1)
            memcpy(dst, src, count);
        else
            for (size_t i = 0; i < count; ++i)
                dst[i * step] = src[i];
        break;
    case CONV_GREY16:
    case CONV_GREY_ALPHA8:
        // Two bytes a pixel, stored in the other order.
        for (size_t i = 0; i < count; ++i)
        {
            dst[i * step] = src[2 * i + 1];
            dst[i * step + 1] = src[2 * i];
        }
        break;
    case CONV_RGB8:
    {
        // Four bytes are loaded per pixel (the fourth belongs to the next
        // pixel); the last pixel is read byte by byte to stay inside the row.
        size_t i = 0;
        for (; i + 1 < count; ++i)
            Store32(dst + i * step, kor::ByteSwap32(Load32(src + 3 * i)) | 0xFF);
        for (; i < count; ++i)
        {
            const unsigned char* s = src + 3 * i;
            Store32(dst + i * step, (uint32_t)s[0] << 24 | (uint32_t)s[1] << 16 | (uint32_t)s[2] << 8 | 0xFF);
        }
        break;
    }
    case CONV_RGB16:
        for (size_t i = 0; i < count; ++i)
        {
            const unsigned char* s = src + 6 * i;
            unsigned char* d = dst + i * step;
            d[0] = 0xFF;
            d[1] = 0xFF;
            d[2] = s[5];
            d[3] = s[4];
            d[4] = s[3];
            d[5] = s[2];
            d[6] = s[1];
            d[7] = s[0];
        }
        break;
    case CONV_PALETTE8:
        for (size_t i = 0; i < count; ++i)
            Store32(dst + i * step, setup.palette[src[i]]);
        break;
    case CONV_GREY_ALPHA16:
        for (size_t i = 0; i < count; ++i)
        {
            const unsigned char* s = src + 4 * i;
            dst[i * step] = (unsigned char)(((unsigned int)s[2] << 8 | s[3]) / 257);
            dst[i * step + 1] = (unsigned char)(((unsigned int)s[0] << 8 | s[1]) / 257);
        }
        break;
    case CONV_RGBA8:
    {
        size_t i = 0;
#if KOR_SSE2
        // Four pixels at a time: swap the bytes of each 16-bit half, then the halves.
        if (step == 4)
            for (; i + 4 <= count; i += 4)
            {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
                v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
                v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), v);
            }
#endif
        for (; i < count; ++i)
            Store32(dst + i * step, kor::ByteSwap32(Load32(src + 4 * i)));
        break;
    }
    case CONV_RGBA16:
        for (size_t i = 0; i < count; ++i)
            Store64(dst + i * step, kor::ByteSwap64(Load64(src + 8 * i)));
        break;
    }
}

typedef void (*ConvertFunction)(const unsigned char*, unsigned char*, size_t, size_t, const DecodeSetup&, unsigned int);

ConvertFunction ChooseConvert(Conversion c)
{
    switch (c)
    {
    case CONV_GREY_PACKED:
        return ConvertRow<CONV_GREY_PACKED>;
    case CONV_GREY8:
        return ConvertRow<CONV_GREY8>;
    case CONV_GREY16:
        return ConvertRow<CONV_GREY16>;
    case CONV_RGB8:
        return ConvertRow<CONV_RGB8>;
    case CONV_RGB16:
        return ConvertRow<CONV_RGB16>;
    case CONV_PALETTE_PACKED:
        return ConvertRow<CONV_PALETTE_PACKED>;
    case CONV_PALETTE8:
        return ConvertRow<CONV_PALETTE8>;
    case CONV_GREY_ALPHA8:
        return ConvertRow<CONV_GREY_ALPHA8>;
    case CONV_GREY_ALPHA16:
        return ConvertRow<CONV_GREY_ALPHA16>;
    case CONV_RGBA8:
        return ConvertRow<CONV_RGBA8>;
    default:
        return ConvertRow<CONV_RGBA16>;
    }
}

// ---- Adam7 -----------------------------------------------------------------

struct Pass
{
    unsigned int firstColumn, columnStep, firstRow, rowStep;
};

const Pass g_adam7[7] = {
    { 0, 8, 0, 8 }, { 4, 8, 0, 8 }, { 0, 4, 4, 8 }, { 2, 4, 0, 4 }, { 0, 2, 2, 4 }, { 1, 2, 0, 2 }, { 0, 1, 1, 2 },
};

inline uint64_t PassExtent(unsigned int size, unsigned int first, unsigned int step)
{
    return size > first ? uint64_t(size - first + step - 1) / step : 0;
}

inline uint64_t RowBytes(uint64_t pixels, unsigned int bitsPerPixel)
{
    return (pixels * bitsPerPixel + 7) / 8;
}

// Bytes of filtered data the image needs (filter bytes included).
uint64_t FilteredSize(const PngHeader& header, unsigned int bitsPerPixel, uint64_t& maxRow)
{
    maxRow = 0;
    if (header.interlaceMethod == 0)
    {
        maxRow = RowBytes(header.width, bitsPerPixel);
        return (1 + maxRow) * header.height;
    }
    uint64_t total = 0;
    for (const Pass& pass : g_adam7)
    {
        const uint64_t w = PassExtent(header.width, pass.firstColumn, pass.columnStep);
        const uint64_t h = PassExtent(header.height, pass.firstRow, pass.rowStep);
        if (w == 0 || h == 0)
            continue;
        const uint64_t row = RowBytes(w, bitsPerPixel);
        if (row > maxRow)
            maxRow = row;
        total += (1 + row) * h;
    }
    return total;
}

// Unfilters and converts the inflated data into 'pixels' (header size).
void Reconstruct(const PngHeader& header, const DecodeSetup& setup, unsigned char* filtered,
                 const unsigned char* zeroRow, unsigned char* pixels)
{
    const ConvertFunction convert = ChooseConvert(setup.conversion);
    const size_t outRow = size_t(header.width) * size_t(setup.outBytes);
    unsigned char* f = filtered;

    if (header.interlaceMethod == 0)
    {
        const size_t rowBytes = size_t(RowBytes(header.width, setup.bitsPerPixel));
        const unsigned char* prev = zeroRow;
        for (unsigned int y = 0; y < header.height; ++y)
        {
            unsigned char* row = f + 1;
            LLoader_Image_PNG_Base::UnfilterRow(setup.filterUnit, f[0], row, prev, rowBytes);
            convert(row, pixels + size_t(y) * outRow, header.width, size_t(setup.outBytes), setup, header.bitDepth);
            prev = row;
            f = row + rowBytes;
        }
        return;
    }

    for (const Pass& pass : g_adam7)
    {
        const size_t w = size_t(PassExtent(header.width, pass.firstColumn, pass.columnStep));
        const size_t h = size_t(PassExtent(header.height, pass.firstRow, pass.rowStep));
        if (w == 0 || h == 0)
            continue;
        const size_t rowBytes = size_t(RowBytes(w, setup.bitsPerPixel));
        const size_t step = size_t(pass.columnStep) * size_t(setup.outBytes);
        const unsigned char* prev = zeroRow;
        for (size_t r = 0; r < h; ++r)
        {
            unsigned char* row = f + 1;
            LLoader_Image_PNG_Base::UnfilterRow(setup.filterUnit, f[0], row, prev, rowBytes);
            const size_t y = pass.firstRow + r * pass.rowStep;
            convert(row, pixels + y * outRow + size_t(pass.firstColumn) * size_t(setup.outBytes), w, step, setup,
                    header.bitDepth);
            prev = row;
            f = row + rowBytes;
        }
    }
}

// A non-interlaced image is inflated into its own pixel array: the filtered
// rows start 'lead' bytes in, where lead makes room for record rows longer
// than filtered ones (H x the difference, 0 when record rows are no longer).
// Record row y ends at (y + 1) x outRow, which is never past where filtered
// row y + 1 begins, so unfiltering and converting row by row in order
// overwrites only rows already used. Each unfiltered row is copied to
// 'prevRow' first (the next row predicts from it) and converted from there.
uint64_t InPlaceLead(const PngHeader& header, const DecodeSetup& setup)
{
    const uint64_t outRow = uint64_t(header.width) * uint64_t(setup.outBytes);
    const uint64_t inRow = RowBytes(header.width, setup.bitsPerPixel) + 1;
    return outRow > inRow ? (outRow - inRow) * header.height : 0;
}

void ReconstructInPlace(const PngHeader& header, const DecodeSetup& setup, unsigned char* buffer, size_t lead,
                        unsigned char* prevRow)
{
    const ConvertFunction convert = ChooseConvert(setup.conversion);
    const size_t inRow = size_t(RowBytes(header.width, setup.bitsPerPixel));
    const size_t outRow = size_t(header.width) * size_t(setup.outBytes);
    // Rows go in pairs (the second unfiltered against the first in place,
    // before either is converted): record row y never reaches row y + 1.
    for (size_t y = 0; y < header.height; y += 2)
    {
        unsigned char* row = buffer + lead + y * (inRow + 1) + 1;
        const size_t rows = header.height - y >= 2 ? 2 : 1;
        if (rows == 2)
            LLoader_Image_PNG_Base::UnfilterRowPair(setup.filterUnit, row[-1], row[inRow], row, row + inRow + 1,
                                                    prevRow, inRow);
        else
            LLoader_Image_PNG_Base::UnfilterRow(setup.filterUnit, row[-1], row, prevRow, inRow);
        for (size_t k = 0; k < rows; ++k, row += inRow + 1)
        {
            memcpy(prevRow, row, inRow);
            unsigned char* out = buffer + (y + k) * outRow;
            if (setup.conversion == CONV_GREY8)
                memcpy(out, prevRow, inRow);
            else
                convert(prevRow, out, header.width, size_t(setup.outBytes), setup, header.bitDepth);
        }
    }
}

} // namespace

bool LLoader_Image_PNG_Base::DecodeImageData(const PngHeader& header, const unsigned char* data, unsigned int size,
                                             const kor::UString& streamName, const unsigned char* palette,
                                             unsigned int paletteSize, LData_Image& image)
{
    if (header.interlaceMethod > 1)
    {
        ReportWarning("Can't handle file \"", streamName,
                      "\". The specified interlacing method is invalid or not supported.");
        return false;
    }

    // zlib header: CMF method 8, (CMF * 256 + FLG) divisible by 31.
    if (size < 2 || (data[0] & 0x0F) != 8 || ((unsigned int)data[0] * 256 + data[1]) % 31 != 0)
    {
        ReportWarning("File \"", streamName,
                      "\" is corrupt. Files in png format must use the deflate compression scheme.");
        return false;
    }
    if (data[1] & 0x20)
        ReportWarning("Unexpected zLib dictionary found (there shouldn't be one). \"", streamName,
                      " may be a corrupt png file");

    ImageData* part = image.imageData;
    DecodeSetup setup;
    if (!part || !Setup(header, setup) || GetBytesPerPixel(image.format) != setup.outBytes)
        return false;
    if (header.width == 0 || header.height == 0 || part->width <= 0 || part->height <= 0)
        return false;

    // Every size in 64 bits, checked against what the arrays can hold (the
    // same rule the headers were checked with, so a direct caller is held to
    // it too).
    uint64_t maxRow = 0;
    const uint64_t needed = FilteredSize(header, setup.bitsPerPixel, maxRow);
    uint64_t decodedBytes = 0, partBytes = 0;
    if (!FilteredRowsFit(header.width, header.height, setup.bitsPerPixel) || !kor::FitsContainer(needed) ||
        !kor::ImageByteCount(header.width, header.height, uint64_t(setup.outBytes), decodedBytes) ||
        !kor::ImageByteCount(part->width, part->height, uint64_t(setup.outBytes), partBytes))
        return false;

    if (setup.conversion == CONV_PALETTE8 || setup.conversion == CONV_PALETTE_PACKED)
        BuildPalette(setup, palette, paletteSize);

    // Deflate expands at most about 1032-fold, so a header that claims far
    // more than its data can hold reserves no more than the data allows.
    const uint64_t reachable = uint64_t(size) * 1032ull + 64;
    const bool sameSize = part->width == (int)header.width && part->height == (int)header.height;
    // The pixel array is the inflater's output where the rows allow it. Its
    // lead is at most three times the filtered data (8-bit palette indices
    // to four bytes), and only taken when the data can reach the image, so
    // the up-front claim stays in proportion to the file. Record rows
    // shorter than the coded ones (16-bit grey with alpha) would keep the
    // longer buffer as their pixels; those, packed palette indices, 1-bit
    // grey and interlaced images inflate into a buffer of their own.
    const uint64_t lead = InPlaceLead(header, setup);
    const bool inPlace = sameSize && header.interlaceMethod == 0 && needed <= reachable && lead <= 3 * needed &&
                         needed <= partBytes + header.height && kor::FitsContainer(lead + needed);

    kor::UCompressor compressor;
    kor::UArray<unsigned char> filtered;
    // Room for the whole image up front spares the inflater its regrowths.
    // The reserve, margin included, never passes the container limit.
    const uint64_t reserve =
        inPlace ? lead + needed : std::min<uint64_t>(std::min(needed, reachable) + 64, kor::CONTAINER_LIMIT);
    filtered.SetMax(int(reserve));
    const uint64_t offset = inPlace ? lead : 0;
    filtered.m_arrayNum = int(offset);
    // Data past the image is ignored, but not without bound: a stream that
    // inflates to more than twice the image plus 1 MiB counts as broken, so
    // a small hostile file cannot make the decoder claim gigabytes.
    const uint64_t bound = std::min<uint64_t>(2 * needed + (1ull << 20), kor::CONTAINER_LIMIT - offset);
    if (!kor::DecompressAppend(data + 2, size - 2, compressor, filtered, (unsigned int)bound) ||
        uint64_t(filtered.Num()) - offset < needed)
        return false;

    const std::unique_ptr<unsigned char[]> zeroRow(new (std::nothrow) unsigned char[size_t(maxRow) + 8]());
    if (!zeroRow)
        return false;

    if (inPlace)
    {
        // The inflated buffer becomes the pixel array: both come from the
        // array allocation entry, and the buffer is at least as long as the
        // pixels.
        ReconstructInPlace(header, setup, filtered.GetData(), size_t(lead), zeroRow.get());
        part->pixels = filtered.m_array;
        filtered.m_array = nullptr;
        filtered.m_arrayNum = 0;
        filtered.m_arrayMax = 0;
        return true;
    }
    if (sameSize)
    {
        part->pixels = new (std::nothrow) unsigned char[size_t(partBytes)];
        if (!part->pixels)
            return false;
        Reconstruct(header, setup, filtered.GetData(), zeroRow.get(), part->pixels);
        return true;
    }

    // The part and the coded image differ in size (a JNG alpha stream can):
    // decode at the coded size, keep the overlap, clear the rest.
    const std::unique_ptr<unsigned char[]> decoded(new (std::nothrow) unsigned char[size_t(decodedBytes)]);
    part->pixels = decoded ? new (std::nothrow) unsigned char[size_t(partBytes)]() : nullptr;
    if (!part->pixels)
        return false;
    Reconstruct(header, setup, filtered.GetData(), zeroRow.get(), decoded.get());
    const size_t rows = std::min(size_t(part->height), size_t(header.height));
    const size_t columns = std::min(size_t(part->width), size_t(header.width));
    for (size_t y = 0; y < rows; ++y)
        memcpy(part->pixels + y * size_t(part->width) * setup.outBytes,
               decoded.get() + y * size_t(header.width) * setup.outBytes, columns * setup.outBytes);
    return true;
}

} // namespace rez
