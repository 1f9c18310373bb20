// The records a module and an image translator exchange: the size and pixel
// layout of an image, and the result of a module operation.
#pragma once

namespace kiln {

// Layout of a translator pixel buffer: rows top first, no padding.
enum HIMAGE_FORMAT : unsigned int
{
    HIF_NONE = 0,   // no image
    HIF_RGBA8 = 1,  // 4 bytes: red, green, blue, alpha
    HIF_RGB8 = 2,   // 4 bytes: red, green, blue, one byte nobody reads
    HIF_RGBA16 = 3, // 8 bytes: red, green, blue, alpha as little-endian words
    HIF_GRAY8 = 4,  // 1 byte: grey
};

struct HImageInfo
{
    unsigned short width = 0;
    unsigned short height = 0;
    HIMAGE_FORMAT format = HIF_NONE;
};

// The largest side the host's bitmap information and HImageInfo can carry.
constexpr long long HIMAGE_MAX_SIDE = 65535;

// True when an image of that size can cross between module and host: the
// sizes are 16-bit on both sides, so a larger one would arrive cut and garbled.
// Readers and writers both check with it before they narrow a size.
inline bool HImageSizeFits(long long width, long long height)
{
    return width >= 0 && width <= HIMAGE_MAX_SIDE && height >= 0 && height <= HIMAGE_MAX_SIDE;
}

// Bytes one pixel of a format takes in a translator buffer (0 for HIF_NONE
// and unknown values).
inline unsigned int HImageBytesPerPixel(unsigned int format)
{
    switch (format)
    {
    case HIF_RGBA8:
    case HIF_RGB8:
        return 4;
    case HIF_RGBA16:
        return 8;
    case HIF_GRAY8:
        return 1;
    default:
        return 0;
    }
}

struct HStatus
{
    int failed = 0; // 0 success, 1 failure

    static HStatus Success() { return HStatus{ 0 }; }
    static HStatus Failure() { return HStatus{ 1 }; }
};

} // namespace kiln
