// Raw Deflate decoding through two-level lookup tables. The tables are built
// so that every bit pattern decodes exactly as walking the code lengths 1 to 15
// would: the shortest length whose code range holds the pattern wins. That
// also fixes what incomplete and over-subscribed code sets decode to, so such
// streams succeed or fail exactly where a bit-by-bit decoder does. A fast loop
// runs while input and output have room for the largest step (its bounds are
// checked once per step); a careful loop checks every bit and byte near the ends.
#include "kor/Utils/UCompressor.h"
#include "kor/Utils/UCompressor_Constants.h"
#include "kor/Portability.h"
#include "kor/Utils/UBytes.h"
#include "kor/Utils/USize.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace kor {

namespace {

typedef uint64_t u64;
typedef uint32_t u32;
typedef uint16_t u16;
typedef unsigned char u8;

// Table entries are 32 bits:
//   bits 0-5    bits this entry consumes: codeword and extra bits (lengths,
//               distances) together, so one shift by the entry drops them
//               (x86 shifts use the low six bits of the count as they are);
//               in a subtable pointer, the main table's index width
//   bits 6-7    zero, so that the low byte is the bit count as it stands and
//               the whole entry can be subtracted from the reader's count
//   bits 8-11   length of the codeword alone (within its table level); in a
//               subtable pointer, the subtable's index width
//   bit 12      end of block
//   bit 13      subtable pointer
//   bit 14      exceptional: subtable pointer, end of block or invalid
//   bit 15      literal
//   bits 16-31  literal byte, base length, base distance, code-length symbol,
//               or the index of the subtable's first entry
// Bits 12 and 13 are clear in length and distance entries, so bits 8-13 hold
// the codeword length as a shift count. An exceptional entry that is neither
// a pointer nor an end of block is invalid: its bits match no symbol within 15
// bits, or they are the code of literal/length 286 or 287 or of distance 30 or 31.
constexpr u32 E_LITERAL = 0x8000;
constexpr u32 E_EXCEPTIONAL = 0x4000;
constexpr u32 E_SUBTABLE = 0x2000;
constexpr u32 E_EOB = 0x1000;
constexpr u32 E_INVALID = E_EXCEPTIONAL;

// Main table index widths. A subtable holds the codes longer than the main
// width under one prefix, and every subtable holds at least one symbol, so
// there are at most as many subtables as symbols, each of at most
// 2^(15 - width) entries: 2048 + 288 x 16 and 256 + 32 x 128 entries.
constexpr unsigned LITLEN_BITS = 11;
constexpr unsigned DIST_BITS = 8;
constexpr unsigned PRECODE_BITS = 7;
constexpr unsigned LITLEN_ENTRIES = (1u << LITLEN_BITS) + 288 * (1u << (15 - LITLEN_BITS));
constexpr unsigned DIST_ENTRIES = (1u << DIST_BITS) + 32 * (1u << (15 - DIST_BITS));
// Both tables share one array, the distance table after the literal/length
// one, so that the fast loop reaches both from one base register.
constexpr unsigned DIST_START = LITLEN_ENTRIES;

// The fast loop refills once per step from an 8-byte load, and once more on
// entry: 16 input bytes let it start, 8 let it go on. One step writes at most
// a 258-byte match copied in 16-byte pieces after the first 40 bytes (at most
// 40 + 14 x 16 = 264 bytes written), or, for a short period, in pairs of words
// 7 bytes apart at most, the last pair starting at most 257 bytes in (at most
// 257 + 7 + 8 = 272 bytes written), or three literals. It needs 8 bytes of history, so that short
// periods can be read as one word ending at the output position.
constexpr ptrdiff_t FAST_INPUT_START = 16;
constexpr ptrdiff_t FAST_INPUT_MARGIN = 8;
constexpr size_t FAST_OUTPUT_MARGIN = 272;
constexpr size_t FAST_HISTORY = 8;

// Largest distance of a match.
constexpr size_t MAX_DISTANCE = 32768;

// Largest output the byte array can hold.
constexpr u64 MAX_OUTPUT = INDEX_LIMIT;

KOR_FORCE_INLINE void Copy8(u8* dst, const u8* src)
{
    memcpy(dst, src, 8);
}

KOR_FORCE_INLINE u64 Mask(unsigned bits)
{
    return (u64(1) << bits) - 1;
}

struct ReversedBytes
{
    u8 v[256];
};

constexpr ReversedBytes MakeReversedBytes()
{
    ReversedBytes r{};
    for (unsigned i = 0; i < 256; ++i)
    {
        unsigned x = 0;
        for (unsigned b = 0; b < 8; ++b)
            x |= ((i >> b) & 1) << (7 - b);
        r.v[i] = u8(x);
    }
    return r;
}

constexpr ReversedBytes k_reversed = MakeReversedBytes();

// The low 'bits' bits of 'code' (at most 15) in reverse order: codes are
// written most significant bit first, tables are indexed by the bits as read.
KOR_FORCE_INLINE u32 ReverseBits(u32 code, unsigned bits)
{
    const u32 r16 = (u32(k_reversed.v[code & 255]) << 8) | k_reversed.v[(code >> 8) & 255];
    return r16 >> (16 - bits);
}

// Entries of each symbol before its codeword length is known: flags, value
// and the number of extra bits; an entry is its template plus the codeword
// length times 0x101 (the length in bits 8-11 and added to the bit count).
struct EntryTemplates
{
    u32 litlen[288];
    u32 dist[32];
    u32 precode[19];
};

constexpr EntryTemplates MakeEntryTemplates()
{
    EntryTemplates t{};
    for (unsigned s = 0; s < 256; ++s)
        t.litlen[s] = E_LITERAL | (s << 16);
    t.litlen[256] = E_EXCEPTIONAL | E_EOB;
    for (unsigned s = 257; s <= 285; ++s)
        t.litlen[s] = (u32(deflate::k_lengthBase[s - 257]) << 16) | deflate::k_lengthExtra[s - 257];
    t.litlen[286] = t.litlen[287] = E_INVALID;
    for (unsigned s = 0; s < 30; ++s)
        t.dist[s] = (u32(deflate::k_distanceBase[s]) << 16) | deflate::k_distanceExtra[s];
    t.dist[30] = t.dist[31] = E_INVALID;
    for (unsigned s = 0; s < 19; ++s)
        t.precode[s] = s << 16;
    return t;
}

constexpr EntryTemplates k_templates = MakeEntryTemplates();

// Fills 'table' for the code lengths of 'symbols' symbols. The symbols of
// each length get consecutive codes from a running code that doubles after
// each length, as the canonical construction does even when the lengths
// over-subscribe the code space. Such codes never share a prefix with a
// longer one (every longer code starts above the last code of the shorter
// length), so the codes that fit their length form a prefix-free set, and the
// first one to overflow its length fills the code space to its end: every
// code after it overflows too and never matches. A pattern under no kept code
// (an incomplete set) is invalid.
void BuildTable(const u8* lengths, unsigned symbols, unsigned mainBits, const u32* templates, u32* table)
{
    unsigned count[16] = {};
    for (unsigned s = 0; s < symbols; ++s)
        ++count[lengths[s]];
    unsigned offset[16];
    offset[0] = 0;
    offset[1] = 0;
    for (unsigned len = 1; len < 15; ++len)
        offset[len + 1] = offset[len] + count[len];
    u16 sorted[288];
    {
        unsigned next[16];
        memcpy(next, offset, sizeof(next));
        for (unsigned s = 0; s < symbols; ++s)
            if (lengths[s])
                sorted[next[lengths[s]]++] = u16(s);
    }

    // Codes that fit their length, per length. The running code never
    // exceeds 2^len, so the room left is never negative.
    unsigned kept[16];
    unsigned minLen = 0, maxLen = 0;
    {
        u32 code = 0;
        for (unsigned len = 1; len <= 15; ++len)
        {
            const u32 room = (u32(1) << len) - code;
            kept[len] = count[len] < room ? count[len] : room;
            code = (code + kept[len]) << 1;
            if (kept[len])
            {
                if (!minLen)
                    minLen = len;
                maxLen = len;
            }
        }
    }

    const u32 mainSize = u32(1) << mainBits;
    if (!maxLen)
    {
        for (u32 i = 0; i < mainSize; ++i)
            table[i] = E_INVALID;
        return;
    }

    // Codes that fit the main index: while the lengths up to 'len' are
    // placed, the table repeats with a period of 2^len entries, so each code
    // is written once into the first period and the period is doubled by
    // copying before the next length.
    u32 period = u32(1) << (minLen < mainBits ? minLen : mainBits);
    for (u32 i = 0; i < period; ++i)
        table[i] = E_INVALID;
    u32 code = 0;
    for (unsigned len = 1; len <= mainBits && len <= maxLen; ++len)
    {
        if (kept[len])
        {
            while (period < (u32(1) << len))
            {
                memcpy(table + period, table, sizeof(u32) * period);
                period <<= 1;
            }
            const u16* sym = sorted + offset[len];
            const u32 add = len * 0x101;
            for (unsigned i = 0; i < kept[len]; ++i)
                table[ReverseBits(code + i, len)] = templates[sym[i]] + add;
        }
        code = (code + kept[len]) << 1;
    }
    while (period < mainSize)
    {
        memcpy(table + period, table, sizeof(u32) * period);
        period <<= 1;
    }
    if (maxLen <= mainBits)
        return;

    // Longer codes, in canonical order: the codes under one main-width prefix
    // are consecutive and start at the prefix's first pattern, so a subtable
    // is made when the prefix changes, as wide as the longest code under it.
    u32 used = mainSize;
    u32 prefix = ~u32(0);
    u32* sub = nullptr;
    u32 subSize = 0;
    for (unsigned len = mainBits + 1; len <= maxLen; ++len)
    {
        const unsigned rest = len - mainBits;
        const u16* sym = sorted + offset[len];
        const u32 add = rest * 0x101;
        for (unsigned i = 0; i < kept[len]; ++i, ++code)
        {
            if ((code >> rest) != prefix)
            {
                prefix = code >> rest;
                // Widen while the codes left (of this prefix or later ones)
                // do not fill the prefix's space; a space left unfilled at the
                // longest length is an incomplete set's gap.
                unsigned width = rest;
                int left = 1 << rest;
                left -= int(kept[len] - i);
                while (left > 0 && width + mainBits < maxLen)
                {
                    ++width;
                    left = 2 * left - int(kept[width + mainBits]);
                }
                sub = table + used;
                subSize = u32(1) << width;
                if (left > 0)
                    for (u32 j = 0; j < subSize; ++j)
                        sub[j] = E_INVALID;
                table[ReverseBits(prefix, mainBits)] =
                    E_EXCEPTIONAL | E_SUBTABLE | (used << 16) | (width << 8) | mainBits;
                used += subSize;
            }
            const u32 entry = templates[sym[i]] + add;
            for (u32 j = ReverseBits(code & u32(Mask(rest)), rest); j < subSize; j += u32(1) << rest)
                sub[j] = entry;
        }
        code <<= 1;
    }
}

// The value of an entry's extra bits, from the bit buffer the entry was found
// in: the bits below the entry's total, above its codeword. Only for length
// and distance entries, whose bits 8-13 are the codeword length.
KOR_FORCE_INLINE unsigned ExtraValue(u64 buf, u32 e)
{
    return unsigned((buf & Mask(e & 63)) >> ((e >> 8) & 63));
}

// ExtraValue in the fast loop. With BMI2 the mask is one instruction that
// takes its bit count from the entry's low byte as it stands; the compiler
// does not find it by itself.
template <bool Bmi2>
KOR_FORCE_INLINE unsigned ExtraValueFast(u64 buf, u32 e)
{
#if KOR_CPU_DISPATCH
    if constexpr (Bmi2)
    {
        u64 low;
        __asm__("bzhi %2, %1, %0" : "=r"(low) : "r"(buf), "r"(u64(e)));
        return unsigned(low >> ((e >> 8) & 63));
    }
#endif
    return ExtraValue(buf, e);
}

struct BitReader
{
    const u8* in;
    const u8* end;
    u64 buf;        // bits from the least significant end; above 'count' only
    unsigned count; // bytes of the input that were loaded early, or zeros

    // Adds whole bytes while fewer than 56 bits are held and the input lasts.
    KOR_FORCE_INLINE void RefillCareful()
    {
        while (count < 56 && in < end)
        {
            buf |= u64(*in++) << count;
            count += 8;
        }
    }

    KOR_FORCE_INLINE void Drop(unsigned bits)
    {
        buf >>= bits;
        count -= bits;
    }

    // Moves to the next byte boundary and gives back the whole bytes still in
    // the buffer, so that 'in' is the next unread byte.
    void AlignToByte()
    {
        Drop(count & 7);
        in -= count >> 3;
        buf = 0;
        count = 0;
    }
};

// The reader's state in the fast loop, kept in a local object so that it
// stays in registers: the output is written through a byte pointer, which may
// alias anything, so a reader reached through a reference would be reloaded
// after every store.
struct FastBits
{
    const u8* in;
    u64 buf;
    // The low byte is the number of bits held (at most 63). Whole entries are
    // subtracted from it, which leaves the low byte right and the bits above
    // it meaningless, one masking operation less per symbol.
    u64 count;

    // At least 56 bits afterwards; needs 8 readable bytes at 'in'. Adds the
    // whole bytes that fit (the load's other bits repeat input bytes still
    // ahead, which later loads put in the same places).
    KOR_FORCE_INLINE void Refill()
    {
        buf |= LoadLE64(in) << (count & 63);
        in += 7 - ((count >> 3) & 7);
        count |= 56;
    }

    KOR_FORCE_INLINE void Consume(u32 e)
    {
        buf >>= (e & 63);
        count -= e;
    }
};

struct Output
{
    UArray<u8>* array;
    u8* base; // where this stream's output begins: the array's start, or past the bytes kept before it
    size_t start;
    size_t pos;
    size_t capacity;
    u64 limit;    // the bound on this stream's output
    bool bounded; // the caller set the bound (else it is the array's range)

    const u8* inBegin; // the stream's input, for projecting its output
    size_t inLength;

    // Room for 'need' bytes in all. The storage grows to where the output
    // projects to, the output so far scaled by the whole input over the input
    // read (plus 1/16), at most four times, so a projection from a short
    // stretch of input cannot claim much more than what was decoded. A
    // projection that would grow by less than an eighth (the rest of the
    // input inflates better than what came before) gives way to growth by
    // half, so uneven output still takes few steps. False when the caller's
    // bound does not allow it.
    bool Grow(size_t need, const u8* inAt)
    {
        if (need > limit)
        {
            if (bounded)
                return false;
            RaiseBadAlloc(__LINE__, __FILE__, "kor::Decompress", "output size out of range");
        }
        const u64 used = inAt > inBegin ? u64(inAt - inBegin) : 1;
        u64 max = used < inLength ? u64(pos) / used * inLength + u64(pos) % used * inLength / used : u64(pos);
        max += max / 16 + 64;
        const u64 most = 4 * u64(capacity);
        if (max < u64(capacity) + u64(capacity) / 8)
            max = u64(capacity) + u64(capacity) / 2;
        if (max > most)
            max = most;
        if (max < need)
            max = need;
        max = (max + 63) & ~u64(63);
        if (max > limit)
            max = limit;
        array->m_arrayNum = int(start + pos);
        array->SetMax(int(start + max));
        base = array->m_array + start;
        capacity = size_t(max);
        return true;
    }
};

enum BlockResult
{
    BLOCK_DONE,
    BLOCK_FAILED
};

// For a period d of 1 to 7 bytes: the multiplier that repeats d bytes across
// a word, and the largest multiple of d that is at most 8 (how far the next
// store of the same word may go on).
constexpr u64 k_periodRepeat[8] = { 0,
                                    0x0101010101010101ull,
                                    0x0001000100010001ull,
                                    0x0001000001000001ull,
                                    0x0000000100000001ull,
                                    0x0000010000000001ull,
                                    0x0001000000000001ull,
                                    0x0100000000000001ull };
constexpr unsigned char k_periodStep[8] = { 0, 8, 8, 6, 8, 5, 6, 7 };

// Copies a match of 'length' bytes from 'distance' back, in 8-byte words. May
// write up to 272 bytes from 'dst' (within the fast loop's output margin);
// needs 8 bytes before 'dst'.
KOR_FORCE_INLINE void CopyMatchFast(u8* dst, unsigned length, unsigned distance)
{
    u8* const stop = dst + length;
    if (KOR_LIKELY(distance >= 8))
    {
        // Most matches are short: five words unconditionally, a loop beyond.
        const u8* src = dst - distance;
        Copy8(dst, src);
        Copy8(dst + 8, src + 8);
        Copy8(dst + 16, src + 16);
        Copy8(dst + 24, src + 24);
        Copy8(dst + 32, src + 32);
        if (KOR_UNLIKELY(length > 40))
        {
            dst += 40;
            src += 40;
            if (distance >= 16)
            {
                // Two words read before either is written: 16 bytes at a time.
                do
                {
                    u64 w[2];
                    memcpy(w, src, 16);
                    memcpy(dst, w, 16);
                    dst += 16;
                    src += 16;
                } while (dst < stop);
            }
            else
            {
                do
                {
                    Copy8(dst, src);
                    Copy8(dst + 8, src + 8);
                    dst += 16;
                    src += 16;
                } while (dst < stop);
            }
        }
        return;
    }
    // A period shorter than a word: its bytes end at 'dst'; repeat them across
    // a word held in a register and store that word at steps of whole periods.
    // A run of one byte reads that byte alone: a word read across the last few
    // stores could not take its bytes from them and would wait for them all.
    const u64 v = distance == 1 ? u64(dst[-1]) * k_periodRepeat[1]
                                : (LoadLE64(dst - 8) >> (64 - 8 * distance)) * k_periodRepeat[distance];
    const unsigned step = k_periodStep[distance];
    StoreLE64(dst, v);
    StoreLE64(dst + step, v);
    dst += 2 * step;
    while (dst < stop)
    {
        StoreLE64(dst, v);
        StoreLE64(dst + step, v);
        dst += 2 * step;
    }
}

enum FastResult
{
    FAST_OUT_OF_ROOM, // input or output margin used up, or a window's worth of output made
    FAST_DONE,        // end of block
    FAST_FAILED
};

// Decodes symbols while input and output have their margins. Each step starts
// with at least 56 bits and the entry for them looked up, and refills once:
// three literals take at most 45 bits and leave 11 for the next lookup; a
// match takes at most 20 + 28 = 48 (after a refill when literals came first).
// It is a function of its own, entered once per stretch of the stream, so
// that its state has the registers to itself. Once the output is as long as
// the largest distance, no distance can reach before its start: the loop made
// for that case leaves the test out, and the one that tests stops there.
template <bool Bmi2, bool CheckDistance>
KOR_FORCE_INLINE FastResult FastLoopBody(const u32* table, BitReader& r, Output& o)
{
    u8* const start = o.base;
    u8* out = start + o.pos;
    size_t limit = o.capacity - FAST_OUTPUT_MARGIN;
    if (CheckDistance && limit > MAX_DISTANCE)
        limit = MAX_DISTANCE;
    u8* const outLimit = start + limit;
    const u8* const inLimit = r.end - FAST_INPUT_MARGIN;
    FastBits b;
    b.in = r.in;
    b.buf = r.buf;
    b.count = r.count;
    FastResult result = FAST_OUT_OF_ROOM;
    b.Refill();
    u32 e = table[b.buf & Mask(LITLEN_BITS)];
    do
    {
        u64 saved = b.buf;
        b.Consume(e);
        if (KOR_LIKELY(e & E_LITERAL))
        {
            *out++ = u8(e >> 16);
            e = table[b.buf & Mask(LITLEN_BITS)];
            if (e & E_LITERAL)
            {
                b.Consume(e);
                *out++ = u8(e >> 16);
                e = table[b.buf & Mask(LITLEN_BITS)];
                if (e & E_LITERAL)
                {
                    b.Consume(e);
                    *out++ = u8(e >> 16);
                    e = table[b.buf & Mask(LITLEN_BITS)];
                }
            }
            // The refill leaves the low bits, and so the entry, as they are.
            b.Refill();
            continue;
        }
        if (KOR_UNLIKELY(e & E_EXCEPTIONAL))
        {
            if (e & E_SUBTABLE)
            {
                e = table[(e >> 16) + (b.buf & Mask((e >> 8) & 15))];
                saved = b.buf;
                b.Consume(e);
                if (e & E_LITERAL)
                {
                    *out++ = u8(e >> 16);
                    e = table[b.buf & Mask(LITLEN_BITS)];
                    b.Refill();
                    continue;
                }
            }
            if (e & E_EXCEPTIONAL)
            {
                result = (e & E_EOB) ? FAST_DONE : FAST_FAILED;
                break;
            }
        }
        const unsigned length = (e >> 16) + ExtraValueFast<Bmi2>(saved, e);

        e = table[DIST_START + (b.buf & Mask(DIST_BITS))];
        saved = b.buf;
        b.Consume(e);
        if (KOR_UNLIKELY(e & E_EXCEPTIONAL))
        {
            if (!(e & E_SUBTABLE))
            {
                result = FAST_FAILED;
                break;
            }
            e = table[DIST_START + (e >> 16) + (b.buf & Mask((e >> 8) & 15))];
            saved = b.buf;
            b.Consume(e);
            if (e & E_EXCEPTIONAL)
            {
                result = FAST_FAILED;
                break;
            }
        }
        const unsigned distance = (e >> 16) + ExtraValueFast<Bmi2>(saved, e);
        if (CheckDistance && KOR_UNLIKELY(distance > size_t(out - start)))
        {
            result = FAST_FAILED;
            break;
        }
        // Look up the next symbol before copying, so the two overlap.
        b.Refill();
        e = table[b.buf & Mask(LITLEN_BITS)];
        CopyMatchFast(out, length, distance);
        out += length;
    } while (out <= outLimit && b.in <= inLimit);
    r.in = b.in;
    r.buf = b.buf;
    r.count = unsigned(b.count & 63);
    o.pos = size_t(out - start);
    return result;
}

typedef FastResult (*FastLoop)(const u32*, BitReader&, Output&);

// The fast loop for output shorter than the largest distance and for longer output.
struct FastLoops
{
    FastLoop checked;
    FastLoop unchecked;
};

template <bool CheckDistance>
FastResult FastLoopPlain(const u32* table, BitReader& r, Output& o)
{
    return FastLoopBody<false, CheckDistance>(table, r, o);
}

#if KOR_CPU_DISPATCH
// The same loop compiled for processors with the BMI2 shift and mask
// instructions (variable shifts and bit-field extraction without extra moves).
template <bool CheckDistance>
KOR_TARGET("bmi2")
FastResult FastLoopBmi2(const u32* table, BitReader& r, Output& o)
{
    return FastLoopBody<true, CheckDistance>(table, r, o);
}

FastLoops SelectFastLoops()
{
    if (KOR_CPU_SUPPORTS("bmi2"))
        return FastLoops{ FastLoopBmi2<true>, FastLoopBmi2<false> };
    return FastLoops{ FastLoopPlain<true>, FastLoopPlain<false> };
}
#else
FastLoops SelectFastLoops()
{
    return FastLoops{ FastLoopPlain<true>, FastLoopPlain<false> };
}
#endif

// Decodes the symbols of one Huffman block up to its end-of-block symbol.
BlockResult DecodeHuffmanBlock(const u32* table, BitReader& r, Output& o)
{
    // Chosen once; the initialisation of a function-local static is thread-safe.
    static const FastLoops fastLoops = SelectFastLoops();
    const u32* const litlen = table;
    const u32* const dist = table + DIST_START;
    for (;;)
    {
        if (r.end - r.in >= FAST_INPUT_START && o.capacity - o.pos >= FAST_OUTPUT_MARGIN && o.pos >= FAST_HISTORY)
        {
            const FastResult f = (o.pos >= MAX_DISTANCE ? fastLoops.unchecked : fastLoops.checked)(table, r, o);
            if (f == FAST_DONE)
                return BLOCK_DONE;
            if (f == FAST_FAILED)
                return BLOCK_FAILED;
            continue; // out of margin (the test above now fails), or past the largest distance
        }

        // Careful step: one symbol, every bit and byte checked.
        r.RefillCareful();
        u32 e = litlen[r.buf & Mask(LITLEN_BITS)];
        unsigned bits = 0;
        if (e & E_SUBTABLE)
        {
            bits = LITLEN_BITS;
            e = litlen[(e >> 16) + ((r.buf >> LITLEN_BITS) & Mask((e >> 8) & 15))];
        }
        if ((e & E_EXCEPTIONAL) && !(e & E_EOB))
            return BLOCK_FAILED;
        if (r.count < bits + (e & 63))
            return BLOCK_FAILED;
        r.Drop(bits);
        if (e & E_LITERAL)
        {
            if (o.pos == o.capacity && !o.Grow(o.pos + 1, r.in))
                return BLOCK_FAILED;
            o.base[o.pos++] = u8(e >> 16);
            r.Drop(e & 63);
            continue;
        }
        if (e & E_EOB)
        {
            r.Drop(e & 63);
            return BLOCK_DONE;
        }
        const unsigned length = (e >> 16) + ExtraValue(r.buf, e);
        r.Drop(e & 63);

        r.RefillCareful();
        e = dist[r.buf & Mask(DIST_BITS)];
        bits = 0;
        if (e & E_SUBTABLE)
        {
            bits = DIST_BITS;
            e = dist[(e >> 16) + ((r.buf >> DIST_BITS) & Mask((e >> 8) & 15))];
        }
        if (e & E_EXCEPTIONAL)
            return BLOCK_FAILED;
        if (r.count < bits + (e & 63))
            return BLOCK_FAILED;
        r.Drop(bits);
        const unsigned distance = (e >> 16) + ExtraValue(r.buf, e);
        r.Drop(e & 63);
        if (distance > o.pos)
            return BLOCK_FAILED;
        if (o.capacity - o.pos < length && !o.Grow(o.pos + length, r.in))
            return BLOCK_FAILED;
        u8* dst = o.base + o.pos;
        const u8* src = dst - distance;
        for (unsigned i = 0; i < length; ++i)
            dst[i] = src[i];
        o.pos += length;
    }
}

} // namespace

struct DecompressorPolicy_Deflate::Tables
{
    u32 decode[DIST_START + DIST_ENTRIES]; // literal/length table, then distance table
    u32 precode[1u << PRECODE_BITS];
    bool fixedLoaded; // the decoding tables hold the fixed codes
};

namespace {

void LoadFixedCodes(DecompressorPolicy_Deflate::Tables& t)
{
    u8 lengths[288];
    memset(lengths, 8, 144);
    memset(lengths + 144, 9, 112);
    memset(lengths + 256, 7, 24);
    memset(lengths + 280, 8, 8);
    BuildTable(lengths, 288, LITLEN_BITS, k_templates.litlen, t.decode);
    memset(lengths, 5, 32);
    BuildTable(lengths, 32, DIST_BITS, k_templates.dist, t.decode + DIST_START);
    t.fixedLoaded = true;
}

// Reads the code definitions of a dynamic block and builds its tables.
bool ReadDynamicCodes(DecompressorPolicy_Deflate::Tables& t, BitReader& r)
{
    t.fixedLoaded = false;
    r.RefillCareful();
    if (r.count < 14)
        return false;
    const unsigned hlit = 257 + unsigned(r.buf & 31);
    const unsigned hdist = 1 + unsigned((r.buf >> 5) & 31);
    const unsigned hclen = 4 + unsigned((r.buf >> 10) & 15);
    r.Drop(14);

    u8 precodeLengths[19] = {};
    for (unsigned i = 0; i < hclen; ++i)
    {
        if (r.count < 3)
        {
            r.RefillCareful();
            if (r.count < 3)
                return false;
        }
        precodeLengths[deflate::k_codeLengthOrder[i]] = u8(r.buf & 7);
        r.Drop(3);
    }
    BuildTable(precodeLengths, 19, PRECODE_BITS, k_templates.precode, t.precode);

    // Literal/length lengths then distance lengths, as one sequence (a repeat
    // may run from one into the other). A code-length symbol and its extra
    // bits take at most 7 + 7 bits: with that many held no refill is needed,
    // and with fewer a refill takes all the input there is.
    u8 lengths[288 + 32];
    const unsigned total = hlit + hdist;
    unsigned n = 0;
    while (n < total)
    {
        if (r.count < 14)
            r.RefillCareful();
        const u32 e = t.precode[r.buf & Mask(PRECODE_BITS)];
        if (e & E_EXCEPTIONAL)
            return false;
        const unsigned bits = e & 63;
        if (r.count < bits)
            return false;
        r.Drop(bits);
        const unsigned symbol = e >> 16;
        if (symbol < 16)
        {
            lengths[n++] = u8(symbol);
            continue;
        }
        unsigned extraBits, repeat;
        u8 value = 0;
        if (symbol == 16)
        {
            if (n == 0)
                return false;
            value = lengths[n - 1];
            extraBits = 2;
            repeat = 3;
        }
        else if (symbol == 17)
        {
            extraBits = 3;
            repeat = 3;
        }
        else
        {
            extraBits = 7;
            repeat = 11;
        }
        if (r.count < extraBits)
            return false;
        repeat += unsigned(r.buf & Mask(extraBits));
        r.Drop(extraBits);
        if (repeat > total - n)
            return false;
        memset(lengths + n, value, repeat);
        n += repeat;
    }

    BuildTable(lengths, hlit, LITLEN_BITS, k_templates.litlen, t.decode);
    BuildTable(lengths + hlit, hdist, DIST_BITS, k_templates.dist, t.decode + DIST_START);
    return true;
}

} // namespace

DecompressorPolicy_Deflate::DecompressorPolicy_Deflate() : m_tables(nullptr)
{}

DecompressorPolicy_Deflate::~DecompressorPolicy_Deflate()
{
    delete m_tables;
}

bool DecompressorPolicy_Deflate::Decode(const unsigned char* in, unsigned int length, UArray<unsigned char>& out,
                                        unsigned int outputLimit, bool append)
{
    if (!m_tables)
    {
        m_tables = new (std::nothrow) Tables;
        if (!m_tables)
            RaiseBadAlloc(__LINE__, __FILE__, "kor::Decompress", "out of memory");
        m_tables->fixedLoaded = false;
    }
    Tables& t = *m_tables;

    // Appended output keeps the bytes before it and the caller's reserve;
    // a fresh output gets room for three times the input up front.
    const size_t start = append ? size_t(out.m_arrayNum) : 0;
    out.m_arrayNum = int(start);
    const u64 room = MAX_OUTPUT - start;
    const bool bounded = u64(outputLimit) < room;
    const u64 limit = bounded ? u64(outputLimit) : room;
    if (!append)
    {
        u64 reserve = 3 * u64(length);
        if (reserve > CONTAINER_LIMIT)
            reserve = CONTAINER_LIMIT;
        if (reserve > limit)
            reserve = limit;
        if (u64(out.m_arrayMax) < reserve)
            out.SetMax(int(reserve));
    }

    BitReader r;
    r.in = in;
    r.end = in + length;
    r.buf = 0;
    r.count = 0;
    Output o;
    o.array = &out;
    o.base = out.m_array + start;
    o.start = start;
    o.pos = 0;
    // Storage the caller reserved beyond the bound is not used.
    const u64 held = u64(out.m_arrayMax) - start;
    o.capacity = held < limit ? size_t(held) : size_t(limit);
    o.limit = limit;
    o.bounded = bounded;
    o.inBegin = in;
    o.inLength = length;

    bool ok = false;
    for (;;)
    {
        r.RefillCareful();
        if (r.count < 3)
            break;
        const bool final = (r.buf & 1) != 0;
        const unsigned type = unsigned(r.buf >> 1) & 3;
        r.Drop(3);
        if (type == 0)
        {
            r.AlignToByte();
            if (r.end - r.in < 4)
                break;
            const size_t len = size_t(r.in[0]) | (size_t(r.in[1]) << 8);
            r.in += 4; // LEN, and NLEN, which is not checked
            if (size_t(r.end - r.in) < len)
                break;
            if (o.capacity - o.pos < len && !o.Grow(o.pos + len, r.in))
                break;
            if (len)
                memcpy(o.base + o.pos, r.in, len);
            o.pos += len;
            r.in += len;
        }
        else if (type == 3)
            break;
        else
        {
            if (type == 1)
            {
                if (!t.fixedLoaded)
                    LoadFixedCodes(t);
            }
            else if (!ReadDynamicCodes(t, r))
                break;
            if (DecodeHuffmanBlock(t.decode, r, o) != BLOCK_DONE)
                break;
        }
        if (final)
        {
            ok = true;
            break;
        }
    }
    out.m_arrayNum = int(start + o.pos);
    return ok;
}

bool Decompress(const unsigned char* in, unsigned int length, UCompressor& compressor, UArray<unsigned char>& out)
{
    return compressor.Decode(in, length, out, 0xffffffffu, false);
}

bool Decompress(const unsigned char* in, unsigned int length, UCompressor& compressor, UArray<unsigned char>& out,
                unsigned int outputLimit)
{
    return compressor.Decode(in, length, out, outputLimit, false);
}

bool DecompressAppend(const unsigned char* in, unsigned int length, UCompressor& compressor, UArray<unsigned char>& out,
                      unsigned int outputLimit)
{
    return compressor.Decode(in, length, out, outputLimit, true);
}

} // namespace kor
