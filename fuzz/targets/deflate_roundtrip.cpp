// Round trip fuzzing: whatever Compress writes, Decompress must turn back
// into exactly the input.
#include "kor/Utils/UCompressor.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Skips inputs above 4 MiB, which also keeps the casts of size to unsigned lossless.
    if (size > (4u << 20))
        return 0;
    // Static, so state left in it by one input is carried into the next.
    static kor::UCompressor compressor;
    kor::UArray<unsigned char> packed;
    kor::UArray<unsigned char> unpacked;
    const bool compressed = kor::Compress(data, unsigned(size), compressor, packed);
    // Compress must return false for size 0 and true for any other size.
    if (compressed != (size != 0))
    {
        std::fprintf(stderr, "Compress returned %d for %zu bytes\n", int(compressed), size);
        std::abort();
    }
    if (!compressed)
        return 0;
    // Lengths are compared before memcmp, so a short output is never read past its end.
    if (!kor::Decompress(packed.GetData(), unsigned(packed.Num()), compressor, unpacked) ||
        size_t(unpacked.Num()) != size || std::memcmp(unpacked.GetData(), data, size) != 0)
    {
        std::fprintf(stderr, "round trip of %zu bytes failed\n", size);
        std::abort();
    }
    return 0;
}
