// The sound record, the registry's keys and probe order, identification by
// each loader (short streams, the stream position kept) and the loaders'
// missing writer.
#include <gtest/gtest.h>

#include "SoundTestSupport.h"
#include "rez/Sound/LLoader_Sound_AIFF.h"
#include "rez/Sound/LLoader_Sound_OGG.h"
#include "rez/Sound/LLoader_Sound_WAV.h"
#include "rez/Sound/LRegistry_Sound.h"

namespace {

using soundtest::Bytes;

TEST(SoundRecord, FreshRecordAndNames)
{
    rez::LData_Sound sound;
    EXPECT_EQ(sound.samples.Get(), nullptr);
    EXPECT_EQ(sound.frameCount, 0u);
    EXPECT_EQ(sound.channels, 0u);
    EXPECT_EQ(sound.bitsPerSample, 0u);
    EXPECT_EQ(sound.GetRefCount(), 0);
    EXPECT_STREQ(rez::GetSoundFormatName(rez::SF_MONO8), "SF_MONO8");
    EXPECT_STREQ(rez::GetSoundFormatName(rez::SF_MONO16), "SF_MONO16");
    EXPECT_STREQ(rez::GetSoundFormatName(rez::SF_MONO_WIDE), "SF_MONO_WIDE");
    EXPECT_STREQ(rez::GetSoundFormatName(rez::SF_MULTICHANNEL), "SF_MULTICHANNEL");
    // A value without a name must give a fallback text, not a null pointer.
    EXPECT_STREQ(rez::GetSoundFormatName(4), "SF_UNKNOWN");
}

TEST(SoundRegistry, KeysInOrderAndProbe)
{
    // An assertion, because the KeyAt calls below need all three entries to exist. The keys double
    // as positions: AIFF 0, OGG 1, WAV 2.
    ASSERT_EQ(rez::g_soundRegistry.Num(), 3);
    EXPECT_EQ(rez::g_soundRegistry.KeyAt(0), rez::SOUND_LOADER_AIFF);
    EXPECT_EQ(rez::g_soundRegistry.KeyAt(1), rez::SOUND_LOADER_OGG);
    EXPECT_EQ(rez::g_soundRegistry.KeyAt(2), rez::SOUND_LOADER_WAV);
    // The cast yields null both for an absent loader and for one of another class, so each line
    // checks presence and type together.
    EXPECT_NE(dynamic_cast<rez::LLoader_Sound_AIFF*>(rez::FindSoundLoaderByKey(0)), nullptr);
    EXPECT_NE(dynamic_cast<rez::LLoader_Sound_OGG*>(rez::FindSoundLoaderByKey(1)), nullptr);
    EXPECT_NE(dynamic_cast<rez::LLoader_Sound_WAV*>(rez::FindSoundLoaderByKey(2)), nullptr);
    EXPECT_EQ(rez::FindSoundLoaderByKey(3), nullptr);

    const Bytes wav = soundtest::WriteWithSndfile(SF_FORMAT_WAV, 16, 1, 8000, soundtest::Signal(10, 1));
    const Bytes aiff = soundtest::WriteWithSndfile(SF_FORMAT_AIFF, 16, 1, 8000, soundtest::Signal(10, 1));
    const Bytes ogg = soundtest::EncodeVorbis(soundtest::Tones(1, 1000, 8000), 8000, 0.1f);
    struct Case
    {
        const Bytes* file;
        int key;
    };
    for (const Case& c : { Case{ &wav, 2 }, Case{ &aiff, 0 }, Case{ &ogg, 1 } })
    {
        soundtest::NamedInput stream(*c.file);
        // Pointers are compared, so probing must return the registered loader itself and not a new
        // one of the same class.
        EXPECT_EQ(rez::FindSoundLoader(stream), rez::FindSoundLoaderByKey(c.key)) << c.key;
        // Probing reads from the stream, so it must put the position back, or the chosen loader
        // would start in the middle of the header.
        EXPECT_EQ(stream.GetPosition(), 0u);
    }
    soundtest::NamedInput noise(Bytes(64, 0x42));
    // Sixty-four equal bytes are long enough for every signature but match none, so the answer is
    // null and not a default loader.
    EXPECT_EQ(rez::FindSoundLoader(noise), nullptr);
}

TEST(SoundRegistry, SignaturesShortStreamsAndNoWriters)
{
    struct Case
    {
        int key;
        Bytes accepted;
    };
    // The shortest input each loader accepts. The two 12-byte entries hold a mark, a size and a
    // form type; both sizes are 1, stored high byte first for FORM and low byte first for RIFF.
    const Case cases[] = {
        { 0, { 'F', 'O', 'R', 'M', 0, 0, 0, 1, 'A', 'I', 'F', 'F' } },
        { 1, { 'O', 'g', 'g', 'S' } },
        { 2, { 'R', 'I', 'F', 'F', 1, 0, 0, 0, 'W', 'A', 'V', 'E' } },
    };
    for (const Case& c : cases)
    {
        rez::LLoader_Sound* loader = rez::FindSoundLoaderByKey(c.key);
        soundtest::NamedInput whole(c.accepted);
        EXPECT_TRUE(loader->CanLoad(whole)) << c.key;
        EXPECT_EQ(whole.GetPosition(), 0u);
        // Without its last byte the signature is incomplete, for example "Ogg". The loader must
        // refuse it and still restore the position, so that the next one can probe.
        const Bytes shorter(c.accepted.begin(), c.accepted.end() - 1);
        soundtest::NamedInput cut(shorter);
        EXPECT_FALSE(loader->CanLoad(cut)) << c.key;
        EXPECT_EQ(cut.GetPosition(), 0u);
        // Picks the two container formats. The 4-byte Ogg mark has no size field to clear.
        if (c.accepted.size() == 12)
        {
            Bytes zero = c.accepted;
            // A container size of zero is refused at identification, even with both marks correct.
            zero[4] = zero[5] = zero[6] = zero[7] = 0;
            soundtest::NamedInput z(zero);
            EXPECT_FALSE(loader->CanLoad(z)) << c.key;
        }
        kor::UStream_MemoryOutput out;
        rez::LData_Sound sound;
        EXPECT_FALSE(loader->Save(out, sound, rez::LOptions_Sound()));
        // Save must fail before it writes anything, so the output stays empty.
        EXPECT_EQ(out.GetArray().Num(), 0);
        for (int format = 0; format < 4; ++format)
            EXPECT_FALSE(loader->CanSave(format));
    }
    // AIFF-C goes to the AIFF loader, which reads its uncompressed types and names the others.
    soundtest::NamedInput aifc(Bytes{ 'F', 'O', 'R', 'M', 0, 0, 0, 1, 'A', 'I', 'F', 'C' });
    // Identification accepts AIFF-C whatever its compression, since these 12 bytes end before any
    // COMM chunk. An unsupported type is reported later, by LoadInfo or Load.
    EXPECT_TRUE(rez::FindSoundLoaderByKey(0)->CanLoad(aifc));
    EXPECT_EQ(aifc.GetPosition(), 0u);
}

} // namespace
