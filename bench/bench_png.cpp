// PNG decoding and encoding side by side with libpng, spng and stb_image on
// the shared benchmark photographs: full decode from a file in memory to
// 4-byte pixels, encode speed and size against libpng's default writer, the
// peak memory of decoding the 3840x2160 image, and the unfiltering kernels on
// their own, per filter and filter unit, against the plain byte loop.
#include "BenchCommon.h"

#include <png.h>
#include <spng.h>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <algorithm>
#include <malloc.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kor/Utils/UStream_Memory.h"
#include "rez/Image/LLoader_Image_PNG.h"
#include "tests/common/PngMemoryIo.h"
#include "tests/common/UnfilterReference.h"

namespace {

// Times PNG decoders and encoders on files held in memory, and measures peak memory and row
// unfiltering as well. Four decoders share one signature, so the same runners serve them all: a
// runner gets its input before the timed loop, calls the decoder through a pointer and reports
// decoded bytes. The encoders start from pixels decoded once beforehand and add their output size
// as a counter. The constructor of one global object registers the cases with lambdas that hold
// their own copies of paths and decoders. The larger scaling images are generated when a case
// first asks for them.
std::vector<unsigned char> ReadAll(const std::filesystem::path& p)
{
    return benchcommon::ReadFile(p);
}

// ---- decoders, each producing 4 bytes per pixel -------------------------------

bool DecodeOurs(const std::vector<unsigned char>& file, size_t& outBytes)
{
    // Static, so building the loader is not repeated in each timed decode; the stream and the
    // image are new each time.
    static rez::LLoader_Image_PNG loader;
    kor::UStream_MemoryInput stream(file.data(), file.size());
    rez::LData_Image image("");
    if (!loader.Load(stream, image, 0))
        return false;
    outBytes =
        size_t(image.imageData->width) * size_t(image.imageData->height) * size_t(rez::GetBytesPerPixel(image.format));
    benchmark::DoNotOptimize(image.imageData->pixels.Get());
    return true;
}

bool DecodeLibpng(const std::vector<unsigned char>& file, size_t& outBytes)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    testcommon::PngMemorySource reader{ file.data(), file.size(), 0 };
    // Both vectors exist before setjmp, so a jump back from an error does not cross their
    // construction and the return below releases them.
    std::vector<unsigned char> pixels;
    std::vector<png_bytep> rows;
    // setjmp gives 0 on the direct call; an error inside libpng jumps back here with a nonzero
    // value, which leads to the clean-up and a false result.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, testcommon::PngReadFromMemory);
    png_read_info(png, info);
    // Together these requests turn the PNG colour types into 8-bit RGBA: palettes and low-depth
    // grey are expanded, 16-bit samples cut to 8, grey tripled, and 0xFF added where there is no
    // alpha. A 1-bit white pixel ends as 255, 255, 255, 255. They have to come before
    // png_read_update_info.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t h = png_get_image_height(png, info);
    // Read after the update, so it counts the transformed row: 3840 pixels give 15,360 bytes even
    // if the file stores RGB.
    const size_t rowBytes = png_get_rowbytes(png, info);
    pixels.resize(rowBytes * h);
    rows.resize(h);
    // The row pointers aim into pixels, which therefore must have its final size by now.
    for (size_t y = 0; y < h; ++y)
        rows[y] = pixels.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    outBytes = pixels.size();
    benchmark::DoNotOptimize(pixels.data());
    return true;
}

bool DecodeSpng(const std::vector<unsigned char>& file, size_t& outBytes)
{
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, file.data(), file.size());
    size_t n = 0;
    // A failed size query leaves an empty vector, and the && below then skips the decode. The
    // context is freed on both paths.
    bool ok = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &n) == 0;
    std::vector<unsigned char> pixels(ok ? n : 0);
    ok = ok && spng_decode_image(ctx, pixels.data(), n, SPNG_FMT_RGBA8, 0) == 0;
    spng_ctx_free(ctx);
    outBytes = n;
    benchmark::DoNotOptimize(pixels.data());
    return ok;
}

bool DecodeStb(const std::vector<unsigned char>& file, size_t& outBytes)
{
    int w = 0, h = 0, c = 0;
    // The final 4 asks for four channels whatever the file holds; c still receives the file's own
    // count.
    unsigned char* p = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &c, 4);
    outBytes = size_t(w) * size_t(h) * 4;
    benchmark::DoNotOptimize(p);
    stbi_image_free(p);
    return p != nullptr;
}

// The contract of a decoder: decode the whole file, store the size of the pixels in the second
// argument and return false on failure. Being a plain function pointer, it can be copied into the
// registered lambdas.
typedef bool (*Decoder)(const std::vector<unsigned char>&, size_t&);

// Answers the decoded bytes of one decode (0 after a failure).
size_t RunDecodeBytes(benchmark::State& state, const std::vector<unsigned char>& file, Decoder decode)
{
    size_t outBytes = 0;
    for (auto _ : state)
        if (!decode(file, outBytes))
        {
            state.SkipWithError("decode failed");
            break;
        }
    // Throughput in decoded pixel bytes, the same 4 bytes per pixel for all.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(outBytes));
    return outBytes;
}

void RunDecode(benchmark::State& state, const std::filesystem::path& path, Decoder decode)
{
    RunDecodeBytes(state, ReadAll(path), decode);
}

// ---- encoders -------------------------------------------------------------------

void RunEncodeOurs(benchmark::State& state, const std::filesystem::path& path)
{
    // The picture is decoded once, outside the loop, so the time is that of Save and of the
    // growing output stream.
    static rez::LLoader_Image_PNG loader;
    const std::vector<unsigned char> file = ReadAll(path);
    kor::UStream_MemoryInput in(file.data(), file.size());
    rez::LData_Image image("");
    if (!loader.Load(in, image, 0))
    {
        state.SkipWithError("load failed");
        return;
    }
    size_t written = 0;
    for (auto _ : state)
    {
        kor::UStream_MemoryOutput out;
        loader.Save(out, image, rez::LOptions_Image());
        written = size_t(out.GetArray().Num());
    }
    // The unused fourth byte of PF_RGBX8 is left out, to match the 3 channels counted for libpng:
    // 3840 x 2160 gives 24,883,200 bytes. The first factor is widened so that the product is
    // formed in 64 bits.
    const int64_t samples = int64_t(image.imageData->width) * image.imageData->height *
                            (image.format == rez::PF_RGBX8 ? 3 : rez::GetBytesPerPixel(image.format));
    state.SetBytesProcessed(int64_t(state.iterations()) * samples);
    state.counters["out_bytes"] = double(written);
}

// libpng's default writer (compression level 6, adaptive filters).
bool LibpngEncode(const unsigned char* pixels, int w, int h, int channels, std::vector<unsigned char>& out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, testcommon::PngWriteToVector, testcommon::PngNoFlush);
    // A channel count other than 4 is written as RGB, so callers pass 3 or 4. Rows are expected
    // without padding, w * channels bytes apart.
    png_set_IHDR(png, info, w, h, 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y)
        png_write_row(png, pixels + size_t(y) * size_t(w) * size_t(channels));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

void RunEncodeLibpng(benchmark::State& state, const std::filesystem::path& path)
{
    // The same samples as ours writes: libpng decodes them without transforms.
    const std::vector<unsigned char> file = ReadAll(path);
    int w = 0, h = 0, channels = 0;
    // The final 0 keeps the file's own channel count. Grey pictures, with 1 or 2 channels, are
    // turned away below, as LibpngEncode has no colour type for them.
    unsigned char* pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &channels, 0);
    if (!pixels || (channels != 3 && channels != 4))
    {
        stbi_image_free(pixels);
        state.SkipWithError("unsupported input");
        return;
    }
    size_t written = 0;
    for (auto _ : state)
    {
        std::vector<unsigned char> out;
        if (!LibpngEncode(pixels, w, h, channels, out))
        {
            state.SkipWithError("libpng failed");
            break;
        }
        written = out.size();
    }
    stbi_image_free(pixels);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w) * h * channels);
    state.counters["out_bytes"] = double(written);
}

// ---- scaling --------------------------------------------------------------------

// A square RGB image of about 'megapixels' million pixels, made at run time and
// written by libpng's default writer: smooth gradients under low-order noise,
// which compresses about as well as a photograph, so the decode scales as a
// real one does. Made on first use and kept for the repetitions.
const std::vector<unsigned char>& ScaledImage(int megapixels)
{
    static std::vector<unsigned char> files[65];
    // The size in megapixels is the index itself, so 64 is the largest allowed. An empty entry
    // means not made yet, and the fixed array keeps returned references valid.
    std::vector<unsigned char>& file = files[megapixels];
    if (!file.empty())
        return file;
    // Doubling the side quadruples the area, so 1, 4, 16 and 64 give exactly 1024, 2048, 4096 and
    // 8192. Other values round up: 2 would give 2048, which is 4 megapixels.
    int side = 1024;
    while (side * side < megapixels * 1024 * 1024)
        side *= 2;
    std::vector<unsigned char> pixels(size_t(side) * size_t(side) * 3);
    // A fixed start value gives the same image in each run. It must not be zero, because shifts
    // and xors would then keep x at zero.
    unsigned x = 2463534242u;
    for (int py = 0; py < side; ++py)
        for (int px = 0; px < side; ++px)
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            unsigned char* p = &pixels[(size_t(py) * size_t(side) + size_t(px)) * 3];
            // The channels take separate bits of x as noise: 3, 2 and 4 bits. At px = 100, py = 60
            // the bases are 160 >> 3 = 20, 88 >> 4 = 5 and 60 >> 2 = 15, plus up to 7, 3 and 15.
            // The casts wrap at 256, so the gradients repeat across a large image.
            p[0] = (unsigned char)(((px + py) >> 3) + (x & 7));
            p[1] = (unsigned char)(((px ^ py) >> 4) + ((x >> 3) & 3));
            p[2] = (unsigned char)((py >> 2) + ((x >> 5) & 15));
        }
    LibpngEncode(pixels.data(), side, side, 3, file);
    return file;
}

void RunDecodeScaled(benchmark::State& state, int megapixels, Decoder decode)
{
    const size_t outBytes = RunDecodeBytes(state, ScaledImage(megapixels), decode);
    // The rate divides total pixels by time and the inversion turns that into seconds per pixel,
    // so a decoder that scales linearly shows about the same figure at each size.
    state.counters["s_per_pixel"] = benchmark::Counter(double(outBytes / 4) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- peak memory ----------------------------------------------------------------

long StatusKilobytes(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = strlen(key);
    // The key includes its colon, and the extra 1 skips the tab after it. atol passes over the
    // padding and stops before " kB"; -1 tells that no line matched.
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0)
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// Peak resident memory a decode adds: the kernel's high-water mark is reset
// to the current size first (clear_refs 5), then read after the decode.
void RunPeakMemory(benchmark::State& state, const std::filesystem::path& path, Decoder decode)
{
    // A fixed threshold keeps every large block in its own mapping, returned
    // at release, so each decode's arrays show in the high-water mark.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // With this, free memory at the top of the heap is handed back too. Both settings hold for the
    // whole process from here on; these cases are registered last.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    const std::vector<unsigned char> file = ReadAll(path);
    double peak = 0;
    size_t outBytes = 0;
    for (auto _ : state)
    {
        {
            // The inner block closes the stream, which sends the "5" to the kernel before the
            // current size is read.
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5";
        }
        // The compressed file is already in memory, so it belongs to the starting size and not to
        // the difference. The kernel's figures are in units of 1024 bytes, hence the factor below.
        const long before = StatusKilobytes("VmRSS:");
        decode(file, outBytes);
        const long high = StatusKilobytes("VmHWM:");
        peak = std::max(peak, double(high - before) * 1024.0);
    }
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["pixels_MB"] = double(outBytes) / 1e6;
    // A value near 1 means little beyond the pixel array itself was needed. Zero output bytes
    // would make the division meaningless, so the ratio is then 0.
    state.counters["peak_per_pixel_array"] = outBytes ? peak / double(outBytes) : 0;
}

// ---- unfiltering kernels -----------------------------------------------------

typedef void (*Unfilter)(unsigned int, unsigned int, unsigned char*, const unsigned char*, size_t);

// 256 rows of a 1024-pixel image, each unfiltered against the one before, as
// a decoder does; the data is noise (the kernels do the same work on any).
void RunUnfilter(benchmark::State& state, unsigned int filter, unsigned int unit, Unfilter unfilter)
{
    const size_t rowBytes = 1024 * size_t(unit);
    const size_t rows = 256;
    std::vector<unsigned char> image(rowBytes * (rows + 1));
    unsigned x = 12345;
    for (auto& b : image)
    {
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat after few steps, so a higher byte is taken.
        b = (unsigned char)(x >> 16);
    }
    std::fill(image.begin(), image.begin() + rowBytes, 0); // the zero row above the first
    for (auto _ : state)
    {
        // Rows go upwards in order because each reads the finished row before it; row 0 is read
        // but not written. The work is in place, so a later pass starts from the previous pass's
        // result, which keeps a refill out of the time.
        for (size_t r = 1; r <= rows; ++r)
            unfilter(unit, filter, image.data() + r * rowBytes, image.data() + (r - 1) * rowBytes, rowBytes);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rowBytes * rows));
}

// Construction does the registering. The unfilter cases come first and need no pictures; the rest,
// the generated scaling images included, is reached only if the bench folder holds PNG files.
struct Registrar
{
    Registrar()
    {
        static const char* const filterNames[5] = { "none", "sub", "up", "average", "paeth" };
        // The numbers are PNG's own filter types; "none" keeps the table aligned with them but is
        // not measured. A unit is the bytes of a whole pixel, such as 3 for 8-bit RGB and 8 for
        // 16-bit RGBA.
        for (unsigned int filter = 1; filter <= 4; ++filter)
            for (unsigned int unit : { 1u, 2u, 3u, 4u, 6u, 8u })
            {
                const std::string group =
                    std::string("unfilter_") + filterNames[filter] + "_unit" + std::to_string(unit);
                // Captured by value, as the lambda runs long after the loop variables are gone.
                benchmark::RegisterBenchmark((group + "/ours").c_str(), [filter, unit](benchmark::State& s) {
                    RunUnfilter(s, filter, unit, rez::LLoader_Image_PNG_Base::UnfilterRow);
                });
                benchmark::RegisterBenchmark((group + "/bytewise").c_str(), [filter, unit](benchmark::State& s) {
                    RunUnfilter(s, filter, unit, testcommon::ReferenceUnfilter);
                });
            }

        const std::vector<std::filesystem::path> files = benchcommon::TestFiles("bench", ".png");
        if (files.empty())
            return;
        const std::filesystem::path dir = files.front().parent_path();
        const struct
        {
            const char* name;
            Decoder decode;
        } decoders[] = {
            { "ours", DecodeOurs }, { "libpng", DecodeLibpng }, { "spng", DecodeSpng }, { "stb_image", DecodeStb }
        };
        for (const auto& path : files)
        {
            const std::string stem = path.stem().string();
            for (const auto& d : decoders)
                benchmark::RegisterBenchmark(("decode_" + stem + "/" + d.name).c_str(), [path, d](benchmark::State& s) {
                    RunDecode(s, path, d.decode);
                })->Unit(benchmark::kMillisecond);
        }
        for (const char* name : { "kodim23.png", "lorem_ipsum_screenshot.png", "Exoplanet_Phase_Curve_(Diagram).png" })
        {
            // These names are fixed, so a picture that is not in the folder is passed over and its
            // cases are not registered.
            const std::filesystem::path path = dir / name;
            if (!std::filesystem::exists(path))
                continue;
            const std::string stem = path.stem().string();
            benchmark::RegisterBenchmark(("encode_" + stem + "/ours").c_str(), [path](benchmark::State& s) {
                RunEncodeOurs(s, path);
            })->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("encode_" + stem + "/libpng").c_str(), [path](benchmark::State& s) {
                RunEncodeLibpng(s, path);
            })->Unit(benchmark::kMillisecond);
        }
        // 64 is also the last index of the table in ScaledImage; a larger size needs that table
        // enlarged.
        for (int megapixels : { 1, 4, 16, 64 })
            for (const auto& d : decoders)
                benchmark::RegisterBenchmark(
                    ("decode_scale_" + std::to_string(megapixels) + "MP/" + d.name).c_str(),
                    [megapixels, d](benchmark::State& s) { RunDecodeScaled(s, megapixels, d.decode); })
                    ->Unit(benchmark::kMillisecond);
        const std::filesystem::path big = dir / "Exoplanet_Phase_Curve_(Diagram).png";
        // Three fixed passes instead of a count chosen by time, because the result is the highest
        // peak and not an average.
        if (std::filesystem::exists(big))
            for (const auto& d : decoders)
                benchmark::RegisterBenchmark((std::string("peakmemory_Exoplanet/") + d.name).c_str(),
                                             [big, d](benchmark::State& s) { RunPeakMemory(s, big, d.decode); })
                    ->Iterations(3)
                    ->Unit(benchmark::kMillisecond);
    }
};

Registrar g_registrar;

} // namespace

KOR_BENCH_MAIN()
