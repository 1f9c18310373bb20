// Every row of the Ogg Vorbis loader's failure table from a fixture made by
// cutting and patching an encoded file (page CRCs repaired so the change
// reaches the loader), the rejected-header faults that must fail cleanly, and
// Load's own header messages through a derived LoadInfo.
#include <gtest/gtest.h>

#include "SoundTestSupport.h"
#include "WarningRecorder.h"
#include "rez/Sound/LLoader_Sound_OGG.h"

namespace {

using soundtest::Bytes;
typedef std::vector<std::string> Lines;

const std::string CANT = "Can't handle stream \"t.ogg\". ";
const std::string NOT_OGG = CANT + "It isn't an ogg stream.";
const std::string CORRUPT = CANT + "It is corrupt.";
const std::string MISSING = CANT + "Some data is missing.";
const std::string CORRUPT_OR_MISSING = CANT + "Some data is corrupt or missing.";

const Bytes& Sample()
{
    static const Bytes file = soundtest::EncodeVorbis(soundtest::Tones(2, 20000, 44100), 44100, 0.2f);
    return file;
}

struct Outcome
{
    bool ok;
    Lines messages;
};

template <class Loader = rez::LLoader_Sound_OGG>
Outcome RunLoader(const Bytes& file, bool info, rez::LData_Sound* out = nullptr)
{
    Loader loader;
    testcommon::WarningRecorder recorder;
    soundtest::NamedInput stream(file, "t.ogg");
    rez::LData_Sound local;
    rez::LData_Sound& sound = out ? *out : local;
    const bool ok = info ? loader.LoadInfo(stream, sound) : loader.Load(stream, sound);
    return { ok, recorder.messages };
}

// The file with the bytes of page 'p' replaced (CRC repaired).
Bytes PatchPage(const Bytes& file, size_t p, size_t offset, const Bytes& bytes)
{
    Bytes out = file;
    const std::vector<soundtest::PageSpan> pages = soundtest::Pages(out);
    memcpy(out.data() + pages[p].at + offset, bytes.data(), bytes.size());
    soundtest::RepairCrc(out, pages[p]);
    return out;
}

// The Vorbis headers of Sample(), page by page (libvorbisenc flushes the
// identification header alone, then comment and setup together).
TEST(SoundOggMessages, FailureTable)
{
    const Bytes& file = Sample();
    const std::vector<soundtest::PageSpan> pages = soundtest::Pages(file);
    ASSERT_GT(pages.size(), 4u);
    const size_t headersEnd = pages[1].at + pages[1].headerLength + pages[1].bodyLength;

    Bytes noise(9000);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 131 + 7);
    // After the last page the sync state may already hold up to a refill of
    // what follows; 9000 bytes make sure the next refill is a full one.
    Bytes trailing = file;
    trailing.insert(trailing.end(), noise.begin(), noise.end());
    Bytes shortTrailing = file;
    shortTrailing.insert(shortTrailing.end(), noise.begin(), noise.begin() + 3000);
    // The second header page with its sequence number moved on: a gap.
    Bytes gap = PatchPage(file, 1, 18, { 5, 0, 0, 0 });
    // The first page's packet with a wrong packet type: not a Vorbis header.
    Bytes notVorbis = PatchPage(file, 0, pages[0].headerLength, { 0x05 });
    // The stream structure version must be 0, or libogg refuses the page.
    Bytes version = PatchPage(file, 0, 4, { 1 });
    // A first page whose only packet goes on (lacing 255): no packet yet.
    Bytes unfinished = file;
    unfinished[pages[0].at + 27] = 255;
    unfinished.resize(pages[0].at + 27 + 1 + 255);
    unfinished[pages[0].at + 26] = 1;
    soundtest::RepairCrc(unfinished, { pages[0].at, 28, 255 });
    // A rejected comment header (its packet type byte changed).
    Bytes badComment = PatchPage(file, 1, pages[1].headerLength, { 0x07 });
    // An identification header declaring zero channels.
    Bytes noChannels = PatchPage(file, 0, pages[0].headerLength + 11, { 0 });

    struct Case
    {
        const char* what;
        Bytes file;
        Outcome info, load;
    };
    const Case cases[] = {
        { "1000 bytes of noise", Bytes(noise.begin(), noise.begin() + 1000), { false, {} }, { false, {} } },
        { "9000 bytes of noise", noise, { false, { NOT_OGG } }, { false, { NOT_OGG } } },
        { "not a vorbis header", notVorbis, { false, { CORRUPT } }, { false, { CORRUPT } } },
        { "page version 1", version, { false, { CORRUPT } }, { false, { CORRUPT } } },
        { "no first packet", unfinished, { false, { CORRUPT } }, { false, { CORRUPT } } },
        { "zero channels", noChannels, { false, { CORRUPT } }, { false, { CORRUPT } } },
        { "rejected comment header", badComment, { false, { CORRUPT } }, { false, { CORRUPT } } },
        { "gap among the headers", gap, { false, { CORRUPT_OR_MISSING } }, { false, { CORRUPT_OR_MISSING } } },
        { "only the first page",
          Bytes(file.begin(), file.begin() + long(pages[1].at)),
          { false, { MISSING } },
          { false, { MISSING } } },
        { "second page cut",
          Bytes(file.begin(), file.begin() + long(headersEnd - 10)),
          { false, { MISSING } },
          { false, { MISSING } } },
        { "9000 bytes after the end", trailing, { true, {} }, { false, { NOT_OGG } } },
        { "3000 bytes after the end", shortTrailing, { true, {} }, { true, {} } },
        { "complete", file, { true, {} }, { true, {} } },
    };
    for (const Case& c : cases)
    {
        const Outcome info = RunLoader(c.file, true);
        const Outcome load = RunLoader(c.file, false);
        EXPECT_EQ(info.ok, c.info.ok) << c.what;
        EXPECT_EQ(info.messages, c.info.messages) << c.what;
        EXPECT_EQ(load.ok, c.load.ok) << c.what;
        EXPECT_EQ(load.messages, c.load.messages) << c.what;
    }

    // The trailing data refuses the load, but after the samples were decoded.
    rez::LData_Sound sound;
    EXPECT_FALSE(RunLoader(trailing, false, &sound).ok);
    EXPECT_EQ(sound.frameCount, 20000u);
    ASSERT_NE(sound.samples.Get(), nullptr);
}

// A LoadInfo that reports success without looking, so Load's own header
// checks are the ones that answer.
class TrustingLoader : public rez::LLoader_Sound_OGG
{
public:
    bool LoadInfo(kor::IStream_Input&, rez::LData_Sound& sound) override
    {
        sound.frameCount = 100000;
        return true;
    }
};

TEST(SoundOggMessages, LoadsOwnHeaderMessages)
{
    const Bytes& file = Sample();
    const Bytes gap = PatchPage(file, 1, 18, { 5, 0, 0, 0 });
    EXPECT_EQ(RunLoader<TrustingLoader>(gap, false).messages, Lines{ CORRUPT });
    const Bytes notVorbis = PatchPage(file, 0, soundtest::Pages(file)[0].headerLength, { 0x05 });
    EXPECT_EQ(RunLoader<TrustingLoader>(notVorbis, false).messages, Lines{ CORRUPT });
    const std::vector<soundtest::PageSpan> pages = soundtest::Pages(file);
    EXPECT_EQ(RunLoader<TrustingLoader>(Bytes(file.begin(), file.begin() + long(pages[1].at)), false).messages,
              Lines{ MISSING });
    Bytes noise(5000, 0x33);
    EXPECT_EQ(RunLoader<TrustingLoader>(noise, false).messages, Lines{ NOT_OGG });
    // No page in a short stream: true, with an empty record.
    rez::LData_Sound empty;
    EXPECT_TRUE(RunLoader<TrustingLoader>(Bytes(100, 0x33), false, &empty).ok);
    EXPECT_EQ(empty.frameCount, 0u);
    EXPECT_NE(empty.samples.Get(), nullptr);
}

TEST(SoundOggMessages, LoadStartsWhereTheStreamStood)
{
    // 300 bytes before the file: Load from position 300 decodes the file
    // from there, whatever LoadInfo's scan read.
    Bytes prefixed(300, 0x11);
    prefixed.insert(prefixed.end(), Sample().begin(), Sample().end());
    soundtest::NamedInput stream(prefixed, "t.ogg");
    stream.Skip(300);
    rez::LLoader_Sound_OGG loader;
    rez::LData_Sound sound, reference;
    EXPECT_TRUE(loader.Load(stream, sound));
    EXPECT_TRUE(stream.GetPosition() > 300);
    soundtest::NamedInput plain(Sample(), "t.ogg");
    EXPECT_TRUE(loader.Load(plain, reference));
    EXPECT_EQ(soundtest::SamplesOf(sound), soundtest::SamplesOf(reference));
}

TEST(SoundOggMessages, IdentificationAndNoWriter)
{
    rez::LLoader_Sound_OGG loader;
    const Bytes bytes = { 'O', 'g', 'g' };
    soundtest::NamedInput shortStream(bytes);
    EXPECT_FALSE(loader.CanLoad(shortStream));
    EXPECT_EQ(shortStream.GetPosition(), 0u);
    soundtest::NamedInput stream(Sample());
    EXPECT_TRUE(loader.CanLoad(stream));
    EXPECT_EQ(stream.GetPosition(), 0u);
    kor::UStream_MemoryOutput out;
    rez::LData_Sound sound;
    EXPECT_FALSE(loader.Save(out, sound, rez::LOptions_Sound()));
    EXPECT_EQ(out.GetArray().Num(), 0);
    EXPECT_FALSE(loader.CanSave(0));
}

} // namespace
