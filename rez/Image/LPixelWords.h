// Stored little-endian pixels of the TGA, BMP and ICO files turned into the
// record's 32-bit colour words (red in the top byte, alpha or X in the lowest,
// so the word is stored with alpha at the lowest address). The formats share
// the 5-5-5 layout and its channel scale, so it is defined once here.
#pragma once

#include <cstdint>

#include "kor/Portability.h"
#include "kor/Utils/UBytes.h"

namespace rez {

// The 32 values of a 5-bit channel scaled by 8.226 in single precision and
// truncated, so 31 becomes 255 and every value keeps its top five bits.
struct LExpand5Table
{
    unsigned char value[32];
    constexpr LExpand5Table() : value()
    {
        for (uint32_t c = 0; c < 32; ++c)
            value[c] = (unsigned char)(float(c) * 8.226f);
    }
};

inline constexpr LExpand5Table g_expand5 = LExpand5Table();

class LPixelWords
{
public:
    // Opaque black, the colour of an index that names no palette entry.
    static const uint32_t OPAQUE_BLACK = 0x000000FFu;

    static KOR_FORCE_INLINE uint32_t Make(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
    {
        return r << 24 | g << 16 | b << 8 | a;
    }

    static KOR_FORCE_INLINE uint32_t Expand5(uint32_t c) { return g_expand5.value[c & 31]; }

    // Blue in bits 0-4, green 5-9, red 10-14; bit 15 is not used.
    static KOR_FORCE_INLINE uint32_t From555(uint32_t v)
    {
        return Make(Expand5(v >> 10), Expand5(v >> 5), Expand5(v), 255);
    }

    // Bytes B, G, R.
    static KOR_FORCE_INLINE uint32_t FromBGR(const unsigned char* p) { return Make(p[2], p[1], p[0], 255); }

    // Bytes B, G, R, A: the little-endian word A R G B rotated by one byte.
    static KOR_FORCE_INLINE uint32_t FromBGRA(const unsigned char* p)
    {
        const uint32_t v = kor::LoadLE32(p);
        return v << 8 | v >> 24;
    }
};

} // namespace rez
