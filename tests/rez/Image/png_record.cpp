// The image record, the pixel format table and the image registry lookups.
#include <gtest/gtest.h>

#include <vector>

#include "PngFiles.h"
#include "rez/Image/LLoader_Image_PNG.h"
#include "rez/Image/LRegistry_Image.h"

namespace {

TEST(ImageRecord, PixelFormatTableSizes)
{
    // Bytes per pixel and channel count of all 29 rows, and the row used for
    // values past the end.
    const int bytes[29] = { 4, 4, 4, 8, 1, 1, 2, 2, 2, 4, 8, 4, 8, 16, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 4, 4, 0 };
    const int channels[29] = { 4, 4, 2, 4, 1, 1, 1, 2, 1, 2, 4, 1, 2, 4, 4, 3, 4, 4, 4, 4, 4, 3, 4, 4, 4, 3, 3, 3, 0 };
    // The expected values are written out by row number, so inserting or reordering formats fails
    // here. Rows 15 to 24 report 0 bytes per pixel although they have 3 or 4 channels; code that
    // computes sizes from this value has to expect that.
    for (int f = 0; f < 29; ++f)
    {
        EXPECT_EQ(rez::GetBytesPerPixel(f), bytes[f]) << f;
        EXPECT_EQ(rez::GetPixelFormatDescriptor(f).channels, channels[f]) << f;
    }
    // Comparing addresses shows that values outside the table, above or below, yield the PF_NONE
    // row itself and not a copy.
    EXPECT_EQ(&rez::GetPixelFormatDescriptor(29), &rez::GetPixelFormatDescriptor(rez::PF_NONE));
    EXPECT_EQ(&rez::GetPixelFormatDescriptor(-3), &rez::GetPixelFormatDescriptor(rez::PF_NONE));
    EXPECT_EQ(rez::GetPixelFormatDescriptor(rez::PF_RGBA32F).flags, 1u);
    EXPECT_EQ(rez::GetPixelFormatDescriptor(22).flags, 0x10100u);
    EXPECT_EQ(rez::GetPixelFormatDescriptor(14).flags, 0x10000u);
    EXPECT_EQ(rez::GetPixelFormatDescriptor(rez::PF_D24S8).bits[rez::PC_S], 8);
    EXPECT_STREQ(rez::GetPixelFormatName(rez::PF_RGBX8), "PF_RGBX8");
}

TEST(ImageRecord, FreshRecordAndOptions)
{
    rez::LData_Image image("");
    EXPECT_EQ(image.dimension, rez::TEXTURE_DIMENSION_2D);
    EXPECT_EQ(image.format, rez::PF_NONE);
    EXPECT_EQ(image.imageData.Get(), nullptr);
    EXPECT_EQ(image.GetRefCount(), 0);
    EXPECT_EQ(image.AddRef(), 1);
    // AddRef and ReleaseRef return the new count. The record lives on the stack, so reaching 0
    // must not delete it.
    EXPECT_EQ(image.ReleaseRef(), 0);

    rez::LOptions_Image options;
    EXPECT_EQ(options.GetPresentTextCount(), 0);
    EXPECT_EQ(options.compression, 0.0f);
    EXPECT_FALSE(options.alphaAsJpeg);
    options.author = "ab";
    options.warning = "xyz";
    EXPECT_EQ(options.GetPresentTextCount(), 2);
    // The length is the sum over the texts that are set, 2 + 3, without terminators.
    EXPECT_EQ(options.GetPresentTextLength(), 5);
    EXPECT_STREQ(rez::LOptions_Image::GetTextKeyword(4), "Creation Time");
}

TEST(ImageRecord, PartsAndLevelChainsAreReleasedWithTheRecord)
{
    // Run under the sanitizer build, a leak or double release here fails.
    rez::LData_Image image("");
    image.imageData = new rez::ImageData(8, 8);
    // A borrowed pointer that walks down the chain, while each nextLevel member owns the level
    // below it.
    rez::ImageData* level = image.imageData;
    // Builds levels of size 4, 2 and 1 under the 8x8 one. The last level gets no pixels, so
    // release also meets a null array.
    for (int i = 0; i < 3; ++i)
    {
        // Allocated with new[], so the owning member has to release it with delete[].
        level->pixels = new unsigned char[16];
        level->nextLevel = new rez::ImageData(4 >> i, 4 >> i);
        level = level->nextLevel;
    }
    image.imageData->nextPart = new rez::ImageData(1, 1);
    image.imageData->pixels = new unsigned char[4]; // replaces the first array
    // From here on the level pointer dangles, because the chain it pointed into has been released.
    image.imageData = new rez::ImageData(2, 2);     // replaces the whole chain
    EXPECT_EQ(image.imageData->depth, 1);
    EXPECT_EQ(image.imageData->part, rez::IP_DEFAULT);
}

TEST(ImageRegistry, PngIsKeySixAndKeysAreInOrder)
{
    rez::LLoader_Image* png = rez::FindImageLoaderByKey(rez::IMAGE_LOADER_PNG);
    ASSERT_NE(png, nullptr);
    EXPECT_NE(dynamic_cast<rez::LLoader_Image_PNG*>(png), nullptr);
    // Strictly rising keys also rule out two loaders under the same key.
    for (int i = 1; i < rez::g_imageRegistry.Num(); ++i)
        EXPECT_LT(rez::g_imageRegistry.KeyAt(i - 1), rez::g_imageRegistry.KeyAt(i));
}

TEST(ImageRegistry, LookupsLeaveTheStreamWhereItWas)
{
    const unsigned char garbage[] = "this is no image at all, not even close.";
    kor::UStream_MemoryInput stream(garbage, sizeof(garbage));
    EXPECT_EQ(rez::FindImageLoader(stream), nullptr);
    EXPECT_EQ(stream.GetPosition(), 0u);

    // The first two bytes of the PNG signature. The lookup has to cope with a stream that ends
    // inside the signature, and still put the position back.
    const unsigned char tiny[2] = { 137, 80 };
    kor::UStream_MemoryInput shortStream(tiny, 2);
    EXPECT_EQ(rez::FindImageLoader(shortStream), nullptr);
    EXPECT_EQ(shortStream.GetPosition(), 0u);
    rez::LData_Image image("");
    EXPECT_FALSE(rez::LoadImage(shortStream, image));
    EXPECT_FALSE(rez::LoadImageInfo(shortStream, image));

    const std::vector<unsigned char> png =
        pngtest::PngBuilder().Header(1, 1, 8, 0).Chunk("IDAT", pngtest::Zlib({ 0, 77 })).End().bytes;
    kor::UStream_MemoryInput pngStream(png.data(), png.size());
    EXPECT_EQ(rez::FindImageLoader(pngStream), rez::FindImageLoaderByKey(rez::IMAGE_LOADER_PNG));
    // The position matters to LoadImage, which has to read the file from its signature on after
    // the lookup.
    EXPECT_EQ(pngStream.GetPosition(), 0u);
    ASSERT_TRUE(rez::LoadImage(pngStream, image));
    // The same record was handed to two failed loads before, and must still take a valid image.
    EXPECT_EQ(pngtest::RecordPixels(image), std::vector<unsigned char>{ 77 });
}

TEST(ImageRegistry, SaverIsTheJngWriter)
{
    // 16-bit colour is never accepted by the saver, whether or not it exists.
    EXPECT_EQ(rez::FindImageSaver(rez::PF_RGBA16), nullptr);
    rez::LLoader_Image* jng = rez::FindImageLoaderByKey(rez::IMAGE_LOADER_JNG);
    // The expected value covers builds with and without the JNG loader: without one, or with one
    // that cannot save this format, the lookup has to return null.
    EXPECT_EQ(rez::FindImageSaver(rez::PF_LA8), jng && jng->CanSave(rez::PF_LA8) ? jng : nullptr);
    rez::LData_Image image("");
    kor::UStream_MemoryOutput out;
    image.format = rez::PF_RGBA16;
    EXPECT_FALSE(rez::SaveImage(out, image, rez::LOptions_Image()));
}

// A loader kind of the test's own, counting its live instances, and factories
// of which the chosen ones fail as an exhausted allocator would.
struct CountedLoader
{
    // Raised by the constructor and lowered by the destructor, so it shows both leaks and double
    // deletes.
    static int live;
    int tag;
    explicit CountedLoader(int t) : tag(t) { ++live; }
    virtual ~CountedLoader() { --live; }
};
int CountedLoader::live = 0;
unsigned g_failingCalls = 0; // bit i set: the i-th factory call returns null
// Selects the bit of g_failingCalls that applies to the next call, so it has to be reset before
// each fill.
int g_factoryCalls = 0;

// Each tag makes a separate plain function, which can sit in a table row and still identify the
// object it creates.
template <int Tag>
CountedLoader* MakeCounted()
{
    const int call = g_factoryCalls++;
    // With g_failingCalls = 2, call 0 tests bit 0 and creates a loader, and call 1 tests bit 1 and
    // returns null.
    return (g_failingCalls >> call) & 1 ? nullptr : new CountedLoader(Tag);
}

TEST(ImageRegistry, FillFromRowsSkipsFailedAllocationsAndLeaksNothing)
{
    // Each row is key, name, extension and factory. The keys are unsorted and one occurs twice, so
    // order and replacement can both be seen.
    const rez::LFormatRow<CountedLoader> rows[] = {
        { 5, "A", "a", MakeCounted<1> },
        { 2, "B", "b", MakeCounted<2> },
        { 9, "C", "c", MakeCounted<3> },
        { 2, "D", "d", MakeCounted<4> }, // same key as B: replaces it
    };
    const rez::LFormatTable<CountedLoader> table = { rows, 4 };
    struct Case
    {
        unsigned failing;
        std::vector<int> keys, tags; // in insertion order
    };
    // A repeated key replaces the value but keeps its place: with no failure, D takes over B's
    // slot and the tags are 1, 4, 3. If B fails (mask 2), key 2 first arrives with D and goes to
    // the end. If D fails (mask 8), B stays. Mask 15 fails all four rows and leaves the registry
    // empty.
    const Case cases[] = {
        { 0u, { 5, 2, 9 }, { 1, 4, 3 } }, { 1u, { 2, 9 }, { 4, 3 } }, // the first allocation fails
        { 2u, { 5, 9, 2 }, { 1, 3, 4 } }, { 8u, { 5, 2, 9 }, { 1, 2, 3 } }, { 15u, {}, {} },
    };
    for (const Case& c : cases)
    {
        g_failingCalls = c.failing;
        g_factoryCalls = 0;
        rez::LRegistry<CountedLoader> registry;
        rez::FillRegistry(registry, table);
        // A failed row must not stop the fill, so all four factories are called in each case.
        EXPECT_EQ(g_factoryCalls, 4) << c.failing;
        std::vector<int> keys, tags;
        for (int i = 0; i < registry.Num(); ++i)
        {
            keys.push_back(registry.KeyAt(i));
            tags.push_back(registry.ValueAt(i)->tag);
        }
        EXPECT_EQ(keys, c.keys) << c.failing;
        EXPECT_EQ(tags, c.tags) << c.failing;
        // Live objects have to match the registered ones, which proves that a replaced loader was
        // deleted.
        EXPECT_EQ(CountedLoader::live, int(c.tags.size())) << c.failing;
        // The registry's loaders are freed by this call, and the count has to return to 0 before
        // the next case starts.
        rez::EmptyRegistry(registry);
        EXPECT_EQ(CountedLoader::live, 0) << c.failing;
    }
}

TEST(ImageRegistry, TableRowsMatchTheRegistryAndTheToolLookups)
{
    // The registry holds one loader per row, under the row's key, in row order.
    ASSERT_EQ(rez::g_imageRegistry.Num(), rez::g_imageFormats.count);
    int i = 0;
    for (const rez::LFormatRow<rez::LLoader_Image>& row : rez::g_imageFormats)
    {
        EXPECT_EQ(rez::g_imageRegistry.KeyAt(i++), row.key) << row.name;
        // The result is compared by address, so the lookup has to return the table's own row.
        EXPECT_EQ(
            rez::FindFormatOfLoader(rez::g_imageFormats, rez::g_imageRegistry, rez::FindImageLoaderByKey(row.key)),
            &row);
    }
    // The null pointer needs the cast so that the template can deduce the loader type.
    EXPECT_EQ(
        rez::FindFormatOfLoader(rez::g_imageFormats, rez::g_imageRegistry, static_cast<rez::LLoader_Image*>(nullptr)),
        nullptr);

    struct Case
    {
        const char* extension;
        const char* name; // null: no format
    };
    // A match needs the whole name: "jp" is too short, "jpegs" too long, and "g" is just an
    // ending. JPEG is found under two spellings.
    const Case cases[] = {
        { "png", "PNG" }, { "jng", "JNG" }, { "jpg", "JPEG" },  { "jpeg", "JPEG" },
        { "tga", "TGA" }, { "bmp", "BMP" }, { "jp", nullptr },  { "jpegs", nullptr },
        { "", nullptr },  { "g", nullptr }, { "PNG", nullptr }, // the tool lowers the name first
    };
    for (const Case& c : cases)
    {
        const rez::LFormatRow<rez::LLoader_Image>* row = rez::FindFormatOfExtension(rez::g_imageFormats, c.extension);
        // EXPECT_STREQ treats two null pointers as equal and null as different from any string, so
        // the rows without a format need no branch of their own.
        EXPECT_STREQ(row ? row->name : nullptr, c.name) << c.extension;
    }
}

} // namespace
