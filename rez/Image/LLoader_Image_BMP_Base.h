// What the BMP and ICO loaders share: the bitmap info header (the OS/2 1.x
// core header and the Windows headers of 40 bytes and more), the palette and
// the pixel decoding of the four compression methods (none, RLE8, RLE4, bit
// fields). The base holds no data; its routines work on blocks of bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kor/Utils/UBaseString.h"
#include "rez/Image/LData_Image.h"

namespace rez {

// A decoded info header. Core (OS/2 1.x) headers are 12 bytes with 16-bit
// sizes and 3-byte palette entries; every other header is read as its first
// 40 bytes, plus the colour masks that follow them.
struct BmpInfoHeader
{
    uint32_t headerSize;
    int32_t width;
    int32_t height; // positive: rows stored bottom-up
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression; // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
    uint32_t imageSize;
    uint32_t colorsUsed; // 0 in the file means 2^bitCount (set so by the parser)
    uint32_t masks[4];   // red, green, blue, alpha for bit fields
    bool alphaMaskGiven; // headers of 56 bytes and more store the alpha mask
    bool core;
};

class LLoader_Image_BMP_Base
{
public:
    virtual ~LLoader_Image_BMP_Base() {}

    enum HEADER_RESULT
    {
        HEADER_OK,
        HEADER_SHORT, // the block ends inside the header
        HEADER_OS2    // a header size under 40 other than the core header's 12
    };

    static const uint32_t CORE_HEADER_SIZE = 12;
    static const uint32_t INFO_HEADER_SIZE = 40;

    // Reads the info header at the start of 'data' (the masks only when the
    // block holds them). colorsUsed 0 becomes 2^bitCount for bit counts up to 8.
    static HEADER_RESULT ParseInfoHeader(const unsigned char* data, size_t size, BmpInfoHeader& header);

    // Bit counts the decoder handles: 1, 4, 8, 16, 24, 32.
    static bool BitCountIsSupported(unsigned int bitCount);

    // Bytes of the colour masks stored after a 40-byte header (bit fields
    // only), which the palette and pixels follow.
    static size_t MaskBytesAfterHeader(const BmpInfoHeader& header)
    {
        return header.headerSize == INFO_HEADER_SIZE && header.compression == 3 ? 12 : 0;
    }

    // Bytes of one palette entry: 3 in core headers, 4 otherwise.
    static size_t PaletteEntryBytes(const BmpInfoHeader& header) { return header.core ? 3 : 4; }

    // Converts up to 'count' palette entries (B, G, R[, reserved]) from the
    // block into record words; the 256 words beyond them read black.
    static void ReadPalette(const BmpInfoHeader& header, const unsigned char* data, size_t size, size_t count,
                            uint32_t palette[256]);

    // Bytes of one stored row of uncompressed pixels (padded to 4 bytes).
    static uint64_t StoredRowBytes(const BmpInfoHeader& header)
    {
        return (uint64_t(uint32_t(header.width)) * header.bitCount + 31) / 32 * 4;
    }

    // False when 'size' bytes of pixel data are out of all proportion to
    // the image, so a few bytes cannot claim hundreds of megabytes.
    // Uncompressed and bit-field data must hold 1/128 of the rows it
    // describes (shorter cuts of a real file still load). A run-length pair
    // stands for at most 255 pixels, and end-of-line, delta and end-of-bitmap
    // escapes skip pixels for free; real encoders still end every row with an
    // escape, so up to 4096 pixels a byte are accepted.
    static bool DataIsInProportion(const BmpInfoHeader& header, uint64_t rows, size_t size)
    {
        if (header.compression == 1 || header.compression == 2)
            return uint64_t(uint32_t(header.width)) * rows <= (uint64_t(size) + 1) * 4096;
        return StoredRowBytes(header) * rows <= (uint64_t(size) + 1) * 128;
    }

    // Decodes the pixel data in 'data' into a new pixel array of the record's
    // part (width x |height| words of the record's format, PF_RGBA8 or
    // PF_RGBX8), top row first. Rows stored bottom-up are put in order.
    // Pixels the block does not hold read 0 (X 255); run-length pixels that
    // are skipped are palette entry 0. 'opaqueWithoutAlpha': uncompressed
    // 32-bit pixels whose alpha bytes are all 0 load opaque. False for a
    // compression method (or bit count) it does not handle, without a message.
    static bool DecodePixels(const BmpInfoHeader& header, const uint32_t palette[256], const unsigned char* data,
                             size_t size, LData_Image& image, bool bottomUp, bool opaqueWithoutAlpha);
};

} // namespace rez
