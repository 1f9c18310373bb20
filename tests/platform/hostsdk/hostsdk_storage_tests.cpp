// Bitmap information and storage of the host SDK stand-in: which storage types exist,
// what a pixel put keeps per type, 16-bit grey, bounds, and the bitmap manager's ownership.
#include <gtest/gtest.h>

#include "bitmap.h"
#include "hostsdk_host.h"

#include <vector>

namespace {

// Describes an image without allocating anything. SetFlags adds to the flags already there, so the
// result holds just the given ones only because the information is new. Tests further down rely on
// the name "x.img".
BitmapInfo Info(int w, int h, int type, unsigned int flags = 0)
{
    BitmapInfo bi("x.img");
    bi.SetWidth(static_cast<unsigned short>(w));
    bi.SetHeight(static_cast<unsigned short>(h));
    bi.SetType(type);
    bi.SetFlags(flags);
    return bi;
}

TEST(HostSdkStorage, CreatesExactlyTheSupportedTypes)
{
    const int made[] = { BMM_LINE_ART, BMM_GRAY_8,  BMM_GRAY_16, BMM_TRUE_16,       BMM_TRUE_32,
                         BMM_TRUE_64,  BMM_TRUE_24, BMM_TRUE_48, BMM_FLOAT_RGBA_32, BMM_FLOAT_GRAY_32 };
    const int refused[] = { BMM_NO_TYPE,   BMM_PALETTED,   BMM_YUV_422,    BMM_BMP_4, BMM_PAD_24, BMM_LOGLUV_32,
                            BMM_LOGLUV_24, BMM_LOGLUV_24A, BMM_REALPIX_32, 19,        -1 };
    // The baseline for both loops. A refused type must not leave a counted storage behind, which
    // the last check of the test confirms.
    long live = hostsdk::LiveStorages();
    for (int type : made)
    {
        BitmapStorage* s = BMMCreateStorage(TheManager, type);
        ASSERT_NE(s, nullptr) << type;
        EXPECT_EQ(s->Type(), type);
        // Creation fixes the type only; the size, manager, open mode and pixel memory arrive with
        // Allocate.
        EXPECT_FALSE(s->IsAllocated());
        BitmapInfo bi = Info(4, 3, type);
        ASSERT_TRUE(s->Allocate(&bi, TheManager, BMM_OPEN_R)) << type;
        EXPECT_TRUE(s->IsAllocated());
        EXPECT_EQ(s->Width(), 4);
        EXPECT_EQ(s->Height(), 3);
        EXPECT_EQ(s->Manager(), TheManager);
        EXPECT_EQ(s->OpenMode(), BMM_OPEN_R);
        // Stays at one above the baseline in each round because the storage is deleted before the
        // next one is made.
        EXPECT_EQ(hostsdk::LiveStorages(), live + 1);
        delete s;
    }
    // The list ends with two plain numbers, so values without a named constant are refused as
    // well. BMMStorageTypeSupported has to agree with what creation does.
    for (int type : refused)
    {
        EXPECT_EQ(BMMCreateStorage(TheManager, type), nullptr) << type;
        EXPECT_FALSE(BMMStorageTypeSupported(type));
    }
    EXPECT_EQ(hostsdk::LiveStorages(), live);
}

// One pixel written as put, the 16-bit channels read back as got, and the value Get16Gray gives
// for the same stored pixel.
struct PutCase
{
    int type;
    BMM_Color_64 put;
    BMM_Color_64 got;
    unsigned short grey;
};

TEST(HostSdkStorage, PixelPutKeepsTheChannelsOfTheType)
{
    // Grey is weighted from the channels as stored, not as put, by 0.299, 0.587 and 0.114. For
    // BMM_TRUE_32 that is 0.299 × 65535 + 0.587 × 32896 + 0 = 38904.9, so 38905. In BMM_TRUE_16,
    // green 32768 × 31 / 65535 is just above 15.5 and becomes 16, binary 10000; repeated over 16
    // bits this reads 1000010000100001, which is 33825.
    const PutCase cases[] = {
        // 8-bit colour with alpha: the high byte of each word, read back times 257.
        { BMM_TRUE_32, { 65280, 32896, 1, 256 }, { 65535, 32896, 0, 257 }, 38905 },
        { BMM_TRUE_64, { 1, 2, 3, 4 }, { 1, 2, 3, 4 }, 2 },
        // Colour without alpha: alpha reads as opaque.
        { BMM_TRUE_24, { 0x1234, 0xABCD, 0xFF00, 7 }, { 0x1212, 0xABAB, 0xFFFF, 65535 }, 34651 },
        { BMM_TRUE_48, { 65535, 0, 0, 0 }, { 65535, 0, 0, 65535 }, 19595 },
        // Five bits per colour (nearest, widened by repeating the bits) and one alpha bit.
        { BMM_TRUE_16, { 65535, 32768, 0, 32768 }, { 65535, 33825, 0, 65535 }, 39450 },
        // Floats keep every 16-bit value.
        { BMM_FLOAT_RGBA_32, { 1, 2, 65534, 40000 }, { 1, 2, 65534, 40000 }, 7472 },
        // Grey: the luminance in all three, exact for equal channels; 8-bit grey keeps its high byte.
        { BMM_GRAY_8, { 65280, 65280, 65280, 0 }, { 65535, 65535, 65535, 65535 }, 65535 },
        { BMM_GRAY_8, { 32896, 32896, 32896, 0 }, { 32896, 32896, 32896, 65535 }, 32896 },
        { BMM_GRAY_16, { 1000, 2000, 3000, 0 }, { 1815, 1815, 1815, 65535 }, 1815 },
        { BMM_FLOAT_GRAY_32, { 1000, 2000, 3000, 0 }, { 1815, 1815, 1815, 65535 }, 1815 },
        // Line art: black or white.
        { BMM_LINE_ART, { 32768, 32768, 32768, 0 }, { 65535, 65535, 65535, 65535 }, 65535 },
        { BMM_LINE_ART, { 32767, 32767, 32767, 0 }, { 0, 0, 0, 65535 }, 0 },
    };
    for (const PutCase& c : cases)
    {
        BitmapStorage* s = BMMCreateStorage(TheManager, c.type);
        ASSERT_NE(s, nullptr);
        BitmapInfo bi = Info(2, 2, c.type);
        ASSERT_TRUE(s->Allocate(&bi, TheManager, BMM_OPEN_R));
        BMM_Color_64 zero;
        ASSERT_TRUE(s->GetPixels(1, 1, 1, &zero));
        // Alpha is left out of the sum, since types without an alpha channel read as opaque even
        // when new.
        EXPECT_EQ(zero.r + zero.g + zero.b, 0) << "new storage starts black";
        // The last pixel of a 2 × 2 image has both coordinates nonzero, so a wrong row offset
        // would show.
        ASSERT_TRUE(s->PutPixels(1, 1, 1, &c.put));
        BMM_Color_64 got;
        ASSERT_TRUE(s->GetPixels(1, 1, 1, &got));
        EXPECT_EQ(got.r, c.got.r) << c.type;
        EXPECT_EQ(got.g, c.got.g) << c.type;
        EXPECT_EQ(got.b, c.got.b) << c.type;
        EXPECT_EQ(got.a, c.got.a) << c.type;
        // None of the expected greys is 1, so a call that reports success without writing is
        // caught.
        unsigned short grey = 1;
        ASSERT_TRUE(s->Get16Gray(1, 1, 1, &grey));
        EXPECT_EQ(grey, c.grey) << c.type;
        delete s;
    }
}

TEST(HostSdkStorage, StorageMemoryIsLaidOutAsTheTypeHoldsIt)
{
    // What a pixel put leaves in the lent memory, one pixel of each lending type.
    struct Case
    {
        int type;
        // The length also serves as the size of a pixel when the offsets are computed below.
        std::vector<unsigned char> bytes; // little-endian words, floats as their bytes
    } cases[] = {
        { BMM_TRUE_32, { 0x12, 0x34, 0x56, 0x78 } },
        { BMM_TRUE_24, { 0x12, 0x34, 0x56 } },
        { BMM_GRAY_8, { 0x12 } },
        { BMM_TRUE_64, { 0x78, 0x12, 0x9A, 0x34, 0xBC, 0x56, 0xDE, 0x78 } },
        { BMM_TRUE_48, { 0x78, 0x12, 0x9A, 0x34, 0xBC, 0x56 } },
        { BMM_GRAY_16, { 0x78, 0x12 } },
    };
    // The two bytes of each channel differ, which makes both truncation and byte order visible:
    // red 0x1278 is 0x12 in an 8-bit type and 0x78, 0x12 in a 16-bit one.
    const BMM_Color_64 colour(0x1278, 0x349A, 0x56BC, 0x78DE);
    for (const Case& c : cases)
    {
        BitmapStorage* s = BMMCreateStorage(TheManager, c.type);
        int type = -1;
        EXPECT_EQ(s->GetStoragePtr(&type), nullptr) << "not allocated";
        EXPECT_EQ(type, BMM_NO_TYPE);
        BitmapInfo bi = Info(2, 2, c.type);
        ASSERT_TRUE(s->Allocate(&bi, TheManager, BMM_OPEN_R));
        // One or two bytes a pixel means a grey type here. Equal channels have themselves as
        // luminance, so the expected bytes come straight from 0x1278 and not from a weighted mix.
        const BMM_Color_64 put =
            c.bytes.size() == 1 || c.bytes.size() == 2 ? BMM_Color_64(colour.r, colour.r, colour.r, 0) : colour;
        ASSERT_TRUE(s->PutPixels(1, 1, 1, &put));
        const unsigned char* memory = static_cast<const unsigned char*>(s->GetStoragePtr(&type));
        ASSERT_NE(memory, nullptr) << c.type;
        EXPECT_EQ(type, c.type);
        const size_t pixel = c.bytes.size();
        // Pixel (1, 1) is index 1 × 2 + 1 = 3, which holds only if the top row comes first and
        // rows follow each other without padding. For BMM_TRUE_24 it fills bytes 9 to 11, and
        // bytes 0 to 8 must still be zero.
        EXPECT_EQ(std::vector<unsigned char>(memory + 3 * pixel, memory + 4 * pixel), c.bytes) << c.type;
        EXPECT_EQ(std::vector<unsigned char>(memory, memory + 3 * pixel), std::vector<unsigned char>(3 * pixel, 0))
            << "the rest stays black";
        delete s;
    }
    {
        BitmapStorage* s = BMMCreateStorage(TheManager, BMM_TRUE_32);
        BitmapInfo bi = Info(2, 2, BMM_TRUE_32);
        ASSERT_TRUE(s->Allocate(&bi, TheManager, BMM_OPEN_R));
        int type = -1;
        // This switch belongs to the host, not to the storage, so it would carry over into later
        // tests without the reset below. No ASSERT stands between the two that could return early.
        hostsdk::SetLendStorageMemory(false);
        EXPECT_EQ(s->GetStoragePtr(&type), nullptr) << "a host that lends no memory";
        EXPECT_EQ(type, BMM_NO_TYPE);
        hostsdk::ResetHostState();
        EXPECT_NE(s->GetStoragePtr(&type), nullptr) << "lending again after a reset";
        delete s;
    }
    // These types lend no memory even once allocated, so code using GetStoragePtr needs another
    // way to the pixels, such as GetPixels.
    for (int packed : { BMM_LINE_ART, BMM_TRUE_16 })
    {
        BitmapStorage* s = BMMCreateStorage(TheManager, packed);
        BitmapInfo bi = Info(2, 2, packed);
        ASSERT_TRUE(s->Allocate(&bi, TheManager, BMM_OPEN_R));
        int type = -1;
        EXPECT_EQ(s->GetStoragePtr(&type), nullptr) << packed;
        EXPECT_EQ(type, BMM_NO_TYPE);
        delete s;
    }
}

TEST(HostSdkStorage, Put16GrayAndRowsOfPixels)
{
    BitmapStorage* s = BMMCreateStorage(TheManager, BMM_GRAY_8);
    BitmapInfo bi = Info(3, 1, BMM_GRAY_8);
    ASSERT_TRUE(s->Allocate(&bi, TheManager, BMM_OPEN_R));
    // 65279 is 0xFEFF: its high byte 254 is kept and widened to 254 × 257 = 65278. The two ends of
    // the range survive unchanged.
    const unsigned short in[3] = { 0, 65279, 65535 };
    ASSERT_TRUE(s->Put16Gray(0, 0, 3, in));
    unsigned short out[3] = { 1, 1, 1 };
    ASSERT_TRUE(s->Get16Gray(0, 0, 3, out));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 65278);
    EXPECT_EQ(out[2], 65535);
    BMM_Color_64 row[3];
    ASSERT_TRUE(s->GetPixels(0, 0, 3, row));
    EXPECT_EQ(row[1].g, 65278);
    delete s;
}

TEST(HostSdkStorage, OperationsOutsideTheImageOrUnallocatedFail)
{
    BitmapStorage* s = BMMCreateStorage(TheManager, BMM_TRUE_64);
    BMM_Color_64 c(1, 2, 3, 4);
    unsigned short g = 0;
    EXPECT_FALSE(s->PutPixels(0, 0, 1, &c)) << "not allocated";
    BitmapInfo bi = Info(4, 2, BMM_TRUE_64);
    ASSERT_TRUE(s->Allocate(&bi, TheManager, BMM_OPEN_R));
    // Column, row and count against a 4 × 2 image. { 3, 0, 2 } starts inside but runs over the end
    // of the row; it must fail rather than continue on the next row. The buffers c and g hold a
    // single element, so the longer counts must be refused before any of it is touched.
    const int bad[][3] = {
        { -1, 0, 1 }, { 0, -1, 1 }, { 4, 0, 1 }, { 0, 2, 1 }, { 3, 0, 2 }, { 0, 0, -1 }, { 0, 0, 5 }
    };
    for (const auto& b : bad)
    {
        EXPECT_FALSE(s->PutPixels(b[0], b[1], b[2], &c)) << b[0] << "," << b[1] << "," << b[2];
        EXPECT_FALSE(s->GetPixels(b[0], b[1], b[2], &c));
        EXPECT_FALSE(s->Get16Gray(b[0], b[1], b[2], &g));
    }
    EXPECT_TRUE(s->PutPixels(3, 1, 1, &c)) << "last pixel";
    delete s;
}

TEST(HostSdkStorage, AllocationTakesTheInformationAndRefusesEmptyImages)
{
    BitmapStorage* s = BMMCreateStorage(TheManager, BMM_TRUE_32);
    BitmapInfo empty = Info(0, 5, BMM_TRUE_32);
    // One zero dimension is enough to refuse. Neither this failure nor the null information spoils
    // the storage, as the same object is allocated successfully afterwards.
    EXPECT_FALSE(s->Allocate(&empty, TheManager, BMM_OPEN_R));
    EXPECT_FALSE(s->Allocate(nullptr, TheManager, BMM_OPEN_R));
    BitmapInfo bi = Info(7, 5, BMM_TRUE_32, MAP_HAS_ALPHA);
    bi.SetAspect(2.0f);
    ASSERT_TRUE(s->Allocate(&bi, TheManager, BMM_OPEN_R));
    EXPECT_TRUE(s->HasAlpha());
    EXPECT_STREQ(s->bi.Name(), "x.img");
    EXPECT_EQ(s->bi.Aspect(), 2.0f);
    delete s;
}

TEST(HostSdkStorage, InjectedFailuresOfCreationAndAllocation)
{
    // The argument is how many coming calls fail: the first creation uses it up and the second
    // succeeds. Allocation failures are counted separately, and the storage can be allocated after
    // one.
    hostsdk::FailStorageCreations(1);
    EXPECT_EQ(BMMCreateStorage(TheManager, BMM_TRUE_32), nullptr);
    BitmapStorage* s = BMMCreateStorage(TheManager, BMM_TRUE_32);
    ASSERT_NE(s, nullptr);
    BitmapInfo bi = Info(1, 1, BMM_TRUE_32);
    hostsdk::FailStorageAllocations(1);
    EXPECT_FALSE(s->Allocate(&bi, TheManager, BMM_OPEN_R));
    EXPECT_TRUE(s->Allocate(&bi, TheManager, BMM_OPEN_R));
    delete s;
}

TEST(HostSdkBitmapInfo, CopyImageInfoLeavesTheUpdateWindowAndFlagsAdd)
{
    BitmapInfo from = Info(640, 480, BMM_TRUE_64, MAP_HAS_ALPHA);
    from.SetAspect(1.5f);
    from.SetFirstFrame(3);
    from.SetLastFrame(9);
    int window = 0;
    // Any non-null address would do; it only has to differ from the null that the copy must still
    // report.
    from.SetUpdateWindow(&window);
    BitmapInfo to;
    EXPECT_EQ(to.Type(), BMM_NO_TYPE);
    EXPECT_EQ(to.Aspect(), 1.0f);
    to.CopyImageInfo(&from);
    EXPECT_STREQ(to.Name(), "x.img");
    EXPECT_EQ(to.Width(), 640);
    EXPECT_EQ(to.Height(), 480);
    EXPECT_EQ(to.Aspect(), 1.5f);
    EXPECT_EQ(to.FirstFrame(), 3);
    EXPECT_EQ(to.LastFrame(), 9);
    EXPECT_EQ(to.Type(), BMM_TRUE_64);
    EXPECT_EQ(to.Flags(), MAP_HAS_ALPHA);
    EXPECT_EQ(to.GetUpdateWindow(), nullptr);
    // Setting adds bits and keeps the copied MAP_HAS_ALPHA; clearing one takes ResetFlags, which
    // leaves the others alone.
    to.SetFlags(MAP_READONLY);
    EXPECT_EQ(to.Flags(), MAP_HAS_ALPHA | MAP_READONLY);
    to.ResetFlags(MAP_HAS_ALPHA);
    EXPECT_EQ(to.Flags(), MAP_READONLY);
}

TEST(HostSdkBitmap, TheBitmapOwnsItsStorage)
{
    long storages = hostsdk::LiveStorages();
    int bitmaps = TheManager->LiveBitmaps();
    Bitmap* empty = TheManager->NewBitmap();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Storage(), nullptr);
    EXPECT_EQ(empty->Manager(), TheManager);
    EXPECT_EQ(empty->Width(), 0);
    BitmapInfo bi = Info(3, 2, BMM_TRUE_24);
    Bitmap* map = TheManager->Create(&bi);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Width(), 3);
    EXPECT_FALSE(map->HasAlpha());
    // A type without storage makes Create return null, and the bitmap count at the end shows that
    // no half-made bitmap remains.
    BitmapInfo bad = Info(3, 2, BMM_PALETTED);
    EXPECT_EQ(TheManager->Create(&bad), nullptr);
    // Ownership moves: after the release, map no longer deletes the storage and empty does. The
    // count of one more storage than at the start shows that nothing was copied.
    empty->SetStorage(map->ReleaseStorage());
    EXPECT_EQ(empty->Height(), 2);
    EXPECT_EQ(hostsdk::LiveStorages(), storages + 1);
    // Deletes the bitmap that gave its storage away, so the storage lives on until DelBitmap takes
    // empty with it. Both ways of deleting must lower the manager's count.
    map->DeleteThis();
    EXPECT_EQ(TheManager->DelBitmap(empty), 1);
    EXPECT_EQ(hostsdk::LiveStorages(), storages);
    EXPECT_EQ(TheManager->LiveBitmaps(), bitmaps);
}

} // namespace
