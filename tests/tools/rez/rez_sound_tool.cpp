// The rez tool's sound lines end to end: info for WAV, AIFF and Ogg Vorbis,
// conversion to PCM WAV checked with libsndfile and against the loader, the
// loader's messages on stderr, and the failures that must leave no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "PngTestSupport.h"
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
    EXPECT_EQ(r.out, wav.string() + ": WAV SF_MULTICHANNEL channels=2 bits=16 rate=44100 frames=88200\n" +
                         aiff.string() + ": AIFF SF_MONO_WIDE channels=1 bits=24 rate=22050 frames=1000\n" +
                         ogg.string() + ": OGG SF_MONO16 channels=1 bits=16 rate=8000 frames=5000\n");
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
        ASSERT_EQ(written.size(), 44 + dataBytes + (dataBytes & 1)) << c.name;
        EXPECT_EQ(std::string(written.begin(), written.begin() + 16),
                  std::string("RIFF") + std::string(reinterpret_cast<const char*>(written.data() + 4), 4) + "WAVEfmt ");
        EXPECT_EQ(written[16] | written[17] << 8, 16); // 16-byte format chunk
        EXPECT_EQ(written[20] | written[21] << 8, 1);  // PCM
        EXPECT_EQ(written[32] | written[33] << 8, int(blockAlign));
        EXPECT_EQ(std::string(written.begin() + 36, written.begin() + 40), "data");
        EXPECT_EQ(unsigned(written[40] | written[41] << 8 | written[42] << 16), dataBytes);
        EXPECT_EQ(unsigned(written[24] | written[25] << 8 | written[26] << 16 | unsigned(written[27]) << 24), 32000u);
        EXPECT_EQ(written[22] | written[23] << 8, c.channels);
        // PCM WAV data is the samples as libsndfile read them from the source:
        // 8-bit unsigned, wider ones little-endian.
        ASSERT_EQ(a.samples.size(), dataBytes) << c.name;
        EXPECT_TRUE(std::equal(a.samples.begin(), a.samples.end(), written.begin() + 44)) << c.name;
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

TEST(RezSoundTool, ConvertsOggAsTheLoaderDecodes)
{
    const Bytes ogg = soundtest::EncodeVorbis(soundtest::Tones(2, 12345, 44100), 44100, 0.4f);
    const auto in = Write("d.ogg", ogg);
    const auto out = Temp("d.wav");
    const RunResult r = RunTool("convert " + Quote(in) + " " + Quote(out));
    ASSERT_EQ(r.status, 0) << r.err;
    rez::LLoader_Sound_OGG loader;
    soundtest::NamedInput stream(ogg);
    rez::LData_Sound sound;
    ASSERT_TRUE(loader.Load(stream, sound));
    const Bytes written = ReadBytes(out);
    ASSERT_EQ(written.size(), 44u + 12345u * 4u);
    EXPECT_EQ(0, memcmp(written.data() + 44, sound.samples.Get(), 12345u * 4u));
    std::filesystem::remove(in);
    std::filesystem::remove(out);
}

TEST(RezSoundTool, FailuresLeaveNothingBehind)
{
    Bytes broken = soundtest::WriteWithSndfile(SF_FORMAT_WAV, 16, 1, 8000, soundtest::Signal(100, 1));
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
    EXPECT_EQ(r.out, "");

    // A sound with an image extension, and an image with a sound extension.
    const auto wav =
        Write("ok.wav", soundtest::WriteWithSndfile(SF_FORMAT_WAV, 16, 1, 8000, soundtest::Signal(100, 1)));
    const auto png = Write("img.png", pngtest::PngBuilder().Header(2, 2, 8, 2).End().bytes);
    const auto pngOut = Temp("never.png");
    r = RunTool("convert " + Quote(wav) + " " + Quote(pngOut));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, wav.string() + ": is a sound; it converts only to a .wav output\n");
    EXPECT_FALSE(std::filesystem::exists(pngOut));
    r = RunTool("convert " + Quote(png) + " " + Quote(out));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, png.string() + ": is an image; a .wav output takes a sound (WAV, AIFF or Ogg Vorbis)\n");
    EXPECT_FALSE(std::filesystem::exists(out));
    // A model with a sound's extension.
    const std::string modelText = "signature \"k7mdl_a\" version 1 numBones 0 numMeshes 0\n";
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
    EXPECT_EQ(RunTool("convert " + Quote(wav) + " " + Quote(out) + " --quality 5").status, 2);
    EXPECT_EQ(RunTool("convert " + Quote(wav) + " /nonexistent/dir/x.wav").status, 1);
    for (const auto& p : { bad, wav, png, text })
        std::filesystem::remove(p);
}

} // namespace

#endif
