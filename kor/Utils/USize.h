// The one size rule of the code base: the largest block a container, string or
// pixel array may hold, and checked arithmetic for every size computed from
// file data (width x height x bytes per pixel, counts x element sizes), so a
// size that overflows or passes the limit is refused before anything is
// allocated. Every helper answers false instead of wrapping.
#pragma once

#include <cstdint>

#include "kor/Types.h"

namespace kor {

// The largest byte count of one container or pixel array: the largest signed
// 32-bit value rounded down to a multiple of 64, so a block plus its alignment
// padding still fits the 32-bit sizes the containers keep.
constexpr uint64_t CONTAINER_LIMIT = 0x7fffffc0ull;
// The largest element count a container index can address (signed 32 bits).
constexpr uint64_t INDEX_LIMIT = 0x7fffffffull;

// a * b into 'out'; false (and 'out' untouched) when the product overflows 64 bits.
[[nodiscard]] inline bool CheckedMul(uint64_t a, uint64_t b, uint64_t& out)
{
    if (a != 0 && b > UINT64_MAX / a)
        return false;
    out = a * b;
    return true;
}

// a + b into 'out'; false when the sum overflows 64 bits.
[[nodiscard]] inline bool CheckedAdd(uint64_t a, uint64_t b, uint64_t& out)
{
    if (b > UINT64_MAX - a)
        return false;
    out = a + b;
    return true;
}

// a * b * c into 'out', false on overflow or when the result passes 'limit'.
[[nodiscard]] inline bool CheckedSize(uint64_t a, uint64_t b, uint64_t c, uint64_t& out,
                                      uint64_t limit = CONTAINER_LIMIT)
{
    uint64_t ab = 0, abc = 0;
    if (!CheckedMul(a, b, ab) || !CheckedMul(ab, c, abc) || abc > limit)
        return false;
    out = abc;
    return true;
}

// The capacity a growing container takes when it must hold 'needed' elements
// and its rule doubles from 'base' elements: Align64(max(2 x base, needed)).
// Once that passes 'limit' (a doubling from past half the limit) it grows
// straight to 'limit' instead of to the exact need, and a need beyond 'limit'
// straight to 'top', the most the container can hold at all: a container
// appended to past 1 GiB copies itself at most twice more rather than at
// every step. A need beyond 'top' is answered as it is, for the caller to refuse.
[[nodiscard]] inline uint64_t GrowthCapacity(uint64_t base, uint64_t needed, uint64_t limit, uint64_t top)
{
    uint64_t grown = 2 * base;
    if (grown < needed)
        grown = needed;
    grown = (grown + 63) & ~uint64_t(63);
    if (grown > limit)
        grown = needed <= limit ? limit : needed <= top ? top : needed;
    return grown;
}

// True when 'bytes' fits one container.
[[nodiscard]] inline bool FitsContainer(uint64_t bytes)
{
    return bytes <= CONTAINER_LIMIT;
}

// The byte count of a width x height image of 'bytesPerPixel', when both sides
// are positive and the whole array fits one container.
[[nodiscard]] inline bool ImageByteCount(int64_t width, int64_t height, uint64_t bytesPerPixel, uint64_t& out)
{
    if (width <= 0 || height <= 0 || bytesPerPixel == 0)
        return false;
    return CheckedSize(uint64_t(width), uint64_t(height), bytesPerPixel, out);
}

// True when 'count' elements of 'elementSize' bytes can still come from a
// stream that has 'remaining' bytes left: a count read from a file is checked
// this way before anything is allocated for it.
[[nodiscard]] inline bool CountFitsRemaining(uint64_t count, uint64_t elementSize, uint64_t remaining)
{
    uint64_t bytes = 0;
    return CheckedMul(count, elementSize, bytes) && bytes <= remaining;
}

} // namespace kor
