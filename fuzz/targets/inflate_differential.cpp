// Differential fuzzing of Decompress: the table-driven decoder and the
// bit-by-bit reference decoder get the same input and must agree on success
// and, on success, on every output byte. Any disagreement aborts.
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
	return 0;
}
