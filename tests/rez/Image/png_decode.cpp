// The PNG reader on hand-made files: chunk walk edges, zlib header checks,
// filters and Adam7 against libpng-written files, sample conversions,
// palette bounds, and every message the reader writes.
#include <gtest/gtest.h>

#include <algorithm>

#include "PngFiles.h"
#include "rez/Image/LLoader_Image_PNG.h"

namespace {

using pngtest::PngBuilder;

// Everything a test checks after a load, copied out of the record and the recorder because both
// end with LoadBytes.
struct LoadResult
{
    bool ok;
    rez::PIXEL_FORMAT format;
    std::vector<unsigned char> pixels;
    std::vector<std::string> messages;
};

// Each call uses a fresh record, loader and recorder, so results do not depend on earlier loads.
// With infoOnly the header path LoadInfo runs instead of the full decode.
LoadResult LoadBytes(const std::vector<unsigned char>& file, bool infoOnly = false)
{
    kor::UStream_MemoryInput stream(file.data(), file.size());
    rez::LData_Image image("");
    rez::LLoader_Image_PNG loader;
    // The recorder has to exist before the load starts, or the messages of that load would be
    // lost.
    pngtest::WarningRecorder log;
    LoadResult r;
    r.ok = infoOnly ? loader.LoadInfo(stream, image, 0) : loader.Load(stream, image, 0);
    r.format = image.format;
    // This also runs after a failed or info-only load, so RecordPixels has to accept a record
    // without pixels.
    r.pixels = pngtest::RecordPixels(image);
    r.messages = log.messages;
    return r;
}

// Filtered rows (filter byte 0) of a grey 8-bit image with given samples.
std::vector<unsigned char> Rows(int w, int h, const std::vector<unsigned char>& samples, int bytesPerRow = -1)
{
    // The default is one byte per pixel. Wider pixels need an explicit length: a 4 pixel wide RGB
    // row passes 12. The samples must hold at least h * bytesPerRow bytes, as the copy below does
    // not check.
    if (bytesPerRow < 0)
        bytesPerRow = w;
    std::vector<unsigned char> raw;
    for (int y = 0; y < h; ++y)
    {
        // Filter type 0 leaves the row as it is. Rows(2, 2, { 1, 2, 3, 4 }) gives 0 1 2 0 3 4.
        raw.push_back(0);
        raw.insert(raw.end(), samples.begin() + y * bytesPerRow, samples.begin() + (y + 1) * bytesPerRow);
    }
    return raw;
}

std::vector<unsigned char> GreyFile(int w, int h, const std::vector<unsigned char>& samples)
{
    // The signature takes 8 bytes and the IHDR chunk 25, so in these files the IDAT length field
    // starts at offset 33. The truncation test below patches it there.
    return PngBuilder().Header(w, h, 8, 0).Chunk("IDAT", pngtest::Zlib(Rows(w, h, samples))).End().bytes;
}

// ---- libpng as the writer: filters chosen by libpng, Adam7 ----------------

std::vector<unsigned char> LibpngWrite(int w, int h, int colorType, int depth, bool interlace, unsigned seed)
{
    std::vector<unsigned char> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point. The empty vector returned then is what
    // the caller asserts against.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, testcommon::PngWriteToVector, testcommon::PngNoFlush);
    png_set_IHDR(png, info, w, h, depth, colorType, interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // All five filter types are allowed, and libpng picks one for each row, so the reader meets
    // filters that the hand-made files do not use.
    png_set_filter(png, 0, PNG_ALL_FILTERS);
    // Switches off libpng's own check of indices against the palette, which the index data below
    // breaks on purpose.
    png_set_check_for_invalid_index(png, 0);
    // Up to seven entries are defined, and any two of them differ in all three channels, so a
    // wrong index or swapped channels change the result. Entry 1 is (30, 235, 1). The count handed
    // to libpng is 1 for depth 1, 3 for depth 2, and 7 for depths 4 and 8.
    std::vector<png_color> palette(7);
    for (int i = 0; i < 7; ++i)
        palette[size_t(i)] = png_color{ (png_byte)(i * 30), (png_byte)(255 - i * 20), (png_byte)(i * i) };
    // Fewer entries than indices, so some pixels point past the palette.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette.data(), depth < 8 ? std::min(7, (1 << depth) - 1) : 7);
    png_write_info(png, info);
    const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
    // Rows are rounded up to whole bytes: 12 grey pixels of 1 bit need (12 + 7) / 8 = 2 bytes,
    // with four unused bits at the end of the second.
    const size_t rowBytes = (size_t(w) * channels * depth + 7) / 8;
    std::vector<unsigned char> data(rowBytes * size_t(h));
    // The generator depends on nothing but the seed, so a failing combination produces the same
    // file again. Its noise of 0 to 15 lies on a rising ramp, and the sum wraps at 256.
    unsigned x = seed;
    for (size_t i = 0; i < data.size(); ++i)
    {
        x = x * 1103515245u + 12345u;
        data[i] = (unsigned char)((i * 3) + ((x >> 16) & 15));
    }
    // Unreduced bytes would nearly all point past the 7 entries and leave the valid lookups almost
    // untested. Modulo 9 gives 0 to 8, a mix of both.
    if (colorType == PNG_COLOR_TYPE_PALETTE && depth == 8)
        for (auto& b : data)
            b %= 9; // indices 7 and 8 lie beyond the palette
    // png_write_image takes one pointer per row, because for Adam7 it goes over the whole image
    // once for each pass.
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        rows[size_t(y)] = data.data() + rowBytes * size_t(y);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    // Frees the info struct together with the write struct.
    png_destroy_write_struct(&png, &info);
    return out;
}

TEST(PngDecode, LibpngWrittenFilesOfEveryTypeAndSizeMatch)
{
    // Pairs of colour type and bit depth. These are the 15 combinations the PNG format allows.
    const int types[][2] = { { 0, 1 }, { 0, 2 }, { 0, 4 }, { 0, 8 }, { 0, 16 }, { 2, 8 }, { 2, 16 }, { 3, 1 },
                             { 3, 2 }, { 3, 4 }, { 3, 8 }, { 4, 8 }, { 4, 16 }, { 6, 8 }, { 6, 16 } };
    // The small sizes leave some Adam7 passes empty: the second pass needs a width above 4 and the
    // third a height above 4. Widths such as 17 and 3 end in a partly used byte at depths below 8.
    const int sizes[][2] = { { 1, 1 }, { 12, 5 }, { 3, 9 }, { 17, 2 }, { 1, 13 }, { 40, 33 } };
    for (bool interlace : { false, true })
        for (const auto& t : types)
            for (const auto& s : sizes)
            {
                const std::vector<unsigned char> file =
                    LibpngWrite(s[0], s[1], t[0], t[1], interlace, unsigned(s[0] + t[1]));
                ASSERT_FALSE(file.empty());
                // The expected samples come from reading the file back with libpng and not from
                // the bytes written, so the conversion to the record layout is part of the
                // comparison.
                const pngtest::Decoded expected = pngtest::ReferenceDecode(file);
                ASSERT_TRUE(expected.ok);
                // The load is asserted before the pixels are compared, so a refused file is
                // reported as such with its type, depth and size.
                const LoadResult r = LoadBytes(file);
                ASSERT_TRUE(r.ok) << t[0] << "/" << t[1] << " " << s[0] << "x" << s[1] << " i" << interlace;
                EXPECT_EQ(r.format, expected.format);
                EXPECT_EQ(r.pixels, expected.pixels)
                    << "type " << t[0] << " depth " << t[1] << " " << s[0] << "x" << s[1] << " interlace " << interlace;
            }
}

// ---- chunk walk ---------------------------------------------------------------

TEST(PngDecode, IdatSplitInsideTheZlibStreamDecodesLikeOne)
{
    std::vector<unsigned char> samples(64 * 16);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (unsigned char)(i * 13);
    const std::vector<unsigned char> z = pngtest::Zlib(Rows(64, 16, samples));
    // The cut lies past the first byte, which the iterator ranges below rely on: the second piece
    // runs from byte 1 to the cut.
    const size_t cut = z.size() / 3;
    PngBuilder b;
    // The first chunk carries a single byte, so even the two-byte zlib header is divided between
    // chunks. The reader has to join the data before it checks that header.
    b.Header(64, 16, 8, 0).Chunk("IDAT", std::vector<unsigned char>(z.begin(), z.begin() + 1));
    // An unrelated chunk between two IDAT chunks must not end the gathering of image data.
    b.Chunk("tIME", { 1, 2, 3, 4, 5, 6, 7 });
    b.Chunk("IDAT", std::vector<unsigned char>(z.begin() + 1, z.begin() + cut));
    // An empty IDAT chunk adds nothing and must not be taken for the end of the data.
    b.Chunk("IDAT", {});
    b.Chunk("IDAT", std::vector<unsigned char>(z.begin() + cut, z.end())).End();
    const LoadResult r = LoadBytes(b.bytes);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pixels, samples);
}

TEST(PngDecode, TruncatedChunksAndMissingEndFailSilently)
{
    const std::vector<unsigned char> good = GreyFile(4, 4, std::vector<unsigned char>(16, 9));
    ASSERT_TRUE(LoadBytes(good).ok);

    // The IEND chunk is exactly 12 bytes: length, type and CRC of four bytes each, with no data.
    // Dropping it leaves all image data intact, yet the load has to fail.
    std::vector<unsigned char> noEnd(good.begin(), good.end() - 12);
    LoadResult r = LoadBytes(noEnd);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.messages.empty());

    // IDAT whose length runs past the end of the file (also near 2^32).
    for (unsigned length : { 1000u, 0xFFFFFFF0u, 0xFFFFFFFFu })
    {
        // The length is stored high byte first at offset 33, after the 8-byte signature and the
        // 25-byte IHDR chunk. The two values near 2^32 would wrap around when added to a 32-bit
        // offset and could then seem to lie inside the file.
        std::vector<unsigned char> bad = good;
        bad[33] = (unsigned char)(length >> 24);
        bad[34] = (unsigned char)(length >> 16);
        bad[35] = (unsigned char)(length >> 8);
        bad[36] = (unsigned char)length;
        r = LoadBytes(bad);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.messages.empty());
    }
    // Every cut of the file fails cleanly.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(LoadBytes(std::vector<unsigned char>(good.begin(), good.begin() + long(n))).ok) << n;
}

TEST(PngDecode, TooLittleImageDataFailsSilently)
{
    // Four rows of one filter byte and four samples make 20 bytes, and 19 are kept. The zlib
    // stream built from them is complete and valid, so it is the byte count alone that makes the
    // load fail.
    std::vector<unsigned char> rows = Rows(4, 4, std::vector<unsigned char>(16, 9));
    rows.pop_back();
    const LoadResult r = LoadBytes(PngBuilder().Header(4, 4, 8, 0).Chunk("IDAT", pngtest::Zlib(rows)).End().bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.messages.empty());
}

// Image data may run past the image (it is ignored), but a stream that
// inflates to far more than the image can use fails cleanly instead of making
// the decoder claim memory without bound. Grey, RGB and palette rows: the
// record rows as long as, longer than (RGB and palette pixels widen to four
// bytes) the inflated ones.
TEST(PngDecode, ImageDataPastTheImageIsIgnoredWithinABound)
{
    // One row per record layout: samples is the number of coded bytes per pixel, and pixel is what
    // one decoded pixel looks like in the record. RGB and palette pixels gain a leading 0xFF byte.
    const struct
    {
        int colorType;
        int samples;
        unsigned char value; // every coded sample (palette: index 0)
        std::vector<unsigned char> pixel;
    } cases[] = {
        { 0, 1, 9, { 9 } },
        { 2, 3, 9, { 0xFF, 9, 9, 9 } },
        { 3, 1, 0, { 0xFF, 9, 9, 9 } },
    };
    for (const auto& c : cases)
    {
        // The filtered data is 4 * (1 + 4) = 20 bytes for grey and palette, and 4 * (1 + 12) = 52
        // bytes for RGB.
        const std::vector<unsigned char> image =
            Rows(4, 4, std::vector<unsigned char>(size_t(16 * c.samples), c.value), 4 * c.samples);
        std::vector<unsigned char> expected;
        for (int i = 0; i < 16; ++i)
            expected.insert(expected.end(), c.pixel.begin(), c.pixel.end());
        // Builds the same file around different image data. The palette holds one entry (9, 9, 9),
        // so index 0 decodes to the same colour as the RGB case.
        const auto file = [&](const std::vector<unsigned char>& data) {
            PngBuilder b;
            b.Header(4, 4, 8, c.colorType);
            if (c.colorType == 3)
                b.Chunk("PLTE", std::vector<unsigned char>{ 9, 9, 9 });
            return b.Chunk("IDAT", pngtest::Zlib(data)).End().bytes;
        };

        std::vector<unsigned char> extra = image;
        // 100000 surplus bytes after the last row have to be tolerated, and the image must come
        // out unchanged.
        extra.resize(image.size() + 100000, 7);
        const LoadResult some = LoadBytes(file(extra));
        EXPECT_TRUE(some.ok) << c.colorType;
        EXPECT_EQ(some.pixels, expected) << c.colorType;

        std::vector<unsigned char> bomb = image;
        // The zeros compress to a small IDAT chunk, so the file size gives no hint of the inflated
        // size. The two loads fix the bound only loosely: 100000 extra bytes pass, 8 MiB fail.
        bomb.resize(size_t(8) << 20, 0); // 8 MiB of inflated data for a 4x4 image
        const LoadResult r = LoadBytes(file(bomb));
        EXPECT_FALSE(r.ok) << c.colorType;
        EXPECT_TRUE(r.messages.empty()) << c.colorType;
    }
}

// ---- filters, Adam7, conversions ------------------------------------------

TEST(PngDecode, UpOnTheFirstRowOfAnAdam7PassAndUnknownFiltersLeaveTheRow)
{
    // 8x8 grey Adam7: pass rows in order; pass 1 is the single pixel (0,0),
    // pass 2 pixel (4,0), pass 3 pixels (0,4),(4,4), pass 4 2 rows of 2 ...
    // Every first row of a pass carries filter 2 (Up) and the rest filter 7.
    const int passes[7][4] = { { 0, 8, 0, 8 }, { 4, 8, 0, 8 }, { 0, 4, 4, 8 }, { 2, 4, 0, 4 },
                               { 0, 2, 2, 4 }, { 1, 2, 0, 2 }, { 0, 1, 1, 2 } };
    std::vector<unsigned char> raw;
    std::vector<unsigned char> expected(64);
    // Each of the 64 pixels gets its own value from 1 to 64, so one written to the wrong place
    // cannot go unnoticed.
    int value = 1;
    for (const auto& p : passes)
    {
        // Each table row is x start, x step, y start, y step, and the divisions round up. The
        // second pass has (8 - 4 + 7) / 8 = 1 column, the sixth (8 - 1 + 1) / 2 = 4.
        const int w = (8 - p[0] + p[1] - 1) / p[1], h = (8 - p[2] + p[3] - 1) / p[3];
        for (int r = 0; r < h; ++r)
        {
            // Up adds the row above, which counts as zeros at the start of a pass, so the bytes
            // stay as they are. If the reader kept the last row of the previous pass, the sums
            // would be wrong. Filter 7 is not defined by PNG, and the reader is expected to leave
            // such a row alone.
            raw.push_back(r == 0 ? 2 : 7);
            for (int i = 0; i < w; ++i)
            {
                raw.push_back((unsigned char)value);
                // Position of pixel i in row r of the pass. For the third pass with r = 0 and i =
                // 1 this is (4 + 0) * 8 + 0 + 1 * 4 = 36, which is pixel (4, 4), and it receives
                // the value 4.
                expected[size_t((p[2] + r * p[3]) * 8 + p[0] + i * p[1])] = (unsigned char)value;
                ++value;
            }
        }
    }
    // The last header argument is the interlace method, where 1 means Adam7.
    const LoadResult r = LoadBytes(PngBuilder().Header(8, 8, 8, 0, 1).Chunk("IDAT", pngtest::Zlib(raw)).End().bytes);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pixels, expected);
}

TEST(PngDecode, OnePixelAdam7HasDataOnlyInTheFirstPass)
{
    const LoadResult r =
        LoadBytes(PngBuilder().Header(1, 1, 8, 2, 1).Chunk("IDAT", pngtest::Zlib({ 0, 10, 20, 30 })).End().bytes);
    // The other six passes have no columns or no rows and so contribute no bytes, not even a
    // filter byte. A reader that expected one for them would run out of data here.
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.format, rez::PF_RGBX8);
    // The pixel is stored as a filler byte of 255, then blue, green and red.
    EXPECT_EQ(r.pixels, (std::vector<unsigned char>{ 255, 30, 20, 10 }));
}

TEST(PngDecode, SampleConversions)
{
    // 2-bit grey 3, 1, 2, 0 -> 255, 85, 170, 0
    LoadResult r = LoadBytes(PngBuilder().Header(4, 1, 2, 0).Chunk("IDAT", pngtest::Zlib({ 0, 0xD8 })).End().bytes);
    // The byte 0xD8 is 11 01 10 00 in binary, read from the high bits down. Each 2-bit sample is
    // scaled by 255 / 3 = 85.
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pixels, (std::vector<unsigned char>{ 255, 85, 170, 0 }));
    // 16-bit RGB r, g, b -> words 0xFFFF, b, g, r
    r = LoadBytes(PngBuilder()
                      .Header(1, 1, 16, 2)
                      .Chunk("IDAT", pngtest::Zlib({ 0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC }))
                      .End()
                      .bytes);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.format, rez::PF_RGBA16);
    // The words lie in memory low byte first, the reverse of the file: the blue sample 9A BC
    // becomes BC 9A.
    EXPECT_EQ(r.pixels, (std::vector<unsigned char>{ 0xFF, 0xFF, 0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12 }));
    // 16-bit grey+alpha: each value / 257, stored alpha first
    r = LoadBytes(
        PngBuilder().Header(1, 1, 16, 4).Chunk("IDAT", pngtest::Zlib({ 0, 0xFF, 0xFF, 0x01, 0x02 })).End().bytes);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.format, rez::PF_LA8);
    // The file holds grey 0xFFFF and then alpha 0x0102. Alpha becomes 258 / 257 = 1 and grey 65535
    // / 257 = 255, so both ends of the range map to 8 bits exactly.
    EXPECT_EQ(r.pixels, (std::vector<unsigned char>{ 0x0102 / 257, 255 }));
}

TEST(PngDecode, PaletteIndicesOutsideThePaletteReadAsBlack)
{
    // Two entries; indices 0, 1, 2, 255.
    const std::vector<unsigned char> idat = pngtest::Zlib({ 0, 0, 1, 2, 255 });
    LoadResult r =
        LoadBytes(PngBuilder().Header(4, 1, 8, 3).Chunk("PLTE", { 1, 2, 3, 4, 5, 6 }).Chunk("IDAT", idat).End().bytes);
    ASSERT_TRUE(r.ok);
    // Entry 0 is (1, 2, 3) and appears as 255, 3, 2, 1. Indices 2 and 255 keep the leading 255 and
    // get zero colour bytes, and the load still succeeds.
    EXPECT_EQ(r.pixels, (std::vector<unsigned char>{ 255, 3, 2, 1, 255, 6, 5, 4, 255, 0, 0, 0, 255, 0, 0, 0 }));
    // No PLTE at all; a later PLTE replaces an earlier one; a ragged PLTE
    // length uses only its whole entries.
    r = LoadBytes(PngBuilder().Header(4, 1, 8, 3).Chunk("IDAT", idat).End().bytes);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pixels, (std::vector<unsigned char>{ 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0 }));
    r = LoadBytes(PngBuilder()
                      .Header(4, 1, 8, 3)
                      .Chunk("PLTE", { 9, 9, 9 })
                      .Chunk("PLTE", { 7, 8, 9, 1 })
                      .Chunk("IDAT", idat)
                      .End()
                      .bytes);
    ASSERT_TRUE(r.ok);
    // Index 1 reads as black, which shows that the leftover byte 1 of the second PLTE does not
    // start another entry.
    EXPECT_EQ(r.pixels, (std::vector<unsigned char>{ 255, 9, 8, 7, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0 }));
}

TEST(PngDecode, PresetDictionaryFlagWarnsAndDecodesFromTheThirdByte)
{
    const std::vector<unsigned char> rows = Rows(3, 2, { 1, 2, 3, 4, 5, 6 });
    z_stream zs{};
    // Negative window bits make zlib write raw deflate data without header or checksum, so the
    // test can put its own header in front.
    ASSERT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<unsigned char> raw(256);
    // Without ZLIB_CONST, zlib declares its input pointer non-const, although deflate does not
    // write to the input.
    zs.next_in = const_cast<unsigned char*>(rows.data());
    zs.avail_in = (uInt)rows.size();
    zs.next_out = raw.data();
    zs.avail_out = (uInt)raw.size();
    // Z_STREAM_END confirms that the 256 bytes were enough and the whole stream was written in
    // this one call.
    ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    raw.resize(raw.size() - zs.avail_out);
    deflateEnd(&zs);
    // Bit 0x20 of the second header byte announces a preset dictionary. The two header bytes, read
    // as one big-endian number, must also be a multiple of 31. Here 0x78 * 256 + 0x20 = 30752 = 31
    // * 992 already fits, so the loop leaves the value as it is.
    unsigned flg = 0x20;
    while ((0x78 * 256 + flg) % 31)
        ++flg;
    std::vector<unsigned char> idat{ 0x78, (unsigned char)flg };
    // A stream with a real dictionary would carry a four-byte dictionary id here. The deflate data
    // follows the two header bytes directly instead, and the reader has to start there.
    idat.insert(idat.end(), raw.begin(), raw.end());
    const LoadResult r = LoadBytes(PngBuilder().Header(3, 2, 8, 0).Chunk("IDAT", idat).End().bytes);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pixels, (std::vector<unsigned char>{ 1, 2, 3, 4, 5, 6 }));
    // The load succeeds and still has to leave exactly one message.
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "Unexpected zLib dictionary found (there shouldn't be one). \" may be a corrupt png file");
}

// ---- messages ---------------------------------------------------------------

TEST(PngDecode, EveryRefusalHasItsMessage)
{
    const std::vector<unsigned char> idat = pngtest::Zlib(Rows(2, 2, { 1, 2, 3, 4 }));
    const std::vector<unsigned char> good = PngBuilder().Header(2, 2, 8, 0).Chunk("IDAT", idat).End().bytes;
    std::vector<unsigned char> badSignature = good;
    badSignature[1] = 'Q';
    std::vector<unsigned char> badHeaderCrc = good;
    // Offset 30 lies in the stored CRC of the IHDR chunk, which covers bytes 29 to 32. The header
    // fields themselves stay valid.
    badHeaderCrc[30] ^= 0x40;
    std::vector<unsigned char> badZlib = idat;
    // The low four bits of this byte name the compression method, and 8 is deflate. 0x79 names
    // method 9.
    badZlib[0] = 0x79;
    std::vector<unsigned char> badCheck = idat;
    // The method stays 8, but the two header bytes are no longer a multiple of 31, so this case
    // reaches the second half of the zlib header check.
    badCheck[1] ^= 1;

    const std::string corrupt = "File \"\" is corrupt. ";
    const std::string unknown = corrupt + "It uses an unknown color type";
    const std::string size = corrupt + "It uses an invalid image size";
    const std::string deflate = corrupt + "Files in png format must use the deflate compression scheme.";
    // infoFails tells whether LoadInfo has to refuse the file too. It is false for the faults that
    // Load alone reports: an unknown interlace method, a bad zlib header, no IDAT chunk at all and
    // a wrong IDAT CRC. The size cases cover zero, a width that is negative as a signed int, and
    // 65536 x 65536 RGBA pixels, whose 2^34 bytes do not fit in 32 bits.
    struct Case
    {
        std::vector<unsigned char> file;
        std::string message;
        bool infoFails;
    } cases[] = {
        { badSignature, "Can't handle \"\". This is not a png file", true },
        { std::vector<unsigned char>(good.begin(), good.begin() + 5), "Can't handle \"\". This is not a png file",
          true },
        { PngBuilder().Chunk("IDAT", idat).bytes, corrupt + "The first chunk in a png file must be the IHDR chunk",
          true },
        { badHeaderCrc, corrupt + "CRC failed in IHDR chunk", true },
        { PngBuilder().Header(2, 2, 8, 1).Chunk("IDAT", idat).End().bytes, unknown, true },
        { PngBuilder().Header(2, 2, 4, 2).Chunk("IDAT", idat).End().bytes, unknown, true },
        { PngBuilder().Header(2, 2, 16, 3).Chunk("IDAT", idat).End().bytes, unknown, true },
        { PngBuilder().Header(2, 2, 2, 4).Chunk("IDAT", idat).End().bytes, unknown, true },
        { PngBuilder().Header(2, 2, 0, 0).Chunk("IDAT", idat).End().bytes, unknown, true },
        { PngBuilder().Header(0, 2, 8, 0).Chunk("IDAT", idat).End().bytes, size, true },
        { PngBuilder().Header(2, 0, 8, 0).Chunk("IDAT", idat).End().bytes, size, true },
        { PngBuilder().Header(0x80000000u, 1, 8, 0).Chunk("IDAT", idat).End().bytes, size, true },
        { PngBuilder().Header(65536, 65536, 8, 6).Chunk("IDAT", idat).End().bytes, size, true },
        { PngBuilder().Header(2, 2, 8, 0, 2).Chunk("IDAT", idat).End().bytes,
          "Can't handle file \"\". The specified interlacing method is invalid or not supported.", false },
        { PngBuilder().Header(2, 2, 8, 0).Chunk("IDAT", badZlib).End().bytes, deflate, false },
        { PngBuilder().Header(2, 2, 8, 0).Chunk("IDAT", badCheck).End().bytes, deflate, false },
        { PngBuilder().Header(2, 2, 8, 0).End().bytes, deflate, false },
        { PngBuilder().Header(2, 2, 8, 0).Chunk("IDAT", idat, false).End().bytes, corrupt + "CRC failed in IDAT chunk",
          false },
    };
    int i = 0;
    for (const Case& c : cases)
    {
        const LoadResult r = LoadBytes(c.file);
        EXPECT_FALSE(r.ok) << i;
        // Asserted rather than expected, because the next line reads the first message.
        ASSERT_EQ(r.messages.size(), 1u) << i;
        EXPECT_EQ(r.messages[0], c.message) << i;
        const LoadResult info = LoadBytes(c.file, true);
        EXPECT_EQ(info.ok, !c.infoFails) << i;
        ++i;
    }
}

TEST(PngDecode, ImageDataAtTheContainerLimitFailsWithoutAnAssertion)
{
    // Filtered rows of exactly the container limit (16-bit grey, 16777215 x 64)
    // pass the pixel-array check but not the row margin: the decoder refuses
    // them itself, before any reserve, whoever calls it. A PNG header of that
    // size is refused by the same rule.
    rez::PngHeader header = { 16777215u, 64, 16, 0, 0, 0, 0 };
    // 0x789C is 30876 = 31 * 996 and names deflate, so the zlib header is accepted and the refusal
    // has to come from the size rule.
    std::vector<unsigned char> data = { 0x78, 0x9C };
    data.resize(2 + 2100000, 0);
    rez::LData_Image image("");
    image.format = rez::PF_L16;
    // Without a loader around the decode step, the test has to set the format and create the part
    // itself. The filtered rows take 64 * (1 + 16777215 * 2) = 2147483584 bytes, 64 short of 2^31.
    image.imageData = new rez::ImageData(int(header.width), int(header.height));
    // Starts as true, so the check below also proves that the call returned false and did not just
    // leave the variable alone.
    bool ok = true;
    EXPECT_NO_THROW(ok = rez::LLoader_Image_PNG_Base::DecodeImageData(header, data.data(), (unsigned int)data.size(),
                                                                      "", nullptr, 0, image));
    EXPECT_FALSE(ok);
    EXPECT_EQ(image.imageData->pixels.Get(), nullptr);

    // The info-only load shows that the header alone is enough for the refusal.
    const LoadResult r = LoadBytes(PngBuilder().Header(16777215u, 64, 16, 0).Chunk("IDAT", data).End().bytes, true);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "File \"\" is corrupt. It uses an invalid image size");
}

TEST(PngChunkLayer, GatherPointsIntoTheBufferForOneChunkAndJoinsSeveralInOrder)
{
    const unsigned char file[] = { 'a', 'b', 'c', 'd', 'e' };
    rez::PngChunkGather gather;
    EXPECT_EQ(gather.Data(), nullptr);
    EXPECT_EQ(gather.Size(), 0u);
    // A chunk is given as size, type and pointer to its data. The gather may keep pointing at that
    // data, so the file buffer has to outlive it.
    ASSERT_TRUE(gather.Add(rez::PngChunk{ 2, rez::LLoader_Image_PNG_Base::CHUNK_IDAT, file }));
    EXPECT_EQ(gather.Data(), file); // no copy for a single chunk
    EXPECT_EQ(gather.Size(), 2u);
    // An empty chunk is accepted and leaves the size at 2.
    ASSERT_TRUE(gather.Add(rez::PngChunk{ 0, rez::LLoader_Image_PNG_Base::CHUNK_IDAT, file + 2 }));
    ASSERT_TRUE(gather.Add(rez::PngChunk{ 3, rez::LLoader_Image_PNG_Base::CHUNK_IDAT, file + 2 }));
    ASSERT_EQ(gather.Size(), 5u);
    // The pieces happen to lie side by side in the file buffer, yet the joined data must be in a
    // buffer of its own. In a real file, chunk headers and CRCs would separate them.
    EXPECT_NE(gather.Data(), file);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(gather.Data()), 5), "abcde");
}

TEST(PngDecode, ReloadingARecordReplacesItsPart)
{
    const std::vector<unsigned char> a = GreyFile(3, 1, { 1, 2, 3 });
    const std::vector<unsigned char> b =
        PngBuilder().Header(1, 2, 8, 6).Chunk("IDAT", pngtest::Zlib({ 0, 1, 2, 3, 4, 0, 5, 6, 7, 8 })).End().bytes;
    rez::LLoader_Image_PNG loader;
    rez::LData_Image image("");
    // The three streams let one record go through an info-only load, a full load of the same file
    // and a load of a different one.
    kor::UStream_MemoryInput s1(a.data(), a.size()), s2(a.data(), a.size()), s3(b.data(), b.size());
    ASSERT_TRUE(loader.LoadInfo(s1, image, 0));
    EXPECT_EQ(image.imageData->pixels.Get(), nullptr);
    ASSERT_TRUE(loader.Load(s2, image, 0));
    EXPECT_EQ(pngtest::RecordPixels(image), (std::vector<unsigned char>{ 1, 2, 3 }));
    // The second load must replace the part made by LoadInfo, not hang another part behind it.
    EXPECT_EQ(image.imageData->nextPart.Get(), nullptr);
    ASSERT_TRUE(loader.Load(s3, image, 0));
    EXPECT_EQ(image.format, rez::PF_RGBA8);
    EXPECT_EQ(image.imageData->width, 1);
    // The format and both dimensions change with the new file. Each RGBA pixel is stored in
    // reverse, so 1, 2, 3, 4 becomes 4, 3, 2, 1.
    EXPECT_EQ(pngtest::RecordPixels(image), (std::vector<unsigned char>{ 4, 3, 2, 1, 8, 7, 6, 5 }));
}

} // namespace
