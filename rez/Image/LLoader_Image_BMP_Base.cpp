// Bitmap info headers, palettes and pixel decoding for the BMP and ICO
// loaders. Uncompressed and bit-field rows go straight to their place in the
// record; run-length data moves a position around the image (end of line,
// delta, end of bitmap), so it is decoded in stored order over a background
// of palette entry 0 and the rows are turned afterwards.
#include "rez/Image/LLoader_Image_BMP_Base.h"

#include <cstring>
#include <new>

#include "kor/Utils/UBytes.h"
#include "kor/Utils/USize.h"
#include "rez/Image/LImageOrientation.h"
#include "rez/Image/LPixelWords.h"

namespace rez {

namespace {

// The word of a pixel the file does not hold: 0, with the X byte 255.
uint32_t MissingWord(int format)
{
    return format == PF_RGBX8 ? LPixelWords::OPAQUE_BLACK : 0u;
}

void FillWords(unsigned char* p, size_t count, uint32_t word)
{
    for (size_t i = 0; i < count; ++i)
        kor::Store32(p + 4 * i, word);
}

// Pixels of a stored row that the block holds entirely.
size_t PixelsPresent(uint64_t rowStart, size_t size, unsigned int bitCount, size_t width)
{
    if (rowStart >= size)
        return 0;
    const uint64_t bits = (uint64_t(size) - rowStart) * 8;
    const uint64_t n = bits / bitCount;
    return n < width ? size_t(n) : width;
}

void DecodeRowIndexed(const unsigned char* row, size_t n, unsigned int bitCount, const uint32_t* palette,
                      unsigned char* dst)
{
    switch (bitCount)
    {
    case 1:
        for (size_t x = 0; x < n; ++x)
            kor::Store32(dst + 4 * x, palette[(row[x >> 3] >> (7 - (x & 7))) & 1]);
        break;
    case 4:
        for (size_t x = 0; x < n; ++x)
            kor::Store32(dst + 4 * x, palette[(x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4]);
        break;
    default:
        for (size_t x = 0; x < n; ++x)
            kor::Store32(dst + 4 * x, palette[row[x]]);
        break;
    }
}

// Returns the OR of the alpha bytes of 32-bit pixels (0 for other depths).
uint32_t DecodeRowDirect(const unsigned char* row, size_t n, unsigned int bitCount, unsigned char* dst)
{
    uint32_t alpha = 0;
    size_t x = 0;
    switch (bitCount)
    {
    case 16:
        for (; x < n; ++x)
            kor::Store32(dst + 4 * x, LPixelWords::From555(kor::LoadLE16(row + 2 * x)));
        break;
    case 24:
        // Four-byte loads for all but the last pixel, which may end the block.
        for (; x + 1 < n; ++x)
            kor::Store32(dst + 4 * x, kor::LoadLE32(row + 3 * x) << 8 | 0xFF);
        for (; x < n; ++x)
            kor::Store32(dst + 4 * x, LPixelWords::FromBGR(row + 3 * x));
        break;
    default:
        for (; x < n; ++x)
        {
            const uint32_t v = kor::LoadLE32(row + 4 * x);
            alpha |= v;
            kor::Store32(dst + 4 * x, v << 8 | v >> 24);
        }
        alpha >>= 24;
        break;
    }
    return alpha;
}

bool DecodeUncompressed(const BmpInfoHeader& h, const uint32_t* palette, const unsigned char* data, size_t size,
                        ImageData& part, int format, bool bottomUp, bool opaqueWithoutAlpha)
{
    const size_t width = size_t(part.width);
    const uint64_t stride = LLoader_Image_BMP_Base::StoredRowBytes(h);
    const uint32_t missing = MissingWord(format);
    uint32_t alpha = 0;
    for (int y = 0; y < part.height; ++y)
    {
        unsigned char* dst = LImageOrientation::StoredRow(part, 4, y, bottomUp);
        const uint64_t rowStart = uint64_t(y) * stride;
        const size_t n = PixelsPresent(rowStart, size, h.bitCount, width);
        if (n > 0)
        {
            const unsigned char* row = data + rowStart;
            if (h.bitCount <= 8)
                DecodeRowIndexed(row, n, h.bitCount, palette, dst);
            else
                alpha |= DecodeRowDirect(row, n, h.bitCount, dst);
        }
        FillWords(dst + 4 * n, width - n, missing);
    }
    // Alpha bytes that are all 0 are the unused fourth byte of a writer
    // that has no alpha (Windows itself), not a fully transparent image.
    if (h.bitCount == 32 && alpha == 0 && opaqueWithoutAlpha)
    {
        const size_t total = width * size_t(part.height);
        for (size_t i = 0; i < total; ++i)
            part.pixels[4 * i] = 255;
    }
    return true;
}

// Runs of RLE8 or RLE4 pairs (count, value) and escapes (0, 0 end of line;
// 0, 1 end of bitmap; 0, 2, dx, dy delta; 0, n absolute run padded to 16
// bits). Positions count linearly through the stored rows as the rows are
// kept: a run longer than its row continues on the next one.
void DecodeRunLength(bool rle4, const uint32_t* palette, const unsigned char* data, size_t size, ImageData& part)
{
    const uint64_t width = uint64_t(part.width);
    const uint64_t total = width * uint64_t(part.height);
    unsigned char* pixels = part.pixels;
    FillWords(pixels, size_t(total), palette[0]);

    uint64_t pos = 0;
    uint64_t x = 0, y = 0;
    size_t at = 0;
    while (at + 2 <= size && pos < total)
    {
        const unsigned int first = data[at];
        const unsigned int second = data[at + 1];
        at += 2;
        if (first > 0)
        {
            // An encoded run; in RLE4 the two nibbles alternate.
            const uint64_t n = first < total - pos ? first : total - pos;
            for (uint64_t i = 0; i < n; ++i)
            {
                const unsigned int index = rle4 ? ((i & 1) ? second & 15 : second >> 4) : second;
                kor::Store32(pixels + 4 * (pos + i), palette[index]);
            }
            pos += first;
            x += first;
            continue;
        }
        if (second == 0)
        {
            ++y;
            x = 0;
            pos = y * width;
        }
        else if (second == 1)
            break;
        else if (second == 2)
        {
            if (at + 2 > size)
                break;
            x += data[at];
            y += data[at + 1];
            at += 2;
            pos = y * width + x;
        }
        else
        {
            // An absolute run of 'second' indices.
            const size_t bytes = rle4 ? (second + 1) / 2 : second;
            const size_t have = size - at < bytes ? size - at : bytes;
            const uint64_t count = rle4 ? (have * 2 < second ? have * 2 : second) : have;
            const uint64_t n = count < total - pos ? count : total - pos;
            for (uint64_t i = 0; i < n; ++i)
            {
                const unsigned int index =
                    rle4 ? ((i & 1) ? data[at + i / 2] & 15 : data[at + i / 2] >> 4) : data[at + i];
                kor::Store32(pixels + 4 * (pos + i), palette[index]);
            }
            pos += second;
            x += second;
            at += bytes + (bytes & 1);
        }
    }
}

// One colour mask: the value's position and its largest value. A channel
// scales as value x 255 / max in integers, so a full channel of any width is
// 255; a zero mask has no value (colour 0, alpha 255).
struct MaskChannel
{
    uint32_t mask;
    unsigned int shift;
    uint32_t max;

    explicit MaskChannel(uint32_t m) : mask(m), shift(m ? kor::CountTrailingZeros32(m) : 0), max(m ? m >> shift : 0) {}

    KOR_FORCE_INLINE uint32_t Value(uint32_t pixel, uint32_t none) const
    {
        if (max == 0)
            return none;
        const uint32_t v = (pixel & mask) >> shift;
        return max == 255 ? v : uint32_t(uint64_t(v) * 255 / max);
    }
};

bool DecodeBitFields(const BmpInfoHeader& h, const unsigned char* data, size_t size, ImageData& part, int format,
                     bool bottomUp)
{
    if (h.bitCount != 16 && h.bitCount != 32)
        return false;
    const uint32_t valueBits = h.bitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    const uint32_t red = h.masks[0] & valueBits, green = h.masks[1] & valueBits, blue = h.masks[2] & valueBits;
    // Without a stored alpha mask the bits no colour uses carry alpha.
    const uint32_t alphaMask = (h.alphaMaskGiven ? h.masks[3] : ~(red | green | blue)) & valueBits;
    const MaskChannel r(red), g(green), b(blue), a(format == PF_RGBX8 ? 0 : alphaMask);

    // The layouts writers use, copied or rotated as the 32-bit conversions are.
    const bool asRecord =
        h.bitCount == 32 && red == 0xFF000000u && green == 0xFF0000u && blue == 0xFF00u && (a.mask == 0xFFu);
    const bool asBGRA = h.bitCount == 32 && red == 0xFF0000u && green == 0xFF00u && blue == 0xFFu &&
                        (a.mask == 0xFF000000u || a.mask == 0);

    const size_t width = size_t(part.width);
    const uint64_t stride = LLoader_Image_BMP_Base::StoredRowBytes(h);
    const uint32_t missing = MissingWord(format);
    for (int y = 0; y < part.height; ++y)
    {
        unsigned char* dst = LImageOrientation::StoredRow(part, 4, y, bottomUp);
        const uint64_t rowStart = uint64_t(y) * stride;
        const size_t n = PixelsPresent(rowStart, size, h.bitCount, width);
        const unsigned char* row = n > 0 ? data + rowStart : nullptr;
        if (n == 0)
        {}
        else if (asRecord)
            memcpy(dst, row, 4 * n);
        else if (asBGRA)
        {
            const uint32_t fixedAlpha = a.mask ? 0 : 0xFF;
            for (size_t x = 0; x < n; ++x)
            {
                const uint32_t v = kor::LoadLE32(row + 4 * x);
                kor::Store32(dst + 4 * x, v << 8 | (a.mask ? v >> 24 : 0) | fixedAlpha);
            }
        }
        else
            for (size_t x = 0; x < n; ++x)
            {
                const uint32_t v = h.bitCount == 16 ? kor::LoadLE16(row + 2 * x) : kor::LoadLE32(row + 4 * x);
                kor::Store32(dst + 4 * x,
                             LPixelWords::Make(r.Value(v, 0), g.Value(v, 0), b.Value(v, 0), a.Value(v, 255)));
            }
        FillWords(dst + 4 * n, width - n, missing);
    }
    return true;
}

} // namespace

LLoader_Image_BMP_Base::HEADER_RESULT LLoader_Image_BMP_Base::ParseInfoHeader(const unsigned char* data, size_t size,
                                                                              BmpInfoHeader& h)
{
    memset(&h, 0, sizeof(h));
    if (size < 4)
        return HEADER_SHORT;
    h.headerSize = kor::LoadLE32(data);
    if (h.headerSize == CORE_HEADER_SIZE)
    {
        if (size < CORE_HEADER_SIZE)
            return HEADER_SHORT;
        h.core = true;
        h.width = kor::LoadLE16(data + 4);
        h.height = kor::LoadLE16(data + 6);
        h.planes = kor::LoadLE16(data + 8);
        h.bitCount = kor::LoadLE16(data + 10);
    }
    else
    {
        if (h.headerSize < INFO_HEADER_SIZE)
            return HEADER_OS2;
        if (size < INFO_HEADER_SIZE)
            return HEADER_SHORT;
        h.width = int32_t(kor::LoadLE32(data + 4));
        h.height = int32_t(kor::LoadLE32(data + 8));
        h.planes = kor::LoadLE16(data + 12);
        h.bitCount = kor::LoadLE16(data + 14);
        h.compression = kor::LoadLE32(data + 16);
        h.imageSize = kor::LoadLE32(data + 20);
        h.colorsUsed = kor::LoadLE32(data + 32);
        // The masks follow the first 40 bytes, inside the larger headers
        // and after the 40-byte one; the alpha mask is stored from 56 on.
        for (int i = 0; i < 3; ++i)
            if (size >= INFO_HEADER_SIZE + 4 * size_t(i) + 4)
                h.masks[i] = kor::LoadLE32(data + INFO_HEADER_SIZE + 4 * i);
        if (h.headerSize >= 56)
        {
            h.alphaMaskGiven = true;
            if (size >= INFO_HEADER_SIZE + 16)
                h.masks[3] = kor::LoadLE32(data + INFO_HEADER_SIZE + 12);
        }
    }
    if (h.colorsUsed == 0 && h.bitCount <= 8)
        h.colorsUsed = 1u << h.bitCount;
    return HEADER_OK;
}

bool LLoader_Image_BMP_Base::BitCountIsSupported(unsigned int bitCount)
{
    switch (bitCount)
    {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}

void LLoader_Image_BMP_Base::ReadPalette(const BmpInfoHeader& header, const unsigned char* data, size_t size,
                                         size_t count, uint32_t palette[256])
{
    for (int i = 0; i < 256; ++i)
        palette[i] = LPixelWords::OPAQUE_BLACK;
    if (!data)
        return;
    const size_t entryBytes = PaletteEntryBytes(header);
    if (count > 256)
        count = 256;
    if (count > size / entryBytes)
        count = size / entryBytes;
    for (size_t i = 0; i < count; ++i)
        palette[i] = LPixelWords::FromBGR(data + i * entryBytes);
}

bool LLoader_Image_BMP_Base::DecodePixels(const BmpInfoHeader& header, const uint32_t palette[256],
                                          const unsigned char* data, size_t size, LData_Image& image, bool bottomUp,
                                          bool opaqueWithoutAlpha)
{
    ImageData* part = image.imageData;
    if (!part || part->width <= 0 || part->height <= 0)
        return false;
    const int format = image.format;
    if (header.compression > 3 || (header.compression == 3 && header.bitCount != 16 && header.bitCount != 32))
        return false;
    uint64_t bytes = 0;
    if (!kor::ImageByteCount(part->width, part->height, 4, bytes))
        return false;
    unsigned char* pixels = new (std::nothrow) unsigned char[size_t(bytes)];
    part->pixels = pixels;
    if (!pixels)
        return false;
    if (!data)
        size = 0;

    switch (header.compression)
    {
    case 1:
    case 2:
        DecodeRunLength(header.compression == 2, palette, data, size, *part);
        if (bottomUp)
            LImageOrientation::ReverseRows(*part, format);
        return true;
    case 3:
        return DecodeBitFields(header, data, size, *part, format, bottomUp);
    default:
        return DecodeUncompressed(header, palette, data, size, *part, format, bottomUp, opaqueWithoutAlpha);
    }
}

} // namespace rez
