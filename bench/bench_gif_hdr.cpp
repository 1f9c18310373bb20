// GIF and Radiance decoding side by side with stb_image and giflib. The inputs
// are made here from two benchmark photographs: giflib quantises and writes
// the GIFs, stb_image_write writes the run-length Radiance files. Throughput
// is in bytes of decoded output, the same layout for every decoder of a
// group (4 bytes a pixel for GIF, 16 for Radiance).
#include "BenchCommon.h"

#include <gif_lib.h>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstring>
#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "kor/Utils/UStream_Memory.h"
#include "rez/Image/LLoader_Image_GIF.h"
#include "rez/Image/LLoader_Image_HDR.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// The photographs the inputs are made from, under short names.
struct Source
{
    // Goes into the group name, so it must not contain a slash: the reporter splits at the first
    // one.
    const char* name;
    const char* file;
};

const Source g_sources[] = {
    { "kodim23", "kodim23.png" },
    { "photo3840", "Exoplanet_Phase_Curve_(Diagram).png" },
};

// ---- inputs ---------------------------------------------------------------------

int WriteToVector(GifFileType* gif, const GifByteType* data, int count)
{
    // UserData is the pointer given to EGifOpen, here the output vector. giflib treats a return
    // value other than count as a write error.
    Bytes* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

// giflib's quantiser and writer: 256 colours, one image, not interlaced.
Bytes MakeGif(const unsigned char* rgb, int w, int h)
{
    const size_t n = size_t(w) * size_t(h);
    // The quantiser wants each colour in a plane of its own, so the interleaved RGB is taken apart
    // first.
    std::vector<GifByteType> r(n), g(n), b(n), indices(n);
    for (size_t i = 0; i < n; ++i)
    {
        r[i] = rgb[i * 3];
        g[i] = rgb[i * 3 + 1];
        b[i] = rgb[i * 3 + 2];
    }
    // Goes in as the largest palette allowed and may come back smaller. The colour map below is
    // made with 256 entries regardless, since giflib accepts only powers of two.
    int colours = 256;
    GifColorType palette[256];
    if (GifQuantizeBuffer(unsigned(w), unsigned(h), &colours, r.data(), g.data(), b.data(), indices.data(), palette) !=
        GIF_OK)
        return Bytes();
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
    if (!gif)
        return Bytes();
    ColorMapObject* map = GifMakeMapObject(256, palette);
    // The palette is written as the global map; the null in the image descriptor means the image
    // has none of its own. Once a step has failed, the remaining writes are skipped.
    bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < h; ++y)
        ok = EGifPutLine(gif, indices.data() + size_t(y) * size_t(w), w) == GIF_OK;
    // Closing stands before "&& ok" so that it also runs after a failed write; it releases the
    // handle. It also writes the end of the file, so the vector is complete only after it.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(map);
    return ok ? out : Bytes();
}

// The writer delivers the file in many small pieces, each appended to the vector passed as
// context.
void AppendBytes(void* context, void* data, int size)
{
    Bytes* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}

// stb_image_write's Radiance writer (run-length scanlines) on linear values.
Bytes MakeHdr(const unsigned char* rgb, int w, int h)
{
    std::vector<float> values(size_t(w) * size_t(h) * 3);
    // Squaring roughly undoes the display gamma, and the divisor pushes bright values above 1: 255
    // becomes 65025 / 16320, about 3.98, and 128 about 1.0. The file thus holds a range that 8-bit
    // images cannot.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(rgb[i]) * float(rgb[i]) / (255.0f * 64.0f);
    Bytes out;
    if (!stbi_write_hdr_to_func(AppendBytes, &out, w, h, 3, values.data()))
        return Bytes();
    return out;
}

// ---- GIF decoders, each producing 4 bytes per pixel -----------------------------

bool GifOurs(const Bytes& file, size_t& outBytes)
{
    // Static, so constructing the loader is paid once and not in each iteration.
    static rez::LLoader_Image_GIF loader;
    kor::UStream_MemoryInput stream(file.data(), file.size());
    rez::LData_Image image("");
    if (!loader.Load(stream, image, 0))
        return false;
    // Computed from the dimensions, and set only after a successful load.
    outBytes = size_t(image.imageData->width) * size_t(image.imageData->height) * 4;
    benchmark::DoNotOptimize(image.imageData->pixels.Get());
    return true;
}

bool GifStb(const Bytes& file, size_t& outBytes)
{
    int w = 0, h = 0, c = 0;
    // The last argument forces four channels whatever the file holds, so the output is as large as
    // the other decoders'.
    unsigned char* p = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &c, 4);
    outBytes = size_t(w) * size_t(h) * 4;
    benchmark::DoNotOptimize(p);
    stbi_image_free(p);
    return p != nullptr;
}

// The read position for giflib's input callback. It starts at 0 and never passes the size of the
// data.
struct MemoryReader
{
    const Bytes* bytes;
    size_t at;
};

int ReadFromMemory(GifFileType* gif, GifByteType* to, int count)
{
    MemoryReader* r = static_cast<MemoryReader*>(gif->UserData);
    // Hands out no more than is left: with 10 bytes remaining and 256 requested, it copies and
    // returns 10. At the end it returns 0, which giflib sees as a short read.
    const size_t n = std::min(size_t(count), r->bytes->size() - r->at);
    std::memcpy(to, r->bytes->data() + r->at, n);
    r->at += n;
    return int(n);
}

// giflib decodes indices; its colour map turns them into 4-byte pixels.
bool GifGiflib(const Bytes& file, size_t& outBytes)
{
    MemoryReader reader = { &file, 0 };
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &error);
    if (!gif)
        return false;
    // The image count is checked before SavedImages[0] is touched, because a file can be read
    // successfully without holding an image.
    bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
    if (ok)
    {
        const SavedImage& image = gif->SavedImages[0];
        // A map belonging to the image takes precedence over the global one, as the GIF format
        // demands.
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        const size_t n = size_t(image.ImageDesc.Width) * size_t(image.ImageDesc.Height);
        // Expanding the indices is part of the timed work; without it giflib would be credited for
        // a quarter of the output the others produce.
        std::vector<unsigned char> pixels(n * 4);
        for (size_t i = 0; i < n; ++i)
        {
            const GifColorType& c = map->Colors[image.RasterBits[i]];
            pixels[i * 4] = c.Red;
            pixels[i * 4 + 1] = c.Green;
            pixels[i * 4 + 2] = c.Blue;
            pixels[i * 4 + 3] = 255;
        }
        outBytes = pixels.size();
        benchmark::DoNotOptimize(pixels.data());
    }
    // Also frees the saved images and colour maps, so it must follow the conversion. It runs after
    // a failed read too.
    DGifCloseFile(gif, &error);
    return ok;
}

// ---- Radiance decoders, each producing 16 bytes per pixel --------------------

bool HdrOurs(const Bytes& file, size_t& outBytes)
{
    static rez::LLoader_Image_HDR loader;
    kor::UStream_MemoryInput stream(file.data(), file.size());
    rez::LData_Image image("");
    if (!loader.Load(stream, image, 0))
        return false;
    // 16 bytes are four floats per pixel.
    outBytes = size_t(image.imageData->width) * size_t(image.imageData->height) * 16;
    benchmark::DoNotOptimize(image.imageData->pixels.Get());
    return true;
}

bool HdrStb(const Bytes& file, size_t& outBytes)
{
    int w = 0, h = 0, c = 0;
    // Asks for four float channels; Radiance files have no alpha, so stb_image fills it in.
    float* p = stbi_loadf_from_memory(file.data(), int(file.size()), &w, &h, &c, 4);
    outBytes = size_t(w) * size_t(h) * 16;
    benchmark::DoNotOptimize(p);
    stbi_image_free(p);
    return p != nullptr;
}

// A benchmark of a wrong decoder proves nothing: ours must give the peer's
// pixels (GIF as R, G, B; Radiance as the same float bits).
bool SameAsStb(const Bytes& gif, const Bytes& hdr)
{
    int w = 0, h = 0, c = 0;
    bool same = true;
    {
        kor::UStream_MemoryInput stream(gif.data(), gif.size());
        rez::LData_Image image("");
        unsigned char* peer = stbi_load_from_memory(gif.data(), int(gif.size()), &w, &h, &c, 4);
        // If the peer fails to decode, our loader is not run and the comparison loop is skipped.
        same = peer && rez::LLoader_Image_GIF().Load(stream, image, 0);
        // Our pixels lie in the opposite byte order: red at offset 3, green at 2, blue at 1. A
        // peer pixel 10, 20, 30 must be found as 30, 20, 10 at offsets 1 to 3. Offset 0, the
        // alpha, is not compared.
        for (size_t i = 0; same && i < size_t(w) * size_t(h); ++i)
            same = image.imageData->pixels[i * 4 + 3] == peer[i * 4] &&
                   image.imageData->pixels[i * 4 + 2] == peer[i * 4 + 1] &&
                   image.imageData->pixels[i * 4 + 1] == peer[i * 4 + 2];
        stbi_image_free(peer);
    }
    {
        kor::UStream_MemoryInput stream(hdr.data(), hdr.size());
        rez::LData_Image image("");
        float* peer = stbi_loadf_from_memory(hdr.data(), int(hdr.size()), &w, &h, &c, 4);
        same = same && peer && rez::LLoader_Image_HDR().Load(stream, image, 0);
        // Without image data the pointer is null. It is not read in that case, because "same" is
        // already false after a failed load.
        const float* ours = reinterpret_cast<const float*>(image.imageData ? image.imageData->pixels.Get() : nullptr);
        // The four floats are reversed too, so ours[k] is held against peer[3 - k], alpha
        // included. memcmp asks for identical bits, with no tolerance for rounding.
        for (size_t i = 0; same && i < size_t(w) * size_t(h); ++i)
            for (int k = 0; k < 4; ++k)
                same = same && std::memcmp(&ours[i * 4 + size_t(k)], &peer[i * 4 + 3 - size_t(k)], 4) == 0;
        stbi_image_free(peer);
    }
    return same;
}

// What RunDecode expects of a decoder: decode the file completely, store the output size, and
// return false on failure.
typedef bool (*Decoder)(const Bytes&, size_t&);

// The size from the last decode stands for all iterations, which is right because each one decodes
// the same file. The break is needed, since SkipWithError does not end the loop.
void RunDecode(benchmark::State& state, const Bytes* file, Decoder decode)
{
    size_t outBytes = 0;
    for (auto _ : state)
        if (!decode(*file, outBytes))
        {
            state.SkipWithError("decode failed");
            break;
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(outBytes));
}

struct Registrar
{
    // Makes the inputs and registers their benchmarks during static initialisation. This work is
    // done on each start, even when a filter selects none of these benchmarks.
    Registrar()
    {
        for (const Source& source : g_sources)
        {
            const std::filesystem::path path = benchcommon::TestDataDir() / "bench" / source.file;
            // Absent test data only means fewer benchmarks; the program still runs.
            if (benchcommon::TestDataDir().empty() || !std::filesystem::exists(path))
                continue;
            const Bytes png = benchcommon::ReadFile(path);
            int w = 0, h = 0, c = 0;
            unsigned char* rgb = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &c, 3);
            if (!rgb)
                continue;
            // A failed conversion still adds an empty entry, whose benchmarks then report "decode
            // failed". The pointer taken next stays valid through the second push_back.
            m_inputs.push_back(MakeGif(rgb, w, h));
            const Bytes* gif = &m_inputs.back();
            m_inputs.push_back(MakeHdr(rgb, w, h));
            const Bytes* hdr = &m_inputs.back();
            stbi_image_free(rgb);
            // A mismatch is printed as a warning only; the benchmarks are registered all the same,
            // so look at stderr before relying on the figures.
            if (!SameAsStb(*gif, *hdr))
                std::fprintf(stderr, "%s: our pixels differ from stb_image's\n", source.name);
            const std::string group = std::string("gif_") + source.name;
            benchmark::RegisterBenchmark((group + "/ours").c_str(), RunDecode, gif, GifOurs)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((group + "/stb").c_str(), RunDecode, gif, GifStb)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((group + "/giflib").c_str(), RunDecode, gif, GifGiflib)
                ->Unit(benchmark::kMillisecond);
            // Two entries only, as giflib does not read Radiance files.
            const std::string hdrGroup = std::string("hdr_") + source.name;
            benchmark::RegisterBenchmark((hdrGroup + "/ours").c_str(), RunDecode, hdr, HdrOurs)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((hdrGroup + "/stb").c_str(), RunDecode, hdr, HdrStb)
                ->Unit(benchmark::kMillisecond);
        }
    }

    // A list keeps the inputs where the registered benchmarks point.
    std::list<Bytes> m_inputs;
};

// Global because the registered benchmarks hold pointers into its list, which therefore has to
// last until main has returned.
Registrar g_registrar;

} // namespace

KOR_BENCH_MAIN()
