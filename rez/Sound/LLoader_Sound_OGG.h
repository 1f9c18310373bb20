// Ogg Vorbis through libogg and libvorbis, decoded to signed 16-bit samples.
// LoadInfo scans the pages for the last granule position without decoding;
// Load runs that scan first, steps back and decodes the first logical stream.
#pragma once

#include <cstdint>

#include "rez/Sound/LLoader_Sound.h"

namespace rez {

class LLoader_Sound_OGG : public LLoader_Sound
{
public:
    // Input is handed to the sync state in pieces of this size.
    static const unsigned int REFILL_BYTES = 4096;
    // One conversion call handles at most this many values (frames x channels).
    static const unsigned int CONVERSION_VALUES = 4096;

    bool LoadInfo(kor::IStream_Input& stream, LData_Sound& sound) override;
    bool Load(kor::IStream_Input& stream, LData_Sound& sound) override;
    bool Save(kor::IStream_Output& stream, LData_Sound& sound, const LOptions_Sound& options) override;
    bool CanLoad(kor::IStream_Input& stream) override;
    bool CanSave(int format) override;

    // The decoder's per-channel floats of 'frames' frames as interleaved
    // little-endian 16-bit samples: trunc(x * 32767f), clamped to
    // -32768..32767. Answers whether any value left that range (a NaN counts
    // as leaving it and becomes -32768).
    static bool ConvertFloats(const float* const* pcm, int channels, int frames, unsigned char* out);
};

} // namespace rez
