// The chunk walk, header rule and sample conversions shared by the WAV and
// AIFF loaders. Every position is checked against the stream's size before
// the stream moves, so a lying chunk size can neither wrap nor send a search
// past the end, and no count from the file exceeds what the stream holds.
#include "rez/Sound/LLoader_Sound_PCM_Base.h"

#include <cstring>
#include <new>

#include "kor/Portability.h"
#include "kor/Utils/UBytes.h"
#include "kor/Utils/USize.h"
#include "kor/Utils/UStream_Steps.h"
#include "rez/LWarning.h"

#if KOR_SSE2
#include <emmintrin.h>
#endif

namespace rez {

namespace {

const char* const CANT_HANDLE = "Can't handle file \"";

// Samples are read and converted in blocks of about this size, so the
// conversion runs on bytes that are still in the cache.
const uint64_t READ_BLOCK = 64 * 1024;

} // namespace

uint64_t LLoader_Sound_PCM_Base::BytesFrom(kor::IStream_Input& stream, uint64_t position)
{
    const uint64_t size = stream.GetSize();
    return position < size ? size - position : 0;
}

bool LLoader_Sound_PCM_Base::MoveToChunkEnd(kor::IStream_Input& stream, const Chunk& chunk)
{
    // 64-bit sums of a 32-bit size and one pad byte cannot wrap.
    const uint64_t end = chunk.bodyStart + uint64_t(chunk.size) + (chunk.size & 1u);
    const uint64_t position = stream.GetPosition();
    if (end >= stream.GetSize() || end < position)
        return false;
    kor::SkipBy(stream, int64_t(end - position));
    return true;
}

bool LLoader_Sound_PCM_Base::FindChunk(kor::IStream_Input& stream, const char* id, bool bigEndian,
                                       const char* searchSuffix, Chunk& chunk)
{
    for (;;)
    {
        unsigned char head[8];
        if (stream.Serialize(head, 8) != 8)
            break;
        Chunk found;
        found.bodyStart = stream.GetPosition();
        found.size = bigEndian ? kor::LoadBE32(head + 4) : kor::LoadLE32(head + 4);
        if (memcmp(head, id, 4) == 0)
        {
            chunk = found;
            return true;
        }
        if (!MoveToChunkEnd(stream, found))
            break;
    }
    ReportWarning(CANT_HANDLE, stream.GetName(), searchSuffix);
    return false;
}

bool LLoader_Sound_PCM_Base::ApplyHeader(kor::IStream_Input& stream, const PcmHeader& header, LData_Sound& sound)
{
    const unsigned int depth = header.bitsPerSample;
    if (depth % 8 != 0)
    {
        ReportWarning(CANT_HANDLE, stream.GetName(),
                      "\". Sample point depths which aren't a multiple of 8 are not supported.");
        return false;
    }
    // Both would divide the frame count by zero.
    if (depth == 0)
    {
        ReportWarning(CANT_HANDLE, stream.GetName(), "\". Sample point depths of 0 bits are not supported.");
        return false;
    }
    if (header.channels == 0)
    {
        ReportWarning(CANT_HANDLE, stream.GetName(), "\". It declares no channels.");
        return false;
    }
    const unsigned int bytesPerSample = depth / 8;
    if (header.channels >= 2)
    {
        ReportWarning("The file \"", stream.GetName(),
                      "\" uses more than one channel. This may lead to subtle problems in a 3D environment.");
        sound.format = SF_MULTICHANNEL;
    }
    else
        sound.format = depth == 8 ? SF_MONO8 : depth == 16 ? SF_MONO16 : SF_MONO_WIDE;
    sound.sampleRate = header.sampleRate;
    sound.frameCount = (unsigned int)(header.sampleBytes / header.channels / bytesPerSample);
    sound.channels = header.channels;
    sound.bitsPerSample = depth;
    return true;
}

bool LLoader_Sound_PCM_Base::ReadSamples(kor::IStream_Input& stream, const PcmHeader& header, SAMPLE_ORDER order,
                                         LData_Sound& sound)
{
    const uint64_t count = header.sampleBytes;
    if (!kor::FitsContainer(count))
    {
        ReportWarning(CANT_HANDLE, stream.GetName(), "\". Its sample data is too large to load.");
        return false;
    }
    unsigned char* data = new (std::nothrow) unsigned char[size_t(count ? count : 1)];
    sound.samples = data;
    if (!data)
        return false;

    const unsigned int bytesPerSample = header.bitsPerSample / 8;
    const bool convert = order == SAMPLES_BIG_ENDIAN_SIGNED8;
    // Samples to convert are read in blocks of a whole number of samples, so
    // none straddles two blocks; samples stored as read come in one piece.
    const uint64_t block = convert ? READ_BLOCK - READ_BLOCK % bytesPerSample : count;
    uint64_t done = 0;
    while (done < count)
    {
        const uint64_t want = count - done < block ? count - done : block;
        const uint64_t got = stream.Serialize(data + done, want);
        if (convert)
        {
            if (bytesPerSample == 1)
                FlipSign8(data + done, got);
            else
                ReverseSampleBytes(data + done, got, bytesPerSample);
        }
        done += got;
        if (got < want)
        {
            memset(data + done, 0, size_t(count - done));
            break;
        }
    }
    return true;
}

unsigned int LLoader_Sound_PCM_Base::DecodeExtendedRate(const unsigned char bytes[10])
{
    // The upper half of the mantissa, shifted right by 30 - (low exponent
    // byte) modulo 256 and rounded by the last bit shifted out. Shifts of 32
    // or more leave nothing, and the last bit out is then bit (s - 1), which
    // is zero beyond 32: both are spelled out, a C++ shift by 32 is undefined.
    const uint32_t m = kor::LoadBE32(bytes + 2);
    const unsigned int s = (30u - bytes[1]) & 0xFFu;
    if (s == 0)
        return m;
    const uint32_t kept = s >= 32 ? 0 : m >> s;
    const uint32_t lastOut = s - 1 >= 32 ? 0 : (m >> (s - 1)) & 1u;
    return kept + lastOut;
}

void LLoader_Sound_PCM_Base::ReverseSampleBytes(unsigned char* data, uint64_t count, unsigned int bytesPerSample)
{
    const uint64_t whole = count - count % bytesPerSample;
    uint64_t i = 0;
    switch (bytesPerSample)
    {
    case 1:
        return;
    case 2:
#if KOR_SSE2
        for (; i + 16 <= whole; i += 16)
        {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(data + i), v);
        }
#endif
        for (; i < whole; i += 2)
            kor::Store16(data + i, kor::ByteSwap16(kor::Load16(data + i)));
        return;
    case 3:
#if KOR_SSE2
        // Sixteen samples (48 bytes, three registers) at a time: byte j of a
        // sample's first byte takes byte j + 2, its last byte takes byte
        // j - 2, the middle byte stays. The byte shifts bring the neighbours
        // in, also across the register boundaries; the masks pick per byte
        // position modulo 3, which repeats every 48 bytes.
        {
            alignas(16) unsigned char masks[3][3][16];
            for (int k = 0; k < 3; ++k)
                for (int b = 0; b < 16; ++b)
                    for (int m = 0; m < 3; ++m)
                        masks[k][m][b] = (16 * k + b) % 3 == m ? 0xFF : 0;
            __m128i first[3], middle[3], last[3];
            for (int k = 0; k < 3; ++k)
            {
                first[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(masks[k][0]));
                middle[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(masks[k][1]));
                last[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(masks[k][2]));
            }
            for (; i + 48 <= whole; i += 48)
            {
                __m128i* p = reinterpret_cast<__m128i*>(data + i);
                const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1), c = _mm_loadu_si128(p + 2);
                const __m128i upA = _mm_or_si128(_mm_srli_si128(a, 2), _mm_slli_si128(b, 14));
                const __m128i upB = _mm_or_si128(_mm_srli_si128(b, 2), _mm_slli_si128(c, 14));
                const __m128i upC = _mm_srli_si128(c, 2);
                const __m128i downA = _mm_slli_si128(a, 2);
                const __m128i downB = _mm_or_si128(_mm_slli_si128(b, 2), _mm_srli_si128(a, 14));
                const __m128i downC = _mm_or_si128(_mm_slli_si128(c, 2), _mm_srli_si128(b, 14));
                _mm_storeu_si128(
                    p, _mm_or_si128(_mm_and_si128(a, middle[0]),
                                    _mm_or_si128(_mm_and_si128(upA, first[0]), _mm_and_si128(downA, last[0]))));
                _mm_storeu_si128(
                    p + 1, _mm_or_si128(_mm_and_si128(b, middle[1]),
                                        _mm_or_si128(_mm_and_si128(upB, first[1]), _mm_and_si128(downB, last[1]))));
                _mm_storeu_si128(
                    p + 2, _mm_or_si128(_mm_and_si128(c, middle[2]),
                                        _mm_or_si128(_mm_and_si128(upC, first[2]), _mm_and_si128(downC, last[2]))));
            }
        }
#endif
        // Four samples (12 bytes) at a time in one 64-bit and one 32-bit
        // word: bytes 0 and 2 of every sample trade places, byte 1 stays.
        for (; i + 12 <= whole; i += 12)
        {
            const uint64_t lo = kor::Load64(data + i);
            const uint32_t hi = kor::Load32(data + i + 8);
            const uint64_t newLo = (lo & 0xFF0000FF0000FF00ull) | ((lo & 0x00000000FF0000FFull) << 16) |
                                   ((lo & 0x0000FF0000FF0000ull) >> 16) | (uint64_t(hi & 0xFFu) << 48);
            const uint32_t newHi = (hi & 0x00FF0000u) | uint32_t((lo >> 48) & 0xFFu) | ((hi & 0x0000FF00u) << 16) |
                                   ((hi & 0xFF000000u) >> 16);
            kor::Store64(data + i, newLo);
            kor::Store32(data + i + 8, newHi);
        }
        for (; i < whole; i += 3)
        {
            const unsigned char t = data[i];
            data[i] = data[i + 2];
            data[i + 2] = t;
        }
        return;
    case 4:
        for (; i < whole; i += 4)
            kor::Store32(data + i, kor::ByteSwap32(kor::Load32(data + i)));
        return;
    default:
        for (; i < whole; i += bytesPerSample)
        {
            unsigned char* lo = data + i;
            unsigned char* hi = data + i + bytesPerSample - 1;
            for (; lo < hi; ++lo, --hi)
            {
                const unsigned char t = *lo;
                *lo = *hi;
                *hi = t;
            }
        }
        return;
    }
}

void LLoader_Sound_PCM_Base::FlipSign8(unsigned char* data, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i)
        data[i] ^= 0x80u;
}

} // namespace rez
