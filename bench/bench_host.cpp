// The main job measured end to end in one process: the host's reader
// translator loading a JNG file into host storage (file open, decode, the
// module's conversion, the transfer into storage), side by side with the rez
// decode of the same file alone and with libmng reading it. The writer side:
// the translator's Write of a frame from host storage against our JNG encoder
// alone. Throughput is in image pixels x 4 bytes per second.
#include "BenchCommon.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "jng_plugin/JNGExporter.h"
#include "jng_plugin/JNGImporter.h"
#include "kiln/Platform/3dsmax/Main.h"
#include "kor/CoreServices/Interfaces/ICoreServices.h"
#include "kor/CoreServices/Interfaces/IFileSystem.h"
#include "kor/Utils/UStream_Memory.h"
#include "max.h"
#include "rez/Image/LLoader_Image_JNG.h"
#include "rez/Image/LLoader_Image_PNG.h"
#include "tests/common/MngRead.h"

namespace {

namespace p3 = kiln::platform_3dsmax;
using benchcommon::Bytes;
using benchcommon::ReadFile;

struct Input
{
    std::string name;
    std::string path; // the file the translator opens
    Bytes file;
    int width = 0, height = 0;
};

unsigned int Get32(const unsigned char* p)
{
    return (unsigned int)p[0] << 24 | (unsigned int)p[1] << 16 | (unsigned int)p[2] << 8 | p[3];
}

// A 3840 x 2160 JNG with a deflate alpha ramp, written by our writer from the
// 4K picture of the bench data.
Bytes Make4k()
{
    const Bytes png = ReadFile(benchcommon::TestDataDir() / "bench" / "Exoplanet_Phase_Curve_(Diagram).png");
    rez::LLoader_Image_PNG pngLoader;
    kor::UStream_MemoryInput in(png.data(), png.size());
    rez::LData_Image image("");
    if (png.empty() || !pngLoader.Load(in, image, 0) || image.format != rez::PF_RGBX8)
        return Bytes();
    rez::ImageData* part = image.imageData;
    for (int y = 0; y < part->height; ++y)
        for (int x = 0; x < part->width; ++x)
            part->pixels[((size_t)y * part->width + x) * 4] = (unsigned char)(x * 255 / (part->width - 1));
    image.format = rez::PF_RGBA8;
    rez::LLoader_Image_JNG jng;
    kor::UStream_MemoryOutput out;
    jng.Save(out, image, rez::LOptions_Image());
    return Bytes(out.GetArray().GetData(), out.GetArray().GetData() + out.GetArray().Num());
}

std::filesystem::path ScratchDir()
{
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::temp_directory_path() / ("bench_host_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

const Input& GetInput(int which)
{
    static Input inputs[3];
    static bool done = false;
    if (!done)
    {
        done = true;
        const std::filesystem::path jng = benchcommon::TestDataDir() / "jng";
        inputs[0].name = "kodim23";
        inputs[0].file = ReadFile(jng / "kodim23.jng");
        inputs[1].name = "kodim23_alpha";
        inputs[1].file = ReadFile(jng / "kodim23_alpha.jng");
        inputs[2].name = "4k_alpha";
        inputs[2].file = Make4k();
        for (Input& i : inputs)
        {
            if (i.file.size() <= 24)
                continue;
            i.width = (int)Get32(&i.file[16]);
            i.height = (int)Get32(&i.file[20]);
            i.path = (ScratchDir() / (i.name + ".jng")).string();
            std::FILE* f = std::fopen(i.path.c_str(), "wb");
            if (f)
            {
                std::fwrite(i.file.data(), 1, i.file.size(), f);
                std::fclose(f);
            }
        }
    }
    return inputs[which];
}

// A reader translator from the plug-in's class descriptor, as the host makes
// one; the plug-in's start-up runs on the first call.
BitmapIO* NewImporter()
{
    static const bool started = [] {
        p3::Export_LibNumberClasses();
        kor::g_getCoreServices().GetFileSystem().Init();
        return true;
    }();
    (void)started;
    ClassDesc* desc = p3::Export_LibClassDesc(0);
    return desc ? static_cast<BitmapIO*>(desc->Create(0)) : nullptr;
}

void SetThroughput(benchmark::State& state, const Input& input)
{
    state.SetBytesProcessed((int64_t)state.iterations() * input.width * input.height * 4);
}

// One host load: a fresh translator from the plug-in's class descriptor, Load
// into new storage, the storage and translator destroyed, as the host does.
bool HostLoad(const Input& input, BitmapManager& manager)
{
    BitmapIO* io = NewImporter();
    if (!io)
        return false;
    BitmapInfo bi(input.path.c_str());
    BMMRES status = BMMRES_SUCCESS;
    BitmapStorage* storage = io->Load(&bi, nullptr, &status);
    const bool ok = storage && status == BMMRES_SUCCESS;
    benchmark::DoNotOptimize(storage);
    delete storage;
    p3::DestroyImageTranslator(io);
    (void)manager;
    return ok;
}

void LoadOurs(benchmark::State& state, int which)
{
    const Input& input = GetInput(which);
    BitmapManager manager;
    if (input.file.empty() || !HostLoad(input, manager))
        return state.SkipWithError("input missing or not loadable");
    for (auto _ : state)
        HostLoad(input, manager);
    SetThroughput(state, input);
}

// The rez decode of the same file, opened through the same file system.
void LoadRezDecode(benchmark::State& state, int which)
{
    const Input& input = GetInput(which);
    static rez::LLoader_Image_JNG loader;
    auto decode = [&] {
        kor::IStream_Input* stream =
            kor::g_getCoreServices().GetFileSystem().CreateFileReader(kor::UString(input.path.c_str()));
        if (!stream)
            return false;
        rez::LData_Image image("");
        const bool ok = loader.Load(*stream, image, 0);
        benchmark::DoNotOptimize(image.imageData.Get());
        delete stream;
        return ok;
    };
    if (input.file.empty() || !decode())
        return state.SkipWithError("input missing or not decodable");
    for (auto _ : state)
        decode();
    SetThroughput(state, input);
}

void LoadLibmng(benchmark::State& state, int which)
{
    const Input& input = GetInput(which);
    testcommon::MngCanvas canvas;
    if (input.file.empty() || !testcommon::MngReadDisplay(input.file, canvas))
        return state.SkipWithError("input missing or not decodable");
    for (auto _ : state)
    {
        testcommon::MngCanvas fresh;
        testcommon::MngReadDisplay(input.file, fresh);
        benchmark::DoNotOptimize(fresh.rgba.data());
    }
    SetThroughput(state, input);
}

// ---- the writer ---------------------------------------------------------------

// Host storage of 64-bit colour with alpha holding the decoded kodim23_alpha.
Bitmap* MakeFrame(BitmapManager& manager, const Input& input, const std::string& out)
{
    BitmapIO* io = NewImporter();
    if (!io)
        return nullptr;
    BitmapInfo bi(input.path.c_str());
    BMMRES status = BMMRES_SUCCESS;
    BitmapStorage* storage = io->Load(&bi, nullptr, &status);
    p3::DestroyImageTranslator(io);
    if (!storage)
        return nullptr;
    BitmapInfo info(out.c_str());
    info.SetWidth(input.width);
    info.SetHeight(input.height);
    info.SetType(BMM_TRUE_32);
    info.SetFlags(MAP_HAS_ALPHA);
    Bitmap* map = manager.Create(&info);
    if (map)
    {
        std::vector<BMM_Color_64> row((size_t)input.width);
        for (int y = 0; y < input.height; ++y)
        {
            storage->GetPixels(0, y, input.width, row.data());
            map->PutPixels(0, y, input.width, row.data());
        }
    }
    delete storage;
    return map;
}

void WriteOurs(benchmark::State& state)
{
    const Input& input = GetInput(1);
    BitmapManager manager;
    const std::string out = (ScratchDir() / "out.jng").string();
    Bitmap* map = input.file.empty() ? nullptr : MakeFrame(manager, input, out);
    if (!map)
        return state.SkipWithError("input missing or not loadable");
    auto write = [&] {
        ClassDesc* desc = p3::Export_LibClassDesc(1);
        BitmapIO* io = desc ? static_cast<BitmapIO*>(desc->Create(0)) : nullptr;
        if (!io)
            return false;
        BitmapInfo info(out.c_str());
        info.SetWidth(input.width);
        info.SetHeight(input.height);
        const bool ok = io->OpenOutput(&info, map) == BMMRES_SUCCESS && io->Write(BMM_SINGLEFRAME) == BMMRES_SUCCESS;
        io->Close(0);
        p3::DestroyImageTranslator(io);
        return ok;
    };
    if (!write())
    {
        manager.DelBitmap(map);
        return state.SkipWithError("the writer failed");
    }
    for (auto _ : state)
        write();
    manager.DelBitmap(map);
    SetThroughput(state, input);
}

// Our JNG encoder alone on the same pixels (RGBA8 record), into the same file.
void WriteJngEncode(benchmark::State& state)
{
    const Input& input = GetInput(1);
    rez::LLoader_Image_JNG loader;
    kor::UStream_MemoryInput in(input.file.data(), input.file.size());
    rez::LData_Image image("");
    if (input.file.empty() || !loader.Load(in, image, 0))
        return state.SkipWithError("input missing or not decodable");
    const std::string out = (ScratchDir() / "encode.jng").string();
    for (auto _ : state)
    {
        kor::IStream_Output* stream =
            kor::g_getCoreServices().GetFileSystem().CreateFileWriter(kor::UString(out.c_str()), false, false);
        loader.Save(*stream, image, rez::LOptions_Image());
        delete stream;
    }
    SetThroughput(state, input);
}

const bool g_registered = [] {
    static const char* const names[3] = { "kodim23", "kodim23_alpha", "4k_alpha" };
    for (int i = 0; i < 3; ++i)
    {
        const std::string group = std::string("host_load_") + names[i];
        benchmark::RegisterBenchmark((group + "/ours").c_str(), LoadOurs, i)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((group + "/rez_decode").c_str(), LoadRezDecode, i)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((group + "/libmng").c_str(), LoadLibmng, i)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("host_write_kodim23_alpha/ours", WriteOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("host_write_kodim23_alpha/jng_encode", WriteJngEncode)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

KOR_BENCH_MAIN()
