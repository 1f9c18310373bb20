// The rez tool's sound lines end to end: info for WAV, AIFF and Ogg Vorbis,
// conversion to PCM WAV checked with libsndfile and against the loader, the
// loader's messages on stderr, and the failures that must leave no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "PngFiles.h"
#include "RezToolRun.h"
#include "SecondOpinion.h"
#include "SoundTestSupport.h"
#include "rez/Sound/LLoader_Sound_OGG.h"

#ifdef REZ_TOOL_PATH

namespace {

using reztooltest::Quote;
using reztooltest::RunResult;
using reztooltest::RunTool;
using soundtest::Bytes;

std::filesystem::path Temp(const std::string& name)
{
    return reztooltest::Scratch("sound_" + name);
}

// The stream is a temporary, so the file is flushed and closed when its statement ends, before the
// tool can open the returned path.
std::filesystem::path Write(const std::string& name, const Bytes& bytes)
{
    const std::filesystem::path p = Temp(name);
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    return p;
}

Bytes ReadBytes(const std::filesystem::path& p)
{
    const std::string s = reztooltest::Slurp(p);
    return Bytes(s.begin(), s.end());
}

TEST(RezSoundTool, InfoLines)
{
    const auto wav =
        Write("a.wav", soundtest::WriteWithSndfile(SF_FORMAT_WAV, 16, 2, 44100, soundtest::Signal(88200, 2)));
    const auto aiff =
        Write("b.aiff", soundtest::WriteWithSndfile(SF_FORMAT_AIFF, 24, 1, 22050, soundtest::Signal(1000, 1)));
    const auto ogg = Write("c.ogg", soundtest::EncodeVorbis(soundtest::Tones(1, 5000, 8000), 8000, 0.2f));
    const RunResult r = RunTool("info " + Quote(wav) + " " + Quote(aiff) + " " + Quote(ogg));
    EXPECT_EQ(r.status, 0) << r.err;
    // Frames are counted per channel, so 88200 stereo frames stay 88200. Vorbis stores no sample
    // width; its bits=16 describes the decoded samples.
    EXPECT_EQ(r.out, wav.string() + ": WAV SF_MULTICHANNEL channels=2 bits=16 rate=44100 frames=88200\n" +
                         aiff.string() + ": AIFF SF_MONO_WIDE channels=1 bits=24 rate=22050 frames=1000\n" +
                         ogg.string() + ": OGG SF_MONO16 channels=1 bits=16 rate=8000 frames=5000\n");
    // Comparing the whole stream also proves that the two mono files add no message, and the
    // status above shows that a warning alone does not make info fail.
    EXPECT_EQ(r.err, "WARNING: The file \"" + wav.string() +
                         "\" uses more than one channel. This may lead to subtle problems in a 3D environment.\n");
    for (const auto& p : { wav, aiff, ogg })
        std::filesystem::remove(p);
}

TEST(RezSoundTool, ConvertsToPcmWav)
{
    struct Case
    {
        const char* name;
        int major, bits, channels;
    };
    const Case cases[] = {
        { "s8.aiff", SF_FORMAT_AIFF, 8, 1 }, { "s24.aiff", SF_FORMAT_AIFF, 24, 3 }, { "u8.wav", SF_FORMAT_WAV, 8, 1 },
        { "u8s.wav", SF_FORMAT_WAV, 8, 2 },  { "s32.wav", SF_FORMAT_WAV, 32, 1 },
    };
    for (const Case& c : cases)
    {
        // An odd frame count of 8-bit mono makes an odd data chunk and its pad byte.
        const Bytes source =
            soundtest::WriteWithSndfile(c.major, c.bits, c.channels, 32000, soundtest::Signal(777, c.channels));
        ASSERT_FALSE(source.empty());
        const auto in = Write(c.name, source);
        const auto out = Temp(std::string(c.name) + ".wav");
        const RunResult r = RunTool("convert " + Quote(in) + " " + Quote(out));
        ASSERT_EQ(r.status, 0) << c.name << r.err;
        const Bytes written = ReadBytes(out);
        const soundtest::SndfileReading a = soundtest::ReadWithSndfile(source, c.bits);
        ASSERT_TRUE(a.ok) << c.name;
        // libsndfile pads an odd 8-bit AIFF body with one more frame.
        const unsigned blockAlign = unsigned(c.channels * c.bits / 8);
        const unsigned dataBytes = unsigned(a.frames) * blockAlign;
        // Beyond two channels the format chunk is the 40-byte extensible one
        // (PCM sub-format, no speakers assigned for a source that names none).
        const bool extensible = c.channels > 2;
        const unsigned dataAt = extensible ? 60 : 36;
        ASSERT_EQ(written.size(), dataAt + 8 + dataBytes + (dataBytes & 1)) << c.name;
        EXPECT_EQ(std::string(written.begin(), written.begin() + 16),
                  std::string("RIFF") + std::string(reinterpret_cast<const char*>(written.data() + 4), 4) + "WAVEfmt ");
        EXPECT_EQ(written[16] | written[17] << 8, extensible ? 40 : 16);
        EXPECT_EQ(written[20] | written[21] << 8, extensible ? 0xFFFE : 1);
        EXPECT_EQ(written[32] | written[33] << 8, int(blockAlign));
        if (extensible)
        {
            EXPECT_EQ(written[36] | written[37] << 8, 22);
            EXPECT_EQ(written[38] | written[39] << 8, c.bits);
            EXPECT_EQ(written[40] | written[41] << 8 | written[42] << 16 | written[43] << 24, 0);
            EXPECT_EQ(Bytes(written.begin() + 44, written.begin() + 60),
                      (Bytes{ 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71 }));
        }
        EXPECT_EQ(std::string(written.begin() + dataAt, written.begin() + dataAt + 4), "data");
        EXPECT_EQ(unsigned(written[dataAt + 4] | written[dataAt + 5] << 8 | written[dataAt + 6] << 16), dataBytes);
        EXPECT_EQ(unsigned(written[24] | written[25] << 8 | written[26] << 16 | unsigned(written[27]) << 24), 32000u);
        EXPECT_EQ(written[22] | written[23] << 8, c.channels);
        // PCM WAV data is the samples as libsndfile read them from the source:
        // 8-bit unsigned, wider ones little-endian.
        ASSERT_EQ(a.samples.size(), dataBytes) << c.name;
        EXPECT_TRUE(std::equal(a.samples.begin(), a.samples.end(), written.begin() + dataAt + 8)) << c.name;
        // Our file, read by libsndfile: a second opinion.
        const soundtest::SndfileReading b = soundtest::ReadWithSndfile(written, c.bits);
        if (!b.ok)
            testcommon::ReportNoSecondOpinion("libsndfile", std::string("our ") + c.name + ".wav", b.reason);
        else
        {
            EXPECT_EQ(b.rate, 32000);
            EXPECT_EQ(b.channels, c.channels);
            EXPECT_TRUE(a.samples == b.samples) << c.name;
        }
        std::filesystem::remove(in);
        std::filesystem::remove(out);
    }
}

// Converts the Ogg Vorbis stream with the tool and decodes it in process:
// the WAV file and the loader's record of the same stream.
void ConvertOgg(const Bytes& ogg, rez::LData_Sound& sound, Bytes& written)
{
    const auto in = Write("d.ogg", ogg);
    const auto out = Temp("d.wav");
    const RunResult r = RunTool("convert " + Quote(in) + " " + Quote(out));
    EXPECT_EQ(r.status, 0) << r.err;
    written = ReadBytes(out);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    rez::LLoader_Sound_OGG loader;
    soundtest::NamedInput stream(ogg);
    EXPECT_TRUE(loader.Load(stream, sound));
}

TEST(RezSoundTool, ConvertsOggAsTheLoaderDecodes)
{
    rez::LData_Sound sound;
    Bytes written;
    ConvertOgg(soundtest::EncodeVorbis(soundtest::Tones(2, 12345, 44100), 44100, 0.4f), sound, written);
    ASSERT_EQ(written.size(), 44u + 12345u * 4u);
    EXPECT_EQ(0, memcmp(written.data() + 44, sound.samples.Get(), 12345u * 4u));
}

// Vorbis stores 3 to 8 channels in its own speaker order; a WAV file of them
// is extensible, names the speakers in its mask and keeps them in mask order.
TEST(RezSoundTool, OggBeyondStereoBecomesExtensibleWavInWavOrder)
{
    struct Case
    {
        int channels;
        uint32_t mask;
        std::vector<int> fromVorbis; // WAV channel i is Vorbis channel fromVorbis[i]
    };
    const Case cases[] = {
        { 3, 0x7, { 0, 2, 1 } },                  // L C R -> FL FR FC
        { 4, 0x33, { 0, 1, 2, 3 } },              // FL FR RL RR stay
        { 6, 0x3F, { 0, 2, 1, 5, 3, 4 } },        // FL C FR RL RR LFE -> FL FR FC LFE BL BR
        { 8, 0x63F, { 0, 2, 1, 7, 5, 6, 3, 4 } }, // ... SL SR RL RR LFE -> ... LFE BL BR SL SR
    };
    for (const Case& c : cases)
    {
        const Bytes ogg = soundtest::EncodeVorbis(soundtest::Tones(c.channels, 3000, 22050), 22050, 0.3f);
        ASSERT_FALSE(ogg.empty());
        rez::LData_Sound sound;
        Bytes written;
        ConvertOgg(ogg, sound, written);
        const std::vector<int16_t> vorbis = soundtest::SamplesOf(sound);
        ASSERT_EQ(written.size(), 68u + vorbis.size() * 2) << c.channels;
        EXPECT_EQ(written[20] | written[21] << 8, 0xFFFE);
        EXPECT_EQ(uint32_t(written[40] | written[41] << 8 | written[42] << 16 | written[43] << 24), c.mask);
        const size_t n = size_t(sound.frameCount);
        std::vector<int16_t> expected(vorbis.size());
        for (size_t f = 0; f < n; ++f)
            for (int k = 0; k < c.channels; ++k)
                expected[f * c.channels + k] = vorbis[f * c.channels + c.fromVorbis[k]];
        std::vector<int16_t> got(expected.size());
        memcpy(got.data(), written.data() + 68, got.size() * 2);
        EXPECT_TRUE(got == expected) << c.channels;
        // libsndfile reads the extensible file with the same samples.
        const soundtest::SndfileReading b = soundtest::ReadWithSndfile(written, 16);
        ASSERT_TRUE(b.ok) << c.channels;
        EXPECT_EQ(b.channels, c.channels);
        const Bytes expectedBytes(reinterpret_cast<const unsigned char*>(expected.data()),
                                  reinterpret_cast<const unsigned char*>(expected.data() + expected.size()));
        EXPECT_TRUE(b.samples == expectedBytes) << c.channels;
    }
}

TEST(RezSoundTool, FailuresLeaveNothingBehind)
{
    Bytes broken = soundtest::WriteWithSndfile(SF_FORMAT_WAV, 16, 1, 8000, soundtest::Signal(100, 1));
    // Offset 20 follows the 12-byte RIFF header and the 8-byte header of a format chunk that comes
    // first; the conversion test reads the same field as 1.
    broken[20] = 3; // a float format tag
    const auto bad = Write("bad.wav", broken);
    const auto out = Temp("never.wav");
    RunResult r = RunTool("convert " + Quote(bad) + " " + Quote(out));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("WARNING: Can't handle file \"" + bad.string() + "\". There is no support for wav files"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    r = RunTool("info " + Quote(bad));
    EXPECT_EQ(r.status, 1);
    // A file that cannot be loaded gets no info line, not even a partial one.
    EXPECT_EQ(r.out, "");

    // A sound with an image extension, and an image with a sound extension.
    const auto wav =
        Write("ok.wav", soundtest::WriteWithSndfile(SF_FORMAT_WAV, 16, 1, 8000, soundtest::Signal(100, 1)));
    // A header and an end chunk without pixel data are enough for the tool to name this file an
    // image.
    const auto png = Write("img.png", pngtest::PngBuilder().Header(2, 2, 8, 2).End().bytes);
    const auto pngOut = Temp("never.png");
    r = RunTool("convert " + Quote(wav) + " " + Quote(pngOut));
    // The arguments are well formed and the refusal depends on what the input holds, so the status
    // is 1 and not the 2 of a usage error.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, wav.string() + ": is a sound; it converts only to a .wav output\n");
    EXPECT_FALSE(std::filesystem::exists(pngOut));
    r = RunTool("convert " + Quote(png) + " " + Quote(out));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, png.string() + ": is an image; a .wav output takes a sound (WAV, AIFF or Ogg Vorbis)\n");
    EXPECT_FALSE(std::filesystem::exists(out));
    // A model with a sound's extension.
    const std::string modelText = "signature \"k7mdl_a\" version 1 numBones 0 numMeshes 0\n";
    // The .txt name says nothing about models, so the tool has to recognise this one by its
    // contents.
    const auto model = Write("m.txt", Bytes(modelText.begin(), modelText.end()));
    r = RunTool("convert " + Quote(model) + " " + Quote(out));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, model.string() + ": is a model; a .wav output takes a sound (WAV, AIFF or Ogg Vorbis)\n");
    EXPECT_FALSE(std::filesystem::exists(out));
    std::filesystem::remove(model);
    const auto text = Write("text.txt", Bytes(100, 'x'));
    r = RunTool("convert " + Quote(text) + " " + Quote(out));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(out));
    // The input is a good sound and 5 is no out-of-range quality: the option itself is refused for
    // a .wav output, as a usage error.
    EXPECT_EQ(RunTool("convert " + Quote(wav) + " " + Quote(out) + " --quality 5").status, 2);
    // Here the input loads and the output cannot be created, which counts as a failure of the work
    // and not of the usage.
    EXPECT_EQ(RunTool("convert " + Quote(wav) + " /nonexistent/dir/x.wav").status, 1);
    for (const auto& p : { bad, wav, png, text })
        std::filesystem::remove(p);
}

} // namespace

#endif
