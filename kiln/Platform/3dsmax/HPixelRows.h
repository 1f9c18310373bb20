// Whole-row conversions between the translator pixel formats and the host's
// colour records, so pixels cross into and out of host storage one row per
// host call. Each loop runs over plain arrays of 16-bit words, which the
// compiler vectorises; the values are exactly those of the per-pixel rules.
#pragma once

#include "kiln/HImageInfo.h"

#include "bitmap.h"

#include <cstddef>

namespace kiln::platform_3dsmax {

// One row of 'count' translator pixels of 'format' as host 64-bit colours:
// 8-bit channels widened by 257 (0 stays 0, 255 becomes 65535), RGB8 opaque,
// grey in the three colour words with alpha 0, RGBA16 words unchanged.
void RowToColor64(unsigned int format, const unsigned char* source, int count, BMM_Color_64* target);

// The host storage type whose own memory layout holds translator pixels of
// 'format' as they are (RGBA8 and RGB8: 32-bit colour, GRAY8: 8-bit grey,
// RGBA16: 64-bit colour).
int StorageTypeOf(unsigned int format);

// 'count' translator pixels of 'format' written into the memory of host
// storage of StorageTypeOf(format): the values a pixel put of RowToColor64's
// colours leaves there (an 8-bit channel keeps the byte, RGB8 becomes opaque).
void PixelsToStorage(unsigned int format, const unsigned char* source, size_t count, void* target);

// One row of host 64-bit colours as RGBA16 translator pixels (little-endian
// words); without alpha the alpha word is 65535.
void Color64ToRgba16(const BMM_Color_64* source, int count, bool alpha, unsigned char* target);

// One row of host 32-bit colours as RGBA8/RGB8 translator pixels; without
// alpha the fourth byte is 255, so no stale memory reaches the encoder.
void Color32ToRgba8(const BMM_Color_32* source, int count, bool alpha, unsigned char* target);

// One row of 16-bit grey as 8-bit grey (value / 257, truncated).
void Grey16ToGrey8(const unsigned short* source, int count, unsigned char* target);

} // namespace kiln::platform_3dsmax
