// WAV and AIFF loaders: files libsndfile and sox write at every depth and
// several channel counts (sox's in the extensible wrapper and as AIFF-C) must
// give the samples they were made of and libsndfile's reading byte for byte,
// and the rate and frame count libsndfile reports; assembled files with the
// chunk layouts that trip chunk walkers must give the samples and frame count
// they were built with, libsndfile as a second opinion.
#include <gtest/gtest.h>

#include <algorithm>

#include "SoundTestSupport.h"
#include "rez/Sound/LLoader_Sound_AIFF.h"
#include "rez/Sound/LLoader_Sound_WAV.h"
#include "SecondOpinion.h"
#include "WarningRecorder.h"

namespace {

using soundtest::Bytes;
using soundtest::Chunk;

// What a file holds: its layout and its samples in the record's layout
// (8-bit unsigned, wider samples little-endian and packed).
struct Expected
{
    int channels = 0;
    uint32_t rate = 0;
    uint64_t frames = 0;
    Bytes samples;
};

// LoadInfo and Load of one file, both checked against what it holds.
void ExpectSound(rez::LLoader_Sound& loader, const Bytes& file, int bits, const std::string& what,
                 const Expected& expected)
{
    rez::LData_Sound info, sound;
    soundtest::NamedInput a(file), b(file);
    ASSERT_TRUE(loader.LoadInfo(a, info)) << what;
    ASSERT_TRUE(loader.Load(b, sound)) << what;
    for (const rez::LData_Sound* s : { &info, &sound })
    {
        EXPECT_EQ(s->channels, unsigned(expected.channels)) << what;
        EXPECT_EQ(s->bitsPerSample, unsigned(bits)) << what;
        EXPECT_EQ(s->frameCount, expected.frames) << what;
        EXPECT_EQ(s->sampleRate, expected.rate) << what;
        const rez::SOUND_FORMAT format = expected.channels > 1 ? rez::SF_MULTICHANNEL
                                         : bits == 8           ? rez::SF_MONO8
                                         : bits == 16          ? rez::SF_MONO16
                                                               : rez::SF_MONO_WIDE;
        EXPECT_EQ(s->format, format) << what;
    }
    EXPECT_EQ(info.samples.Get(), nullptr) << what;
    ASSERT_NE(sound.samples.Get(), nullptr) << what;
    const Bytes ours(sound.samples.Get(), sound.samples.Get() + expected.samples.size());
    EXPECT_TRUE(ours == expected.samples) << what;
}

// A file libsndfile wrote: its reading is what the file holds.
void ExpectLikeSndfile(rez::LLoader_Sound& loader, const Bytes& file, int bits, const std::string& what)
{
    const soundtest::SndfileReading ref = soundtest::ReadWithSndfile(file, bits);
    ASSERT_TRUE(ref.ok) << what << ": " << ref.reason;
    ASSERT_GT(ref.frames, 0) << what;
    ExpectSound(loader, file, bits, what, { ref.channels, uint32_t(ref.rate), uint64_t(ref.frames), ref.samples });
}

// An assembled file: checked against what it was built to hold, and libsndfile
// as a second opinion (whose rate is left out where it rounds a fractional
// AIFF rate by its own rule).
void ExpectAssembled(rez::LLoader_Sound& loader, const Bytes& file, const std::string& what, const Expected& expected,
                     bool compareRate = true)
{
    ExpectSound(loader, file, 16, what, expected);
    const soundtest::SndfileReading ref = soundtest::ReadWithSndfile(file, 16);
    if (!ref.ok)
    {
        testcommon::ReportNoSecondOpinion("libsndfile", "the assembled file \"" + what + "\"", ref.reason);
        return;
    }
    EXPECT_EQ(ref.channels, expected.channels) << what << ": libsndfile";
    if (compareRate)
    {
        EXPECT_EQ(uint32_t(ref.rate), expected.rate) << what << ": libsndfile";
    }
    EXPECT_EQ(uint64_t(ref.frames), expected.frames) << what << ": libsndfile";
    EXPECT_TRUE(ref.samples == expected.samples) << what << ": differs from libsndfile";
}

TEST(SoundPcmConformance, EveryDepthAndChannelCountWrittenBySndfile)
{
    rez::LLoader_Sound_WAV wav;
    rez::LLoader_Sound_AIFF aiff;
    testcommon::WarningRecorder quiet;
    int cases = 0;
    for (int major : { SF_FORMAT_WAV, SF_FORMAT_AIFF })
        for (int bits : { 8, 16, 24, 32 })
            for (int channels : { 1, 2, 3, 6 })
            {
                const int frames = 1000 + 37 * channels + bits;
                const Bytes file = soundtest::WriteWithSndfile(major, bits, channels, 44100,
                                                               soundtest::Signal(frames, channels, uint32_t(bits)));
                ASSERT_FALSE(file.empty());
                const std::string what = std::string(major == SF_FORMAT_WAV ? "wav" : "aiff") +
                                         " bits=" + std::to_string(bits) + " channels=" + std::to_string(channels);
                ExpectLikeSndfile(major == SF_FORMAT_WAV ? static_cast<rez::LLoader_Sound&>(wav) : aiff, file, bits,
                                  what);
                ++cases;
            }
    EXPECT_EQ(cases, 32);
}

TEST(SoundPcmConformance, RatesFrom8000To96000)
{
    rez::LLoader_Sound_WAV wav;
    rez::LLoader_Sound_AIFF aiff;
    testcommon::WarningRecorder quiet;
    for (int rate : { 8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000 })
        for (int major : { SF_FORMAT_WAV, SF_FORMAT_AIFF })
        {
            const Bytes file = soundtest::WriteWithSndfile(major, 16, 1, rate, soundtest::Signal(300, 1));
            ExpectLikeSndfile(major == SF_FORMAT_WAV ? static_cast<rez::LLoader_Sound&>(wav) : aiff, file, 16,
                              "rate " + std::to_string(rate));
        }
}

// 16-bit stereo samples with the given frame count, as a file stores them.
Bytes RawSamples(int frames, bool bigEndian, int channels = 2)
{
    Bytes b;
    const std::vector<int32_t> v = soundtest::Signal(frames, channels, 9);
    for (int32_t x : v)
        bigEndian ? soundtest::Put16BE(b, uint32_t(x) >> 16) : soundtest::Put16LE(b, uint32_t(x) >> 16);
    return b;
}

// The first 'frames' 16-bit stereo frames of RawSamples(..., false) in the
// record's layout (little-endian, as a WAV file stores them).
Bytes RecordSamples(int frames)
{
    const Bytes b = RawSamples(frames, false);
    return Bytes(b.begin(), b.begin() + std::ptrdiff_t(frames) * 4);
}

// A frame count that the data holds: whole frames only, of a chunk cut short
// or short of one byte.
TEST(SoundPcmConformance, AssembledWavLayouts)
{
    rez::LLoader_Sound_WAV wav;
    testcommon::WarningRecorder quiet;
    const Bytes samples = RawSamples(501, false);
    const Bytes format = soundtest::WavFormatBody(1, 2, 22050, 16);
    struct Case
    {
        const char* what;
        std::vector<Chunk> chunks;
        size_t cut; // bytes removed from the end
        int frames; // whole frames the data chunk holds
    };
    Chunk odd{ "LIST", Bytes(13, 'x') };
    Chunk junk{ "JUNK", Bytes(7, 0) };
    Chunk extended{ "fmt ", soundtest::WavFormatBody(1, 2, 22050, 16, 2) };
    Chunk oddData{ "data", Bytes(samples.begin(), samples.end() - 1) };
    const Case cases[] = {
        { "plain", { { "fmt ", format }, { "data", samples } }, 0, 501 },
        { "odd chunk before data", { { "fmt ", format }, odd, { "data", samples } }, 0, 501 },
        { "odd chunks before fmt", { junk, { "fmt ", format }, odd, { "data", samples } }, 0, 501 },
        { "18-byte fmt", { extended, { "data", samples } }, 0, 501 },
        // 2003 bytes: 500 frames and three bytes of the last.
        { "odd data with trailing chunk", { { "fmt ", format }, oddData, odd }, 0, 500 },
        // 2004 - 1001 = 1003 bytes left.
        { "truncated data", { { "fmt ", format }, { "data", samples } }, 1001, 250 },
        { "truncated inside a frame", { { "fmt ", format }, { "data", samples } }, 3, 500 },
    };
    for (const Case& c : cases)
    {
        Bytes file = soundtest::AssembleFile("RIFF", "WAVE", c.chunks, false);
        file.resize(file.size() - c.cut);
        ExpectAssembled(wav, file, c.what, { 2, 22050, uint64_t(c.frames), RecordSamples(c.frames) });
    }
}

// The frames of an AIFF file are the common chunk's count, or fewer where the
// sound data ends first; the samples are big-endian in the file.
TEST(SoundPcmConformance, AssembledAiffLayouts)
{
    rez::LLoader_Sound_AIFF aiff;
    testcommon::WarningRecorder quiet;
    const Bytes samples = RawSamples(400, true);
    const Bytes common = soundtest::AiffCommonBody(2, 400, 16, 44100);
    Chunk odd{ "NAME", Bytes(5, 'n') };
    struct Case
    {
        const char* what;
        std::vector<Chunk> chunks;
        size_t cut;
        uint32_t rate;
        int frames;
    };
    const Case cases[] = {
        { "plain", { { "COMM", common }, { "SSND", soundtest::AiffSoundBody(samples) } }, 0, 44100, 400 },
        { "odd chunks",
          { odd, { "COMM", common }, odd, { "SSND", soundtest::AiffSoundBody(samples) } },
          0,
          44100,
          400 },
        { "ssnd offset 6", { { "COMM", common }, { "SSND", soundtest::AiffSoundBody(samples, 6) } }, 0, 44100, 400 },
        { "ssnd offset 3", { { "COMM", common }, { "SSND", soundtest::AiffSoundBody(samples, 3) } }, 0, 44100, 400 },
        // 1600 - 777 = 823 bytes of samples left.
        { "truncated", { { "COMM", common }, { "SSND", soundtest::AiffSoundBody(samples) } }, 777, 44100, 205 },
        // 22254.54... Hz (a classic Macintosh rate) rounds to 22255.
        { "rate 22254.54",
          { { "COMM", soundtest::AiffCommonBody(2, 400, 16, 22254.545454545454) },
            { "SSND", soundtest::AiffSoundBody(samples) } },
          0,
          22255,
          400 },
        { "rate 11127.27",
          { { "COMM", soundtest::AiffCommonBody(2, 400, 16, 11127.272727272727) },
            { "SSND", soundtest::AiffSoundBody(samples) } },
          0,
          11127,
          400 },
    };
    for (const Case& c : cases)
    {
        Bytes file = soundtest::AssembleFile("FORM", "AIFF", c.chunks, true);
        file.resize(file.size() - c.cut);
        ExpectAssembled(aiff, file, c.what, { 2, c.rate, uint64_t(c.frames), RecordSamples(c.frames) },
                        c.rate == 44100);
    }
}

// The record of a file whose samples are known: the raw bytes it was made of, in the record's
// conventions (little-endian, 8-bit unsigned).
void ExpectSamples(rez::LLoader_Sound& loader, const Bytes& file, unsigned channels, unsigned bits, uint32_t rate,
                   const Bytes& expected, const std::string& what)
{
    rez::LData_Sound info, sound;
    soundtest::NamedInput a(file), b(file);
    ASSERT_TRUE(loader.LoadInfo(a, info)) << what;
    ASSERT_TRUE(loader.Load(b, sound)) << what;
    for (const rez::LData_Sound* s : { &info, &sound })
    {
        EXPECT_EQ(s->channels, channels) << what;
        EXPECT_EQ(s->bitsPerSample, bits) << what;
        EXPECT_EQ(s->sampleRate, rate) << what;
        EXPECT_EQ(s->frameCount, expected.size() / channels / (bits / 8)) << what;
    }
    ASSERT_NE(sound.samples.Get(), nullptr) << what;
    EXPECT_TRUE(Bytes(sound.samples.Get(), sound.samples.Get() + expected.size()) == expected) << what;
}

// Raw sample bytes of a deterministic signal: 'frames' frames of 'channels' samples of 'bits'.
Bytes RawBytes(int frames, int channels, int bits)
{
    Bytes b;
    for (int32_t v : soundtest::Signal(frames, channels, uint32_t(bits + channels)))
        for (int k = 0; k < bits / 8; ++k)
            b.push_back(uint8_t(uint32_t(v) >> (32 - bits + 8 * k)));
    return b;
}

// sox writes WAV in the extensible wrapper for more than two channels or more than 16 bits,
// and AIFF-C with compression "NONE": both hold plain PCM and load as the samples they were
// made of. libsndfile is the second opinion.
TEST(SoundPcmConformance, ExtensibleWavAndAifcWrittenBySox)
{
    if (!soundtest::HaveSox())
        GTEST_SKIP() << "sox is not installed";
    rez::LLoader_Sound_WAV wav;
    rez::LLoader_Sound_AIFF aiff;
    testcommon::WarningRecorder quiet;
    int extensible = 0;
    for (int bits : { 8, 16, 24, 32 })
        for (int channels : { 1, 2, 6 })
        {
            const Bytes raw = RawBytes(301, channels, bits);
            const std::string what = "bits=" + std::to_string(bits) + " channels=" + std::to_string(channels);
            const std::string input = "-r 16000 -e " + std::string(bits == 8 ? "unsigned" : "signed") + " -b " +
                                      std::to_string(bits) + " -c " + std::to_string(channels) + " -L";
            const Bytes w = soundtest::ConvertWithSox(raw, input, "-t wav");
            ASSERT_GT(w.size(), 36u) << what;
            extensible += (w[20] | w[21] << 8) == 0xFFFE;
            ExpectSamples(wav, w, unsigned(channels), unsigned(bits), 16000, raw, "wav " + what);
            ExpectLikeSndfile(wav, w, bits, "wav " + what);

            // AIFF-C's 8-bit samples are signed: the same signal, the record's sign convention.
            Bytes signedRaw = raw;
            if (bits == 8)
                for (unsigned char& c : signedRaw)
                    c ^= 0x80;
            const Bytes a = soundtest::ConvertWithSox(
                signedRaw, "-r 16000 -e signed -b " + std::to_string(bits) + " -c " + std::to_string(channels) + " -L",
                "-t aifc");
            ASSERT_GT(a.size(), 12u) << what;
            ASSERT_EQ(std::string(a.begin() + 8, a.begin() + 12), "AIFC") << what;
            ExpectSamples(aiff, a, unsigned(channels), unsigned(bits), 16000, raw, "aifc " + what);
            ExpectLikeSndfile(aiff, a, bits, "aifc " + what);
        }
    EXPECT_GE(extensible, 8) << "sox no longer writes the extensible wrapper: the test covers less";
}

// The same shapes made by hand (valid bits below the container, a speaker mask, a compression
// name of odd length, "twos" and little-endian "sowt"), and libsndfile's own "sowt" file (its
// little-endian 24- and 32-bit files use other type codes).
TEST(SoundPcmConformance, AssembledExtensibleWavAndUncompressedAifc)
{
    rez::LLoader_Sound_WAV wav;
    rez::LLoader_Sound_AIFF aiff;
    testcommon::WarningRecorder quiet;
    const Bytes pcm24 = RawBytes(77, 6, 24);
    const Bytes wavFile = soundtest::AssembleFile(
        "RIFF", "WAVE",
        { { "fmt ", soundtest::WavExtensibleBody(6, 48000, 24, soundtest::SUBFORMAT_PCM, 20, 0x3F) },
          { "fact", Bytes(4, 0) },
          { "data", pcm24 } },
        false);
    ExpectSamples(wav, wavFile, 6, 24, 48000, pcm24, "extensible 24-bit 5.1");
    ExpectLikeSndfile(wav, wavFile, 24, "extensible 24-bit 5.1");

    struct Case
    {
        const char* compression;
        unsigned bits;
        bool littleEndian;
    };
    const Case cases[] = { { "NONE", 16, false }, { "twos", 16, false }, { "sowt", 16, true },
                           { "sowt", 24, true },  { "sowt", 32, true },  { "sowt", 8, false } };
    for (const Case& c : cases)
    {
        const Bytes le = RawBytes(99, 2, int(c.bits));
        Bytes stored = le;
        const unsigned width = c.bits / 8;
        for (size_t i = 0; i + width <= stored.size(); i += width)
            if (width == 1)
                stored[i] ^= 0x80; // signed in the file
            else if (!c.littleEndian)
                std::reverse(stored.begin() + long(i), stored.begin() + long(i + width));
        const Bytes file =
            soundtest::AssembleFile("FORM", "AIFC",
                                    { { "FVER", Bytes{ 0xA2, 0x80, 0x51, 0x40 } },
                                      { "COMM", soundtest::AifcCommonBody(2, 99, c.bits, 22050, c.compression, "odd") },
                                      { "SSND", soundtest::AiffSoundBody(stored) } },
                                    true);
        const std::string what = std::string(c.compression) + " " + std::to_string(c.bits);
        ExpectSamples(aiff, file, 2, c.bits, 22050, le, what);
        ExpectLikeSndfile(aiff, file, int(c.bits), what);
    }
    const Bytes sowt =
        soundtest::WriteWithSndfile(SF_FORMAT_AIFF, 16, 3, 32000, soundtest::Signal(500, 3), SF_ENDIAN_LITTLE);
    ASSERT_GT(sowt.size(), 12u);
    ASSERT_EQ(std::string(sowt.begin() + 8, sowt.begin() + 12), "AIFC");
    ExpectLikeSndfile(aiff, sowt, 16, "libsndfile sowt");
}

} // namespace
