// The reader translator: file lookup, the mapping of each translator format
// into host storage and bitmap information, the widening of 8-bit channels,
// and errors that must end as host results and log entries, never as
// exceptions in the host.
#include "KilnTestPlugin.h"

#include "kor/CoreServices/Interfaces/ICoreServices.h"
#include "kor/CoreServices/Interfaces/ULogMessage.h"
#include "kor/Utils/ErrorDescription.h"

#include "hostsdk_host.h"
#include "max.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace kiln;
namespace p3 = kiln::platform_3dsmax;

namespace {

// Drives the reader translator with a scripted module instead of a real decoder. A test puts a
// size, format and pixel bytes into kilntest::g_reader, or sets its failure flag or hook, then
// makes a translator through the class descriptor and calls GetImageInfo or Load. The checks cover
// what comes back to the host: the result code, the bitmap information, the storage with its
// pixels, and the log. Script, log and temporary file are set up anew before each test. The
// translators belong to the fixture, while a storage returned by Load belongs to the test.
struct ReaderTest : ::testing::Test
{
    void SetUp() override
    {
        p3::Export_LibNumberClasses();
        // The script is a global, so without this reset a failure flag, hook or call count from an
        // earlier test would still act here.
        kilntest::g_reader = kilntest::ReaderScript();
        hostsdk::ClearLog();
        // The file only has to exist. TestReader ignores its stream, so the bytes in it have no
        // effect on the result.
        file = kilntest::MakeTempFile("image.jng");
        bi.SetName(file.c_str());
    }

    // The fixture owns the object, so the pointer stays valid until the test ends. Tests usually
    // take a new reader for each call because a second Load on one object is refused.
    BitmapIO* NewReader()
    {
        auto* io = static_cast<BitmapIO*>(p3::Export_LibClassDesc(kilntest::MODULE_READER)->Create(0));
        objects.emplace_back(io);
        return io;
    }

    // Leaves the failure flag, hook and call counters as they are. The pixel count is not compared
    // with the size, which lets a test script a buffer that is too short. The sizes are cut to 16
    // bits, so 65536 would become 0.
    void Script(HIMAGE_FORMAT format, int w, int h, std::vector<unsigned char> pixels)
    {
        kilntest::g_reader.info.width = static_cast<unsigned short>(w);
        kilntest::g_reader.info.height = static_cast<unsigned short>(h);
        kilntest::g_reader.info.format = format;
        kilntest::g_reader.pixels = std::move(pixels);
    }

    struct Deleter
    {
        void operator()(BitmapIO* io) const { p3::DestroyImageTranslator(io); }
    };
    std::vector<std::unique_ptr<BitmapIO, Deleter>> objects;
    std::string file;
    BitmapInfo bi;
    BitmapManager manager;
};

struct StorageDeleter
{
    void operator()(BitmapStorage* s) const { delete s; }
};
using StoragePtr = std::unique_ptr<BitmapStorage, StorageDeleter>;

// A failed read is recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value. The caller's comparison therefore still runs after a failure.
BMM_Color_64 PixelAt(BitmapStorage* s, int x, int y)
{
    BMM_Color_64 c;
    EXPECT_TRUE(s->GetPixels(x, y, 1, &c));
    return c;
}

} // namespace

TEST_F(ReaderTest, DescribesItselfFromThePluginInfo)
{
    BitmapIO* io = NewReader();
    EXPECT_EQ(io->ExtCount(), 1);
    EXPECT_STREQ(io->Ext(0), "jng");
    // An index past the single extension still answers with that extension.
    EXPECT_STREQ(io->Ext(5), "jng");
    EXPECT_EQ(io->Capability(), 5u);
    // The long and the short description both come from the one description string in
    // InitializePlugin.
    EXPECT_STREQ(io->LongDesc(), "Desc");
    EXPECT_STREQ(io->ShortDesc(), "Desc");
    EXPECT_STREQ(io->AuthorName(), "Author");
    EXPECT_STREQ(io->CopyrightMessage(), "");
    EXPECT_STREQ(io->OtherMessage1(), "URL");
    EXPECT_STREQ(io->OtherMessage2(), "");
    // InitializePlugin sets major 1 and minor 12, and 1 * 100 + 12 gives 112. The suffix "b" has
    // no part in the number.
    EXPECT_EQ(io->Version(), 112u);
    EXPECT_EQ(io->EvaluateConfigure(), 0u);
    EXPECT_EQ(io->LoadConfigure(nullptr), 1);
    EXPECT_EQ(io->SaveConfigure(nullptr), 0);
}

TEST_F(ReaderTest, MissingFileAnswersFileNotFoundAndLogsNothing)
{
    BitmapInfo missing((kilntest::TempDir() + "/none.jng").c_str());
    EXPECT_EQ(NewReader()->GetImageInfo(&missing), BMMRES_FILENOTFOUND);
    // None of the tests expects 99, so a Load that leaves the status untouched fails the check
    // after it.
    BMMRES status = 99;
    EXPECT_EQ(NewReader()->Load(&missing, nullptr, &status), nullptr);
    EXPECT_EQ(status, BMMRES_FILENOTFOUND);
    EXPECT_EQ(hostsdk::LogCount(), 0);
    // Neither module method ran, so the missing file is noticed before the module is called.
    EXPECT_EQ(kilntest::g_reader.readCalls + kilntest::g_reader.readInfoCalls, 0);
}

TEST_F(ReaderTest, EachFormatMapsToItsStorageTypeAndAlphaFlag)
{
    struct Row
    {
        HIMAGE_FORMAT format;
        // The type announced by GetImageInfo and the type made by Load are kept apart because they
        // differ for HIF_RGB8: 24-bit is announced, but the storage is 32-bit.
        int infoType;
        int loadType;
        bool alpha;
        // Bytes per pixel in the module's buffer. HIF_RGB8 also takes four, the last being
        // padding.
        int bytes;
    };
    const Row rows[] = {
        { HIF_RGBA8, BMM_TRUE_32, BMM_TRUE_32, true, 4 },
        { HIF_RGB8, BMM_TRUE_24, BMM_TRUE_32, false, 4 },
        { HIF_RGBA16, BMM_TRUE_64, BMM_TRUE_64, true, 8 },
        { HIF_GRAY8, BMM_GRAY_8, BMM_GRAY_8, false, 1 },
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.format);
        // 3 x 2 is 6 pixels, so the buffer has 24 bytes for the 8-bit colour formats, 48 for
        // HIF_RGBA16 and 6 for grey.
        Script(r.format, 3, 2, std::vector<unsigned char>(6 * r.bytes, 7));
        BitmapInfo info(file.c_str());
        // Aspect and last frame start with values that differ from the expected 1.0 and 0, so the
        // checks below prove that GetImageInfo overwrites them.
        info.SetAspect(2.0f);
        info.SetLastFrame(9);
        EXPECT_EQ(NewReader()->GetImageInfo(&info), BMMRES_SUCCESS);
        EXPECT_EQ(info.Type(), r.infoType);
        EXPECT_EQ(info.Width(), 3);
        EXPECT_EQ(info.Height(), 2);
        EXPECT_EQ(info.Aspect(), 1.0f);
        EXPECT_EQ(info.LastFrame(), 0);
        EXPECT_FALSE(info.TestFlags(MAP_HAS_ALPHA)); // not known before the load

        BitmapInfo load(file.c_str());
        Bitmap* map = manager.NewBitmap();
        BMMRES status = 99;
        StoragePtr storage(NewReader()->Load(&load, map, &status));
        ASSERT_NE(storage, nullptr);
        EXPECT_EQ(status, BMMRES_SUCCESS);
        EXPECT_EQ(load.Type(), r.loadType);
        EXPECT_EQ(storage->Type(), r.loadType);
        EXPECT_EQ(load.TestFlags(MAP_HAS_ALPHA), r.alpha);
        // The alpha flag has to reach both the caller's information and the copy inside the
        // storage.
        EXPECT_EQ(storage->bi.TestFlags(MAP_HAS_ALPHA), r.alpha);
        EXPECT_EQ(storage->bi.Width(), 3);
        manager.DelBitmap(map);
    }
    // A reader that reports no format still succeeds when only information is asked, with
    // BMM_NO_TYPE. Load refuses the same format with BMMRES_INVALIDFORMAT, as a later test checks.
    Script(HIF_NONE, 4, 4, {});
    EXPECT_EQ(NewReader()->GetImageInfo(&bi), BMMRES_SUCCESS);
    EXPECT_EQ(bi.Type(), BMM_NO_TYPE);
}

// Multiplying by 257 maps the 8-bit range exactly onto the 16-bit one: 0 stays 0, 128 becomes
// 32896 and 255 becomes 65535. HIF_RGB8 pixels come out opaque whatever their fourth byte holds,
// here 9 and 0. HIF_RGBA16 words are stored low byte first, so 0x34, 0x12 is 0x1234.
TEST_F(ReaderTest, PixelsArriveWidenedBy257AndSixteenBitWordsUnchanged)
{
    struct Row
    {
        HIMAGE_FORMAT format;
        std::vector<unsigned char> pixels;
        BMM_Color_64 first, second;
    };
    const Row rows[] = {
        { HIF_RGBA8,
          { 255, 255, 255, 255, 1, 2, 3, 0 },
          BMM_Color_64(65535, 65535, 65535, 65535),
          BMM_Color_64(257, 514, 771, 0) },
        { HIF_RGB8,
          { 255, 0, 128, 9, 1, 2, 3, 0 },
          BMM_Color_64(65535, 0, 32896, 65535),
          BMM_Color_64(257, 514, 771, 65535) },
        { HIF_GRAY8, { 255, 128 }, BMM_Color_64(65535, 65535, 65535, 65535), BMM_Color_64(32896, 32896, 32896, 65535) },
        { HIF_RGBA16,
          { 0x34, 0x12, 0xCD, 0xAB, 0x01, 0x00, 0xFF, 0xFF, 0, 1, 0, 2, 0, 3, 0, 0 },
          BMM_Color_64(0x1234, 0xABCD, 1, 65535),
          BMM_Color_64(256, 512, 768, 0) },
    };
    // Written straight into the storage's memory where it lends it, else by pixel puts.
    for (bool lend : { true, false })
        for (const Row& r : rows)
        {
            SCOPED_TRACE(testing::Message() << r.format << (lend ? " into lent memory" : " by pixel puts"));
            hostsdk::SetLendStorageMemory(lend);
            Script(r.format, 2, 1, r.pixels);
            BitmapInfo load(file.c_str());
            BMMRES status = 99;
            StoragePtr storage(NewReader()->Load(&load, nullptr, &status));
            // Lending is switched back on before the ASSERT, which leaves the test on failure and
            // would otherwise carry the setting into later tests.
            hostsdk::SetLendStorageMemory(true);
            ASSERT_NE(storage, nullptr);
            for (int x = 0; x < 2; ++x)
            {
                BMM_Color_64 got = PixelAt(storage.get(), x, 0);
                const BMM_Color_64& want = x ? r.second : r.first;
                EXPECT_EQ(got.r, want.r) << x;
                EXPECT_EQ(got.g, want.g) << x;
                EXPECT_EQ(got.b, want.b) << x;
                EXPECT_EQ(got.a, want.a) << x;
            }
        }
}

TEST_F(ReaderTest, RowsArriveTopFirst)
{
    // Each byte is y * 10 + x, so a pixel tells where it came from. The last one, 21 at x 1 and y
    // 2, must read back as 21 * 257 = 5397; with the rows flipped, y 0 would start with 20 instead
    // of 0.
    Script(HIF_GRAY8, 2, 3, { 0, 1, 10, 11, 20, 21 });
    BMMRES status = 99;
    StoragePtr storage(NewReader()->Load(&bi, nullptr, &status));
    ASSERT_NE(storage, nullptr);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(PixelAt(storage.get(), x, y).r, (y * 10 + x) * 257);
}

TEST_F(ReaderTest, ModuleFailureAndUnknownFormatsAnswerTheirCodes)
{
    kilntest::g_reader.fail = true;
    EXPECT_EQ(NewReader()->GetImageInfo(&bi), BMMRES_ERRORTAKENCARE);
    BMMRES status = 99;
    EXPECT_EQ(NewReader()->Load(&bi, nullptr, &status), nullptr);
    EXPECT_EQ(status, BMMRES_ERRORTAKENCARE);
    // The module said nothing: each call leaves one warning naming the file.
    ASSERT_EQ(hostsdk::LogCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(hostsdk::LogAt(i).type, SYSLOG_WARN);
        EXPECT_NE(hostsdk::LogAt(i).text.find("File \"" + file + "\" could not be loaded"), std::string::npos)
            << hostsdk::LogAt(i).text;
    }

    // A module that reported its own warning gets no second one.
    hostsdk::ClearLog();
    // The failure flag is still set, so the module first logs its reason and then returns a
    // failure. Two calls must leave two entries; a warning added by the translator would make it
    // four.
    kilntest::g_reader.hook = [] {
        kor::ULogMessage message(kor::g_getCoreServices().GetLog(7), "the module's own reason");
    };
    EXPECT_EQ(NewReader()->GetImageInfo(&bi), BMMRES_ERRORTAKENCARE);
    EXPECT_EQ(NewReader()->Load(&bi, nullptr, &status), nullptr);
    ASSERT_EQ(hostsdk::LogCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(hostsdk::LogAt(i).text.find("the module's own reason"), std::string::npos) << hostsdk::LogAt(i).text;

    hostsdk::ClearLog();
    kilntest::g_reader.hook = nullptr;
    kilntest::g_reader.fail = false;
    // The value 9 matches none of the formats mapped above. It gets past the module, which now
    // succeeds, and has to be refused by the translator itself.
    Script(static_cast<HIMAGE_FORMAT>(9), 1, 1, { 1, 2, 3, 4 });
    // Taken before the refused loads so that a storage made and then forgotten shows up as a
    // higher count at the end.
    const long storages = hostsdk::LiveStorages();
    EXPECT_EQ(NewReader()->GetImageInfo(&bi), BMMRES_INVALIDFORMAT);
    EXPECT_EQ(NewReader()->Load(&bi, nullptr, &status), nullptr);
    EXPECT_EQ(status, BMMRES_INVALIDFORMAT);
    Script(HIF_NONE, 1, 1, {});
    EXPECT_EQ(NewReader()->Load(&bi, nullptr, &status), nullptr);
    EXPECT_EQ(status, BMMRES_INVALIDFORMAT);
    EXPECT_EQ(hostsdk::LiveStorages(), storages);
    // An unusable format is answered by its code alone. Unlike a module failure, it leaves no log
    // entry.
    EXPECT_EQ(hostsdk::LogCount(), 0);
}

TEST_F(ReaderTest, SecondLoadOnOneObjectIsRefusedWithoutReading)
{
    Script(HIF_GRAY8, 1, 1, { 5 });
    BitmapIO* io = NewReader();
    BMMRES status = 99;
    StoragePtr first(io->Load(&bi, nullptr, &status));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(io->OpenMode(), BMM_OPEN_R);
    // The refusal comes before the module is called, which is why the read count below is still 1.
    EXPECT_EQ(io->Load(&bi, nullptr, &status), nullptr);
    EXPECT_EQ(status, BMMRES_IOERROR);
    EXPECT_EQ(kilntest::g_reader.readCalls, 1);
    EXPECT_EQ(io->GetImageInfo(&bi), BMMRES_SUCCESS); // info may still be asked
}

// The two failures are injected separately, first when the storage is created and then when it is
// allocated. Both must answer the same code, and the live count at the end shows that neither path
// leaves a storage behind.
TEST_F(ReaderTest, StorageThatCannotBeMadeAnswersMemoryError)
{
    Script(HIF_RGBA8, 1, 1, { 1, 2, 3, 4 });
    const long storages = hostsdk::LiveStorages();
    BMMRES status = 99;
    hostsdk::FailStorageCreations(1);
    EXPECT_EQ(NewReader()->Load(&bi, nullptr, &status), nullptr);
    EXPECT_EQ(status, BMMRES_MEMORYERROR);
    hostsdk::FailStorageAllocations(1);
    EXPECT_EQ(NewReader()->Load(&bi, nullptr, &status), nullptr);
    EXPECT_EQ(status, BMMRES_MEMORYERROR);
    EXPECT_EQ(hostsdk::LiveStorages(), storages);
}

TEST_F(ReaderTest, ExceptionsBecomeErrorEntriesAndErrorTakenCare)
{
    struct Row
    {
        const char* name;
        // Runs as the hook inside ReadInfo and Read, so the exception starts in the module while
        // the translator is calling it. One GetImageInfo and one Load give the two log entries
        // expected below.
        std::function<void()> raise;
        const char* logged;
    };
    const Row rows[] = {
        { "assure",
          [] {
              KOR_OPERATION("Module::Read");
              assure(1 == 2);
          },
          "'assure' failed: 1 == 2" },
        { "other", [] { throw std::runtime_error("boom"); }, "unknown error" },
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        hostsdk::ClearLog();
        kilntest::g_reader.hook = r.raise;
        EXPECT_EQ(NewReader()->GetImageInfo(&bi), BMMRES_ERRORTAKENCARE);
        BMMRES status = 99;
        const long storages = hostsdk::LiveStorages();
        EXPECT_EQ(NewReader()->Load(&bi, nullptr, &status), nullptr);
        EXPECT_EQ(status, BMMRES_ERRORTAKENCARE);
        EXPECT_EQ(hostsdk::LiveStorages(), storages);
        ASSERT_EQ(hostsdk::LogCount(), 2);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(hostsdk::LogAt(i).type, SYSLOG_ERROR);
            EXPECT_NE(hostsdk::LogAt(i).text.find(r.logged), std::string::npos) << hostsdk::LogAt(i).text;
        }
    }
}

// A 4 x 4 image of HIF_RGBA8 needs 64 bytes and the module delivers 4. The module itself reports
// success, so the translator has to notice the difference. It leaves one entry of type error, not
// the warning that a plain module failure gets.
TEST_F(ReaderTest, ShortPixelBufferIsAnErrorNotAnOverread)
{
    Script(HIF_RGBA8, 4, 4, { 1, 2, 3, 4 }); // 1 pixel of 16
    BMMRES status = 99;
    EXPECT_EQ(NewReader()->Load(&bi, nullptr, &status), nullptr);
    EXPECT_EQ(status, BMMRES_ERRORTAKENCARE);
    ASSERT_EQ(hostsdk::LogCount(), 1);
    EXPECT_EQ(hostsdk::LogAt(0).type, SYSLOG_ERROR);
}
