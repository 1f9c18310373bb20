// CRC-32 (reflected polynomial 0xEDB88320, as PNG uses it) and Adler-32.
// The CRC runs over 16 bytes per step with sixteen derived tables; the first
// of them is the plain 256-entry table, which callers may also use directly.
// On x86-64 processors with carry-less multiplication, long buffers are folded
// 64 bytes at a time instead. Adler-32 takes the modulo only every 5552
// bytes, the most that cannot overflow 32 bits.
#include "kor/Utils/UCompressor.h"

#include <cstdint>
#include <cstring>

#include "kor/Portability.h"
#include "kor/Utils/UBytes.h"

#if KOR_CPU_DISPATCH
#include <immintrin.h>
#endif

namespace kor {

namespace {

typedef uint32_t u32;
typedef uint64_t u64;

struct CrcTables
{
    // table[k][b]: CRC register after byte b followed by k zero bytes.
    u32 table[16][256];
    // Folding multipliers: x^(n - 1) mod P, bit-reflected into 64 bits, for
    // n = 512 + 64, 512, 128 + 64 and 128 (see FoldBlocks).
    u64 fold512Low, fold512High, fold128Low, fold128High;
    bool folding;

    static u64 ReflectedPowerModP(unsigned n)
    {
        // x^n mod P in plain bit order (bit i is the coefficient of x^i).
        u64 r = 1;
        for (unsigned i = 0; i < n; ++i)
        {
            r <<= 1;
            if (r & (u64(1) << 32))
                r ^= 0x104C11DB7ull;
        }
        // Reflected: the coefficient of x^i goes to bit 63 - i.
        u64 reflected = 0;
        for (unsigned i = 0; i < 32; ++i)
            if (r & (u64(1) << i))
                reflected |= u64(1) << (63 - i);
        return reflected;
    }

    CrcTables()
    {
        fold512Low = ReflectedPowerModP(512 + 64 - 1);
        fold512High = ReflectedPowerModP(512 - 1);
        fold128Low = ReflectedPowerModP(128 + 64 - 1);
        fold128High = ReflectedPowerModP(128 - 1);
#if KOR_CPU_DISPATCH
        folding = KOR_CPU_SUPPORTS("pclmul") && KOR_CPU_SUPPORTS("sse2");
#else
        folding = false;
#endif
        for (u32 b = 0; b < 256; ++b)
        {
            u32 c = b;
            for (int i = 0; i < 8; ++i)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[0][b] = c;
        }
        for (int k = 1; k < 16; ++k)
            for (u32 b = 0; b < 256; ++b)
            {
                const u32 c = table[k - 1][b];
                table[k][b] = table[0][c & 0xFF] ^ (c >> 8);
            }
    }
};

// Built on first use; the initialisation of a function-local static is
// thread-safe.
const CrcTables& GetCrcTables()
{
    static const CrcTables tables;
    return tables;
}

#if KOR_CPU_DISPATCH
// Folds whole 16-byte blocks (at least 64 bytes) into the register c and
// advances data and length past them. A 128-bit lane S (bytes in stream order,
// so its low half L holds the higher powers: S = L x^64 + H) moved n bits
// further is L x^(n+64) + H x^n; the multipliers stand for those powers mod P,
// one power lower because the reflected product comes out one place shifted.
// The last lane is reduced with the table: the CRC of its 16 bytes from a zero
// register.
KOR_TARGET("pclmul,sse2") inline __m128i Load128(const unsigned char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

KOR_TARGET("pclmul,sse2") inline __m128i Fold(__m128i x, __m128i k)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

KOR_TARGET("pclmul,sse2") u32 FoldBlocks(u32 c, const unsigned char*& data, unsigned int& length, const CrcTables& t)
{
    const __m128i k512 = _mm_set_epi64x((long long)t.fold512High, (long long)t.fold512Low);
    const __m128i k128 = _mm_set_epi64x((long long)t.fold128High, (long long)t.fold128Low);
    // The register joins the first four bytes, as the table step does.
    __m128i x0 = _mm_xor_si128(Load128(data), _mm_cvtsi32_si128(int(c)));
    __m128i x1 = Load128(data + 16);
    __m128i x2 = Load128(data + 32);
    __m128i x3 = Load128(data + 48);
    data += 64;
    length -= 64;
    while (length >= 64)
    {
        x0 = _mm_xor_si128(Fold(x0, k512), Load128(data));
        x1 = _mm_xor_si128(Fold(x1, k512), Load128(data + 16));
        x2 = _mm_xor_si128(Fold(x2, k512), Load128(data + 32));
        x3 = _mm_xor_si128(Fold(x3, k512), Load128(data + 48));
        data += 64;
        length -= 64;
    }
    __m128i x = _mm_xor_si128(Fold(x0, k128), x1);
    x = _mm_xor_si128(Fold(x, k128), x2);
    x = _mm_xor_si128(Fold(x, k128), x3);
    while (length >= 16)
    {
        x = _mm_xor_si128(Fold(x, k128), Load128(data));
        data += 16;
        length -= 16;
    }
    unsigned char lane[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lane), x);
    u32 r = 0;
    for (unsigned char b : lane)
        r = t.table[0][(r ^ b) & 0xFF] ^ (r >> 8);
    return r;
}
#endif

} // namespace

const unsigned int* Crc32Table()
{
    return GetCrcTables().table[0];
}

unsigned int Crc32(unsigned int crc, unsigned int length, const unsigned char* data)
{
    const CrcTables& tables = GetCrcTables();
    const u32(*t)[256] = tables.table;
    u32 c = ~u32(crc);
#if KOR_CPU_DISPATCH
    if (length >= 64 && tables.folding)
        c = FoldBlocks(c, data, length, tables);
#endif
    while (length >= 16)
    {
        const u64 a = LoadLE64(data) ^ c;
        const u64 b = LoadLE64(data + 8);
        c = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][(a >> 24) & 0xFF] ^
            t[11][(a >> 32) & 0xFF] ^ t[10][(a >> 40) & 0xFF] ^ t[9][(a >> 48) & 0xFF] ^ t[8][a >> 56] ^
            t[7][b & 0xFF] ^ t[6][(b >> 8) & 0xFF] ^ t[5][(b >> 16) & 0xFF] ^ t[4][(b >> 24) & 0xFF] ^
            t[3][(b >> 32) & 0xFF] ^ t[2][(b >> 40) & 0xFF] ^ t[1][(b >> 48) & 0xFF] ^ t[0][b >> 56];
        data += 16;
        length -= 16;
    }
    while (length--)
        c = t[0][(c ^ *data++) & 0xFF] ^ (c >> 8);
    return ~c;
}

unsigned int Adler32(const unsigned char* data, unsigned int length)
{
    const u32 MOD = 65521;
    const unsigned BLOCK = 5552;
    u32 a = 1;
    u32 b = 0;
    while (length > 0)
    {
        unsigned n = length < BLOCK ? length : BLOCK;
        length -= n;
        while (n >= 8)
        {
            a += data[0];
            b += a;
            a += data[1];
            b += a;
            a += data[2];
            b += a;
            a += data[3];
            b += a;
            a += data[4];
            b += a;
            a += data[5];
            b += a;
            a += data[6];
            b += a;
            a += data[7];
            b += a;
            data += 8;
            n -= 8;
        }
        while (n--)
        {
            a += *data++;
            b += a;
        }
        a %= MOD;
        b %= MOD;
    }
    return (b << 16) | a;
}

} // namespace kor
