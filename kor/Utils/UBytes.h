// Byte order and bit scans in one place: little- and big-endian loads and
// stores from unaligned bytes, byte swaps and bit scans, each with the builtin
// of GCC/Clang and the intrinsic of Microsoft's compiler. Loads go through
// memcpy, which every compiler turns into one move.
#pragma once

#include <cstdint>
#include <cstring>

#include "kor/Portability.h"

#if defined(_MSC_VER)
#include <intrin.h>
#include <stdlib.h>
#endif

namespace kor {

KOR_FORCE_INLINE uint16_t ByteSwap16(uint16_t v)
{
#if defined(_MSC_VER)
    return _byteswap_ushort(v);
#else
    return __builtin_bswap16(v);
#endif
}

KOR_FORCE_INLINE uint32_t ByteSwap32(uint32_t v)
{
#if defined(_MSC_VER)
    return _byteswap_ulong(v);
#else
    return __builtin_bswap32(v);
#endif
}

KOR_FORCE_INLINE uint64_t ByteSwap64(uint64_t v)
{
#if defined(_MSC_VER)
    return _byteswap_uint64(v);
#else
    return __builtin_bswap64(v);
#endif
}

// Index of the lowest set bit; the argument must not be 0.
KOR_FORCE_INLINE unsigned CountTrailingZeros32(uint32_t v)
{
#if defined(_MSC_VER)
    unsigned long index;
    _BitScanForward(&index, v);
    return unsigned(index);
#else
    return unsigned(__builtin_ctz(v));
#endif
}

KOR_FORCE_INLINE unsigned CountTrailingZeros64(uint64_t v)
{
#if defined(_MSC_VER) && defined(_M_X64)
    unsigned long index;
    _BitScanForward64(&index, v);
    return unsigned(index);
#elif defined(_MSC_VER)
    return uint32_t(v) ? CountTrailingZeros32(uint32_t(v)) : 32 + CountTrailingZeros32(uint32_t(v >> 32));
#else
    return unsigned(__builtin_ctzll(v));
#endif
}

// Number of zero bits above the highest set bit; the argument must not be 0.
KOR_FORCE_INLINE unsigned CountLeadingZeros32(uint32_t v)
{
#if defined(_MSC_VER)
    unsigned long index;
    _BitScanReverse(&index, v);
    return 31u - unsigned(index);
#else
    return unsigned(__builtin_clz(v));
#endif
}

// The memory order of the machines this runs on is little-endian (x86 and
// x86-64, the host's platforms), so native loads are the little-endian ones.
KOR_FORCE_INLINE uint16_t Load16(const void* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
KOR_FORCE_INLINE uint32_t Load32(const void* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
KOR_FORCE_INLINE uint64_t Load64(const void* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
KOR_FORCE_INLINE void Store16(void* p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}
KOR_FORCE_INLINE void Store32(void* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}
KOR_FORCE_INLINE void Store64(void* p, uint64_t v)
{
    std::memcpy(p, &v, 8);
}

KOR_FORCE_INLINE uint16_t LoadLE16(const void* p)
{
    return Load16(p);
}
KOR_FORCE_INLINE uint32_t LoadLE32(const void* p)
{
    return Load32(p);
}
KOR_FORCE_INLINE uint64_t LoadLE64(const void* p)
{
    return Load64(p);
}
KOR_FORCE_INLINE uint16_t LoadBE16(const void* p)
{
    return ByteSwap16(Load16(p));
}
KOR_FORCE_INLINE uint32_t LoadBE32(const void* p)
{
    return ByteSwap32(Load32(p));
}
KOR_FORCE_INLINE uint64_t LoadBE64(const void* p)
{
    return ByteSwap64(Load64(p));
}
KOR_FORCE_INLINE void StoreLE16(void* p, uint16_t v)
{
    Store16(p, v);
}
KOR_FORCE_INLINE void StoreLE32(void* p, uint32_t v)
{
    Store32(p, v);
}
KOR_FORCE_INLINE void StoreLE64(void* p, uint64_t v)
{
    Store64(p, v);
}
KOR_FORCE_INLINE void StoreBE16(void* p, uint16_t v)
{
    Store16(p, ByteSwap16(v));
}
KOR_FORCE_INLINE void StoreBE32(void* p, uint32_t v)
{
    Store32(p, ByteSwap32(v));
}
KOR_FORCE_INLINE void StoreBE64(void* p, uint64_t v)
{
    Store64(p, ByteSwap64(v));
}

} // namespace kor
