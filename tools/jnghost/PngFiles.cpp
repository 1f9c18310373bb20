// PNG reading and writing for the host program, through libpng.
#include "PngFiles.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <new>
#include <vector>

namespace jnghost {

namespace {

// Moves images between host bitmaps and PNG files, one direction per public function. Writing
// pulls 16-bit rows out of a storage into one big-endian buffer and then hands libpng the finished
// rows; reading lets libpng decode the whole image first and then widens it row by row into a new
// host bitmap. libpng reports its errors by jumping back to a setjmp point, so buffers, libpng
// structures and the file are set up in a fixed order around that point. Failures come back as
// false or null with a message.
struct File
{
    std::FILE* f;
    explicit File(std::FILE* file) : f(file) {}
    ~File()
    {
        // The result of fclose is dropped here, so a writer has to flush and check before this
        // destructor runs.
        if (f)
            std::fclose(f);
    }
};

void PutBE16(unsigned char* p, unsigned short v)
{
    // PNG stores 16-bit samples with the high byte first, whatever the machine's own order: 0x1234
    // becomes 0x12, 0x34.
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

} // namespace

// The writer uses this one answer to pick the channel count, the row getter and the PNG colour
// type, so a type added here changes all three together.
bool IsGreyStorage(int type)
{
    return type == BMM_LINE_ART || type == BMM_GRAY_8 || type == BMM_GRAY_16 || type == BMM_FLOAT_GRAY_32;
}

namespace {

// Works in two phases: fetch and convert all rows, then create the file and encode. A storage that
// refuses a row therefore leaves an existing file at the path untouched. May throw std::bad_alloc,
// which WriteStoragePng turns into a message.
bool WriteStoragePngUnguarded(BitmapStorage& storage, const std::string& path, std::string& error)
{
    const int w = storage.Width();
    const int h = storage.Height();
    const bool grey = IsGreyStorage(storage.Type());
    const int channels = grey ? 1 : 4;
    // Two bytes a sample: a 100 x 50 image takes 10000 bytes as grey and 40000 as RGBA. The cast
    // to size_t comes first so that the product is not computed in int.
    std::vector<unsigned char> rows(static_cast<size_t>(w) * h * channels * 2);
    std::vector<BMM_Color_64> colour(static_cast<size_t>(w));
    std::vector<unsigned short> greys(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y)
    {
        unsigned char* out = rows.data() + static_cast<size_t>(y) * w * channels * 2;
        if (grey)
        {
            if (!storage.Get16Gray(0, y, w, greys.data()))
            {
                error = "the host storage refused to give row " + std::to_string(y);
                return false;
            }
            for (int x = 0; x < w; ++x)
                PutBE16(out + x * 2, greys[x]);
        }
        else
        {
            if (!storage.GetPixels(0, y, w, colour.data()))
            {
                error = "the host storage refused to give row " + std::to_string(y);
                return false;
            }
            // Four samples of two bytes make 8 bytes a pixel, in the R, G, B, A order that
            // PNG_COLOR_TYPE_RGB_ALPHA expects.
            for (int x = 0; x < w; ++x)
            {
                PutBE16(out + x * 8, colour[x].r);
                PutBE16(out + x * 8 + 2, colour[x].g);
                PutBE16(out + x * 8 + 4, colour[x].b);
                PutBE16(out + x * 8 + 6, colour[x].a);
            }
        }
    }

    // Everything this function allocates is had before the file is created.
    std::vector<png_bytep> pointers(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        pointers[y] = rows.data() + static_cast<size_t>(y) * w * channels * 2;

    File file(std::fopen(path.c_str(), "wb"));
    if (!file.f)
    {
        error = "cannot create \"" + path + "\"";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info)
    {
        // Reached when either structure could not be made; libpng's destroy call accepts the null
        // png of the first case.
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    // An error in the libpng calls below jumps back to this test with a nonzero value. The
    // structures are freed here, and File closes the file when the function returns; what was
    // already written stays on disk.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        error = "libpng failed to write \"" + path + "\"";
        return false;
    }
    png_init_io(png, file.f);
    // The file is an inspection copy of the host storage, not a deliverable: stored Deflate
    // blocks and unfiltered rows keep its writing (Huffman coding 8 bytes a pixel took four
    // fifths of a load at level 1) from dwarfing the plug-in's own time.
    png_set_compression_level(png, 0);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    // The header has to be set before png_write_info sends it out. 16 is the bit depth, matching
    // the two-byte samples built above.
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 16,
                 grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // libpng writes through stdio, so the last bytes may still sit in its buffer. Flushing now
    // lets a full disk show up as a failure of this function.
    if (std::fflush(file.f) != 0)
    {
        error = "cannot write \"" + path + "\"";
        return false;
    }
    return true;
}

} // namespace

bool WriteStoragePng(BitmapStorage& storage, const std::string& path, std::string& error)
{
    // The rows of a large storage may not fit in memory: that is a failure of this write, not
    // of the program (they are allocated before the file is created).
    try
    {
        return WriteStoragePngUnguarded(storage, path, error);
    }
    catch (const std::bad_alloc&)
    {
        error = "out of memory writing \"" + path + "\"";
        return false;
    }
}

namespace {

// Reads the whole image into rows of 8- or 16-bit samples; false on any libpng error.
// Kept apart from ReadPngBitmap so that no object with a destructor lives across setjmp.
bool DecodePng(std::FILE* f, std::vector<unsigned char>& pixels, png_uint_32& w, png_uint_32& h, int& depth,
               int& channels)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Held by a plain pointer that is set before setjmp and not changed afterwards, so its value
    // is still valid after a jump and both failure paths can delete it.
    std::vector<png_bytep>* pointers = new std::vector<png_bytep>;
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        delete pointers;
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_expand(png); // palette → RGB, low-bit grey → 8 bits, tRNS → alpha
    png_set_interlace_handling(png);
    // Must follow the transformations: it makes the getters below describe the rows as delivered.
    // A 4-bit palette image with transparency then reports depth 8 and 4 channels.
    png_read_update_info(png, info);
    w = png_get_image_width(png, info);
    h = png_get_image_height(png, info);
    depth = png_get_bit_depth(png, info);
    channels = png_get_channels(png, info);
    // The upper limit lets ReadPngBitmap cast both sizes to unsigned short without losing bits.
    if (w == 0 || h == 0 || w > 65535 || h > 65535)
    {
        png_destroy_read_struct(&png, &info, nullptr);
        delete pointers;
        return false;
    }
    size_t rowBytes = png_get_rowbytes(png, info);
    pixels.resize(rowBytes * h);
    // libpng wants an array of row pointers; they are taken after pixels has its final size, since
    // a later resize could move the buffer and leave them dangling.
    pointers->resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        (*pointers)[y] = pixels.data() + rowBytes * y;
    png_read_image(png, pointers->data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    delete pointers;
    return true;
}

} // namespace

// Decodes completely before asking the host for a bitmap, so a bad file creates no host object.
// The caller owns the result and has to give it back with TheManager->DelBitmap.
Bitmap* ReadPngBitmap(const std::string& path, std::string& error)
{
    File file(std::fopen(path.c_str(), "rb"));
    if (!file.f)
    {
        error = "cannot open \"" + path + "\"";
        return nullptr;
    }
    std::vector<unsigned char> pixels;
    png_uint_32 w = 0, h = 0;
    int depth = 0, channels = 0;
    if (!DecodePng(file.f, pixels, w, h, depth, channels) || (depth != 8 && depth != 16) || channels < 1 ||
        channels > 4)
    {
        error = "\"" + path + "\" is not a PNG file this host can read";
        return nullptr;
    }
    const bool wide = depth == 16;
    const bool alpha = channels == 2 || channels == 4;
    // Two channels mean grey plus alpha, which sets both flags. Alpha is tested first below, so
    // such an image goes into colour storage with its grey repeated in R, G and B.
    const bool grey = channels <= 2;
    BitmapInfo bi(path.c_str());
    bi.SetWidth(static_cast<unsigned short>(w));
    bi.SetHeight(static_cast<unsigned short>(h));
    if (alpha)
    {
        bi.SetType(wide ? BMM_TRUE_64 : BMM_TRUE_32);
        bi.SetFlags(MAP_HAS_ALPHA);
    }
    else if (grey)
    {
        bi.SetType(wide ? BMM_GRAY_16 : BMM_GRAY_8);
    }
    else
    {
        bi.SetType(wide ? BMM_TRUE_48 : BMM_TRUE_24);
    }
    Bitmap* map = TheManager->Create(&bi);
    if (!map)
    {
        error = "the host cannot make storage for \"" + path + "\"";
        return nullptr;
    }
    const size_t sampleBytes = wide ? 2 : 1;
    std::vector<BMM_Color_64> row(w);
    for (png_uint_32 y = 0; y < h; ++y)
    {
        // Recomputes the row start instead of using libpng's row size; the two agree because
        // samples are 8 or 16 bits here and rows have no padding bits.
        const unsigned char* p = pixels.data() + static_cast<size_t>(y) * w * channels * sampleBytes;
        for (png_uint_32 x = 0; x < w; ++x)
        {
            unsigned short s[4] = { 0, 0, 0, 65535 };
            // The factor 257 maps the full 8-bit range onto the full 16-bit one: 255 gives 65535
            // and 128 gives 32896. Wide samples are joined high byte first, so 0x12, 0x34 gives
            // 0x1234.
            for (int c = 0; c < channels; ++c, p += sampleBytes)
                s[c] = wide ? static_cast<unsigned short>(p[0] << 8 | p[1]) : static_cast<unsigned short>(p[0] * 257);
            // Alpha is the second sample of a grey pixel but the fourth of a colour pixel. Without
            // alpha the pixel is made opaque with 65535.
            if (grey)
                row[x] = BMM_Color_64(s[0], s[0], s[0], alpha ? s[1] : 65535);
            else
                row[x] = BMM_Color_64(s[0], s[1], s[2], alpha ? s[3] : 65535);
        }
        map->PutPixels(0, static_cast<int>(y), static_cast<int>(w), row.data());
    }
    return map;
}

} // namespace jnghost
