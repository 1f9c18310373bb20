// The writer translator: open, the route each storage type and alpha take
// into a translator buffer, frame numbers in output names, and failures that
// end in the host's error processing.
#include "KilnTestPlugin.h"

#include "kor/Utils/ErrorDescription.h"

#include "hostsdk_host.h"
#include "max.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace kiln;
namespace p3 = kiln::platform_3dsmax;
using Writer = p3::HPluginModule_ImageTranslator_Writer;

namespace {

// A storage of a type the host cannot make, to reach the writer's refusal.
class OddStorage : public BitmapStorage
{
public:
    explicit OddStorage(int type) : m_type(type) {}
    int Type() override { return m_type; }
    // Takes over the size without reserving any pixels and reports success, so the bitmap looks
    // complete apart from its type.
    int Allocate(BitmapInfo* info, BitmapManager*, int) override
    {
        bi.CopyImageInfo(info);
        return 1;
    }
    // Claims to be allocated, which leaves the type as the reason for the writer to refuse it.
    int IsAllocated() override { return 1; }
    int GetPixels(int, int, int, BMM_Color_64*) override { return 0; }
    int PutPixels(int, int, int, const BMM_Color_64*) override { return 0; }
    int Get16Gray(int, int, int, unsigned short*) override { return 0; }
    int Put16Gray(int, int, int, const unsigned short*) override { return 0; }

private:
    int m_type;
};

// Runs the writer translator on small host bitmaps and looks at what TestWriter recorded in
// kilntest::g_writer. TearDown deletes the bitmaps before the fixture's members are destroyed, so
// a translator is destroyed after the bitmap it was opened with is gone.
struct WriterTest : ::testing::Test
{
    void SetUp() override
    {
        p3::Export_LibNumberClasses();
        kilntest::g_writer = kilntest::WriterScript();
        hostsdk::ClearLog();
        out = kilntest::TempDir() + "/out.jng";
        // With the old file removed, a later check that it exists proves that this test wrote it.
        std::filesystem::remove(out);
    }
    void TearDown() override
    {
        for (Bitmap* m : maps)
            manager.DelBitmap(m);
    }

    BitmapIO* NewWriter()
    {
        auto* io = static_cast<BitmapIO*>(p3::Export_LibClassDesc(kilntest::MODULE_WRITER)->Create(0));
        objects.emplace_back(io);
        return io;
    }

    // A 2 x 1 bitmap of the type, with two distinct pixels.
    Bitmap* MakeBitmap(int type, bool alpha)
    {
        BitmapInfo info(out.c_str());
        info.SetWidth(2);
        info.SetHeight(1);
        info.SetType(type);
        if (alpha)
            info.SetFlags(MAP_HAS_ALPHA);
        Bitmap* map = manager.Create(&info);
        EXPECT_NE(map, nullptr);
        // The first two channels are 255 * 257 and 128 * 257, so they narrow to exactly 255 and
        // 128. Alpha 65280 is 0xFF00: its high byte is 255, while a division by 257 would give
        // 254. The route test expects 255 from 32-bit storage and the bytes 0x00, 0xFF from 64-bit
        // storage.
        const BMM_Color_64 pixels[2] = { BMM_Color_64(65535, 32896, 0, 65280), BMM_Color_64(257, 514, 771, 1028) };
        map->PutPixels(0, 0, 2, pixels);
        maps.push_back(map);
        return map;
    }

    // The name is taken from the out member at the time of the call, so a test may change it
    // beforehand. Opening has to succeed even for a path that cannot be written, because the file
    // is only created by Write.
    BMMRES WriteBitmap(Bitmap* map, int frame = BMM_SINGLEFRAME)
    {
        BitmapInfo info(out.c_str());
        info.SetWidth(2);
        info.SetHeight(1);
        BitmapIO* io = NewWriter();
        EXPECT_EQ(io->OpenOutput(&info, map), BMMRES_SUCCESS);
        return io->Write(frame);
    }

    struct Deleter
    {
        void operator()(BitmapIO* io) const { p3::DestroyImageTranslator(io); }
    };
    std::vector<std::unique_ptr<BitmapIO, Deleter>> objects;
    std::vector<Bitmap*> maps;
    BitmapManager manager;
    std::string out;
};

} // namespace

TEST(KilnWriterNames, FrameNumberGoesIntoTheFileNamePartOnly)
{
    struct Row
    {
        const char* name;
        int frame;
        const char* expected;
    };
    // The number goes before the last dot of the last path part, or to the end if that part has no
    // dot. In "dir.x/a" the dot belongs to the directory, so frame 7 gives "dir.x/a7". Slash and
    // backslash both end a directory. Frame 0 is a real frame and is written out; only
    // BMM_SINGLEFRAME leaves the name as it is.
    const Row rows[] = {
        { "a.jng", BMM_SINGLEFRAME, "a.jng" },
        { "a.jng", 7, "a7.jng" },
        { "a.jng", -3, "a-3.jng" },
        { "a", 7, "a7" },
        { "a.b.jng", 12, "a.b12.jng" },
        { "dir.x/a", 7, "dir.x/a7" },
        { "dir.x/a.jng", 0, "dir.x/a0.jng" },
        { "c:\\dir.x\\a", 7, "c:\\dir.x\\a7" },
        { "dir/", 3, "dir/3" },
    };
    for (const Row& r : rows)
        EXPECT_STREQ(Writer::FrameFileName(r.name, r.frame).GetText(), r.expected) << r.name << " " << r.frame;
}

TEST_F(WriterTest, DescribesItselfAndCannotRead)
{
    BitmapIO* io = NewWriter();
    EXPECT_EQ(io->Capability(), 6u);
    BitmapInfo info(out.c_str());
    EXPECT_EQ(io->GetImageInfo(&info), BMMRES_NODRIVER);
    // The writer's Load returns null without touching the status, so the 42 must survive.
    BMMRES status = 42;
    EXPECT_EQ(io->Load(&info, nullptr, &status), nullptr);
    EXPECT_EQ(status, 42);
}

TEST_F(WriterTest, OpenOutputOnceAndCloseReportsIt)
{
    Bitmap* map = MakeBitmap(BMM_TRUE_32, false);
    BitmapIO* io = NewWriter();
    EXPECT_EQ(io->Close(0), 0);
    BitmapInfo first(out.c_str());
    first.SetWidth(2);
    first.SetHeight(1);
    // An arbitrary handle value that is only compared, never used as a window. It shows that the
    // information passed to OpenOutput arrives in the translator's own copy.
    first.SetUpdateWindow(reinterpret_cast<HostWindow>(0x1234));
    // The counter is not reset between tests, so the checks use the difference from here.
    const int errors = hostsdk::ImageIOErrorCalls();
    // The refused call does not use up the one permitted open: the next call on the same object
    // succeeds.
    EXPECT_EQ(io->OpenOutput(&first, nullptr), BMMRES_INTERNALERROR); // no bitmap
    EXPECT_EQ(io->OpenOutput(&first, map), BMMRES_SUCCESS);
    EXPECT_EQ(io->Info()->GetUpdateWindow(), reinterpret_cast<HostWindow>(0x1234));
    EXPECT_EQ(io->Close(0), 1);
    BitmapInfo second("other.jng");
    EXPECT_EQ(io->OpenOutput(&second, map), BMMRES_INTERNALERROR);
    // The refused second open leaves the name from the first in place.
    EXPECT_STREQ(io->Info()->Name(), out.c_str());
    // The two errors are the open without a bitmap and the second open. The count is checked
    // before the last write below, which fails as well.
    EXPECT_EQ(hostsdk::ImageIOErrorCalls(), errors + 2);
    EXPECT_EQ(hostsdk::LastImageIOError(), BMMRES_INTERNALERROR);
    EXPECT_EQ(NewWriter()->Write(BMM_SINGLEFRAME), BMMRES_INTERNALERROR); // never opened
}

TEST_F(WriterTest, StorageTypeAndAlphaChooseTheRoute)
{
    struct Row
    {
        int type;
        bool alpha;
        HIMAGE_FORMAT format;
        // The expected leading bytes of the buffer. An empty list skips this comparison, and the
        // row then checks format and size, plus the alpha word for 16-bit grey.
        std::vector<unsigned char> firstPixel;
    };
    const Row rows[] = {
        { BMM_TRUE_32, true, HIF_RGBA8, { 255, 128, 0, 255 } },
        { BMM_TRUE_32, false, HIF_RGB8, { 255, 128, 0 } },
        { BMM_TRUE_24, false, HIF_RGB8, { 255, 128, 0 } },
        { BMM_TRUE_64, true, HIF_RGBA16, { 0xFF, 0xFF, 0x80, 0x80, 0, 0, 0x00, 0xFF } },
        { BMM_TRUE_48, false, HIF_RGBA16, { 0xFF, 0xFF, 0x80, 0x80, 0, 0, 0xFF, 0xFF } },
        // 16-bit grey without alpha: the 64-bit route with alpha forced opaque
        { BMM_GRAY_16, false, HIF_RGBA16, {} },
        { BMM_GRAY_8, false, HIF_GRAY8, {} },
        { BMM_FLOAT_RGBA_32, false, HIF_RGB8, { 255, 128, 0 } },
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.type);
        // Reset for each row so that exactly one call is expected and no pixels remain from the
        // row before.
        kilntest::g_writer = kilntest::WriterScript();
        EXPECT_EQ(WriteBitmap(MakeBitmap(r.type, r.alpha)), BMMRES_SUCCESS);
        ASSERT_EQ(kilntest::g_writer.calls, 1);
        EXPECT_EQ(kilntest::g_writer.info.format, r.format);
        EXPECT_EQ(kilntest::g_writer.info.width, 2);
        EXPECT_EQ(kilntest::g_writer.info.height, 1);
        ASSERT_EQ(kilntest::g_writer.pixels.size(), 2u * HImageBytesPerPixel(r.format));
        for (size_t i = 0; i < r.firstPixel.size(); ++i)
            EXPECT_EQ(kilntest::g_writer.pixels[i], r.firstPixel[i]) << i;
        // Bytes 6 and 7 are the fourth 16-bit word of the first pixel, its alpha. Both being 0xFF
        // means 65535, fully opaque.
        if (r.type == BMM_GRAY_16)
        {
            EXPECT_EQ(kilntest::g_writer.pixels[6], 0xFF);
            EXPECT_EQ(kilntest::g_writer.pixels[7], 0xFF);
        }
        EXPECT_TRUE(std::filesystem::exists(out));
    }
}

TEST_F(WriterTest, GreyRouteDividesBy257)
{
    BitmapInfo info(out.c_str());
    info.SetWidth(3);
    info.SetHeight(1);
    info.SetType(BMM_GRAY_8);
    Bitmap* map = manager.Create(&info);
    maps.push_back(map);
    // 8-bit grey storage keeps the high bytes 255, 254 and 1 and gives them back times 257.
    const unsigned short greys[3] = { 65535, 65279, 256 };
    map->Storage()->Put16Gray(0, 0, 3, greys);
    BitmapIO* io = NewWriter();
    ASSERT_EQ(io->OpenOutput(&info, map), BMMRES_SUCCESS);
    EXPECT_EQ(io->Write(BMM_SINGLEFRAME), BMMRES_SUCCESS);
    EXPECT_EQ(kilntest::g_writer.info.format, HIF_GRAY8);
    // Traced for the middle value: 65279 is 0xFEFF, its high byte 254 is kept and read back as 254
    // * 257 = 65278, and dividing by 257 gives 254 again.
    EXPECT_EQ(kilntest::g_writer.pixels, (std::vector<unsigned char>{ 255, 254, 1 }));
}

TEST(KilnImageSize, SixteenBitSidesOnly)
{
    // The one rule readers and the writer apply before a size becomes 16 bits.
    struct Case
    {
        // 64 bits wide so that the cases above 32 bits arrive whole. Cut to 32 bits, 1 << 32 would
        // become 0 and seem to fit. Zero and 65535 are both inside the range.
        long long width, height;
        bool fits;
    } cases[] = {
        { 0, 0, true },   { 65535, 65535, true }, { 65536, 1, false },     { 1, 65536, false },
        { -1, 1, false }, { 1, -1, false },       { 1ll << 32, 1, false }, { 65536 + (1ll << 32), 1, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HImageSizeFits(c.width, c.height), c.fits) << c.width << "x" << c.height;
}

TEST_F(WriterTest, TheLargestSideTheHostCarriesIsWrittenUnwrapped)
{
    // The host's bitmap information holds 16-bit sizes, so 65535 is the
    // largest a writer can be handed; it reaches the module whole.
    for (int horizontal = 0; horizontal < 2; ++horizontal)
    {
        kilntest::g_writer = kilntest::WriterScript();
        BitmapInfo info(out.c_str());
        info.SetWidth(horizontal ? 65535 : 1);
        info.SetHeight(horizontal ? 1 : 65535);
        info.SetType(BMM_TRUE_32);
        Bitmap* map = manager.Create(&info);
        ASSERT_NE(map, nullptr);
        maps.push_back(map);
        BitmapIO* io = NewWriter();
        ASSERT_EQ(io->OpenOutput(&info, map), BMMRES_SUCCESS);
        EXPECT_EQ(io->Write(BMM_SINGLEFRAME), BMMRES_SUCCESS);
        EXPECT_EQ(kilntest::g_writer.info.width, horizontal ? 65535 : 1);
        EXPECT_EQ(kilntest::g_writer.info.height, horizontal ? 1 : 65535);
        // No alpha flag is set, so the format is HIF_RGB8, which still takes 4 bytes per pixel:
        // 65535 * 4 = 262140 bytes.
        EXPECT_EQ(kilntest::g_writer.pixels.size(), 65535u * 4u);
    }
}

TEST_F(WriterTest, FrameNumberNamesTheFile)
{
    const std::string framed = kilntest::TempDir() + "/out7.jng";
    std::filesystem::remove(framed);
    EXPECT_EQ(WriteBitmap(MakeBitmap(BMM_TRUE_32, true), 7), BMMRES_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(framed));
    // SetUp removed the plain name, so its absence shows that the frame number replaced the name
    // instead of adding a second file.
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(WriterTest, FailuresGoThroughTheHostsErrorProcessing)
{
    Bitmap* map = MakeBitmap(BMM_TRUE_32, true);
    const int errors = hostsdk::ImageIOErrorCalls();

    kilntest::g_writer.fail = true;
    EXPECT_EQ(WriteBitmap(map), BMMRES_INTERNALERROR);
    // These are the 4 bytes TestWriter writes before it returns the failure.
    EXPECT_EQ(std::filesystem::file_size(out), 4u); // what the module wrote stays

    kilntest::g_writer = kilntest::WriterScript();
    // The directory does not exist, so the output file cannot be created and the write ends before
    // the module is called.
    out = kilntest::TempDir() + "/no such dir/out.jng";
    EXPECT_EQ(WriteBitmap(map), BMMRES_INTERNALERROR);
    EXPECT_EQ(kilntest::g_writer.calls, 0);
    EXPECT_EQ(hostsdk::ImageIOErrorCalls(), errors + 2);
    EXPECT_EQ(hostsdk::LastImageIOError(), BMMRES_INTERNALERROR);
}

TEST_F(WriterTest, ExceptionsAndUnwritableStorageEndAsErrors)
{
    // TestWriter runs the hook after it has recorded the call, so the exception leaves the module
    // in the middle of a write.
    kilntest::g_writer.hook = [] {
        KOR_OPERATION("Module::Write");
        KOR_RAISE("encoder broke");
    };
    const int errors = hostsdk::ImageIOErrorCalls();
    EXPECT_EQ(WriteBitmap(MakeBitmap(BMM_TRUE_32, true)), BMMRES_INTERNALERROR);
    ASSERT_GE(hostsdk::LogCount(), 1);
    EXPECT_EQ(hostsdk::LogAt(0).type, SYSLOG_ERROR);
    EXPECT_NE(hostsdk::LogAt(0).text.find("encoder broke"), std::string::npos);

    kilntest::g_writer = kilntest::WriterScript();
    hostsdk::ClearLog();
    Bitmap* odd = manager.NewBitmap();
    maps.push_back(odd);
    auto* storage = new OddStorage(BMM_YUV_422);
    BitmapInfo info(out.c_str());
    info.SetWidth(2);
    info.SetHeight(1);
    // Gives the storage its 2 x 1 size before the bitmap takes it, so the write gets as far as the
    // choice of route.
    storage->Allocate(&info, &manager, BMM_OPEN_W);
    odd->SetStorage(storage);
    EXPECT_EQ(WriteBitmap(odd), BMMRES_INTERNALERROR);
    // The unknown storage type is refused before any pixels are handed to the module.
    EXPECT_EQ(kilntest::g_writer.calls, 0);
    ASSERT_GE(hostsdk::LogCount(), 1);
    EXPECT_NE(hostsdk::LogAt(0).text.find("'assure' failed: false"), std::string::npos);
    // One error for the exception and one for the refused storage: each failed write is reported
    // to the host once.
    EXPECT_EQ(hostsdk::ImageIOErrorCalls(), errors + 2);
}
