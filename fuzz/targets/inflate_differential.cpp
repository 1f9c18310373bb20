// Differential fuzzing of Decompress: the table-driven decoder and the
// bit-by-bit reference decoder get the same input and must agree on success
// and, on success, on every output byte; a bound on the output at or just
// below the decoded size must behave accordingly, and so must a decode
// appended after bytes the output keeps. Any disagreement aborts.
#include "kor/Utils/UCompressor.h"
#include "tests/kor/DeflateOracle.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static kor::UCompressor compressor; // reused across inputs, as callers do
    kor::UArray<unsigned char> out;
    const bool ours = kor::Decompress(data, unsigned(size), compressor, out);
    std::vector<unsigned char> expected;
    const bool reference = deflate_oracle::Decompress(data, size, expected);
    if (ours != reference)
    {
        std::fprintf(stderr, "result differs: ours %d, reference %d\n", int(ours), int(reference));
        std::abort();
    }
    if (ours && (size_t(out.Num()) != expected.size() ||
                 (!expected.empty() && std::memcmp(out.GetData(), expected.data(), expected.size()) != 0)))
    {
        std::fprintf(stderr, "output differs: %d bytes, reference %zu bytes\n", out.Num(), expected.size());
        std::abort();
    }
    // Appended after kept bytes (a few, so no match may reach into them, and
    // an exact reserve when the size is known): the same result, the same
    // bytes after the kept ones, and the kept ones as they were.
    {
        const int kept = int(size % 61);
        kor::UArray<unsigned char> appended;
        appended.SetMax(kept + (reference ? int(expected.size()) : 0) + 1);
        appended.AddUninitialized(kept);
        memset(appended.GetData(), 0x5A, size_t(kept));
        const bool ok = kor::DecompressAppend(data, unsigned(size), compressor, appended, 0xffffffffu);
        bool keptSame = true;
        for (int i = 0; i < kept; ++i)
            keptSame = keptSame && appended[i] == 0x5A;
        if (ok != reference || !keptSame ||
            (ok &&
             (size_t(appended.Num() - kept) != expected.size() ||
              (!expected.empty() && std::memcmp(appended.GetData() + kept, expected.data(), expected.size()) != 0))))
        {
            std::fprintf(stderr, "appended decode differs: result %d, %d bytes after %d kept\n", int(ok),
                         appended.Num() - kept, kept);
            std::abort();
        }
    }
    // An output bound at the decoded size changes nothing; one byte below it
    // fails with a true prefix of the output.
    if (reference)
    {
        const unsigned int exact = unsigned(expected.size());
        for (unsigned int limit : { exact, exact - 1 })
        {
            if (limit > exact)
                continue;
            kor::UArray<unsigned char> bounded;
            const bool ok = kor::Decompress(data, unsigned(size), compressor, bounded, limit);
            const size_t n = size_t(bounded.Num());
            if (ok != (limit == exact) || n > limit || (n && std::memcmp(bounded.GetData(), expected.data(), n) != 0) ||
                (ok && n != expected.size()))
            {
                std::fprintf(stderr, "bounded decode differs: limit %u, result %d, %zu bytes\n", limit, int(ok), n);
                std::abort();
            }
        }
    }
    return 0;
}
