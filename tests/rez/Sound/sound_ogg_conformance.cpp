// The Ogg Vorbis loader against libvorbisfile on files libvorbisenc makes:
// samples must equal trunc(32767 x), clamped, of ov_read_float on the first
// logical stream exactly, and lie within 2 of ov_read's rounding; and
// clipping is reported exactly for the conversion calls whose values leave
// the range. On chained, truncated, damaged and granule-patched files the
// page rules give the frame counts and the samples (those of the untouched
// file), and libvorbisfile is a second opinion.
#include <gtest/gtest.h>

#include <cstdlib>

#include "SecondOpinion.h"
#include "SoundTestSupport.h"
#include "WarningRecorder.h"
#include "rez/Sound/LLoader_Sound_OGG.h"

// libvorbisenc 1.3.7 leaks one setup block when it encodes more than two
// channels; that is the fixture maker's leak, not the loader's, so the leak
// checker of the sanitizer build is told to pass over it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:vorbis_encode_setup_init\n";
}

namespace {

using soundtest::Bytes;

struct Loaded
{
    bool infoOk = false, loadOk = false;
    rez::LData_Sound info, sound;
    std::vector<std::string> infoMessages, loadMessages;
};

void LoadBoth(const Bytes& file, Loaded& out)
{
    rez::LLoader_Sound_OGG loader;
    {
        testcommon::WarningRecorder recorder;
        soundtest::NamedInput stream(file, "t.ogg");
        out.infoOk = loader.LoadInfo(stream, out.info);
        out.infoMessages = recorder.messages;
    }
    testcommon::WarningRecorder recorder;
    soundtest::NamedInput stream(file, "t.ogg");
    out.loadOk = loader.Load(stream, out.sound);
    out.loadMessages = recorder.messages;
}

// What libvorbisfile is for a file: the reference on a file libvorbisenc
// wrote, a second opinion on one the tests cut or patched (whose own checks
// come from the page rules: frame counts from the granules, samples a prefix
// of the untouched file's).
enum class Vorbisfile
{
    Reference,
    SecondOpinion
};

// Our samples against the oracle: exact against the truncated floats (the
// first 'frames' frames of them), within 2 of ov_read.
void ExpectLikeVorbisfile(const Loaded& l, const Bytes& file, const std::string& what,
                          Vorbisfile role = Vorbisfile::Reference)
{
    ASSERT_TRUE(l.loadOk) << what;
    const soundtest::VorbisfileReading ref = soundtest::DecodeWithVorbisfile(file);
    if (role == Vorbisfile::SecondOpinion && !ref.ok)
    {
        testcommon::ReportNoSecondOpinion("libvorbisfile", "the Ogg file \"" + what + "\"", ref.reason);
        return;
    }
    ASSERT_TRUE(ref.ok) << what << ": " << ref.reason;
    EXPECT_EQ(l.sound.channels, unsigned(ref.channels)) << what;
    EXPECT_EQ(l.sound.sampleRate, unsigned(ref.rate)) << what;
    EXPECT_EQ(l.sound.bitsPerSample, 16u) << what;
    EXPECT_EQ(l.sound.format, ref.channels == 1 ? rez::SF_MONO16 : rez::SF_MULTICHANNEL) << what;
    const std::vector<int16_t> expected = soundtest::Truncated(ref);
    const std::vector<int16_t> ours = soundtest::SamplesOf(l.sound);
    ASSERT_GT(ours.size(), 0u) << what;
    ASSERT_LE(ours.size(), expected.size()) << what;
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), expected.begin())) << what;
    size_t far = 0;
    for (size_t i = 0; i < ours.size() && i < ref.rounded.size(); ++i)
        far += std::abs(int(ours[i]) - int(ref.rounded[i])) > 2;
    EXPECT_EQ(far, 0u) << what;
}

TEST(SoundOggConformance, ChannelsAndQualities)
{
    struct Case
    {
        int channels, rate;
        float quality;
    };
    const Case cases[] = {
        { 1, 44100, 0.4f }, { 1, 22050, -0.1f }, { 2, 44100, 0.5f },
        { 2, 48000, 1.0f }, { 2, 8000, 0.0f },   { 6, 44100, 0.3f },
    };
    for (const Case& c : cases)
    {
        const int frames = c.rate / 2 + 123;
        const Bytes file = soundtest::EncodeVorbis(soundtest::Tones(c.channels, frames, c.rate), c.rate, c.quality);
        ASSERT_FALSE(file.empty());
        const std::string what = std::to_string(c.channels) + "ch q" + std::to_string(c.quality);
        Loaded l;
        LoadBoth(file, l);
        ASSERT_TRUE(l.infoOk) << what;
        EXPECT_EQ(l.info.frameCount, unsigned(frames)) << what;
        EXPECT_EQ(l.sound.frameCount, unsigned(frames)) << what;
        EXPECT_EQ(l.infoMessages.size(), 0u) << what;
        EXPECT_EQ(l.loadMessages.size(), 0u) << what;
        ExpectLikeVorbisfile(l, file, what);
        // Exactly the samples of the frames, no more.
        EXPECT_EQ(soundtest::Truncated(soundtest::DecodeWithVorbisfile(file)).size(),
                  size_t(frames) * size_t(c.channels));
    }
}

TEST(SoundOggConformance, ChainedStreamLoadsTheFirstOnly)
{
    const Bytes first = soundtest::EncodeVorbis(soundtest::Tones(2, 20000, 44100), 44100, 0.3f, 11);
    const Bytes second = soundtest::EncodeVorbis(soundtest::Tones(1, 9000, 22050), 22050, 0.3f, 12);
    Bytes chained = first;
    chained.insert(chained.end(), second.begin(), second.end());
    Loaded l;
    LoadBoth(chained, l);
    EXPECT_TRUE(l.infoOk);
    EXPECT_EQ(l.info.frameCount, 20000u);
    EXPECT_EQ(l.sound.frameCount, 20000u);
    EXPECT_EQ(l.loadMessages.size(), 0u);
    Loaded alone;
    LoadBoth(first, alone);
    ExpectLikeVorbisfile(alone, first, "first stream alone");
    EXPECT_EQ(soundtest::SamplesOf(alone.sound), soundtest::SamplesOf(l.sound));
    ExpectLikeVorbisfile(l, chained, "chained", Vorbisfile::SecondOpinion);
}

TEST(SoundOggConformance, TruncatedFiles)
{
    const Bytes file = soundtest::EncodeVorbis(soundtest::Tones(2, 44100, 44100), 44100, 0.4f);
    const std::vector<soundtest::PageSpan> pages = soundtest::Pages(file);
    ASSERT_GT(pages.size(), 6u);
    Loaded whole;
    LoadBoth(file, whole);
    ExpectLikeVorbisfile(whole, file, "whole");
    const std::vector<int16_t> wholeSamples = soundtest::SamplesOf(whole.sound);
    for (size_t p : { size_t(4), pages.size() / 2, pages.size() - 2 })
    {
        // Cut in the middle of page p: pages before it are complete.
        Bytes cut(file.begin(), file.begin() + long(pages[p].at + pages[p].headerLength + pages[p].bodyLength / 2));
        Loaded l;
        LoadBoth(cut, l);
        const std::string what = "cut in page " + std::to_string(p);
        ASSERT_TRUE(l.infoOk) << what;
        int64_t granule = 0;
        for (size_t k = 0; k < p; ++k)
        {
            int64_t g = 0;
            memcpy(&g, file.data() + pages[k].at + 6, 8);
            if (g >= 0)
                granule = g;
        }
        EXPECT_EQ(l.info.frameCount, uint64_t(granule)) << what;
        EXPECT_LE(l.sound.frameCount, l.info.frameCount) << what;
        // The complete pages decode as they do in the whole file.
        const std::vector<int16_t> ours = soundtest::SamplesOf(l.sound);
        ASSERT_LE(ours.size(), wholeSamples.size()) << what;
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), wholeSamples.begin())) << what;
        const soundtest::VorbisfileReading peer = soundtest::DecodeWithVorbisfile(cut);
        if (!peer.ok)
            testcommon::ReportNoSecondOpinion("libvorbisfile", "the Ogg file \"" + what + "\"", peer.reason);
        else
            EXPECT_EQ(l.sound.frameCount, soundtest::Truncated(peer).size() / 2) << what;
        ExpectLikeVorbisfile(l, cut, what, Vorbisfile::SecondOpinion);
    }
    // Cut after the headers: nothing to decode, a usable empty record.
    const size_t headers = pages[1].at + pages[1].headerLength + pages[1].bodyLength;
    Loaded empty;
    LoadBoth(Bytes(file.begin(), file.begin() + long(headers)), empty);
    EXPECT_TRUE(empty.loadOk);
    EXPECT_EQ(empty.sound.frameCount, 0u);
    EXPECT_NE(empty.sound.samples.Get(), nullptr);
}

TEST(SoundOggConformance, DamagedPageIsSkipped)
{
    Bytes file = soundtest::EncodeVorbis(soundtest::Tones(2, 44100, 44100), 44100, 0.4f);
    const std::vector<soundtest::PageSpan> pages = soundtest::Pages(file);
    const soundtest::PageSpan& victim = pages[pages.size() / 2];
    file[victim.at + victim.headerLength + victim.bodyLength / 2] ^= 0x5A; // the CRC no longer matches
    Loaded l;
    LoadBoth(file, l);
    ASSERT_TRUE(l.infoOk);
    EXPECT_EQ(l.infoMessages, std::vector<std::string>{ "Can't handle stream \"t.ogg\". Some data is missing." });
    EXPECT_EQ(l.loadMessages,
              (std::vector<std::string>{ "Can't handle stream \"t.ogg\". Some data is missing.",
                                         "Can't handle stream \"t.ogg\". Some data is corrupt or missing." }));
    ExpectLikeVorbisfile(l, file, "damaged", Vorbisfile::SecondOpinion);
    EXPECT_LT(l.sound.frameCount, 44100u);
}

TEST(SoundOggConformance, PatchedGranules)
{
    const Bytes file = soundtest::EncodeVorbis(soundtest::Tones(1, 30000, 44100), 44100, 0.4f);
    const std::vector<soundtest::PageSpan> pages = soundtest::Pages(file);
    Loaded honest;
    LoadBoth(file, honest);
    ASSERT_EQ(honest.sound.frameCount, 30000u);
    ExpectLikeVorbisfile(honest, file, "honest");

    // A last page claiming 2^32 - 16 frames: the claim is reported, the
    // frames decoded load, and the array holds exactly those.
    Bytes lying = file;
    soundtest::SetGranule(lying, pages.back(), 0xFFFFFFF0ll);
    Loaded l;
    LoadBoth(lying, l);
    EXPECT_EQ(l.info.frameCount, 0xFFFFFFF0u);
    EXPECT_GE(l.sound.frameCount, 30000u);
    EXPECT_LE(l.sound.frameCount, 30000u + 2048u);
    const std::vector<int16_t> honestSamples = soundtest::SamplesOf(honest.sound);
    const std::vector<int16_t> lyingSamples = soundtest::SamplesOf(l.sound);
    ASSERT_GE(lyingSamples.size(), honestSamples.size());
    EXPECT_TRUE(std::equal(honestSamples.begin(), honestSamples.end(), lyingSamples.begin()));
    ExpectLikeVorbisfile(l, lying, "granule 2^32 - 16", Vorbisfile::SecondOpinion);

    // A last page claiming 10000 frames: output past them is dropped.
    Bytes shortClaim = file;
    soundtest::SetGranule(shortClaim, pages.back(), 10000);
    Loaded s;
    LoadBoth(shortClaim, s);
    EXPECT_EQ(s.info.frameCount, 10000u);
    EXPECT_EQ(s.sound.frameCount, 10000u);
    const std::vector<int16_t> shortSamples = soundtest::SamplesOf(s.sound);
    ASSERT_EQ(shortSamples.size(), 10000u);
    EXPECT_TRUE(std::equal(shortSamples.begin(), shortSamples.end(), honestSamples.begin()));
    ExpectLikeVorbisfile(s, shortClaim, "granule 10000", Vorbisfile::SecondOpinion);
}

TEST(SoundOggConformance, ClippingIsReportedPerConversionCall)
{
    // A loud tone mix overshoots 1.0 after coding; each conversion call that
    // meets a value out of range writes one line with the packet number.
    const Bytes file = soundtest::EncodeVorbis(soundtest::Tones(2, 30000, 44100, 1.3f), 44100, 0.5f);
    Loaded l;
    LoadBoth(file, l);
    ExpectLikeVorbisfile(l, file, "loud");
    int clips = 0;
    soundtest::Truncated(soundtest::DecodeWithVorbisfile(file), &clips);
    ASSERT_GT(clips, 0);
    ASSERT_EQ(l.loadMessages.size(), size_t(clips));
    long long previous = 0;
    for (const std::string& m : l.loadMessages)
    {
        const std::string prefix = "Clipping stream \"t.ogg\" in frame: ";
        ASSERT_EQ(m.compare(0, prefix.size(), prefix), 0) << m;
        const long long number = std::atoll(m.c_str() + prefix.size());
        EXPECT_GE(number, 3);
        EXPECT_GE(number, previous);
        previous = number;
    }
    EXPECT_EQ(l.infoMessages.size(), 0u);

    // A quiet file never clips.
    Loaded quiet;
    LoadBoth(soundtest::EncodeVorbis(soundtest::Tones(2, 30000, 44100, 0.3f), 44100, 0.5f), quiet);
    EXPECT_EQ(quiet.loadMessages.size(), 0u);
}

TEST(SoundOggConversion, TruncationAndClamping)
{
    struct Case
    {
        float in;
        int16_t out;
        bool clipped;
    };
    const Case cases[] = {
        { 1.0f, 32767, false },       { -1.0f, -32767, false },      { 0.99999f, 32766, false },
        { 1.5f, 32767, true },        { -1.5f, -32768, true },       { 0.0f, 0, false },
        { -0.00001f, 0, false },      { 1.00002f, 32767, false },    { 1.00004f, 32767, true },
        { -1.00002f, -32767, false }, { -1.000031f, -32768, false }, { -1.00007f, -32768, true },
        { 1e30f, 32767, true },       { -1e30f, -32768, true },      { std::nanf(""), -32768, true },
    };
    // Every case alone, and every case at every position of a block, so the
    // vector paths (1 and 2 channels, 8 frames at a time) and the plain tail
    // are both covered.
    for (const Case& c : cases)
        for (int channels : { 1, 2, 3 })
            for (int frames : { 1, 8, 13 })
                for (int at = 0; at < frames; ++at)
                {
                    std::vector<std::vector<float>> pcm(size_t(channels), std::vector<float>(size_t(frames), 0.25f));
                    pcm[size_t(channels - 1)][size_t(at)] = c.in;
                    std::vector<const float*> pointers;
                    for (auto& ch : pcm)
                        pointers.push_back(ch.data());
                    std::vector<unsigned char> out(size_t(channels) * size_t(frames) * 2);
                    const bool clipped =
                        rez::LLoader_Sound_OGG::ConvertFloats(pointers.data(), channels, frames, out.data());
                    EXPECT_EQ(clipped, c.clipped) << c.in << " " << channels << " " << frames << " " << at;
                    int16_t value = 0;
                    memcpy(&value, out.data() + 2 * (size_t(at) * size_t(channels) + size_t(channels - 1)), 2);
                    EXPECT_EQ(value, c.out) << c.in;
                    int16_t other = 0;
                    memcpy(&other, out.data(), 2);
                    if (at != 0 || channels > 1)
                    {
                        EXPECT_EQ(other, 8191); // trunc(0.25 x 32767)
                    }
                }
}

} // namespace
