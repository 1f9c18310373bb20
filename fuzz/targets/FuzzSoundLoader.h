// The shared fuzz driver over the sound loader interface: CanLoad (position
// kept), LoadInfo on a fresh stream, Load on another, then every sample byte
// the loaded record claims is read, so a sound format's target is a few
// lines. A record whose fields disagree with each other traps. Sounds whose
// header claims more than the allocation cap are not loaded when the loader
// would allocate what the header claims (the caps themselves are tested in
// the unit tests); decoders that grow with their output always run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kor/Utils/UStream_Memory.h"
#include "rez/Sound/LData_Sound.h"
#include "rez/Sound/LLoader_Sound.h"

namespace fuzzsupport {

// Bytes of samples a fuzz input may ask for.
const unsigned long long kMaxSoundBytes = 64ull << 20;

enum SoundFuzzFlags
{
    FUZZ_SOUND_DEFAULT = 0,
    // Load's memory follows the decoded data, not the header's claim.
    FUZZ_SOUND_GROWS = 1
};

// The layout code must match the channel count and depth it stands for.
inline void CheckSoundFields(const rez::LData_Sound& sound)
{
    if (sound.channels == 0 || sound.bitsPerSample == 0 || sound.bitsPerSample % 8 != 0)
        __builtin_trap();
    const rez::SOUND_FORMAT expected = sound.channels >= 2         ? rez::SF_MULTICHANNEL
                                       : sound.bitsPerSample == 8  ? rez::SF_MONO8
                                       : sound.bitsPerSample == 16 ? rez::SF_MONO16
                                                                   : rez::SF_MONO_WIDE;
    if (sound.format != expected)
        __builtin_trap();
}

// Reads every byte of channels x frameCount x bytes per sample.
inline void TouchSound(const rez::LData_Sound& sound)
{
    CheckSoundFields(sound);
    if (!sound.samples)
        __builtin_trap();
    const unsigned long long n = sound.GetFrameBytes() * sound.frameCount;
    unsigned sum = 0;
    for (unsigned long long i = 0; i < n; ++i)
        sum += sound.samples[i];
    volatile unsigned sink = sum;
    (void)sink;
}

// CanLoad, LoadInfo, Load and a full read of the samples of one input.
template <class Loader>
void FuzzSoundLoader(const uint8_t* data, size_t size, int flags = FUZZ_SOUND_DEFAULT)
{
    static Loader loader;
    bool load = true;
    {
        kor::UStream_MemoryInput stream(data, size);
        loader.CanLoad(stream);
        if (stream.GetPosition() != 0)
            __builtin_trap();
        rez::LData_Sound info;
        if (loader.LoadInfo(stream, info))
        {
            CheckSoundFields(info);
            if (info.samples)
                __builtin_trap();
            load = (flags & FUZZ_SOUND_GROWS) || info.GetFrameBytes() * info.frameCount <= kMaxSoundBytes;
        }
    }
    if (!load)
        return;
    kor::UStream_MemoryInput stream(data, size);
    rez::LData_Sound sound;
    if (loader.Load(stream, sound))
        TouchSound(sound);
}

} // namespace fuzzsupport
