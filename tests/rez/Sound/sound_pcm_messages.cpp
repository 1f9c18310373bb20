// Every message of the WAV and AIFF loaders from a small assembled file, in
// both operations, the faults of a naive chunk walker that must fail cleanly
// (short reads, lying sizes, wrapping pad bytes, an SSND offset past its
// body), and the sample conversions and 80-bit rates by their own rules.
#include <gtest/gtest.h>

#include "SoundTestSupport.h"
#include "WarningRecorder.h"
#include "rez/Sound/LLoader_Sound_AIFF.h"
#include "rez/Sound/LLoader_Sound_WAV.h"

namespace {

using soundtest::Bytes;
using soundtest::Chunk;
typedef std::vector<std::string> Lines;

const std::string NAME = "s.snd";
// These strings are built at start-up from top to bottom, so NAME has to stay above CANT and CANT
// above the messages that begin with it. In another order they would be joined from strings not
// yet constructed.
const std::string CANT = "Can't handle file \"" + NAME + "\". ";
// Unlike the CANT messages, this one goes with a successful load: the stereo cases expect ok to be
// true and this single message.
const std::string MULTI =
    "The file \"" + NAME + "\" uses more than one channel. This may lead to subtle problems in a 3D environment.";
const std::string WAV_MISSING = CANT + "Some data is missing or corrupt.";
// The WAV and AIFF wordings differ in word order, "missing or corrupt" against "corrupt or
// missing". Messages are compared exactly, so the two constants can't be merged.
const std::string AIFF_MISSING = CANT + "Some data is corrupt or missing.";
// A second message that follows the specific one when LoadInfo rejects an AIFF for its structure.
// Load reports the same files without it, which is why the table keeps separate outcomes for the
// two operations.
const std::string PERHAPS = CANT + "Perhaps it is an unsupported aiff file or just a corrupt one.";
const std::string DEPTH = CANT + "Sample point depths which aren't a multiple of 8 are not supported.";
const std::string PCM = CANT + "There is no support for wav files which aren't in the \"MS Pulse Code Modulation "
                               "(PCM)\" format. Please send in the file to get the support.";
const std::string BLOCK =
    "The file \"" + NAME +
    "\" uses the unsupported aiff \"block-alignment\" mode. Please send in the file to get the support.";
const std::string ZERO_DEPTH = CANT + "Sample point depths of 0 bits are not supported.";
const std::string NO_CHANNELS = CANT + "It declares no channels.";
std::string Compressed(const std::string& type)
{
    return CANT + "There is no support for aiff-c files compressed with \"" + type +
           "\". Please send in the file to get the support.";
}

// Used both for what a run produced and for what a case expects, so the two compare field by
// field. Messages are kept in the order they were raised.
struct Outcome
{
    bool ok;
    Lines messages;
};

// Each call builds its own stream, so LoadInfo and Load both start at the first byte, and its own
// recorder, which must exist before the loader runs to catch its messages. Tests that look at the
// loaded record pass one in out; the others let a local record be dropped on return.
Outcome RunLoader(rez::LLoader_Sound& loader, const Bytes& file, bool info, rez::LData_Sound* out = nullptr)
{
    testcommon::WarningRecorder recorder;
    soundtest::NamedInput stream(file, NAME.c_str());
    rez::LData_Sound local;
    rez::LData_Sound& sound = out ? *out : local;
    const bool ok = info ? loader.LoadInfo(stream, sound) : loader.Load(stream, sound);
    return { ok, recorder.messages };
}

// The last argument of AssembleFile differs between the two containers because RIFF stores its
// sizes little-endian and FORM stores them big-endian.
Bytes Wav(const std::vector<Chunk>& chunks)
{
    return soundtest::AssembleFile("RIFF", "WAVE", chunks, false);
}
Bytes Aiff(const std::vector<Chunk>& chunks)
{
    return soundtest::AssembleFile("FORM", "AIFF", chunks, true);
}
Bytes Aifc(const char* compression)
{
    return soundtest::AssembleFile("FORM", "AIFC",
                                   { { "COMM", soundtest::AifcCommonBody(1, 5, 16, 8000, compression, "x") },
                                     { "SSND", soundtest::AiffSoundBody(Bytes(64, 0x40)) } },
                                   true);
}

// The defaults describe a file that loads without a message: PCM tag 1, mono, 16 bits. A case
// changes just the field it is about, so a failure can be traced to that field.
Chunk Fmt(unsigned tag = 1, unsigned channels = 1, unsigned bits = 16, size_t extra = 0)
{
    return { "fmt ", soundtest::WavFormatBody(tag, channels, 8000, bits, extra) };
}
Chunk Data(size_t bytes = 64)
{
    return { "data", Bytes(bytes, 0x40) };
}
// COMM states 5 frames whatever the sound chunk holds. SsndOffsetSkipsPadding relies on this:
// three one-byte samples must give 3 frames, so the count has to follow the sound body and not
// this field.
Chunk Comm(unsigned channels = 1, unsigned bits = 16)
{
    return { "COMM", soundtest::AiffCommonBody(channels, 5, bits, 8000) };
}
// The bytes argument counts samples alone. The body also starts with two 4-byte fields, offset and
// block size, so Ssnd(16) has a body of 24 bytes.
Chunk Ssnd(size_t bytes = 64, uint32_t offset = 0, uint32_t block = 0)
{
    return { "SSND", soundtest::AiffSoundBody(Bytes(bytes, 0x40), offset, block) };
}

// One file with the result expected from LoadInfo and from Load. The aiff flag picks the loader
// and not the file type, so a WAV can be handed to the AIFF loader, as in "not FORM".
struct MessageCase
{
    const char* what;
    bool aiff;
    Bytes file;
    Outcome info, load;
};

TEST(SoundPcmMessages, EveryCheckInOrder)
{
    Bytes notRiff = Wav({ Fmt(), Data() });
    notRiff[0] = 'X';
    Bytes zeroForm = Wav({ Fmt(), Data() });
    // Bytes 4 to 7 are the container's size field. The RIFF and WAVE marks stay intact, so the
    // zero size alone must cause the rejection.
    zeroForm[4] = zeroForm[5] = zeroForm[6] = zeroForm[7] = 0;
    Bytes aifc = Aiff({ Comm(), Ssnd() });
    // The form type sits at byte 8, after the 4-byte mark and the 4-byte size. The COMM body keeps
    // plain AIFF's 18 bytes, so the file claims AIFF-C but has no compression type.
    memcpy(aifc.data() + 8, "AIFC", 4);
    Chunk fmt14 = Fmt();
    // A plain format body is 16 bytes and ends with the 2-byte sample depth, so cutting it to 14
    // removes exactly that field.
    fmt14.body.resize(14);
    Chunk comm16 = Comm();
    // The 18 bytes of COMM end with the 10-byte sample rate, so at 16 the rate loses its last two
    // bytes.
    comm16.body.resize(16);
    // Six bytes can't hold the 8 bytes of offset and block size that come before the samples.
    Chunk ssnd6{ "SSND", Bytes(6, 0) };
    Chunk ssndFar = Ssnd(16);
    // The offset is big-endian, so byte 3 is its lowest byte. It is patched in after the body was
    // built, so no padding is added to match it: 16 bytes follow the two fields and the offset
    // points one past them.
    ssndFar.body[3] = 17;                          // offset 17 > body 24 - 8
    // The declared size is odd, so a pad byte is due. A 32-bit sum would skip nothing and go on
    // reading inside this chunk; the case expects the search to end before the data chunk is
    // found.
    Chunk wrap{ "LIST", Bytes(3, 0), 0xFFFFFFFF }; // size + pad = 2^32 in 32 bits: 0
    // The expected lists also fix the order of the checks. Stereo at depth 12 reports the depth
    // alone, so the depth rule comes before the channel warning. Stereo with a block size gives
    // the channel warning first and then the block message, and that one from Load alone. An AIFF
    // refused for its depth, channel count or compression gets one message from LoadInfo, without
    // the general second one.
    const MessageCase cases[] = {
        { "not RIFF",
          false,
          notRiff,
          { false, { CANT + "It isn't a wav file." } },
          { false, { CANT + "It isn't a wav file." } } },
        { "form size 0",
          false,
          zeroForm,
          { false, { CANT + "It isn't a wav file." } },
          { false, { CANT + "It isn't a wav file." } } },
        { "short header",
          false,
          Bytes{ 'R', 'I', 'F', 'F' },
          { false, { CANT + "It isn't a wav file." } },
          { false, { CANT + "It isn't a wav file." } } },
        { "no fmt", false, Wav({ Data() }), { false, { WAV_MISSING } }, { false, { WAV_MISSING } } },
        { "no data",
          false,
          Wav({ Fmt(), { "LIST", Bytes(9, 0) } }),
          { false, { WAV_MISSING } },
          { false, { WAV_MISSING } } },
        { "fmt is the last chunk", false, Wav({ Fmt() }), { false, { WAV_MISSING } }, { false, { WAV_MISSING } } },
        { "fmt body of 14", false, Wav({ fmt14, Data() }), { false, { WAV_MISSING } }, { false, { WAV_MISSING } } },
        { "float tag 3", false, Wav({ Fmt(3, 1, 32), Data() }), { false, { PCM } }, { false, { PCM } } },
        { "extensible tag, fmt too short for the sub-format",
          false,
          Wav({ Fmt(0xFFFE, 2, 16, 22), Data() }),
          { false, { PCM } },
          { false, { PCM } } },
        { "extensible float",
          false,
          Wav({ { "fmt ", soundtest::WavExtensibleBody(2, 8000, 32, soundtest::SUBFORMAT_FLOAT) }, Data() }),
          { false, { PCM } },
          { false, { PCM } } },
        { "extensible PCM, depth 12",
          false,
          Wav({ { "fmt ", soundtest::WavExtensibleBody(1, 8000, 12, soundtest::SUBFORMAT_PCM) }, Data() }),
          { false, { DEPTH } },
          { false, { DEPTH } } },
        { "depth 12", false, Wav({ Fmt(1, 2, 12), Data() }), { false, { DEPTH } }, { false, { DEPTH } } },
        { "depth 0", false, Wav({ Fmt(1, 1, 0), Data() }), { false, { ZERO_DEPTH } }, { false, { ZERO_DEPTH } } },
        { "no channels",
          false,
          Wav({ Fmt(1, 0, 16), Data() }),
          { false, { NO_CHANNELS } },
          { false, { NO_CHANNELS } } },
        { "stereo", false, Wav({ Fmt(1, 2, 16), Data() }), { true, { MULTI } }, { true, { MULTI } } },
        { "wrapping pad byte",
          false,
          Wav({ Fmt(), wrap, Data() }),
          { false, { WAV_MISSING } },
          { false, { WAV_MISSING } } },
        { "not FORM",
          true,
          Wav({ Fmt(), Data() }),
          { false, { CANT + "It isn't an aiff file.", PERHAPS } },
          { false, { CANT + "It isn't an aiff file." } } },
        // AIFF-C's COMM carries a compression type after AIFF's 18 bytes.
        { "AIFC without a compression type",
          true,
          aifc,
          { false, { AIFF_MISSING, PERHAPS } },
          { false, { AIFF_MISSING } } },
        { "AIFC ulaw", true, Aifc("ulaw"), { false, { Compressed("ulaw") } }, { false, { Compressed("ulaw") } } },
        { "AIFC fl32", true, Aifc("fl32"), { false, { Compressed("fl32") } }, { false, { Compressed("fl32") } } },
        { "AIFC type of odd bytes",
          true,
          Aifc("\x01\"a\x7f"),
          { false, { Compressed("??a?") } },
          { false, { Compressed("??a?") } } },
        { "AIFC NONE", true, Aifc("NONE"), { true, {} }, { true, {} } },
        { "no COMM", true, Aiff({ Ssnd() }), { false, { AIFF_MISSING, PERHAPS } }, { false, { AIFF_MISSING } } },
        { "no SSND",
          true,
          Aiff({ Comm(), { "MARK", Bytes(2, 0) } }),
          { false, { AIFF_MISSING, PERHAPS } },
          { false, { AIFF_MISSING } } },
        { "COMM body of 16",
          true,
          Aiff({ comm16, Ssnd() }),
          { false, { AIFF_MISSING, PERHAPS } },
          { false, { AIFF_MISSING } } },
        { "SSND body of 6",
          true,
          Aiff({ Comm(), ssnd6 }),
          { false, { AIFF_MISSING, PERHAPS } },
          { false, { AIFF_MISSING } } },
        { "SSND offset past the body",
          true,
          Aiff({ Comm(), ssndFar }),
          { false, { AIFF_MISSING, PERHAPS } },
          { false, { AIFF_MISSING } } },
        { "AIFF depth 20", true, Aiff({ Comm(1, 20), Ssnd() }), { false, { DEPTH } }, { false, { DEPTH } } },
        { "AIFF depth 0", true, Aiff({ Comm(1, 0), Ssnd() }), { false, { ZERO_DEPTH } }, { false, { ZERO_DEPTH } } },
        { "AIFF no channels",
          true,
          Aiff({ Comm(0, 8), Ssnd() }),
          { false, { NO_CHANNELS } },
          { false, { NO_CHANNELS } } },
        { "AIFF stereo", true, Aiff({ Comm(2, 8), Ssnd() }), { true, { MULTI } }, { true, { MULTI } } },
        // The block size is only read by Load, after the depth rule.
        { "block alignment", true, Aiff({ Comm(1, 16), Ssnd(64, 0, 4096) }), { true, {} }, { false, { BLOCK } } },
        { "block alignment, stereo",
          true,
          Aiff({ Comm(2, 16), Ssnd(64, 0, 4096) }),
          { true, { MULTI } },
          { false, { MULTI, BLOCK } } },
    };
    // One loader of each kind serves the whole table, so state left over from a rejected file
    // would show up as a wrong result in a later case.
    rez::LLoader_Sound_WAV wav;
    rez::LLoader_Sound_AIFF aiff;
    for (const MessageCase& c : cases)
    {
        // The cast gives the conditional a common type. The two loaders are different classes, and
        // without it the expression would not compile.
        rez::LLoader_Sound& loader = c.aiff ? static_cast<rez::LLoader_Sound&>(aiff) : wav;
        const Outcome info = RunLoader(loader, c.file, true);
        const Outcome load = RunLoader(loader, c.file, false);
        EXPECT_EQ(info.ok, c.info.ok) << c.what;
        // Whole lists are compared, so an extra, missing or reordered message fails just as a
        // wrong one does.
        EXPECT_EQ(info.messages, c.info.messages) << c.what;
        EXPECT_EQ(load.ok, c.load.ok) << c.what;
        EXPECT_EQ(load.messages, c.load.messages) << c.what;
    }
}

TEST(SoundPcmMessages, FailedDepthCheckLeavesSamplesUntouched)
{
    rez::LLoader_Sound_WAV wav;
    rez::LData_Sound sound;
    unsigned char* before = new unsigned char[4];
    sound.samples = before;
    EXPECT_FALSE(RunLoader(wav, Wav({ Fmt(1, 1, 12), Data() }), false, &sound).ok);
    // The pointer is compared, not the contents: a failed Load must neither free nor replace the
    // array the record already held.
    EXPECT_EQ(sound.samples.Get(), before);
}

TEST(SoundPcmMends, DeclaredSizesAreCappedAtTheStream)
{
    // A 52-byte WAV whose data chunk claims 4 GiB - 2: the bytes present
    // load, and nothing near the claim is allocated.
    Chunk huge = Data(8);
    // This changes the size written in the chunk header while the body stays at 8 bytes. The value
    // is even, so no pad byte is involved here.
    huge.declared = 0xFFFFFFFE;
    const Bytes file = Wav({ Fmt(1, 1, 16), huge });
    // Container header 12, format chunk 8 + 16, data chunk 8 + 8. This confirms that the file
    // holds the real bytes and not the claimed size before the loaders are judged.
    ASSERT_EQ(file.size(), 52u);
    rez::LLoader_Sound_WAV wav;
    rez::LData_Sound info, sound;
    EXPECT_TRUE(RunLoader(wav, file, true, &info).ok);
    // Eight bytes present at 2 bytes a frame make 4 frames. LoadInfo must apply the same cap as
    // Load, or the two would disagree about one file.
    EXPECT_EQ(info.frameCount, 4u);
    EXPECT_TRUE(RunLoader(wav, file, false, &sound).ok);
    EXPECT_EQ(sound.frameCount, 4u);
    EXPECT_EQ(Bytes(sound.samples.Get(), sound.samples.Get() + 8), Bytes(8, 0x40));

    // AIFF, with an SSND offset: the count starts after the offset.
    Chunk ssnd = Ssnd(10, 2);
    // The real body is 8 bytes of fields, 2 of padding and 10 of samples. Capping at the stream
    // and then leaving out fields and padding gives 10 / 2 = 5 frames; counting the padding would
    // give 6.
    ssnd.declared = 0x7FFFFFFF;
    rez::LLoader_Sound_AIFF aiff;
    rez::LData_Sound a;
    EXPECT_TRUE(RunLoader(aiff, Aiff({ Comm(1, 16), ssnd }), false, &a).ok);
    EXPECT_EQ(a.frameCount, 5u);
}

TEST(SoundPcmMends, ShortChunkHeaderEndsTheSearch)
{
    // Four bytes after the format chunk: half a chunk header.
    Bytes file = Wav({ Fmt(), { "JUNK", Bytes(2, 0) } });
    // The last chunk takes 8 + 2 bytes, so removing 6 leaves its 4-byte name without a size. The
    // loader must treat this as the end of the chunks and report the absent data once.
    file.resize(file.size() - 6);
    rez::LLoader_Sound_WAV wav;
    EXPECT_EQ(RunLoader(wav, file, true).messages, Lines{ WAV_MISSING });
}

TEST(SoundPcmMends, OddFrameCountAndTrailingBytesAreKept)
{
    // 16-bit mono, 1001 bytes: 500 frames, and every byte in the array.
    Bytes body(1001);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = uint8_t(i * 7);
    rez::LLoader_Sound_WAV wav;
    rez::LData_Sound sound;
    ASSERT_TRUE(RunLoader(wav, Wav({ Fmt(1, 1, 16), { "data", body } }), false, &sound).ok);
    EXPECT_EQ(sound.frameCount, 500u);
    // The frame count rounds 1001 / 2 down, but the comparison covers all 1001 bytes, so the half
    // sample at the end has to be stored too.
    EXPECT_EQ(Bytes(sound.samples.Get(), sound.samples.Get() + 1001), body);
}

TEST(SoundPcmConversions, AiffByteOrderAndSigns)
{
    rez::LLoader_Sound_AIFF aiff;
    struct Case
    {
        unsigned bits;
        Bytes in, out;
    };
    // AIFF's 8-bit samples are signed and the record's are unsigned, so the top bit flips: 0x00
    // becomes 0x80 and 0xFF becomes 0x7F. Wider samples have their bytes reversed. The 16-bit and
    // 32-bit inputs end in an incomplete sample, 0x77 and 5, 6, which must keep its order. Depth
    // 40 shows that multiples of 8 above 32 are converted as well.
    const Case cases[] = {
        { 8, { 0x00, 0x7F, 0x80, 0xFF }, { 0x80, 0xFF, 0x00, 0x7F } },
        { 16, { 0x12, 0x34, 0xAB, 0xCD, 0x77 }, { 0x34, 0x12, 0xCD, 0xAB, 0x77 } },
        { 24, { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06 }, { 0x03, 0x02, 0x01, 0x06, 0x05, 0x04 } },
        { 32, { 1, 2, 3, 4, 5, 6 }, { 4, 3, 2, 1, 5, 6 } },
        { 40, { 1, 2, 3, 4, 5 }, { 5, 4, 3, 2, 1 } },
    };
    for (const Case& c : cases)
    {
        rez::LData_Sound sound;
        ASSERT_TRUE(
            RunLoader(aiff, Aiff({ Comm(1, c.bits), { "SSND", soundtest::AiffSoundBody(c.in) } }), false, &sound).ok)
            << c.bits;
        EXPECT_EQ(Bytes(sound.samples.Get(), sound.samples.Get() + c.out.size()), c.out) << c.bits;
    }
    // WAV's 8-bit samples are already the record's.
    rez::LLoader_Sound_WAV wav;
    rez::LData_Sound sound;
    ASSERT_TRUE(RunLoader(wav, Wav({ Fmt(1, 1, 8), { "data", { 0x00, 0x80, 0xFF } } }), false, &sound).ok);
    EXPECT_EQ(Bytes(sound.samples.Get(), sound.samples.Get() + 3), (Bytes{ 0x00, 0x80, 0xFF }));
    EXPECT_EQ(sound.format, rez::SF_MONO8);

    // Long runs cross the word-at-a-time paths and the read blocks; every
    // sample must come out reversed, the incomplete last one untouched.
    Bytes in(200003);
    // The product alone repeats every 256 bytes, so a block copied to the wrong place could still
    // match. Adding i >> 9 changes the pattern every 512 bytes and exposes such a shift.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t(i * 31 + (i >> 9));
    // The length 200003 is a multiple of none of these widths: it leaves 1 byte over at width 2, 2
    // at width 3 and 3 at width 4, so each pass also checks an incomplete last sample.
    for (unsigned width : { 2u, 3u, 4u })
    {
        rez::LData_Sound big;
        ASSERT_TRUE(
            RunLoader(aiff, Aiff({ Comm(1, 8 * width), { "SSND", soundtest::AiffSoundBody(in) } }), false, &big).ok);
        const size_t whole = in.size() - in.size() % width;
        // The index finds the start of the sample and mirrors the position within it. At width 3,
        // i = 3 starts a sample and must hold in[5], while i = 4 is the middle byte and stays
        // in[4].
        for (size_t i = 0; i < whole; ++i)
            ASSERT_EQ(big.samples.Get()[i], in[i - i % width + (width - 1 - i % width)]) << width << " " << i;
        for (size_t i = whole; i < in.size(); ++i)
            EXPECT_EQ(big.samples.Get()[i], in[i]) << width;
    }
}

TEST(SoundPcmConversions, ExtendedRates)
{
    struct Case
    {
        // In file order, high byte first: two bytes of sign and exponent, then a 64-bit mantissa
        // whose leading 1 is stored explicitly.
        unsigned char bytes[10];
        unsigned rate;
    };
    // The s in the notes is 0x401E minus the exponent, the right shift that turns the mantissa's
    // top 32 bits into the rate. For 44100 the exponent is 0x400E, so s = 16 and 0xAC440000 >> 16
    // = 0xAC44. The last row is about 22254.55 and must round up. Shifts of 32 and more need their
    // own handling, since C++ leaves them undefined for a 32-bit value.
    const Case cases[] = {
        { { 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0 }, 44100 },
        { { 0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0 }, 22050 },
        { { 0x40, 0x0B, 0xFA, 0x00, 0, 0, 0, 0, 0, 0 }, 8000 },
        { { 0x40, 0x0F, 0xBB, 0x80, 0, 0, 0, 0, 0, 0 }, 96000 },
        { { 0x40, 0x1E, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0 }, 0x12345678 }, // s = 0
        { { 0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0 }, 1 },                   // 1.0: s = 31
        { { 0x3F, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0 }, 1 },                   // 0.5 rounds up: s = 32
        { { 0x3F, 0xFD, 0xFF, 0, 0, 0, 0, 0, 0, 0 }, 0 },                   // s = 33
        { { 0x3F, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0 }, 0 },          // s = 255
        { { 0x40, 0x0D, 0xAD, 0xDD, 0x17, 0x45, 0xD1, 0x45, 0xD1, 0x74 }, 22255 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(rez::LLoader_Sound_PCM_Base::DecodeExtendedRate(c.bytes), c.rate) << int(c.bytes[1]);
}

TEST(SoundPcmMends, SsndOffsetSkipsPadding)
{
    // Padding of 0xEE before the samples must not load as samples.
    rez::LLoader_Sound_AIFF aiff;
    rez::LData_Sound info, sound;
    const Bytes file = Aiff({ Comm(1, 8), { "SSND", soundtest::AiffSoundBody({ 0x01, 0x02, 0x03 }, 5) } });
    ASSERT_TRUE(RunLoader(aiff, file, true, &info).ok);
    // Three frames, although COMM states 5 and the five padding bytes are also in the chunk.
    EXPECT_EQ(info.frameCount, 3u);
    ASSERT_TRUE(RunLoader(aiff, file, false, &sound).ok);
    // The samples come back with the top bit flipped, 0x01 as 0x81, so the offset is applied
    // before the 8-bit conversion.
    EXPECT_EQ(Bytes(sound.samples.Get(), sound.samples.Get() + 3), (Bytes{ 0x81, 0x82, 0x83 }));
}

// A stream that claims 3 GiB, all of it zero after a WAV header, so the
// size limit can be reached without the memory.
class HugeWavStream : public soundtest::NamedInput
{
public:
    HugeWavStream(const Bytes& header) : soundtest::NamedInput(header, NAME.c_str()), m_header(header.size()) {}
    // 3 << 30 is 0xC0000000, the figure from which the test below derives its data size.
    unsigned __int64 GetSize() override { return 3ull << 30; }
    unsigned __int64 GetPosition() override { return m_at; }
    bool IsEnd() override { return m_at >= GetSize(); }
    // Serves the real header first and zeros after it, and one read may span both. With a 44-byte
    // header, a 64-byte read at position 0 takes 44 bytes from the base and 20 zeros, leaving m_at
    // at 64.
    unsigned __int64 Serialize(void* buffer, unsigned __int64 count) override
    {
        unsigned __int64 done = 0;
        if (m_at < m_header)
            done = soundtest::NamedInput::Serialize(buffer, count < m_header - m_at ? count : m_header - m_at);
        m_at += done;
        // Limits the zeros to what is left before the claimed end, so a read there returns less
        // than was asked, like a real stream.
        const unsigned __int64 rest = std::min<unsigned __int64>(count - done, GetSize() - m_at);
        memset(static_cast<char*>(buffer) + done, 0, size_t(rest));
        m_at += rest;
        return done + rest;
    }
    IStream_Input& Skip(__int64 count) override
    {
        // Moves the position without reading, so passing over gigabytes costs nothing. A negative
        // count steps back, because the unsigned sum wraps around.
        m_at += (unsigned __int64)count;
        return *this;
    }

private:
    unsigned __int64 m_header;
    // The position in the claimed 3 GiB. The base class knows just the header bytes, so position
    // and end are answered from here.
    unsigned __int64 m_at = 0;
};

TEST(SoundPcmMends, SampleDataPastTheContainerLimitIsRefused)
{
    // The header takes 12 + 24 + 8 = 44 bytes, so the data ends exactly at the claimed stream end
    // and capping at the stream does not shrink it. The size is still beyond what a signed 32-bit
    // count can hold.
    Chunk data{ "data", {}, 0xC0000000 - 44 };
    const Bytes header = Wav({ Fmt(1, 1, 16), data });
    rez::LLoader_Sound_WAV wav;
    // RunLoader builds its own stream from bytes, so this test calls the loader directly. One
    // recorder covers both calls: the single expected message shows that LoadInfo, which succeeds,
    // raised none.
    testcommon::WarningRecorder recorder;
    HugeWavStream a(header), b(header);
    rez::LData_Sound info, sound;
    EXPECT_TRUE(wav.LoadInfo(a, info));
    EXPECT_EQ(info.frameCount, (0xC0000000u - 44) / 2);
    EXPECT_FALSE(wav.Load(b, sound));
    EXPECT_EQ(recorder.messages, Lines{ CANT + "Its sample data is too large to load." });
}

} // namespace
