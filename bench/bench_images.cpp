// TGA and BMP decoding side by side with stb_image, in MB/s of RGBA8 output
// (4 bytes a pixel for both). The inputs are made here from two of the
// shared photographs (kodim23 and the 3840 x 2160 diagram): raw TGA and
// 24/32-bit BMP from our writers, run-length TGA and 24-bit BMP from
// stb_image_write, and colour-mapped TGA and 8-bit BMP assembled with a
// 3-3-2 palette (no writer at hand makes those).
#include "BenchCommon.h"

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstring>
#include <string>
#include <vector>

#include "kor/Utils/UStream_Memory.h"
#include "rez/Image/LLoader_Image_BMP.h"
#include "rez/Image/LLoader_Image_PNG.h"
#include "rez/Image/LLoader_Image_TGA.h"

namespace {

// Inputs are encoded once in memory, before main runs, and then decoded repeatedly by two rival
// decoders. The constructor of a namespace-scope object loads each photograph as R, G, B bytes,
// turns it into nine encoded files, stores them in g_files and registers one benchmark per decoder
// for each file. The benchmarks hold pointers into g_files, so that vector must be constructed
// before the registrar and must not reallocate during registration. Both run functions count
// output the same way, so their figures compare directly.
typedef std::vector<unsigned char> Bytes;

// The photograph as R, G, B bytes.
struct Photo
{
    int width = 0, height = 0;
    Bytes rgb;
};

// Asks stb_image for 3 channels whatever the file holds; c only receives the file's own count. On
// failure rgb is left untouched.
bool LoadPhoto(const std::filesystem::path& path, Photo& photo)
{
    const Bytes file = benchcommon::ReadFile(path);
    int c = 0;
    unsigned char* p = stbi_load_from_memory(file.data(), int(file.size()), &photo.width, &photo.height, &c, 3);
    if (!p)
        return false;
    // The casts come before the multiplication so that the size is computed in size_t, not int.
    photo.rgb.assign(p, p + size_t(photo.width) * size_t(photo.height) * 3);
    stbi_image_free(p);
    return true;
}

// Builds an image in the loader's 4-byte pixel layout and returns what the saver writes to memory.
// The format decides whether alpha carries data.
Bytes SaveOurs(rez::LLoader_Image& saver, const Photo& photo, int format)
{
    rez::LData_Image image("");
    image.format = rez::PIXEL_FORMAT(format);
    image.imageData = new rez::ImageData(photo.width, photo.height);
    const size_t n = size_t(photo.width) * size_t(photo.height);
    image.imageData->pixels = new unsigned char[n * 4];
    for (size_t i = 0; i < n; ++i)
    {
        unsigned char* o = image.imageData->pixels + 4 * i;
        // Bytes lie in the order A, B, G, R, the reverse of the photograph's. With PF_RGBA8 the
        // alpha cycles modulo 256, so pixel 37 gets 259 - 256 = 3; otherwise the byte is a
        // constant 255.
        o[0] = format == rez::PF_RGBA8 ? (unsigned char)(i * 7) : 255;
        o[1] = photo.rgb[3 * i + 2];
        o[2] = photo.rgb[3 * i + 1];
        o[3] = photo.rgb[3 * i];
    }
    kor::UStream_MemoryOutput out;
    saver.Save(out, image, rez::LOptions_Image());
    return Bytes(out.GetArray().GetData(), out.GetArray().GetData() + out.GetArray().Num());
}

// Callback for stb_image_write, which hands over a file in pieces; context is the Bytes being
// filled, so each piece must be appended.
void AppendToVector(void* context, void* data, int size)
{
    Bytes* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}

Bytes StbWrite(const Photo& photo, bool tga, bool rle)
{
    Bytes out;
    // This is a global of stb_image_write, so it is set on every call and no earlier choice
    // carries over. The BMP writer ignores it.
    stbi_write_tga_with_rle = rle ? 1 : 0;
    if (tga)
        stbi_write_tga_to_func(AppendToVector, &out, photo.width, photo.height, 3, photo.rgb.data());
    else
        stbi_write_bmp_to_func(AppendToVector, &out, photo.width, photo.height, 3, photo.rgb.data());
    return out;
}

// Packs the top 3 bits of red, 3 of green and 2 of blue. For (200, 100, 50) that is 192 | 12 | 0 =
// 204, and palette entry 204 expands back to red 216, green 108, blue 0.
unsigned char Index332(const unsigned char* rgb)
{
    return (unsigned char)((rgb[0] & 0xE0) | (rgb[1] & 0xE0) >> 3 | rgb[2] >> 6);
}

// Little-endian, as both TGA and BMP require; bits above the low 16 are dropped.
void Put16(Bytes& b, unsigned v)
{
    b.push_back((unsigned char)v);
    b.push_back((unsigned char)(v >> 8));
}
void Put32(Bytes& b, unsigned v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A type 1 TGA (bottom-up, as most writers store it) with a 256-entry map.
Bytes MappedTga(const Photo& photo)
{
    // First 12 bytes of the 18-byte header: no ID field, a colour map present, type 1, first entry
    // 0, length 0, 1 (256 little-endian), 24-bit entries, origin 0, 0.
    Bytes b = { 0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0 };
    Put16(b, unsigned(photo.width));
    Put16(b, unsigned(photo.height));
    b.push_back(8);
    // A zero descriptor puts the origin at the bottom left, which is why the rows below are
    // written last to first.
    b.push_back(0);
    for (unsigned i = 0; i < 256; ++i)
    {
        // Entries are stored blue, green, red and must undo the bit layout of Index332. The
        // factors spread 0..3 to 0..255 and 0..7 to 0..252.
        b.push_back((unsigned char)((i & 3) * 85));
        b.push_back((unsigned char)(((i >> 2) & 7) * 36));
        b.push_back((unsigned char)((i >> 5) * 36));
    }
    for (int y = photo.height - 1; y >= 0; --y)
        for (int x = 0; x < photo.width; ++x)
            b.push_back(Index332(&photo.rgb[3 * (size_t(y) * size_t(photo.width) + size_t(x))]));
    return b;
}

// An 8-bit bottom-up BMP with the same palette.
Bytes MappedBmp(const Photo& photo)
{
    // BMP rows are padded to a multiple of 4 bytes: a width of 3841 gives 3844, while 3840 stays
    // as it is.
    const size_t stride = (size_t(photo.width) + 3) & ~size_t(3);
    Bytes b = { 'B', 'M' };
    Put32(b, unsigned(54 + 1024 + stride * size_t(photo.height)));
    Put32(b, 0);
    // Offset of the pixels: 14 + 40 bytes of headers, then 256 palette entries of 4 bytes, 1078 in
    // total.
    Put32(b, 54 + 1024);
    // The 40-byte info header starts here. A positive height means bottom-up rows.
    for (unsigned v : { 40u, unsigned(photo.width), unsigned(photo.height) })
        Put32(b, v);
    Put16(b, 1);
    Put16(b, 8);
    for (unsigned v : { 0u, unsigned(stride * size_t(photo.height)), 0u, 0u, 256u, 0u })
        Put32(b, v);
    for (unsigned i = 0; i < 256; ++i)
        for (unsigned char c : { (unsigned char)((i & 3) * 85), (unsigned char)(((i >> 2) & 7) * 36),
                                 (unsigned char)((i >> 5) * 36), (unsigned char)0 })
            b.push_back(c);
    for (int y = photo.height - 1; y >= 0; --y)
    {
        for (int x = 0; x < photo.width; ++x)
            b.push_back(Index332(&photo.rgb[3 * (size_t(y) * size_t(photo.width) + size_t(x))]));
        for (size_t k = size_t(photo.width); k < stride; ++k)
            b.push_back(0);
    }
    return b;
}

// The loader is static, so one instance serves all benchmarks of its type and its construction
// stays outside the timed loop. Stream and image are new in each iteration, so allocating and
// releasing them is timed.
template <class Loader>
void RunOurs(benchmark::State& state, const Bytes& file)
{
    static Loader loader;
    size_t outBytes = 0;
    for (auto _ : state)
    {
        kor::UStream_MemoryInput stream(file.data(), file.size());
        rez::LData_Image image("");
        if (!loader.Load(stream, image, 0) || !image.imageData->pixels)
        {
            state.SkipWithError("load failed");
            return;
        }
        // Counts decoded pixels, not file bytes: 3840 x 2160 gives 33,177,600 per iteration for
        // every input format.
        outBytes = size_t(image.imageData->width) * size_t(image.imageData->height) * 4;
        benchmark::DoNotOptimize(image.imageData->pixels.Get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(outBytes));
}

void RunStb(benchmark::State& state, const Bytes& file)
{
    size_t outBytes = 0;
    for (auto _ : state)
    {
        int w = 0, h = 0, c = 0;
        // Forces 4 channels so that the output size matches RunOurs even for 24-bit files.
        unsigned char* p = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &c, 4);
        if (!p)
        {
            state.SkipWithError("stb_image failed");
            return;
        }
        outBytes = size_t(w) * size_t(h) * 4;
        benchmark::DoNotOptimize(p);
        stbi_image_free(p);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(outBytes));
}

// The inputs live as long as the program; benchmarks refer to them.
std::vector<Bytes> g_files;

struct Registrar
{
    Registrar()
    {
        const std::filesystem::path dir = benchcommon::TestDataDir() / "bench";
        const struct
        {
            const char* file;
            const char* tag;
        } photos[] = { { "kodim23.png", "kodim23" }, { "Exoplanet_Phase_Curve_(Diagram).png", "exoplanet" } };
        // Growth past this capacity would move the elements and leave the registered pointers
        // dangling. Two photographs with nine inputs each use 18 places; raise the number before
        // adding more than 32.
        g_files.reserve(32);
        for (const auto& p : photos)
        {
            Photo photo;
            // A photograph that cannot be loaded registers no benchmarks, and the other one still
            // runs.
            if (benchcommon::TestDataDir().empty() || !LoadPhoto(dir / p.file, photo))
                continue;
            rez::LLoader_Image_TGA tga;
            rez::LLoader_Image_BMP bmp;
            const struct
            {
                std::string name;
                Bytes bytes;
                bool isTga;
            } inputs[] = {
                { "tga_raw24_ours", SaveOurs(tga, photo, rez::PF_RGBX8), true },
                { "tga_raw32_ours", SaveOurs(tga, photo, rez::PF_RGBA8), true },
                { "tga_raw24_stbw", StbWrite(photo, true, false), true },
                { "tga_rle24_stbw", StbWrite(photo, true, true), true },
                { "tga_mapped8", MappedTga(photo), true },
                { "bmp24_ours", SaveOurs(bmp, photo, rez::PF_RGBX8), false },
                { "bmp32_ours", SaveOurs(bmp, photo, rez::PF_RGBA8), false },
                { "bmp24_stbw", StbWrite(photo, false, false), false },
                { "bmp8", MappedBmp(photo), false },
            };
            for (const auto& in : inputs)
            {
                // Copied because inputs dies at the end of this pass, while the lambdas run later
                // and keep only the pointer.
                g_files.push_back(in.bytes);
                const Bytes* file = &g_files.back();
                const std::string group = in.name + "_" + p.tag;
                if (in.isTga)
                    benchmark::RegisterBenchmark((group + "/ours").c_str(), [file](benchmark::State& s) {
                        RunOurs<rez::LLoader_Image_TGA>(s, *file);
                    });
                else
                    benchmark::RegisterBenchmark((group + "/ours").c_str(), [file](benchmark::State& s) {
                        RunOurs<rez::LLoader_Image_BMP>(s, *file);
                    });
                benchmark::RegisterBenchmark((group + "/stb_image").c_str(),
                                             [file](benchmark::State& s) { RunStb(s, *file); });
            }
        }
    }
};

// Must stay below g_files: objects in one source file are constructed in order of definition, and
// this constructor fills that vector.
Registrar g_registrar;

} // namespace

KOR_BENCH_MAIN()
