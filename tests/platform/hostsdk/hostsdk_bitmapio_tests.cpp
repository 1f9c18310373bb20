// BitmapIO of the host SDK stand-in: its defaults, and the output pixels a writer reads
// from the bitmap it was opened on.
#include <gtest/gtest.h>

#include "hostsdk_host.h"
#include "max.h"

namespace {

// The smallest complete driver: only what BitmapIO leaves abstract.
class Driver : public BitmapIO
{
public:
    int ExtCount() override { return 1; }
    const MCHAR* Ext(int) override { return "t"; }
    const MCHAR* LongDesc() override { return "test"; }
    const MCHAR* ShortDesc() override { return "test"; }
    const MCHAR* AuthorName() override { return ""; }
    const MCHAR* CopyrightMessage() override { return ""; }
    unsigned int Version() override { return 1; }
    unsigned int Capability() override { return BMMIO_WRITER; }
    void ShowAbout(HostWindow) override {}
    unsigned int EvaluateConfigure() override { return 0; }
    int LoadConfigure(void*) override { return 1; }
    int SaveConfigure(void*) override { return 0; }
    BMMRES GetImageInfo(BitmapInfo*) override { return BMMRES_NODRIVER; }
    BitmapStorage* Load(BitmapInfo*, Bitmap*, BMMRES*) override { return nullptr; }
    // Sets the inherited pointer directly, because the default OpenOutput answers BMMRES_NODRIVER
    // and leaves the driver without a bitmap. The driver does not take over the bitmap: the tests
    // still delete it themselves.
    void Attach(Bitmap* b) { map = b; }
};

// Goes through the manager, so the caller must hand the result back to DelBitmap. Sizes are
// narrowed to unsigned short, so 65536 would become 0.
Bitmap* MakeBitmap(int type, int w, int h)
{
    BitmapInfo bi("b");
    bi.SetWidth(static_cast<unsigned short>(w));
    bi.SetHeight(static_cast<unsigned short>(h));
    bi.SetType(type);
    return TheManager->Create(&bi);
}

TEST(HostSdkBitmapIO, DefaultsOfANewDriver)
{
    // Counted before the new, so the checks compare differences and objects alive elsewhere do not
    // matter.
    long live = hostsdk::LiveHeapObjects();
    Driver* d = new Driver;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(hostsdk::LiveHeapObjects(), live + 1);
    EXPECT_EQ(d->OpenMode(), BMM_NOT_OPEN);
    EXPECT_EQ(d->Map(), nullptr);
    EXPECT_EQ(d->Info()->Type(), BMM_NO_TYPE);
    BitmapInfo bi("file.t");
    EXPECT_EQ(d->OpenOutput(&bi, nullptr), BMMRES_NODRIVER);
    EXPECT_EQ(d->Write(BMM_SINGLEFRAME), BMMRES_NODRIVER);
    EXPECT_EQ(d->Close(0), 0);
    EXPECT_EQ(d->NumInterfaces(), 0);
    EXPECT_EQ(d->GetInterface(Interface_ID(1, 1)), nullptr);
    EXPECT_STREQ(d->OtherMessage1(), "");
    MCHAR name[260];
    EXPECT_EQ(d->GetImageName(&bi, name), BMMRES_SUCCESS);
    EXPECT_STREQ(name, "file.t");
    EXPECT_EQ(BMM_SINGLEFRAME, -2000000);
    delete d; // through the host heap
    EXPECT_EQ(hostsdk::LiveHeapObjects(), live);
}

TEST(HostSdkBitmapIO, OutputPixelsComeFromTheBitmapBeingWritten)
{
    Driver d;
    BMM_Color_64 c64;
    BMM_Color_32 c32;
    EXPECT_FALSE(d.GetOutputPixels(0, 0, 1, &c64)) << "no bitmap yet";
    EXPECT_FALSE(d.GetDitheredOutputPixels(0, 0, 1, &c32));
    Bitmap* map = MakeBitmap(BMM_TRUE_64, 3, 1);
    ASSERT_NE(map, nullptr);
    // One pixel for each alpha case: full, half (32768) and zero. The colour words sit at the
    // edges of the 8-bit conversion, such as 255, 256 and 257.
    const BMM_Color_64 px[3] = { { 65535, 65280, 256, 65535 }, { 255, 257, 0, 32768 }, { 32768, 16384, 0, 0 } };
    ASSERT_TRUE(map->PutPixels(0, 0, 3, px));
    d.Attach(map);

    // Premultiplied: as the storage holds them.
    BMM_Color_64 out[3];
    ASSERT_TRUE(d.GetOutputPixels(0, 0, 3, out, 1));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(out[i].r, px[i].r);
        EXPECT_EQ(out[i].a, px[i].a);
    }
    // 8 bits: the high byte, so v × 256 and v × 257 both give v.
    BMM_Color_32 out8[3];
    // Only the high byte survives: 65280 and 65535 both give 255, 256 and 257 give 1, 255 gives 0,
    // and alpha 32768 gives 128.
    ASSERT_TRUE(d.GetDitheredOutputPixels(0, 0, 3, out8, 1));
    EXPECT_EQ(out8[0].r, 255);
    EXPECT_EQ(out8[0].g, 255);
    EXPECT_EQ(out8[0].b, 1);
    EXPECT_EQ(out8[1].r, 0);
    EXPECT_EQ(out8[1].g, 1);
    EXPECT_EQ(out8[1].a, 128);
    // Straight colour: divided by alpha where alpha is neither 0 nor full.
    ASSERT_TRUE(d.GetOutputPixels(1, 0, 2, out, 0));
    // The read began at x = 1, so out[0] is the half-transparent pixel. 255 × 65535 / 32768 is
    // 509.99 and 257 × 65535 / 32768 is 513.99; the expected 510 and 514 need rounding to nearest,
    // as truncation would give 509 and 513.
    EXPECT_EQ(out[0].r, 510);
    EXPECT_EQ(out[0].g, 514);
    EXPECT_EQ(out[1].r, 32768) << "alpha 0 leaves colour as it is";
    // Column 2 exists but column 3 does not: a run that is partly outside fails as a whole instead
    // of being shortened.
    EXPECT_FALSE(d.GetOutputPixels(2, 0, 2, out)) << "past the row";
    TheManager->DelBitmap(map);
}

TEST(HostSdkBitmapIO, GreyBitmapsGiveGreyOutput)
{
    Driver d;
    Bitmap* map = MakeBitmap(BMM_GRAY_8, 1, 1);
    unsigned short g = 65280;
    ASSERT_TRUE(map->Storage()->Put16Gray(0, 0, 1, &g));
    d.Attach(map);
    BMM_Color_32 c;
    ASSERT_TRUE(d.GetDitheredOutputPixels(0, 0, 1, &c));
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.b, 255);
    EXPECT_EQ(c.a, 255) << "no alpha channel: opaque";
    unsigned short back = 0;
    // The round trip is lossy: 65280 is stored as 255 and comes back as 255 × 257 = 65535.
    ASSERT_TRUE(map->Storage()->Get16Gray(0, 0, 1, &back));
    EXPECT_EQ(back, 65535) << "8-bit grey keeps the high byte and widens it by 257";
    TheManager->DelBitmap(map);
}

} // namespace
