// The five PNG row filters undone in place, one routine per filter unit.
// Every filter but Up is a serial chain through the "left" byte, so the
// shape of each loop is chosen to keep that chain short: one-byte units
// carry left in a register (Sub becomes an SSE2 prefix sum, Paeth a
// compare-and-move on bounds taken from the previous row), wider units go a
// whole pixel per step in SSE2 lanes. Without SSE2 the plain byte loops serve.
#include "rez/Image/LLoader_Image_PNG_Base.h"

#include <cstdint>
#include <cstring>

#include "kor/Portability.h"
#include "kor/Utils/UBytes.h"

#if KOR_SSE2
#include <emmintrin.h>
#endif

namespace rez {

namespace {

inline unsigned char Paeth(int a, int b, int c)
{
    int pa = b - c;
    int pb = a - c;
    int pc = pa + pb;
    pa = pa < 0 ? -pa : pa;
    pb = pb < 0 ? -pb : pb;
    pc = pc < 0 ? -pc : pc;
    if (pb < pa)
    {
        pa = pb;
        a = b;
    }
    return (unsigned char)(pc < pa ? c : a);
}

// Byte loops for any unit; prev is the unfiltered previous row of the same
// pass (all zeros for the first row). Filter types above 4 leave the row.
template <unsigned int UNIT>
void UnfilterBytes(unsigned int filter, unsigned char* row, const unsigned char* prev, size_t n)
{
    switch (filter)
    {
    case 1:
        for (size_t i = UNIT; i < n; ++i)
            row[i] = (unsigned char)(row[i] + row[i - UNIT]);
        break;
    case 2:
        for (size_t i = 0; i < n; ++i)
            row[i] = (unsigned char)(row[i] + prev[i]);
        break;
    case 3:
    {
        const size_t head = n < UNIT ? n : UNIT;
        for (size_t i = 0; i < head; ++i)
            row[i] = (unsigned char)(row[i] + (prev[i] >> 1));
        for (size_t i = UNIT; i < n; ++i)
            row[i] = (unsigned char)(row[i] + ((row[i - UNIT] + prev[i]) >> 1));
        break;
    }
    case 4:
    {
        const size_t head = n < UNIT ? n : UNIT;
        for (size_t i = 0; i < head; ++i)
            row[i] = (unsigned char)(row[i] + prev[i]);
        for (size_t i = UNIT; i < n; ++i)
            row[i] = (unsigned char)(row[i] + Paeth(row[i - UNIT], prev[i], prev[i - UNIT]));
        break;
    }
    default:
        break;
    }
}

#if KOR_SSE2

void UnfilterUp(unsigned char* row, const unsigned char* prev, size_t n)
{
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
    {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(x, b));
    }
    for (; i < n; ++i)
        row[i] = (unsigned char)(row[i] + prev[i]);
}

// cond ? x : y as a conditional move. Left alone, GCC compiles these
// selections into jumps, which mispredict on every noisy row.
inline int SelectIfLess(int a, int b, int x, int y)
{
#if KOR_GNU_ASM_X86_64
    __asm__("cmpl %[b], %[a]\n\tcmovl %[x], %[y]" : [y] "+r"(y) : [a] "r"(a), [b] "r"(b), [x] "r"(x) : "cc");
    return y;
#else
    return a < b ? x : y;
#endif
}

inline int SelectIfBelow(unsigned int a, unsigned int b, int x, int y)
{
#if KOR_GNU_ASM_X86_64
    __asm__("cmpl %[b], %[a]\n\tcmovb %[x], %[y]" : [y] "+r"(y) : [a] "r"(a), [b] "r"(b), [x] "r"(x) : "cc");
    return y;
#else
    return a < b ? x : y;
#endif
}

// The running byte sum of x, plus base in every byte.
inline __m128i RunningSum(__m128i x, __m128i base)
{
    x = _mm_add_epi8(x, _mm_slli_si128(x, 1));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 2));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
    return _mm_add_epi8(x, base);
}

inline __m128i Blend(__m128i mask, __m128i x, __m128i y)
{
    return _mm_or_si128(_mm_and_si128(mask, x), _mm_andnot_si128(mask, y));
}

inline __m128i LessOrEqual(__m128i x, __m128i y) // unsigned bytes
{
    return _mm_cmpeq_epi8(_mm_min_epu8(x, y), x);
}

// The reconstruction of 16 bytes when 'left' of byte j is guess[j - 1]
// (byte 0's left is byte 0 of 'left', its other bytes 0). pa = |b - c| and
// "b < c" come with the block.
// All in bytes: |a + b - 2c| is pa + pb when a and b lie on the same side of
// c and |pa - pb| otherwise; where the sum saturates it still exceeds both,
// which is all the comparisons ask.
inline __m128i PaethFromGuess(__m128i guess, __m128i left, __m128i x, __m128i b, __m128i c, __m128i pa, __m128i bBelowC)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_or_si128(_mm_slli_si128(guess, 1), left);
    const __m128i cMinusA = _mm_subs_epu8(c, a);
    const __m128i pb = _mm_or_si128(_mm_subs_epu8(a, c), cMinusA);
    const __m128i aBelowC = _mm_andnot_si128(_mm_cmpeq_epi8(cMinusA, zero), _mm_cmpeq_epi8(zero, zero));
    const __m128i pc = Blend(_mm_cmpeq_epi8(aBelowC, bBelowC), _mm_adds_epu8(pa, pb),
                             _mm_sub_epi8(_mm_max_epu8(pa, pb), _mm_min_epu8(pa, pb)));
    const __m128i useA = _mm_and_si128(LessOrEqual(pa, pb), LessOrEqual(pa, pc));
    const __m128i pred = Blend(useA, a, Blend(LessOrEqual(pb, pc), b, c));
    return _mm_add_epi8(x, pred);
}

// One-byte Paeth. Each block of 16 bytes first tries two guesses of its
// result, "as the row above" (Up) and "left always wins" (Sub), each checked
// in one vector step: a guess that reproduces itself is the reconstruction,
// and the bytes up to its first mismatch are right in any case (after a
// poor guess the next blocks skip guessing). What is left goes byte by byte. There, with up b and upper left c fixed, the predictor
// depends on left a only through where a lies. Let d = b - c: left wins
// unless a lies strictly between b and c - 2d; inside, up wins on b's side
// of c - d/2 (rounded so that ties go to up) and upper left on the other.
// Bounds and both candidate sums come from the previous row in SSE2, which
// leaves a subtraction, two compares and two moves per byte.
// Byte 15 of v in every byte.
inline __m128i BroadcastLast(__m128i v)
{
    v = _mm_unpackhi_epi8(v, v);
    v = _mm_shufflehi_epi16(v, 0xFF);
    return _mm_shuffle_epi32(v, 0xFF);
}

void UnfilterPaeth1(unsigned char* row, const unsigned char* prev, size_t n)
{
    alignas(16) int16_t lower[16]; // a - lower < width: a is inside
    alignas(16) int16_t width[16];
    alignas(16) int16_t split[16]; // a < split picks 'below', else 'above'
    alignas(16) unsigned char below[16];
    alignas(16) unsigned char above[16];
    alignas(16) unsigned char filtered[16];
    alignas(16) unsigned char done[16];
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    // The previous block's reconstruction and row-above bytes stay in
    // registers: byte 15 of each is this block's left and upper left. Where a
    // guess holds, the block's result is the guess itself, made from loads
    // alone, so blocks that keep to the guess do not wait on each other.
    __m128i last = zero;
    __m128i upPrev = zero;
    int skipGuesses = 0;
    size_t i = 0;
    // A row of zero residuals repeats the row above (each byte's left is then
    // its upper left, which makes the predictor pick up): flat areas of an
    // alpha plane are made of such rows. The scan stops at the first
    // non-zero byte, so other rows hardly pay for it.
    {
        size_t k = 0;
        for (; k + 16 <= n; k += 16)
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k)), zero)) !=
                0xFFFF)
                break;
        if (k + 16 > n)
        {
            while (k < n && row[k] == 0)
                ++k;
            if (k == n)
            {
                memcpy(row, prev, n);
                return;
            }
        }
    }
    for (; i + 16 <= n; i += 16)
    {
        const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
        const __m128i upLeft = _mm_or_si128(_mm_slli_si128(up, 1), _mm_srli_si128(upPrev, 15));
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i left = _mm_srli_si128(last, 15);
        upPrev = up;
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(up, upLeft)) == 0xFFFF)
        {
            // Up equals upper left throughout: left always wins.
            last = RunningSum(x, BroadcastLast(last));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), last);
            continue;
        }
        const __m128i pa = _mm_or_si128(_mm_subs_epu8(up, upLeft), _mm_subs_epu8(upLeft, up));
        const __m128i bBelowC =
            _mm_andnot_si128(_mm_cmpeq_epi8(_mm_subs_epu8(upLeft, up), zero), _mm_cmpeq_epi8(zero, zero));
        const __m128i withUp = _mm_add_epi8(x, up);
        int a = _mm_cvtsi128_si32(left);
        int right = -1; // bytes 0 to 'right' are already reconstructed in 'done'
        if (skipGuesses > 0)
            --skipGuesses;
        else
        {
            __m128i result = PaethFromGuess(withUp, left, x, up, upLeft, pa, bBelowC);
            unsigned int agree = (unsigned int)_mm_movemask_epi8(_mm_cmpeq_epi8(result, withUp));
            if (agree == 0xFFFF)
            {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), withUp);
                last = withUp;
                continue;
            }
            const __m128i withLeftAlways = RunningSum(x, BroadcastLast(last));
            const __m128i other = PaethFromGuess(withLeftAlways, left, x, up, upLeft, pa, bBelowC);
            const unsigned int otherAgree = (unsigned int)_mm_movemask_epi8(_mm_cmpeq_epi8(other, withLeftAlways));
            // The longer run of agreement from byte 0 is kept.
            if (kor::CountTrailingZeros32(~otherAgree) > kor::CountTrailingZeros32(~agree))
            {
                result = other;
                agree = otherAgree;
            }
            if (agree == 0xFFFF)
            {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), result);
                last = result;
                continue;
            }
            // Byte 0 always has the right left byte, so the bytes up to the
            // first disagreement are right.
            right = kor::CountTrailingZeros32(~agree);
            _mm_store_si128(reinterpret_cast<__m128i*>(done), result);
            a = done[right];
            // On noisy rows the guesses rarely hold; try again a few blocks on.
            if (right < 8)
                skipGuesses = 3;
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(filtered), x);

        __m128i negative[2];
        for (int h = 0; h < 2; ++h)
        {
            const __m128i b = h ? _mm_unpackhi_epi8(up, zero) : _mm_unpacklo_epi8(up, zero);
            const __m128i cc = h ? _mm_unpackhi_epi8(upLeft, zero) : _mm_unpacklo_epi8(upLeft, zero);
            const __m128i d = _mm_sub_epi16(b, cc);
            const __m128i neg = _mm_cmplt_epi16(d, zero);
            const __m128i ad = _mm_max_epi16(d, _mm_sub_epi16(zero, d));
            const __m128i opposite = _mm_sub_epi16(cc, _mm_add_epi16(d, d));
            const __m128i half = _mm_srli_epi16(ad, 1);
            const __m128i splitDown = _mm_sub_epi16(cc, half);
            const __m128i splitUp = _mm_add_epi16(_mm_add_epi16(cc, half), one);
            // Between b and c - 2d lie 3|d| - 1 integers; none when d is 0.
            const __m128i w = _mm_max_epi16(_mm_sub_epi16(_mm_add_epi16(ad, _mm_add_epi16(ad, ad)), one), zero);
            _mm_store_si128(reinterpret_cast<__m128i*>(lower + 8 * h), _mm_add_epi16(_mm_min_epi16(b, opposite), one));
            _mm_store_si128(reinterpret_cast<__m128i*>(width + 8 * h), w);
            _mm_store_si128(reinterpret_cast<__m128i*>(split + 8 * h), Blend(neg, splitUp, splitDown));
            negative[h] = neg;
        }
        // d < 0: up lies below the split; d >= 0: upper left does.
        const __m128i neg8 = _mm_packs_epi16(negative[0], negative[1]);
        const __m128i withUpLeft = _mm_add_epi8(x, upLeft);
        _mm_store_si128(reinterpret_cast<__m128i*>(below), Blend(neg8, withUp, withUpLeft));
        _mm_store_si128(reinterpret_cast<__m128i*>(above), Blend(neg8, withUpLeft, withUp));
        for (int j = right + 1; j < 16; ++j)
        {
            const int inside = SelectIfLess(a, split[j], below[j], above[j]);
            const int withLeft = (filtered[j] + a) & 0xFF;
            a = SelectIfBelow((unsigned int)(a - lower[j]), (unsigned int)width[j], inside, withLeft);
            done[j] = (unsigned char)a;
        }
        last = _mm_load_si128(reinterpret_cast<const __m128i*>(done));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), last);
    }
    int a = _mm_cvtsi128_si32(_mm_srli_si128(last, 15));
    int c = i ? prev[i - 1] : 0;
    for (; i < n; ++i)
    {
        const int b = prev[i];
        a = (row[i] + Paeth(a, b, c)) & 0xFF;
        row[i] = (unsigned char)a;
        c = b;
    }
}

// One-byte Sub is a running sum, 16 bytes at a time, each block starting
// from the last byte of the one before.
void UnfilterSub1(unsigned char* row, size_t n)
{
    __m128i carry = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
    {
        const __m128i x = RunningSum(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)), carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), x);
        // Byte 15 into every byte.
        carry = _mm_unpackhi_epi8(x, x);
        carry = _mm_shufflehi_epi16(carry, 0xFF);
        carry = _mm_shuffle_epi32(carry, 0xFF);
    }
    unsigned int a = i ? row[i - 1] : 0;
    for (; i < n; ++i)
    {
        a = (row[i] + a) & 0xFF;
        row[i] = (unsigned char)a;
    }
}

void UnfilterRow1(unsigned int filter, unsigned char* row, const unsigned char* prev, size_t n)
{
    switch (filter)
    {
    case 1:
        UnfilterSub1(row, n);
        break;
    case 2:
        UnfilterUp(row, prev, n);
        break;
    case 3:
    {
        unsigned int a = 0;
        for (size_t i = 0; i < n; ++i)
        {
            a = (row[i] + ((a + prev[i]) >> 1)) & 0xFF;
            row[i] = (unsigned char)a;
        }
        break;
    }
    case 4:
        UnfilterPaeth1(row, prev, n);
        break;
    default:
        break;
    }
}

// Pixels of two to eight bytes travel whole: Sub adds them in a general
// register with carries kept inside each byte, Average and Paeth work on
// the pixel's bytes as 16-bit lanes. Three- and six-byte pixels are
// assembled in registers: copying them through a zero-padded temporary
// stalls store-to-load forwarding on every pixel.
template <unsigned int UNIT>
inline uint64_t LoadPixel(const unsigned char* p)
{
    if (UNIT == 8)
        return kor::LoadLE64(p);
    if (UNIT == 4 || UNIT == 6)
    {
        const uint32_t low = kor::LoadLE32(p);
        if (UNIT == 4)
            return low;
        return uint64_t(low) | uint64_t(kor::LoadLE16(p + 4)) << 32;
    }
    const uint16_t low = kor::LoadLE16(p);
    return UNIT == 2 ? low : uint64_t(low) | uint64_t(p[2]) << 16;
}

template <unsigned int UNIT>
inline void StorePixel(unsigned char* p, uint64_t v)
{
    if (UNIT == 8)
        kor::StoreLE64(p, v);
    else if (UNIT == 4)
        kor::StoreLE32(p, uint32_t(v));
    else if (UNIT == 2)
        kor::StoreLE16(p, uint16_t(v));
    else if (UNIT == 6)
    {
        kor::StoreLE32(p, uint32_t(v));
        kor::StoreLE16(p + 4, uint16_t(v >> 32));
    }
    else
    {
        kor::StoreLE16(p, uint16_t(v));
        p[2] = (unsigned char)(v >> 16);
    }
}

// Byte-wise sum of two packed pixels.
inline uint64_t AddBytes(uint64_t x, uint64_t y)
{
    return ((x & 0x7F7F7F7F7F7F7F7Full) + (y & 0x7F7F7F7F7F7F7F7Full)) ^ ((x ^ y) & 0x8080808080808080ull);
}

inline __m128i Widen(uint64_t v)
{
    return _mm_unpacklo_epi8(_mm_set_epi64x(0, (long long)v), _mm_setzero_si128());
}

inline uint64_t Narrow(__m128i v)
{
    uint64_t out;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&out), _mm_packus_epi16(v, v));
    return out;
}

// One pixel of Paeth in 16-bit lanes: left a, up b, upper left c, filtered
// x. Only the distances from left and the sums with a hang on the previous
// pixel; everything taken from b and c comes before. |a - c| and
// |a + b - 2c| as max minus min (2c - b may leave the byte range, which the
// lanes hold) and the predictions already added to x leave a chain of
// seven steps a pixel.
inline __m128i PaethStep(__m128i a, __m128i b, __m128i c, __m128i x, __m128i mask)
{
    const __m128i pa = _mm_sub_epi16(_mm_max_epi16(b, c), _mm_min_epi16(b, c));
    const __m128i q = _mm_sub_epi16(_mm_add_epi16(c, c), b);
    const __m128i xb = _mm_and_si128(_mm_add_epi16(x, b), mask);
    const __m128i xc = _mm_and_si128(_mm_add_epi16(x, c), mask);
    const __m128i pb = _mm_sub_epi16(_mm_max_epi16(a, c), _mm_min_epi16(a, c));
    const __m128i pc = _mm_sub_epi16(_mm_max_epi16(a, q), _mm_min_epi16(a, q));
    const __m128i xa = _mm_and_si128(_mm_add_epi16(x, a), mask);
    // Ties prefer left, then up, as the predictor's order demands.
    const __m128i takeB = _mm_cmplt_epi16(pb, pa);
    const __m128i takeC = _mm_cmplt_epi16(pc, _mm_min_epi16(pa, pb));
    const __m128i ab = _mm_or_si128(_mm_and_si128(takeB, xb), _mm_andnot_si128(takeB, xa));
    return _mm_or_si128(_mm_and_si128(takeC, xc), _mm_andnot_si128(takeC, ab));
}

// Two Paeth rows at once, the second predicted from the first: pixel i of
// the second row needs pixels i and i - 1 of the first, which the same and
// the previous step made, so the two chains run side by side.
template <unsigned int UNIT>
void UnfilterPaethPair(unsigned char* row0, unsigned char* row1, const unsigned char* prev, size_t n)
{
    const __m128i mask = _mm_set1_epi16(0xFF);
    __m128i a0 = _mm_setzero_si128();
    __m128i c0 = a0, a1 = a0, c1 = a0;
    for (size_t i = 0; i < n / UNIT; ++i)
    {
        const __m128i b0 = Widen(LoadPixel<UNIT>(prev + i * UNIT));
        a0 = PaethStep(a0, b0, c0, Widen(LoadPixel<UNIT>(row0 + i * UNIT)), mask);
        c0 = b0;
        a1 = PaethStep(a1, a0, c1, Widen(LoadPixel<UNIT>(row1 + i * UNIT)), mask);
        c1 = a0;
        StorePixel<UNIT>(row0 + i * UNIT, Narrow(a0));
        StorePixel<UNIT>(row1 + i * UNIT, Narrow(a1));
    }
}

template <unsigned int UNIT>
void UnfilterPixels(unsigned int filter, unsigned char* row, const unsigned char* prev, size_t n)
{
    const size_t pixels = n / UNIT;
    switch (filter)
    {
    case 1:
    {
        uint64_t left = 0;
        for (size_t i = 0; i < pixels; ++i)
        {
            left = AddBytes(LoadPixel<UNIT>(row + i * UNIT), left);
            StorePixel<UNIT>(row + i * UNIT, left);
        }
        break;
    }
    case 2:
        UnfilterUp(row, prev, n);
        break;
    case 3:
    {
        const __m128i mask = _mm_set1_epi16(0xFF);
        __m128i a = _mm_setzero_si128();
        for (size_t i = 0; i < pixels; ++i)
        {
            const __m128i b = Widen(LoadPixel<UNIT>(prev + i * UNIT));
            const __m128i x = Widen(LoadPixel<UNIT>(row + i * UNIT));
            a = _mm_and_si128(_mm_add_epi16(x, _mm_srli_epi16(_mm_add_epi16(a, b), 1)), mask);
            StorePixel<UNIT>(row + i * UNIT, Narrow(a));
        }
        break;
    }
    case 4:
    {
        const __m128i mask = _mm_set1_epi16(0xFF);
        __m128i a = _mm_setzero_si128();
        __m128i c = a;
        for (size_t i = 0; i < pixels; ++i)
        {
            const __m128i b = Widen(LoadPixel<UNIT>(prev + i * UNIT));
            a = PaethStep(a, b, c, Widen(LoadPixel<UNIT>(row + i * UNIT)), mask);
            c = b;
            StorePixel<UNIT>(row + i * UNIT, Narrow(a));
        }
        break;
    }
    default:
        break;
    }
}

#endif

} // namespace

void LLoader_Image_PNG_Base::UnfilterRowPair(unsigned int filterUnit, unsigned int filter0, unsigned int filter1,
                                             unsigned char* row0, unsigned char* row1, const unsigned char* prev,
                                             size_t n)
{
#if KOR_SSE2
    if (filter0 == 4 && filter1 == 4)
        switch (filterUnit)
        {
        case 2:
            UnfilterPaethPair<2>(row0, row1, prev, n);
            return;
        case 3:
            UnfilterPaethPair<3>(row0, row1, prev, n);
            return;
        case 4:
            UnfilterPaethPair<4>(row0, row1, prev, n);
            return;
        case 6:
            UnfilterPaethPair<6>(row0, row1, prev, n);
            return;
        case 8:
            UnfilterPaethPair<8>(row0, row1, prev, n);
            return;
        default:
            break;
        }
#endif
    UnfilterRow(filterUnit, filter0, row0, prev, n);
    UnfilterRow(filterUnit, filter1, row1, row0, n);
}

void LLoader_Image_PNG_Base::UnfilterRow(unsigned int filterUnit, unsigned int filter, unsigned char* row,
                                         const unsigned char* prev, size_t n)
{
#if KOR_SSE2
    switch (filterUnit)
    {
    case 1:
        UnfilterRow1(filter, row, prev, n);
        return;
    case 2:
        UnfilterPixels<2>(filter, row, prev, n);
        return;
    case 3:
        UnfilterPixels<3>(filter, row, prev, n);
        return;
    case 4:
        UnfilterPixels<4>(filter, row, prev, n);
        return;
    case 6:
        UnfilterPixels<6>(filter, row, prev, n);
        return;
    default:
        UnfilterPixels<8>(filter, row, prev, n);
        return;
    }
#else
    switch (filterUnit)
    {
    case 1:
        UnfilterBytes<1>(filter, row, prev, n);
        return;
    case 2:
        UnfilterBytes<2>(filter, row, prev, n);
        return;
    case 3:
        UnfilterBytes<3>(filter, row, prev, n);
        return;
    case 4:
        UnfilterBytes<4>(filter, row, prev, n);
        return;
    case 6:
        UnfilterBytes<6>(filter, row, prev, n);
        return;
    default:
        UnfilterBytes<8>(filter, row, prev, n);
        return;
    }
#endif
}

} // namespace rez
