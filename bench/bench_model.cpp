// The model and map formats side by side with the peers on inputs the
// benchmark makes: a 25 MB model text holding one 24 MB mesh, its binary
// form, the same mesh as OBJ, a 12 MB map, and the model text at 1, 16 and
// 100 MB (its reader's throughput against the size of the text). Throughput is in bytes of our
// file per second. Peers: tinyobjloader on the OBJ, a plain strtof scan of
// the same text (the floor of any number parser), memcpy plus zlib's crc32 of
// the binary file (the floor of a checked binary reader), and snprintf "%.4f"
// of every number (the text writer's own formatting, alone).
#include "BenchCommon.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include <tiny_obj_loader.h>
#include <zlib.h>

#include "kor/Utils/UStream_Memory.h"
#include "rez/Map/LLoader_Map_K7.h"
#include "rez/Model/LLoader_Model_K7.h"

namespace {

// Builds one grid mesh in memory together with its text, binary and OBJ forms and a separate map
// text, then times how fast they are read and written. The cases are registered while the
// program's globals are set up, but nothing is generated then: GetInputs makes the shared inputs
// on its first call, and ScalingText keeps one text per size. Both are called ahead of the timed
// loops, so generation stays out of the figures. A case runs its loop over the state and then
// hands a byte count to Throughput, which turns the iterations into a rate.
struct Inputs
{
    std::string text, obj, map;
    benchcommon::Bytes binary;
    rez::LData_Model model;
};

// A grid mesh of side x side vertices: positions and normals with four
// decimals, texture coordinates, two triangles per cell. Its text is about
// 25 MB x (side / 470)^2.
void MakeGrid(unsigned side, rez::LData_Model& m)
{
    m.numMeshes = 1;
    m.meshes = new rez::LData_Model::Mesh[1];
    rez::LData_Model::Mesh& s = m.meshes[0];
    s.name = "ground";
    s.material = "grass";
    s.numVertices = side * side;
    // For side 470 this is 2 * 469 * 469 = 439,922 triangles over 220,900 vertices. The arithmetic
    // is unsigned, so side must be at least 1.
    s.numTriangles = 2 * (side - 1) * (side - 1);
    s.numTexCoordSets = 1;
    s.vertices = new float[size_t(s.numVertices) * 3];
    s.normals = new float[size_t(s.numVertices) * 3];
    s.texCoords = new float[size_t(s.numVertices) * 2];
    s.triangles = new unsigned int[size_t(s.numTriangles) * 3];
    // v counts in step with the two loops, so vertex (x, y) has index y * side + x; the triangle
    // indices below depend on this row-by-row order.
    for (unsigned y = 0, v = 0; y < side; ++y)
        for (unsigned x = 0; x < side; ++x, ++v)
        {
            // Heights run from -60 to 64.875 in steps of 0.125: x = 1, y = 1 gives 20 / 8 - 60 =
            // -57.5. Such steps, like the 1.25 and 0.0625 below, are exact both in a float and in
            // four decimals.
            const float h = float((x * 7 + y * 13) % 1000) / 8.0f - 60.0f;
            const float p[3] = { float(x) * 1.25f - 200.0f, h, float(y) * 1.25f - 200.0f };
            const float n[3] = { 0.0625f * float(x % 5), 0.9375f, -0.125f * float(y % 3) };
            std::memcpy(&s.vertices[3 * size_t(v)], p, 12);
            std::memcpy(&s.normals[3 * size_t(v)], n, 12);
            s.texCoords[2 * size_t(v)] = float(x) / float(side);
            s.texCoords[2 * size_t(v) + 1] = float(y) / float(side);
        }
    size_t t = 0;
    for (unsigned y = 0; y + 1 < side; ++y)
        for (unsigned x = 0; x + 1 < side; ++x)
        {
            // The cell's corners, with c and d one row further on. For side 470 the first cell is
            // 0, 1, 470, 471 and gives (0, 1, 470) and (1, 471, 470), which wind the same way
            // round and share the edge 1-470.
            const unsigned a = y * side + x, b = a + 1, c = a + side, d = c + 1;
            const unsigned tri[6] = { a, b, c, b, d, c };
            std::memcpy(&s.triangles[t], tri, sizeof tri);
            t += 6;
        }
}

std::string TextOf(const rez::LData_Model& m)
{
    rez::LLoader_Model_K7 loader;
    rez::LOptions_Model options;
    options.asText = true;
    kor::UStream_MemoryOutput text;
    loader.Save(text, const_cast<rez::LData_Model&>(m), options);
    // The stream owns its array and ends with this function, so the characters are copied out by
    // length.
    return std::string(reinterpret_cast<const char*>(text.GetArray().GetData()), size_t(text.GetArray().Num()));
}

// The 25 MB grid (220,900 vertices, ~440,000 triangles) and its other forms.
const Inputs& GetInputs()
{
    static Inputs in;
    static bool done = false;
    if (done)
        return in;
    // A plain flag guards the building, so the first call has to finish before another starts; the
    // cases here are registered without threads and run one after the other.
    done = true;
    rez::LData_Model& m = in.model;
    MakeGrid(470, m);
    const rez::LData_Model::Mesh& s = m.meshes[0];
    in.text = TextOf(m);
    rez::LLoader_Model_K7 loader;
    rez::LOptions_Model options;
    options.asText = false;
    kor::UStream_MemoryOutput binary;
    loader.Save(binary, m, options);
    in.binary.assign(binary.GetArray().GetData(), binary.GetArray().GetData() + binary.GetArray().Num());

    std::string obj;
    // Shared by the OBJ and map lines. The longest is a plane line of the last brushes, 89
    // characters with its newline, so snprintf cuts nothing off; a wider format needs a larger
    // buffer.
    char line[128];
    for (unsigned v = 0; v < s.numVertices; ++v)
    {
        snprintf(line, sizeof line, "v %.4f %.4f %.4f\n", double(s.vertices[3 * v]), double(s.vertices[3 * v + 1]),
                 double(s.vertices[3 * v + 2]));
        obj += line;
    }
    for (unsigned v = 0; v < s.numVertices; ++v)
    {
        snprintf(line, sizeof line, "vn %.4f %.4f %.4f\n", double(s.normals[3 * v]), double(s.normals[3 * v + 1]),
                 double(s.normals[3 * v + 2]));
        obj += line;
    }
    for (unsigned v = 0; v < s.numVertices; ++v)
    {
        snprintf(line, sizeof line, "vt %.4f %.4f\n", double(s.texCoords[2 * v]), double(s.texCoords[2 * v + 1]));
        obj += line;
    }
    for (unsigned k = 0; k < s.numTriangles; ++k)
    {
        const unsigned* tr = &s.triangles[3 * k];
        // OBJ counts from 1 and orders a corner as position/texture/normal. The three arrays run
        // in parallel, so one index serves for all: triangle (0, 1, 470) becomes "f 1/1/1 2/2/2
        // 471/471/471".
        snprintf(line, sizeof line, "f %u/%u/%u %u/%u/%u %u/%u/%u\n", tr[0] + 1, tr[0] + 1, tr[0] + 1, tr[1] + 1,
                 tr[1] + 1, tr[1] + 1, tr[2] + 1, tr[2] + 1, tr[2] + 1);
        obj += line;
    }
    in.obj = obj;

    // A map of 12 MB: brushes of six-plane boxes.
    std::string map = "signature k7map\nversion 1\nnumBrushes 24000\nnumEntities 0\n";
    // The count repeats numBrushes in the header above, and the six passes of the inner loop
    // repeat the 6 after "convexBrush 0"; change them together.
    for (int b = 0; b < 24000; ++b)
    {
        map += "brush " + std::to_string(b) + " {\n numConvexBrushes 1\n convexBrush 0 6 {\n";
        for (int p = 0; p < 6; ++p)
        {
            // p % 3 picks which of the first three numbers is 1, and the fourth shifts with brush
            // and plane. Brush 2, plane 4 starts "0.0000 1.0000 0.0000 5.0000" and ends with
            // "stone_2" and 4; b % 40 limits the map to 40 names.
            snprintf(line, sizeof line, "  %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f \"stone_%d\" %d\n",
                     p % 3 == 0 ? 1.0 : 0.0, p % 3 == 1 ? 1.0 : 0.0, p % 3 == 2 ? 1.0 : 0.0, b * 0.5 + p, 0.0, 1.0, 0.0,
                     0.0, 0.0, 1.0, b % 40, p);
            map += line;
        }
        map += " }\n}\n";
    }
    in.map = map;
    return in;
}

// Call this after the timed loop, when iterations() holds the number of passes done. The product
// is taken in 64 bits, as many passes over 100 MB exceed 32.
void Throughput(benchmark::State& state, size_t bytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void ModelTextOurs(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    rez::LLoader_Model_K7 loader;
    for (auto _ : state)
    {
        kor::UStream_MemoryInput stream(in.text.data(), in.text.size());
        // A new model for each pass, so allocating and releasing its arrays counts as part of the
        // load, while the loader is reused.
        rez::LData_Model m;
        if (!loader.Load(stream, m))
            return state.SkipWithError("load failed");
        benchmark::DoNotOptimize(m.meshes.Get());
    }
    Throughput(state, in.text.size());
}

// The model text at 1, 16 and 100 MB, each made when its case first runs:
// the reader's throughput should not fall with the size of the text.
const std::string& ScalingText(int megabytes)
{
    static std::map<int, std::string> texts;
    // The lookup inserts an empty string for a new size, and empty means not made yet. Map nodes
    // stay in place when others are added, so references returned earlier remain valid.
    std::string& text = texts[megabytes];
    if (text.empty())
    {
        rez::LData_Model m;
        // The text grows with the vertex count, hence the square root; adding 0.5 rounds to the
        // nearest side. 1, 16 and 100 MB give sides of 94, 376 and 940.
        MakeGrid(unsigned(470.0 * std::sqrt(double(megabytes) / 25.0) + 0.5), m);
        text = TextOf(m);
    }
    return text;
}

void ModelTextScalingOurs(benchmark::State& state, int megabytes)
{
    const std::string& text = ScalingText(megabytes);
    rez::LLoader_Model_K7 loader;
    for (auto _ : state)
    {
        kor::UStream_MemoryInput stream(text.data(), text.size());
        rez::LData_Model m;
        if (!loader.Load(stream, m))
            return state.SkipWithError("load failed");
        benchmark::DoNotOptimize(m.meshes.Get());
    }
    Throughput(state, text.size());
}

void ModelTextTinyObj(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    for (auto _ : state)
    {
        // The stream copies the OBJ text inside the timed loop, so that copy is part of this
        // figure.
        std::istringstream stream(in.obj);
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &stream);
        benchmark::DoNotOptimize(attrib.vertices.data());
    }
    // Measured in bytes of our file, as the comparison is of the same content.
    Throughput(state, in.text.size());
}

// Every number of a text with strtof: the floor of any reader of it.
void StrtofScan(benchmark::State& state, const std::string& text)
{
    for (auto _ : state)
    {
        float sum = 0;
        const char* p = text.c_str();
        while (*p)
        {
            // A number starts at a digit or a '-', also inside a name: "stone_12" yields 12. The
            // scan counts on a '-' being followed by a number, because strtof then moves end past
            // p; the string's closing zero ends the loop.
            if ((*p >= '0' && *p <= '9') || *p == '-')
            {
                char* end = nullptr;
                sum += std::strtof(p, &end);
                p = end;
            }
            else
                ++p;
        }
        benchmark::DoNotOptimize(sum);
    }
    Throughput(state, text.size());
}

void ModelTextStrtof(benchmark::State& state)
{
    StrtofScan(state, GetInputs().text);
}
void MapTextStrtof(benchmark::State& state)
{
    StrtofScan(state, GetInputs().map);
}
void ModelTextScalingStrtof(benchmark::State& state, int megabytes)
{
    StrtofScan(state, ScalingText(megabytes));
}

void ModelBinaryOurs(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    rez::LLoader_Model_K7 loader;
    for (auto _ : state)
    {
        // The same Load call as for the text; it is given no option telling it which form the
        // stream holds.
        kor::UStream_MemoryInput stream(in.binary.data(), in.binary.size());
        rez::LData_Model m;
        if (!loader.Load(stream, m))
            return state.SkipWithError("load failed");
        benchmark::DoNotOptimize(m.meshes.Get());
    }
    Throughput(state, in.binary.size());
}

void ModelBinaryMemcpyCrc(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    for (auto _ : state)
    {
        // The buffer is allocated anew in each pass, since a reader too must find room for what it
        // loads.
        unsigned char* copy = new unsigned char[in.binary.size()];
        std::memcpy(copy, in.binary.data(), in.binary.size());
        benchmark::DoNotOptimize(crc32(0, copy, uInt(in.binary.size())));
        delete[] copy;
    }
    Throughput(state, in.binary.size());
}

void MapTextOurs(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    rez::LLoader_Map_K7 loader;
    for (auto _ : state)
    {
        kor::UStream_MemoryInput stream(in.map.data(), in.map.size());
        rez::LData_Map m;
        if (!loader.Load(stream, m))
            return state.SkipWithError("load failed");
        benchmark::DoNotOptimize(m.brushes.Get());
    }
    Throughput(state, in.map.size());
}

void ModelWriteTextOurs(benchmark::State& state)
{
    // Save is called with a non-const model. The object behind the const reference is a non-const
    // static, so the cast itself is well defined, but the other write case reads the same model.
    Inputs& in = const_cast<Inputs&>(GetInputs());
    rez::LLoader_Model_K7 loader;
    rez::LOptions_Model options;
    options.asText = true;
    for (auto _ : state)
    {
        kor::UStream_MemoryOutput out;
        loader.Save(out, in.model, options);
        benchmark::DoNotOptimize(out.GetArray().GetData());
    }
    Throughput(state, in.text.size());
}

void ModelWriteTextSnprintf(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    const rez::LData_Model::Mesh& s = in.model.meshes[0];
    // The longest number here is "-200.0000" and its space, 10 characters, so the 1,767,200 floats
    // need less than 17.7 MB. The extra 1024 bytes leave room for the 64-byte bound of the last
    // calls.
    std::vector<char> buffer(in.text.size() + 1024);
    for (auto _ : state)
    {
        size_t at = 0;
        const size_t floats = size_t(s.numVertices) * 3;
        // snprintf returns the length without the closing zero, so the next number overwrites that
        // zero and the output is continuous. Triangle indices are not printed, although the rate
        // is given in bytes of the whole text.
        for (size_t i = 0; i < floats; ++i)
            at += size_t(snprintf(&buffer[at], 64, "%.4f ", double(s.vertices[i])));
        for (size_t i = 0; i < floats; ++i)
            at += size_t(snprintf(&buffer[at], 64, "%.4f ", double(s.normals[i])));
        for (size_t i = 0; i < size_t(s.numVertices) * 2; ++i)
            at += size_t(snprintf(&buffer[at], 64, "%.4f ", double(s.texCoords[i])));
        benchmark::DoNotOptimize(buffer.data());
    }
    Throughput(state, in.text.size());
}

// The lambda runs once to initialise the constant, and registering is its real purpose; the
// functions are stored here and called later.
const bool g_registered = [] {
    benchmark::RegisterBenchmark("model_text/ours", ModelTextOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("model_text/tinyobjloader", ModelTextTinyObj)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("model_text/strtof", ModelTextStrtof)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("model_binary/ours", ModelBinaryOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("model_binary/memcpy_crc32", ModelBinaryMemcpyCrc)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("map_text/ours", MapTextOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("map_text/strtof", MapTextStrtof)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("model_write_text/ours", ModelWriteTextOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("model_write_text/snprintf", ModelWriteTextSnprintf)->Unit(benchmark::kMillisecond);
    for (int megabytes : { 1, 16, 100 })
    {
        // The size goes into the name and is also passed on as the second argument of the
        // function, so 16 gives "model_text_16mb/ours" calling ModelTextScalingOurs(state, 16).
        const std::string group = "model_text_" + std::to_string(megabytes) + "mb/";
        benchmark::RegisterBenchmark((group + "ours").c_str(), ModelTextScalingOurs, megabytes)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((group + "strtof").c_str(), ModelTextScalingStrtof, megabytes)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace

KOR_BENCH_MAIN()
