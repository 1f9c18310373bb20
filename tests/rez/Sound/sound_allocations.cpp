// What the loaders ask of memory for files that claim more than they hold:
// the nothrow array allocation the loaders use is replaced in this test
// program by one that notes the largest request, so a loader that sized an
// array from a header's claim fails here instead of quietly reserving it.
#include <gtest/gtest.h>

#include <new>

#include "SoundTestSupport.h"
#include "WarningRecorder.h"
#include "rez/Sound/LLoader_Sound_OGG.h"
#include "rez/Sound/LLoader_Sound_WAV.h"

namespace {

size_t g_largestArray = 0;

} // namespace

// Forwards to the throwing form (so the sanitizer build pairs it with
// delete[] as usual) and notes the size.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (size > g_largestArray)
        g_largestArray = size;
    try
    {
        return ::operator new[](size);
    }
    catch (...)
    {
        return nullptr;
    }
}

namespace {

using soundtest::Bytes;

TEST(SoundAllocations, WavClaimingFourGigabytes)
{
    // 52 bytes whose data chunk claims 4 GiB - 2.
    Bytes file = soundtest::AssembleFile(
        "RIFF", "WAVE", { { "fmt ", soundtest::WavFormatBody(1, 1, 8000, 16) }, { "data", Bytes(8, 1), 0xFFFFFFFE } },
        false);
    rez::LLoader_Sound_WAV loader;
    soundtest::NamedInput stream(file);
    rez::LData_Sound sound;
    g_largestArray = 0;
    ASSERT_TRUE(loader.Load(stream, sound));
    EXPECT_LE(g_largestArray, 8u);
    EXPECT_EQ(sound.frameCount, 4u);
}

TEST(SoundAllocations, OggClaimingFourBillionFrames)
{
    const Bytes honest = soundtest::EncodeVorbis(soundtest::Tones(2, 4000, 8000), 8000, 0.0f);
    Bytes lying = honest;
    soundtest::SetGranule(lying, soundtest::Pages(lying).back(), 0xFFFFFFF0ll);
    rez::LLoader_Sound_OGG loader;
    soundtest::NamedInput stream(lying);
    rez::LData_Sound sound;
    g_largestArray = 0;
    ASSERT_TRUE(loader.Load(stream, sound));
    // Without the cap the claim is 2^32 frames x 4 bytes, 16 GiB.
    EXPECT_LE(g_largestArray, lying.size() * 32 + 65536);
    EXPECT_GE(sound.frameCount, 4000u);
    EXPECT_LT(sound.frameCount, 4000u + 2048u);

    // An honest file's array is allocated once, at its final size.
    soundtest::NamedInput plain(honest);
    rez::LData_Sound exact;
    g_largestArray = 0;
    ASSERT_TRUE(loader.Load(plain, exact));
    EXPECT_EQ(exact.frameCount, 4000u);
    EXPECT_EQ(g_largestArray, 4000u * 4u);
}

} // namespace
