// The core's own Deflate codec (raw streams, no zlib wrapper) and its two
// checksums. UCompressor keeps the decoder's tables and the encoder's scratch
// memory between calls, so one object serves many streams without reallocating.
#pragma once

#include "kor/Utils/UArray.h"

namespace kor {

// Decoder side: table-driven Huffman decoding over a 64-bit bit buffer.
class DecompressorPolicy_Deflate
{
public:
    DecompressorPolicy_Deflate();
    ~DecompressorPolicy_Deflate();
    DecompressorPolicy_Deflate(const DecompressorPolicy_Deflate&) = delete;
    DecompressorPolicy_Deflate& operator=(const DecompressorPolicy_Deflate&) = delete;

    // Decodes one raw Deflate stream; see Decompress and DecompressAppend.
    bool Decode(const unsigned char* in, unsigned int length, UArray<unsigned char>& out, unsigned int outputLimit,
                bool append);

    struct Tables;

private:
    Tables* m_tables; // made on the first call
};

// Encoder side: greedy hash-chain matching, one dynamic block per 1 MiB segment.
class CompressorPolicy_Deflate
{
public:
    CompressorPolicy_Deflate();
    ~CompressorPolicy_Deflate();
    CompressorPolicy_Deflate(const CompressorPolicy_Deflate&) = delete;
    CompressorPolicy_Deflate& operator=(const CompressorPolicy_Deflate&) = delete;

    // Encodes a buffer as one raw Deflate stream; see Compress.
    bool Encode(const unsigned char* in, unsigned int length, UArray<unsigned char>& out);

    struct Scratch;

private:
    Scratch* m_scratch; // made on the first call
};

class UCompressor : public CompressorPolicy_Deflate, public DecompressorPolicy_Deflate
{};

// Decodes a raw Deflate stream. True once a block with the final flag has been
// decoded completely (later bytes are ignored); 'out' then holds exactly the
// decoded bytes. False for a malformed or truncated stream; 'out' then holds
// what was decoded before the fault. On entry 'out' is emptied and given room
// for at least three times the input length.
bool Decompress(const unsigned char* in, unsigned int length, UCompressor& compressor, UArray<unsigned char>& out);

// The same, for callers that know how much output they can use: decoding
// fails (false) as soon as the output would pass 'outputLimit' bytes, so a
// small hostile stream cannot make the decoder claim gigabytes. 'out' then
// holds the bytes decoded before that point (never more than the limit).
bool Decompress(const unsigned char* in, unsigned int length, UCompressor& compressor, UArray<unsigned char>& out,
                unsigned int outputLimit);

// The same, decoding after the bytes 'out' already holds, which stay as they
// are (no match reaches back into them), into the storage the caller
// reserved: nothing is reserved up front, and the storage grows only when
// the output passes it. 'outputLimit' bounds the decoded bytes alone. A
// caller that knows the decoded size reserves it exactly; one that sets
// out's count past its bytes first (after a SetMax) decodes to an offset.
bool DecompressAppend(const unsigned char* in, unsigned int length, UCompressor& compressor, UArray<unsigned char>& out,
                      unsigned int outputLimit);

// Encodes 'length' bytes as a raw Deflate stream into 'out' (its last byte
// padded with zero bits). False only for empty input (nothing written).
bool Compress(const unsigned char* in, unsigned int length, UCompressor& compressor, UArray<unsigned char>& out);

// Adler-32 of a buffer (1 for an empty one).
unsigned int Adler32(const unsigned char* data, unsigned int length);

// Continues a CRC-32 (the finished value of the bytes before, 0 to start) over
// 'length' more bytes and returns the finished value.
unsigned int Crc32(unsigned int crc, unsigned int length, const unsigned char* data);

// The 256-entry CRC-32 table (reflected polynomial 0xEDB88320), built on first
// use: c = table[(c ^ byte) & 0xFF] ^ (c >> 8) over the bytes, starting from
// and ending with a complement, gives the same result as Crc32.
const unsigned int* Crc32Table();

} // namespace kor
