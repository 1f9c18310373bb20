// The one place that knows which compiler and instruction set the code is
// built for: the real host builds the plug-in with Microsoft's compiler, these
// machines with GCC and Clang, so every compiler-specific spelling lives here.
#pragma once

#include "kor/Types.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/stat.h>

// SSE2 paths: on for every x86-64 compiler (Microsoft's x64 compiler does not
// define __SSE2__ but always has it), off when the build asks for the plain
// paths with KOR_NO_SIMD (the CMake option KOR_SIMD=OFF).
#if defined(KOR_NO_SIMD)
#define KOR_SSE2 0
#elif defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define KOR_SSE2 1
#else
#define KOR_SSE2 0
#endif

// Functions built for a further instruction set and chosen at run time (the
// CRC folding with carry-less multiplication, the inflater's BMI2 loop): that
// takes a compiler that builds single functions for another instruction set
// and can ask the processor, GCC and Clang on x86-64. KOR_NO_SIMD turns these
// off as well, so that build runs the plain paths only.
#if !defined(KOR_NO_SIMD) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KOR_CPU_DISPATCH 1
#define KOR_TARGET(features) __attribute__((target(features)))
#define KOR_CPU_SUPPORTS(feature) __builtin_cpu_supports(feature)
#else
#define KOR_CPU_DISPATCH 0
#endif

// GNU inline assembly for x86-64 (GCC and Clang): the few selections the
// compilers turn into mispredicted jumps when left to themselves.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KOR_GNU_ASM_X86_64 1
#else
#define KOR_GNU_ASM_X86_64 0
#endif

#if defined(_MSC_VER)
#define KOR_FORCE_INLINE __forceinline
#define KOR_NOINLINE __declspec(noinline)
#define KOR_LIKELY(x) (x)
#define KOR_UNLIKELY(x) (x)
#else
#define KOR_FORCE_INLINE inline __attribute__((always_inline))
#define KOR_NOINLINE __attribute__((noinline))
#define KOR_LIKELY(x) __builtin_expect(!!(x), 1)
#define KOR_UNLIKELY(x) __builtin_expect(!!(x), 0)
#endif

namespace kor {

// The usable size of a block from the C runtime's malloc, as its heap reports it.
inline std::size_t HeapBlockSize(void* block)
{
#if defined(_WIN32)
    return _msize(block);
#else
    return malloc_usable_size(block);
#endif
}

// True when both paths name one existing file (a copy onto itself would
// truncate its source before reading it). Windows has no inode numbers in the C
// runtime: there the full paths are compared, as its file names are, without case.
inline bool IsSameExistingFile(const char* a, const char* b)
{
#if defined(_WIN32)
    struct _stat64 sa, sb;
    if (_stat64(a, &sa) != 0 || _stat64(b, &sb) != 0)
        return false;
    char fullA[4096], fullB[4096];
    return _fullpath(fullA, a, sizeof(fullA)) && _fullpath(fullB, b, sizeof(fullB)) && _stricmp(fullA, fullB) == 0;
#else
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#endif
}

} // namespace kor
