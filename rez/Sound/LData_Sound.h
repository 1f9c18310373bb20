// The sound record: uncompressed, interleaved samples ready for an audio
// output, with the layout code, rate, frame count, channel count and sample
// depth that a player needs to interpret them. Sounds are read, never written,
// so the options record has nothing in it.
#pragma once

#include "rez/LData.h"
#include "rez/LOwned.h"

namespace rez {

// Layout of LData_Sound::samples. For SF_MONO_WIDE and SF_MULTICHANNEL the
// sample width is only known from bitsPerSample (and the channel count of
// SF_MULTICHANNEL from channels).
enum SOUND_FORMAT
{
    SF_MONO8 = 0,       // one channel, 1 byte a sample
    SF_MONO16 = 1,      // one channel, signed 16-bit samples
    SF_MONO_WIDE = 2,   // one channel, any other whole number of bytes
    SF_MULTICHANNEL = 3 // two or more channels, any whole number of bytes
};

// The enumerator's text ("SF_MONO16"), or "SF_UNKNOWN" for other values.
const char* GetSoundFormatName(int format);

// Samples are interleaved frame by frame (frame 0 channel 0, frame 0
// channel 1, ...). Samples of two or more bytes are little-endian two's
// complement; 24-bit samples are packed into 3 bytes. 8-bit samples are
// UNSIGNED, silence at 128, as in WAV files: the AIFF loader flips the sign
// bit of its signed 8-bit samples, so every 8-bit record reads the same way.
//
// For WAV and AIFF the array holds every sample byte the file delivered,
// which may end in an incomplete frame; at least
// channels x frameCount x bitsPerSample / 8 bytes are always there. For Ogg
// Vorbis it holds exactly channels x frameCount x 2 bytes. A loaded sound
// without frames still has an array (of one byte), so a loaded record
// always has samples.
class LData_Sound : public LData
{
public:
    LData_Sound();
    virtual ~LData_Sound();

    SOUND_FORMAT format;
    unsigned int sampleRate;            // frames per second
    unsigned int frameCount;            // whole frames (one sample per channel)
    LOwnedArray<unsigned char> samples; // untouched by LoadInfo, filled by Load
    unsigned int channels;
    unsigned int bitsPerSample; // 8, 16, 24, 32, ...: 16 for Ogg Vorbis

    // channels x bitsPerSample / 8: the bytes of one frame.
    unsigned long long GetFrameBytes() const { return (unsigned long long)channels * (bitsPerSample / 8); }
};

// Sound loaders take no options; the type exists for the loader interface.
class LOptions_Sound
{};

} // namespace rez
