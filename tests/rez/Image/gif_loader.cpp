// The GIF loader's own rules on assembled files: signature and message,
// screen-sized records, placement, clipping and background, colour tables,
// interlace, code sizes, invalid codes, truncation and hostile sizes.
#include <gtest/gtest.h>

#include "GifFiles.h"
#include "rez/Image/LLoader_Image_GIF.h"
#include "rez/Image/LRegistry_Image.h"

namespace {

using imgtest::Bytes;
using imgtest::NamedInput;
using imgtest::WarningRecorder;

// Builds small GIF files in memory, decodes them and compares the resulting pixels and warnings
// with values worked out from the same indices and palettes. Load gathers a decode's outcome in a
// Loaded, and PixelAt and Colour turn a position and a palette index into four bytes that can be
// compared directly. OneImage gives many tests a plain file to alter before it is built, while
// WithCodes takes raw code bytes for streams that the frame builder is not used for. A failed
// Loaded keeps zero sizes and no pixels, so tests must check ok before they read a pixel.
struct Loaded
{
    bool ok = false;
    int width = 0;
    int height = 0;
    Bytes pixels;
    std::vector<std::string> messages;
};

// Runs one decode with its own stream, image and loader, so nothing carries over between calls.
// The recorder has to exist before the loader runs, and its messages are copied out on failure
// too, because several tests check that a failure stays silent.
Loaded Load(const Bytes& file, const char* name = "test.gif")
{
    Loaded result;
    NamedInput stream(file, name);
    rez::LData_Image image("");
    rez::LLoader_Image_GIF loader;
    WarningRecorder log;
    result.ok = loader.Load(stream, image, 0);
    result.messages = log.messages;
    if (result.ok)
    {
        EXPECT_EQ(image.format, rez::PF_RGBX8);
        result.width = image.imageData->width;
        result.height = image.imageData->height;
        result.pixels = imgtest::RecordPixels(image);
    }
    return result;
}

// The PF_RGBX8 bytes of colour entry i of a table (black beyond it).
Bytes Colour(const Bytes& table, int i)
{
    // Entry i needs the bytes up to i * 3 + 3. With a 12-byte table of four entries, entry 3 ends
    // exactly at 12 and is read, while entry 4 would need 15 and gives black.
    if (size_t(i) * 3 + 3 > table.size())
        return { 255, 0, 0, 0 };
    // Table entries are stored red, green, blue; the record holds the filler byte first and then
    // blue, green, red, hence the reversed order.
    return { 255, table[size_t(i) * 3 + 2], table[size_t(i) * 3 + 1], table[size_t(i) * 3] };
}

// Rows are taken as packed, four bytes a pixel: on a screen 10 wide, pixel (7, 5) starts at (5 *
// 10 + 7) * 4 = 228. There is no bounds check, so x and y must lie inside a successfully loaded
// image.
Bytes PixelAt(const Loaded& l, int x, int y)
{
    const size_t at = (size_t(y) * size_t(l.width) + size_t(x)) * 4;
    return Bytes(l.pixels.begin() + long(at), l.pixels.begin() + long(at + 4));
}

// The frame covers the whole screen and uses the global table. A test that changes the size, table
// or colours afterwards must keep the indices in step, since they are filled in here.
giftest::File OneImage(int width, int height, int colours)
{
    giftest::File f;
    f.width = width;
    f.height = height;
    f.globalTable = giftest::Palette(colours);
    giftest::Frame frame;
    frame.width = width;
    frame.height = height;
    frame.indices = giftest::Pattern(width, height, colours);
    f.frames.push_back(frame);
    return f;
}

TEST(GifLoader, CanLoadAcceptsBothVersionsOnlyAndKeepsThePosition)
{
    const struct
    {
        const char* bytes;
        bool accepted;
    } cases[] = {
        { "GIF87a", true },  { "GIF89a", true }, { "GIF88a", false }, { "GIF89b", false },
        { "gif89a", false }, { "GIF8", false },  { "", false },
    };
    rez::LLoader_Image_GIF loader;
    for (const auto& c : cases)
    {
        // Copies the characters without the terminating zero, so the short cases really end early
        // and the empty one gives an empty stream.
        Bytes bytes(c.bytes, c.bytes + std::strlen(c.bytes));
        NamedInput stream(bytes, "x.gif");
        EXPECT_EQ(loader.CanLoad(stream), c.accepted) << c.bytes;
        EXPECT_EQ(stream.GetPosition(), 0u) << c.bytes;
    }
}

TEST(GifLoader, TheRegistryFindsItUnderKeyOne)
{
    const Bytes file = giftest::Build(OneImage(4, 4, 4));
    NamedInput stream(file, "a.gif");
    EXPECT_EQ(rez::FindImageLoader(stream), rez::FindImageLoaderByKey(rez::IMAGE_LOADER_GIF));
    EXPECT_NE(rez::FindImageLoaderByKey(rez::IMAGE_LOADER_GIF), nullptr);
}

TEST(GifLoader, ABadSignatureIsReportedOnceWithTheStreamName)
{
    Bytes file = giftest::Build(OneImage(4, 4, 4));
    file[4] = '8'; // GIF88a
    // The second input is shorter than the six-byte signature, so a short read must give the same
    // message as a wrong version.
    for (const Bytes& bytes : { file, Bytes{ 'G', 'I', 'F' } })
    {
        const Loaded l = Load(bytes, "bad.gif");
        EXPECT_FALSE(l.ok);
        ASSERT_EQ(l.messages.size(), 1u);
        EXPECT_EQ(l.messages[0], "\"bad.gif\"  is not a valid gif file");

        NamedInput stream(bytes, "bad.gif");
        rez::LData_Image image("");
        // A fresh recorder, so the comparison below proves that LoadInfo gives the same single
        // message as Load.
        WarningRecorder log;
        EXPECT_FALSE(rez::LLoader_Image_GIF().LoadInfo(stream, image, 0));
        EXPECT_EQ(log.messages, l.messages);
    }
}

TEST(GifLoader, LoadInfoGivesTheScreenWithoutPixelsAndLoadReplacesThePart)
{
    giftest::File f = OneImage(5, 3, 4);
    // The screen is made larger than the 5 x 3 image so that the two sizes can be told apart:
    // LoadInfo must report 9 x 7.
    f.width = 9;
    f.height = 7;
    const Bytes file = giftest::Build(f);
    rez::LLoader_Image_GIF loader;
    rez::LData_Image image("");
    NamedInput info(file, "a.gif");
    ASSERT_TRUE(loader.LoadInfo(info, image, 0));
    EXPECT_EQ(image.format, rez::PF_RGBX8);
    EXPECT_EQ(image.imageData->width, 9);
    EXPECT_EQ(image.imageData->height, 7);
    EXPECT_EQ(image.imageData->pixels.Get(), nullptr);
    // A second stream starts at the beginning again, but the image object is the one LoadInfo
    // filled. The checks below show that its part gains pixels and that no second part is chained
    // behind it.
    NamedInput full(file, "a.gif");
    ASSERT_TRUE(loader.Load(full, image, 0));
    EXPECT_NE(image.imageData->pixels.Get(), nullptr);
    EXPECT_EQ(image.imageData->nextPart.Get(), nullptr);
    EXPECT_FALSE(loader.CanSave(rez::PF_RGBX8));
}

TEST(GifLoader, InterlacedRowsAreReordered)
{
    // Stored rows 0..7 of an interlaced image are image rows 0, 4, 2, 6, 1, 3, 5, 7.
    EXPECT_EQ(giftest::InterlacedRows(8), (std::vector<int>{ 0, 4, 2, 6, 1, 3, 5, 7 }));
    // Small heights leave some of the four passes empty: height 1 has just the first, and height 3
    // skips the second, which starts at row 4. Height 13 puts two rows, 0 and 8, into the first
    // pass.
    for (int height : { 1, 2, 3, 5, 8, 13 })
    {
        giftest::File f;
        f.width = 3;
        f.height = height;
        f.globalTable = giftest::Palette(16);
        giftest::Frame frame;
        frame.width = 3;
        frame.height = height;
        frame.interlaced = true;
        // Four bits give roots 0 to 15, enough for the largest row number used as an index, 12.
        frame.minCodeSize = 4;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 3; ++x)
                frame.indices.push_back(y);
        f.frames.push_back(frame);
        const Loaded l = Load(giftest::Build(f));
        ASSERT_TRUE(l.ok);
        // Each row was filled with its own number as index, so a row put in the wrong place shows
        // another row's colour.
        for (int y = 0; y < height; ++y)
            EXPECT_EQ(PixelAt(l, 1, y), Colour(f.globalTable, y)) << "height " << height << " row " << y;
    }
}

TEST(GifLoader, TheImageSitsAtItsOffsetClippedOnTheBackgroundColour)
{
    giftest::File f;
    f.width = 10;
    f.height = 8;
    f.globalTable = giftest::Palette(8);
    f.background = 3;
    giftest::Frame frame;
    // Columns 7 to 12 and rows 5 to 9 are asked for on a 10 x 8 screen, so a 3 x 3 corner stays
    // visible and the rest is cut off on the right and below.
    frame.left = 7;
    frame.top = 5;
    frame.width = 6;
    frame.height = 5;
    frame.minCodeSize = 3;
    frame.indices = giftest::Pattern(6, 5, 3); // indices 0..2, never the background's 3
    f.frames.push_back(frame);
    const Loaded l = Load(giftest::Build(f));
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.width, 10);
    ASSERT_EQ(l.height, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
        {
            const bool inside = x >= 7 && y >= 5;
            // The stride is the frame's full width of 6, not the 3 visible columns: screen pixel
            // (8, 6) is index 1 * 6 + 1 = 7. Clipped indices still take up their place in the code
            // data.
            const int index = inside ? frame.indices[size_t(y - 5) * 6 + size_t(x - 7)] : 3;
            EXPECT_EQ(PixelAt(l, x, y), Colour(f.globalTable, index)) << x << "," << y;
        }
}

TEST(GifLoader, TheLocalTableIsTheImagesPaletteAndLaterImagesAreIgnored)
{
    giftest::File f = OneImage(6, 4, 4);
    f.frames[0].localTable = giftest::Palette(4, 9);
    giftest::Frame second = f.frames[0];
    // The copy brought the local table along; without it the second image would use the global
    // one. Its 6 x 4 indices are all 1, so drawing it would replace the first image's pattern with
    // a single colour.
    second.localTable.clear();
    second.indices.assign(24, 1);
    f.frames.push_back(second);
    const Loaded l = Load(giftest::Build(f));
    ASSERT_TRUE(l.ok);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(PixelAt(l, x, y), Colour(f.frames[0].localTable, f.frames[0].indices[size_t(y) * 6 + size_t(x)]));
}

TEST(GifLoader, IndicesBeyondTheTablesAndFilesWithoutTablesReadBlack)
{
    // A 4-entry table with codes of a 16-colour image; then no table at all.
    giftest::File f = OneImage(8, 2, 16);
    // The code size must follow the 16 indices, not the table, which shrinks to four entries on
    // the next line.
    f.frames[0].minCodeSize = 4;
    f.globalTable = giftest::Palette(4);
    Loaded l = Load(giftest::Build(f));
    ASSERT_TRUE(l.ok);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(PixelAt(l, i % 8, i / 8), Colour(f.globalTable, f.frames[0].indices[size_t(i)]));

    f.globalTable.clear();
    // Shifting the 8-wide frame leaves columns 0 and 1 uncovered and clips its last two, so the
    // loop below checks image and background pixels alike.
    f.frames[0].left = 2; // the uncovered columns show the (black) background
    l = Load(giftest::Build(f));
    ASSERT_TRUE(l.ok);
    for (size_t i = 0; i < l.pixels.size(); i += 4)
        EXPECT_EQ(Bytes(l.pixels.begin() + long(i), l.pixels.begin() + long(i) + 4), (Bytes{ 255, 0, 0, 0 }));
}

TEST(GifLoader, MinimumCodeSizesUpToElevenDecodeAndLargerOnesFailSilently)
{
    // Codes start one bit wider than the minimum size, and GIF codes have at most 12 bits. Size 11
    // therefore just fits, while 12 would need 13 bits at once.
    for (int size : { 2, 5, 8, 9, 11, 12, 13 })
    {
        giftest::File f;
        f.width = 4;
        f.height = 2;
        f.globalTable = giftest::Palette(4);
        giftest::Frame frame;
        frame.width = 4;
        frame.height = 2;
        frame.minCodeSize = size;
        frame.indices = { 0, 1, 2, 3, 3, 2, 1, 0 };
        // Index 300 needs nine bits, so it can be a root from size 9 on. The four-entry table does
        // not reach it, and black is expected.
        if (size > 8)
            frame.indices[2] = 300; // a root beyond every table
        if (size > 11)
            frame.indices.assign(8, 0);
        f.frames.push_back(frame);
        const Loaded l = Load(giftest::Build(f));
        EXPECT_TRUE(l.messages.empty()) << size;
        if (size > 11)
        {
            EXPECT_FALSE(l.ok) << size;
            // A failed load has no pixels, so the comparisons below would read outside an empty
            // buffer.
            continue;
        }
        ASSERT_TRUE(l.ok) << size;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(PixelAt(l, i % 4, i / 4), Colour(f.globalTable, frame.indices[size_t(i)])) << size << " " << i;
    }
}

// A frame whose code data is given as bytes, on a screen with a 4-entry table
// whose background entry is 3.
Bytes WithCodes(int width, int height, int minSize, const Bytes& codes)
{
    // Built without a frame, so that the image block can be appended by hand: separator, left,
    // top, width, height, flags, minimum code size and data. The screen stays 4 x 2 whatever image
    // size is passed.
    giftest::File f;
    f.width = 4;
    f.height = 2;
    f.globalTable = giftest::Palette(4);
    f.background = 3;
    Bytes out = giftest::Build(f);
    out.pop_back(); // the trailer
    out.push_back(0x2c);
    giftest::Put16(out, 0);
    giftest::Put16(out, 0);
    giftest::Put16(out, width);
    giftest::Put16(out, height);
    // Zero flags mean no local colour table and no interlacing.
    out.push_back(0);
    out.push_back((unsigned char)minSize);
    giftest::PutSubBlocks(out, codes, 255);
    out.push_back(0x3b);
    return out;
}

TEST(GifLoader, DecodingStopsAtAnInvalidCodeAndKeepsTheBackground)
{
    // 3-bit codes: clear (4), root 1, then 7, which no table entry has yet.
    // The bits, least significant first: 100 100 111.
    const Loaded l = Load(WithCodes(4, 2, 2, { 0xcc, 0x01 }));
    ASSERT_TRUE(l.ok);
    EXPECT_TRUE(l.messages.empty());
    const Bytes table = giftest::Palette(4);
    EXPECT_EQ(PixelAt(l, 0, 0), Colour(table, 1));
    // With a minimum size of 2, code 4 clears, 5 ends and 6 is the first free entry, so 7 cannot
    // be resolved. One pixel has been written by then, and the other seven keep background entry
    // 3.
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(PixelAt(l, i % 4, i / 4), Colour(table, 3)) << i;
}

TEST(GifLoader, AHugeImageOnASmallScreenNeedsOnlyWhatItsCodesCanHold)
{
    // 60000 x 60000 indices would be 3.6 GB; the few codes give five pixels.
    const Bytes codes = giftest::LzwEncode({ 1, 1, 1, 1, 2 }, 2, true);
    const Loaded l = Load(WithCodes(60000, 60000, 2, codes));
    ASSERT_TRUE(l.ok);
    const Bytes table = giftest::Palette(4);
    // All five decoded pixels belong to the image's first row. Four of them fill the screen's top
    // row, and the fifth, at column 4, is clipped.
    EXPECT_EQ(PixelAt(l, 0, 0), Colour(table, 1));
    EXPECT_EQ(PixelAt(l, 3, 0), Colour(table, 1));
    // The start of the second row is index 60000 of the image, far beyond the five decoded, so the
    // background shows.
    EXPECT_EQ(PixelAt(l, 0, 1), Colour(table, 3));
}

TEST(GifLoader, ExtensionsBeforeTheImageArePassedOverAndTransparencyIgnored)
{
    giftest::File f = OneImage(7, 5, 8);
    const std::string comment = "made by a test";
    Bytes app = { 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0' };
    // Three kinds of extension stand before the image: graphic control, comment (0xfe) and
    // application (0xff). Each must be skipped to its end, or the image block would not be found.
    f.frames[0].before = giftest::GraphicControl(2);
    Bytes c = giftest::Extension(0xfe, Bytes(comment.begin(), comment.end()));
    f.frames[0].before.insert(f.frames[0].before.end(), c.begin(), c.end());
    Bytes a = giftest::Extension(0xff, app);
    f.frames[0].before.insert(f.frames[0].before.end(), a.begin(), a.end());
    const Loaded l = Load(giftest::Build(f));
    ASSERT_TRUE(l.ok);
    // The expected colour comes from the table for every index, so a pixel left out as transparent
    // would fail here.
    for (int i = 0; i < 35; ++i)
        EXPECT_EQ(PixelAt(l, i % 7, i / 7), Colour(f.globalTable, f.frames[0].indices[size_t(i)])) << i;
}

TEST(GifLoader, BrokenStructureAndHostileSizesFailWithoutAMessage)
{
    Bytes noImage = giftest::Build(OneImage(4, 4, 4));
    // Keeps the 6 signature bytes, the 7 of the screen descriptor and the 4 * 3 of the global
    // table, and cuts off everything from the image on.
    noImage.resize(13 + 12);
    noImage.push_back(0x3b); // the trailer where the image should start
    Bytes badBlock = noImage;
    // 0x2d starts no GIF block: an image starts with 0x2c, an extension with 0x21, and the trailer
    // is 0x3b.
    badBlock.back() = 0x2d;
    giftest::File empty = OneImage(4, 4, 4);
    // Just the screen loses its width; the frame inside is still 4 x 4.
    empty.width = 0;
    giftest::File huge = OneImage(4, 4, 4);
    huge.width = huge.height = 65535; // 17 GB of pixels
    const Bytes cases[] = { noImage, badBlock, giftest::Build(empty), giftest::Build(huge) };
    for (const Bytes& file : cases)
    {
        const Loaded l = Load(file);
        EXPECT_FALSE(l.ok);
        EXPECT_TRUE(l.messages.empty());
    }
}

TEST(GifLoader, EveryTruncationFailsSilentlyUntilTheCodeDataIsComplete)
{
    giftest::File f = OneImage(23, 17, 16);
    // Short sub-blocks spread many length bytes through the code data, so the cuts fall on them as
    // well as inside the blocks.
    f.frames[0].blockSize = 20;
    f.frames[0].minCodeSize = 4;
    f.frames[0].before = giftest::GraphicControl(0);
    const Bytes file = giftest::Build(f);
    const Loaded whole = Load(file);
    ASSERT_TRUE(whole.ok);
    // Everything up to the zero length byte that ends the code data is
    // needed; the trailer is not.
    for (size_t cut = 0; cut < file.size(); ++cut)
    {
        const Loaded l = Load(Bytes(file.begin(), file.begin() + long(cut)));
        // Here the trailer alone is missing, and the pixels must equal those of the whole file.
        if (cut + 1 == file.size())
        {
            EXPECT_TRUE(l.ok);
            EXPECT_EQ(l.pixels, whole.pixels);
            continue;
        }
        EXPECT_FALSE(l.ok) << cut;
        // Below six bytes the signature is incomplete and is reported once; from six on it is
        // accepted, and the later failure gives no message.
        EXPECT_EQ(l.messages.size(), cut < 6 ? 1u : 0u) << cut;
    }
}

} // namespace
