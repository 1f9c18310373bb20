// Row conversions of the image translators. The host colour records are four
// 16-bit (or 8-bit) members in red, green, blue, alpha order with no padding,
// so a row of them is handled as one flat array of channels.
#include "kiln/Platform/3dsmax/HPixelRows.h"

#include "kor/Portability.h"

#include <cstring>

#if KOR_SSE2
#include <emmintrin.h>
#endif

namespace kiln::platform_3dsmax {

// The functions below copy and index rows of these records as flat channel arrays; a padded record
// would shift every pixel after the first, so a wrong size stops the build.
static_assert(sizeof(BMM_Color_64) == 8, "a host 64-bit colour is four 16-bit words");
static_assert(sizeof(BMM_Color_32) == 4, "a host 32-bit colour is four bytes");

void RowToColor64(unsigned int format, const unsigned char* source, int count, BMM_Color_64* target)
{
    unsigned short* out = &target->r;
    const int n = count;
    int i = 0;
    switch (format)
    {
    case HIF_RGBA8:
    case HIF_RGB8:
#if KOR_SSE2
    {
        // A byte paired with itself is that byte times 257.
        const __m128i opaque = format == HIF_RGB8 ? _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0) : _mm_setzero_si128();
        // Takes four pixels per step and leaves i at the first unconverted one, so the loops below
        // finish the rest: with n = 7, i stops at 4 and three pixels remain.
        for (; i + 4 <= n; i += 4)
        {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i));
            // The low half gives pixels i and i + 1, the high half the next two, hence the offset
            // of 8 words. A byte 128 becomes 0x8080 = 32896; for RGB8 the OR forces each fourth
            // word to 65535 whatever the unread byte holds.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_or_si128(_mm_unpacklo_epi8(v, v), opaque));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i + 8),
                             _mm_or_si128(_mm_unpackhi_epi8(v, v), opaque));
        }
    }
#endif
        if (format == HIF_RGBA8)
        {
            // Counts channels, not pixels, since alpha widens like the colours.
            for (int k = 4 * i; k < 4 * n; ++k)
                out[k] = static_cast<unsigned short>(source[k] * 257u);
            break;
        }
        for (; i < n; ++i)
        {
            out[4 * i + 0] = static_cast<unsigned short>(source[4 * i + 0] * 257u);
            out[4 * i + 1] = static_cast<unsigned short>(source[4 * i + 1] * 257u);
            out[4 * i + 2] = static_cast<unsigned short>(source[4 * i + 2] * 257u);
            out[4 * i + 3] = 65535;
        }
        break;
    case HIF_GRAY8:
        for (int i = 0; i < n; ++i)
        {
            const unsigned short grey = static_cast<unsigned short>(source[i] * 257u);
            out[4 * i + 0] = grey;
            out[4 * i + 1] = grey;
            out[4 * i + 2] = grey;
            out[4 * i + 3] = 0;
        }
        break;
    // Any value not listed above also lands here and is read at 8 bytes per pixel, so callers must
    // refuse unknown formats first, as LoadUnguarded does.
    default: // HIF_RGBA16: little-endian words in the host's channel order already
        std::memcpy(out, source, static_cast<size_t>(n) * 8);
        break;
    }
}

int StorageTypeOf(unsigned int format)
{
    switch (format)
    {
    case HIF_RGBA8:
    // RGB8 pixels occupy 4 bytes in the buffer, so they match 32-bit storage, although
    // GetImageInfo reports them as 24-bit.
    case HIF_RGB8:
        return BMM_TRUE_32;
    case HIF_GRAY8:
        return BMM_GRAY_8;
    case HIF_RGBA16:
        return BMM_TRUE_64;
    default:
        return BMM_NO_TYPE;
    }
}

// LoadUnguarded passes the whole image as one run, which relies on storage rows following each
// other without gaps.
void PixelsToStorage(unsigned int format, const unsigned char* source, size_t count, void* target)
{
    unsigned char* out = static_cast<unsigned char*>(target);
    if (format != HIF_RGB8)
    {
        std::memcpy(out, source, count * HImageBytesPerPixel(format));
        return;
    }
    size_t i = 0;
#if KOR_SSE2
    // In little-endian order the top byte of each 32-bit lane is the pixel's fourth byte, its
    // alpha.
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    for (; i + 4 <= count; i += 4)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_or_si128(v, opaque));
    }
#endif
    for (; i < count; ++i)
    {
        std::memcpy(out + 4 * i, source + 4 * i, 3);
        out[4 * i + 3] = 255;
    }
}

void Color64ToRgba16(const BMM_Color_64* source, int count, bool alpha, unsigned char* target)
{
    std::memcpy(target, source, static_cast<size_t>(count) * 8);
    // Bytes 6 and 7 form the alpha word.
    if (!alpha)
        for (int i = 0; i < count; ++i)
            target[8 * i + 6] = target[8 * i + 7] = 255;
}

void Color32ToRgba8(const BMM_Color_32* source, int count, bool alpha, unsigned char* target)
{
    std::memcpy(target, source, static_cast<size_t>(count) * 4);
    if (!alpha)
        for (int i = 0; i < count; ++i)
            target[4 * i + 3] = 255;
}

void Grey16ToGrey8(const unsigned short* source, int count, unsigned char* target)
{
    // Undoes the widening by 257 exactly: 32896 gives 128 again. The quotient is at most 255, so
    // the cast loses nothing.
    for (int i = 0; i < count; ++i)
        target[i] = static_cast<unsigned char>(source[i] / 257u);
}

} // namespace kiln::platform_3dsmax
