// The model and map subcommands of the rez tool: their "info" lines (from
// LoadInfo), "convert" of a model to either encoding, and "dump", which lists
// a loaded model or map as text, one line per item, so two readings can be
// compared with diff.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "RezCommon.h"
#include "rez/Map/LData_Map.h"
#include "rez/Map/LRegistry_Map.h"
#include "rez/Model/LData_Model.h"
#include "rez/Model/LRegistry_Model.h"
#include "rez/Model/LLoader_Model_K7.h"
#include "rez/Model/LModel_Format.h"
#include "rez/Image/LRegistry_Image.h"

namespace reztool {

namespace {

// Text as a quoted field: printable ASCII as is, except the quote and the
// backslash, every other byte as \\xhh.
std::string Quote(const kor::UString& text)
{
    std::string out = "\"";
    for (const char* p = text.GetTextOrEmpty(); *p; ++p)
    {
        const unsigned char c = (unsigned char)*p;
        if (c >= 0x20 && c <= 0x7E && c != '"' && c != '\\')
            out += char(c);
        else
        {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out + "\"";
}

// printf into the listing.
void Put(std::string& out, const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0)
        out.append(line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
}

void Floats(std::string& out, const float* v, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        Put(out, " %.9g", double(v[i]));
}

void DumpModel(std::string& out, const rez::LData_Model& m)
{
    Put(out, "model kind=%d bones=%u meshes=%u\n", m.kind, m.numBones, m.numMeshes);
    for (unsigned i = 0; i < m.numBones && m.bones; ++i)
    {
        const rez::LData_Model::Bone& b = m.bones[i];
        Put(out, "bone %u name=%s parent=%s\n", i, Quote(b.name).c_str(), Quote(b.parent).c_str());
        Put(out, "bone %u dop", i);
        Floats(out, b.dop.values.Get(), 18);
        Put(out, "\nbone %u matrix", i);
        for (int r = 0; r < 4; ++r)
            Floats(out, b.matrix[r], 3);
        Put(out, "\n");
    }
    for (unsigned i = 0; i < m.numMeshes && m.meshes; ++i)
    {
        const rez::LData_Model::Mesh& s = m.meshes[i];
        Put(out, "mesh %u name=%s material=%s vertices=%u triangles=%u texcoordsets=%u weights=%u\n", i,
            Quote(s.name).c_str(), Quote(s.material).c_str(), s.numVertices, s.numTriangles, s.numTexCoordSets,
            s.numWeights);
        Put(out, "mesh %u dop", i);
        Floats(out, s.dop.values.Get(), 18);
        Put(out, "\n");
        for (unsigned j = 0; j < s.numVertices && s.vertices; ++j)
        {
            Put(out, "mesh %u vertex %u", i, j);
            Floats(out, s.vertices.Get() + 3 * size_t(j), 3);
            Put(out, "\n");
        }
        for (unsigned j = 0; j < s.numVertices && s.normals; ++j)
        {
            Put(out, "mesh %u normal %u", i, j);
            Floats(out, s.normals.Get() + 3 * size_t(j), 3);
            Put(out, "\n");
        }
        const size_t pairs = size_t(s.numTexCoordSets) * s.numVertices;
        for (size_t j = 0; j < pairs && s.texCoords; ++j)
        {
            Put(out, "mesh %u texcoord %zu", i, j);
            Floats(out, s.texCoords.Get() + 2 * j, 2);
            Put(out, "\n");
        }
        if (s.numWeights != 0)
        {
            for (unsigned j = 0; j < s.numVertices && s.weightCounts; ++j)
                Put(out, "mesh %u weightcount %u %u\n", i, j, s.weightCounts[j]);
            for (unsigned j = 0; j < s.numWeights && s.weights; ++j)
                Put(out, "mesh %u weight %u %u %.9g\n", i, j, s.weights[j].bone, double(s.weights[j].weight));
        }
        for (unsigned j = 0; j < s.numTriangles && s.triangles; ++j)
            Put(out, "mesh %u triangle %u %u %u %u\n", i, j, s.triangles[3 * size_t(j)], s.triangles[3 * size_t(j) + 1],
                s.triangles[3 * size_t(j) + 2]);
    }
}

void DumpMap(std::string& out, const rez::LData_Map& m)
{
    Put(out, "map kind=%d brushes=%u entities=%u\n", m.kind, m.numBrushes, m.numEntities);
    for (unsigned i = 0; i < m.numBrushes && m.brushes; ++i)
    {
        const rez::LData_Map::Brush& b = m.brushes[i];
        Put(out, "brush %u convexbrushes=%d\n", i, b.numConvexBrushes);
        for (int j = 0; j < b.numConvexBrushes && b.convexBrushes; ++j)
        {
            const rez::LData_Map::ConvexBrush& c = b.convexBrushes[j];
            Put(out, "convexbrush %u %d planes=%d\n", i, j, c.numPlanes);
            for (int k = 0; k < c.numPlanes && c.planes; ++k)
            {
                const rez::LData_Map::Plane& p = c.planes[k];
                Put(out,
                    "plane %u %d %d normal=%.9g %.9g %.9g distance=%.9g u=%.9g %.9g %.9g v=%.9g %.9g %.9g "
                    "fixed=%.9g %.9g %.9g texture=%s flags=%d\n",
                    i, j, k, double(p.normal[0]), double(p.normal[1]), double(p.normal[2]), double(p.distance),
                    double(p.axisU[0]), double(p.axisU[1]), double(p.axisU[2]), double(p.axisV[0]), double(p.axisV[1]),
                    double(p.axisV[2]), double(p.fixed[0]), double(p.fixed[1]), double(p.fixed[2]),
                    Quote(p.texture).c_str(), p.flags);
            }
        }
    }
    for (unsigned i = 0; i < m.numEntities && m.entities; ++i)
        Put(out, "entity %u attributes=%d\n", i, m.entities[i].attributes.Num());
}

bool ClaimedByImages(kor::IStream_Input& stream)
{
    const bool image = rez::FindImageLoader(stream) != nullptr;
    stream.Rewind();
    return image;
}

} // namespace

int InfoModel(const char* path, kor::IStream_Input& stream)
{
    rez::LLoader_Model* loader = rez::FindModelLoader(stream);
    if (!loader)
        return NOT_THIS_KIND;
    // The encoding by its seven signature bytes: the loader's own test would
    // build a text parser over the whole file once more.
    char signature[7] = {};
    const unsigned __int64 got = stream.Serialize(signature, 7);
    stream.StepBack((__int64)got);
    const bool binary = got == 7 && memcmp(signature, rez::MODEL_BINARY_SIGNATURE, 7) == 0;
    rez::LData_Model model;
    if (!loader->LoadInfo(stream, model))
    {
        fprintf(stderr, "%s: cannot read the model\n", path);
        return EXIT_FAILED;
    }
    unsigned long long vertices = 0, triangles = 0, weights = 0;
    for (unsigned i = 0; i < model.numMeshes && model.meshes; ++i)
    {
        vertices += model.meshes[i].numVertices;
        triangles += model.meshes[i].numTriangles;
        weights += model.meshes[i].numWeights;
    }
    printf("%s: MODEL %s bones=%u meshes=%u vertices=%llu triangles=%llu weights=%llu\n", path,
           binary ? "binary" : "text", model.numBones, model.numMeshes, vertices, triangles, weights);
    return EXIT_OK;
}

int InfoMap(const char* path, kor::IStream_Input& stream)
{
    rez::LLoader_Map* loader = rez::FindMapLoader(stream);
    if (!loader)
        return NOT_THIS_KIND;
    rez::LData_Map map;
    if (!loader->LoadInfo(stream, map))
    {
        fprintf(stderr, "%s: cannot read the map\n", path);
        return EXIT_FAILED;
    }
    printf("%s: MAP brushes=%u entities=%u\n", path, map.numBrushes, map.numEntities);
    return EXIT_OK;
}

bool IsModelFile(const char* path)
{
    kor::IStream_Input* stream = Files().CreateFileReader(path);
    if (!stream)
        return false;
    const bool model = !ClaimedByImages(*stream) && rez::FindModelLoader(*stream);
    delete stream;
    return model;
}

int ConvertModel(int argc, char** argv)
{
    const char* in = nullptr;
    const char* out = nullptr;
    rez::LOptions_Model options;
    for (int i = 0; i < argc; ++i)
    {
        if (strcmp(argv[i], "--text") == 0)
            options.asText = true;
        else if (!TakeInOut(argv[i], in, out))
            return Usage();
    }
    if (!in || !out)
        return Usage();
    kor::IStream_Input* input = OpenInput(in);
    if (!input)
        return EXIT_FAILED;
    rez::LLoader_Model* loader = rez::FindModelLoader(*input);
    rez::LData_Model model;
    const bool loaded = loader && loader->Load(*input, model);
    delete input;
    if (!loader)
        return NOT_THIS_KIND;
    if (!loaded)
    {
        fprintf(stderr, "%s: cannot load the model\n", in);
        return EXIT_FAILED;
    }
    OutputFile output(out);
    if (!output.Stream())
    {
        fprintf(stderr, "%s: cannot create\n", out);
        return EXIT_FAILED;
    }
    const bool saved = loader->Save(*output.Stream(), model, options);
    if (!saved || output.Stream()->m_failed || !output.Commit())
    {
        fprintf(stderr, "%s: writing the model failed\n", out);
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

int DumpModelOrMap(int argc, char** argv)
{
    kor::IStream_Input* input = OpenInput(argv[0]);
    if (!input)
        return EXIT_FAILED;
    if (ClaimedByImages(*input))
    {
        delete input;
        return NOT_THIS_KIND;
    }
    rez::LLoader_Model* modelLoader = rez::FindModelLoader(*input);
    rez::LLoader_Map* mapLoader = modelLoader ? nullptr : rez::FindMapLoader(*input);
    if (!modelLoader && !mapLoader)
    {
        delete input;
        return NOT_THIS_KIND;
    }
    rez::LData_Model model;
    rez::LData_Map map;
    const bool loaded = modelLoader ? modelLoader->Load(*input, model) : mapLoader->Load(*input, map);
    delete input;
    if (!loaded)
    {
        fprintf(stderr, "%s: cannot load the %s\n", argv[0], modelLoader ? "model" : "map");
        return EXIT_FAILED;
    }
    std::string listing;
    if (modelLoader)
        DumpModel(listing, model);
    else
        DumpMap(listing, map);
    if (argc < 2)
    {
        const bool ok = fwrite(listing.data(), 1, listing.size(), stdout) == listing.size() && fflush(stdout) == 0;
        return ok ? EXIT_OK : EXIT_FAILED;
    }
    OutputFile output(argv[1]);
    kor::IStream_Output* stream = output.Stream();
    if (!stream)
    {
        fprintf(stderr, "%s: cannot create\n", argv[1]);
        return EXIT_FAILED;
    }
    if (stream->Serialize(listing.data(), listing.size()) != listing.size() || !output.Commit())
    {
        fprintf(stderr, "%s: writing the listing failed\n", argv[1]);
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

} // namespace reztool
