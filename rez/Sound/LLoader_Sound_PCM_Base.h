// What the WAV and AIFF loaders share: the chunk search of both byte orders
// (with pad bytes and bounds checked against the stream), the rule that turns
// a header's channel count, depth, rate and sample byte count into the
// record's fields with its two shared messages, the 80-bit AIFF rate, and the
// sample read with its byte-order and 8-bit sign conversions.
#pragma once

#include <cstdint>

#include "kor/Utils/IStream.h"
#include "rez/Sound/LData_Sound.h"

namespace rez {

class LLoader_Sound_PCM_Base
{
public:
    virtual ~LLoader_Sound_PCM_Base() {}

    // A chunk found by FindChunk: where its body starts and its declared size.
    struct Chunk
    {
        uint64_t bodyStart;
        uint32_t size;
    };

    // What the format's headers say, before the shared rule is applied.
    struct PcmHeader
    {
        unsigned int channels;
        unsigned int bitsPerSample;
        unsigned int sampleRate;
        uint64_t sampleBytes; // already capped at what the stream holds
    };

    // How Load turns the file's sample bytes into the record's.
    enum SAMPLE_ORDER
    {
        SAMPLES_LITTLE_ENDIAN_UNSIGNED8, // WAV: stored as read
        SAMPLES_BIG_ENDIAN_SIGNED8       // AIFF: bytes reversed, 8-bit sign flipped
    };

    // Walks chunk headers from the stream's position until one has the
    // identifier 'id'; the stream then stands at its body. Chunk sizes are
    // little-endian unless 'bigEndian'. A short header read, or a chunk whose
    // end (with its pad byte) is at or past the end of the stream, ends the
    // search: the message "Can't handle file \"NAME" + searchSuffix is
    // written and the answer is false.
    static bool FindChunk(kor::IStream_Input& stream, const char* id, bool bigEndian, const char* searchSuffix,
                          Chunk& chunk);

    // Moves the stream to the end of a chunk (its body and pad byte), where
    // the next search starts; false when that end is at or past the end of
    // the stream, which the next search would find anyway.
    static bool MoveToChunkEnd(kor::IStream_Input& stream, const Chunk& chunk);

    // The bytes from 'position' to the end of the stream (0 past the end).
    static uint64_t BytesFrom(kor::IStream_Input& stream, uint64_t position);

    // The layout code, rate, frame count, channel count and depth from a
    // header, with the depth checks and the multi-channel warning; false
    // (after one message) when the header cannot be loaded.
    static bool ApplyHeader(kor::IStream_Input& stream, const PcmHeader& header, LData_Sound& sound);

    // Reads header.sampleBytes bytes from the stream into a new samples
    // array in the record's conventions. A stream that delivers less than it
    // announced leaves the missing tail zero.
    static bool ReadSamples(kor::IStream_Input& stream, const PcmHeader& header, SAMPLE_ORDER order,
                            LData_Sound& sound);

    // The sample rate of an 80-bit IEEE extended value (AIFF's COMM chunk),
    // rounded to the nearest integer for the rates a file can carry.
    static unsigned int DecodeExtendedRate(const unsigned char bytes[10]);

    // Reverses the bytes of every whole sample of 'bytesPerSample' bytes;
    // bytes after the last whole sample stay as they are.
    static void ReverseSampleBytes(unsigned char* data, uint64_t count, unsigned int bytesPerSample);
    // Signed 8-bit samples to unsigned ones and back (the sign bit flipped).
    static void FlipSign8(unsigned char* data, uint64_t count);
};

} // namespace rez
