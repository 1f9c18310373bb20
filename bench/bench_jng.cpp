// JNG decoding and encoding side by side with the peers on the same inputs:
// our loader, libmng reading the same file into an RGBA canvas, and bare
// libjpeg decoding the file's own JDAT stream (the floor for our overhead).
// Throughput is in decoded pixel bytes (4 per pixel) per second; encoding
// reports its file size as out_bytes.
#include "BenchCommon.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

#include "kor/Utils/UStream_Memory.h"
#include "rez/Image/LLoader_Image_JNG.h"
#include "rez/Image/LLoader_Image_PNG.h"
#include "tests/common/MngRead.h"

namespace {

using benchcommon::Bytes;
using benchcommon::ReadFile;

std::filesystem::path TestData()
{
    return benchcommon::TestDataDir();
}

unsigned int Get32(const unsigned char* p)
{
    return (unsigned int)p[0] << 24 | (unsigned int)p[1] << 16 | (unsigned int)p[2] << 8 | p[3];
}

// The JDAT stream of a JNG file, joined.
Bytes JdatOf(const Bytes& file)
{
    Bytes out;
    for (size_t p = 8; p + 12 <= file.size();)
    {
        const unsigned int n = Get32(&file[p]);
        if (memcmp(&file[p + 4], "JDAT", 4) == 0)
            out.insert(out.end(), file.begin() + p + 8, file.begin() + p + 8 + n);
        p += 12 + n;
    }
    return out;
}

// ---- inputs -------------------------------------------------------------------

struct Input
{
    Bytes file;
    int width = 0, height = 0;
};

// The 4K picture of the bench data as a record, with a horizontal alpha ramp
// in byte 0 of each pixel (PF_RGBA8) or opaque (PF_RGBX8).
bool Make4kImage(bool withAlpha, rez::LData_Image& image)
{
    const Bytes png = ReadFile(TestData() / "bench" / "Exoplanet_Phase_Curve_(Diagram).png");
    rez::LLoader_Image_PNG pngLoader;
    kor::UStream_MemoryInput in(png.data(), png.size());
    if (png.empty() || !pngLoader.Load(in, image, 0) || image.format != rez::PF_RGBX8)
        return false;
    rez::ImageData* part = image.imageData;
    for (int y = 0; y < part->height; ++y)
        for (int x = 0; x < part->width; ++x)
            part->pixels[((size_t)y * part->width + x) * 4] = (unsigned char)(x * 255 / (part->width - 1));
    image.format = withAlpha ? rez::PF_RGBA8 : rez::PF_RGBX8;
    return true;
}

template <class Loader>
Bytes SaveWith(Loader& loader, rez::LData_Image& image)
{
    kor::UStream_MemoryOutput out;
    loader.Save(out, image, rez::LOptions_Image());
    return Bytes(out.GetArray().GetData(), out.GetArray().GetData() + out.GetArray().Num());
}

// A 3840 x 2160 colour JNG, with or without a deflate alpha ramp, written by
// our writer at its default options from the 4K picture of the bench data.
Bytes Make4k(bool withAlpha)
{
    rez::LData_Image image("");
    rez::LLoader_Image_JNG jng;
    return Make4kImage(withAlpha, image) ? SaveWith(jng, image) : Bytes();
}

// A file decoded by our loader and written again by our writer.
Bytes Rewritten(const Bytes& file)
{
    rez::LLoader_Image_JNG jng;
    kor::UStream_MemoryInput in(file.data(), file.size());
    rez::LData_Image image("");
    return !file.empty() && jng.Load(in, image, 0) ? SaveWith(jng, image) : Bytes();
}

// The 4K alpha picture written by ImageMagick's convert (from a PNG of it),
// made at run time; empty where convert is not installed.
Bytes Make4kByMagick()
{
    rez::LData_Image image("");
    rez::LLoader_Image_PNG png;
    if (!Make4kImage(true, image))
        return Bytes();
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string stem = (dir / ("bench_jng_4k_" + std::to_string((long)getpid()))).string();
    const Bytes pngFile = SaveWith(png, image);
    std::ofstream(stem + ".png", std::ios::binary).write((const char*)pngFile.data(), (std::streamsize)pngFile.size());
    const std::string command = "convert '" + stem + ".png' 'JNG:" + stem + ".jng' 2>/dev/null";
    Bytes out;
    if (std::system(command.c_str()) == 0)
        out = ReadFile(stem + ".jng");
    std::filesystem::remove(stem + ".png");
    std::filesystem::remove(stem + ".jng");
    return out;
}

// The inputs by name; "_ours" and "_magick" tell which writer made the
// alpha stream of a picture that is also there from the other writer.
const int kInputs = 6;
const char* const kInputNames[kInputs] = { "kodim23",  "kodim23_alpha",      "4k",
                                           "4k_alpha", "kodim23_alpha_ours", "4k_alpha_magick" };

const Input& GetInput(int which)
{
    static Input inputs[kInputs];
    static bool done = false;
    if (!done)
    {
        done = true;
        inputs[0].file = ReadFile(TestData() / "jng" / "kodim23.jng");
        inputs[1].file = ReadFile(TestData() / "jng" / "kodim23_alpha.jng"); // written by ImageMagick
        inputs[2].file = Make4k(false);
        inputs[3].file = Make4k(true);
        inputs[4].file = Rewritten(inputs[1].file);
        inputs[5].file = Make4kByMagick();
        for (Input& i : inputs)
            if (i.file.size() > 24)
            {
                i.width = (int)Get32(&i.file[16]);
                i.height = (int)Get32(&i.file[20]);
            }
    }
    return inputs[which];
}

// ---- the three decoders ---------------------------------------------------------

bool OursDecode(const Bytes& file)
{
    static rez::LLoader_Image_JNG loader;
    kor::UStream_MemoryInput in(file.data(), file.size());
    rez::LData_Image image("");
    const bool ok = loader.Load(in, image, 0);
    benchmark::DoNotOptimize(image.imageData->pixels.Get());
    return ok;
}

struct PeerError
{};
void PeerExit(j_common_ptr)
{
    throw PeerError();
}

// libjpeg's default decode of the stream into a new RGB (or grey) buffer,
// as any decoder that hands out its pixels must allocate one.
bool BareJpegDecode(const Bytes& jpeg, unsigned char*& out)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    err.error_exit = PeerExit;
    jpeg_create_decompress(&info);
    bool ok = true;
    try
    {
        jpeg_mem_src(&info, jpeg.data(), (unsigned long)jpeg.size());
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        const size_t stride = (size_t)info.output_width * info.output_components;
        delete[] out;
        out = new unsigned char[stride * info.output_height];
        while (info.output_scanline < info.output_height)
        {
            JSAMPROW row = out + stride * info.output_scanline;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
    }
    catch (const PeerError&)
    {
        ok = false;
    }
    jpeg_destroy_decompress(&info);
    return ok;
}

void SetThroughput(benchmark::State& state, const Input& input)
{
    state.SetBytesProcessed((int64_t)state.iterations() * input.width * input.height * 4);
}

void DecodeOurs(benchmark::State& state, int which)
{
    const Input& input = GetInput(which);
    if (input.file.empty() || !OursDecode(input.file))
        return state.SkipWithError("input missing or not decodable");
    for (auto _ : state)
        OursDecode(input.file);
    SetThroughput(state, input);
}

void DecodeLibmng(benchmark::State& state, int which)
{
    const Input& input = GetInput(which);
    testcommon::MngCanvas canvas;
    if (input.file.empty() || !testcommon::MngReadDisplay(input.file, canvas))
        return state.SkipWithError("input missing or not decodable");
    for (auto _ : state)
    {
        testcommon::MngReadDisplay(input.file, canvas);
        benchmark::DoNotOptimize(canvas.rgba.data());
    }
    SetThroughput(state, input);
}

// The floor: only the colour stream, by libjpeg, into a new buffer of its own.
void DecodeBareLibjpeg(benchmark::State& state, int which)
{
    const Input& input = GetInput(which);
    const Bytes jdat = JdatOf(input.file);
    unsigned char* out = nullptr;
    if (jdat.empty() || !BareJpegDecode(jdat, out))
        return state.SkipWithError("input missing or not decodable");
    for (auto _ : state)
    {
        unsigned char* fresh = nullptr;
        BareJpegDecode(jdat, fresh);
        benchmark::DoNotOptimize(fresh);
        delete[] fresh;
    }
    delete[] out;
    SetThroughput(state, input);
}

// Our writer at its default options (quality 100, deflate alpha), in memory.
void EncodeOurs(benchmark::State& state, int which)
{
    const Input& input = GetInput(which);
    rez::LLoader_Image_JNG loader;
    kor::UStream_MemoryInput in(input.file.data(), input.file.size());
    rez::LData_Image image("");
    if (input.file.empty() || !loader.Load(in, image, 0))
        return state.SkipWithError("input missing or not decodable");
    size_t size = 0;
    for (auto _ : state)
    {
        kor::UStream_MemoryOutput out;
        loader.Save(out, image, rez::LOptions_Image());
        size = (size_t)out.GetArray().Num();
    }
    state.counters["out_bytes"] = (double)size;
    SetThroughput(state, input);
}

// Groups named after the input: jng_decode_NAME/{ours,libmng,libjpeg_jdat_only}.
const bool g_registered = [] {
    for (int i = 0; i < kInputs; ++i)
    {
        const char* const* names = kInputNames;
        const std::string group = std::string("jng_decode_") + names[i];
        benchmark::RegisterBenchmark((group + "/ours").c_str(), DecodeOurs, i)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((group + "/libmng").c_str(), DecodeLibmng, i)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((group + "/libjpeg_jdat_only").c_str(), DecodeBareLibjpeg, i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("jng_encode_") + names[i] + "/ours").c_str(), EncodeOurs, i)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace

KOR_BENCH_MAIN()
