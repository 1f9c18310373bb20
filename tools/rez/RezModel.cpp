// The model and map subcommands of the rez tool: their "info" lines (from
// LoadInfo), "convert" of a model to either encoding, and "dump", which lists
// a loaded model or map as text, one line per item, so two readings can be
// compared with diff.
#include <cstdio>
#include <cstring>
#include <string>

#include "RezCommon.h"
#include "rez/Map/LData_Map.h"
#include "rez/Map/LLoader_Map.h"
#include "rez/Model/LData_Model.h"
#include "rez/Model/LLoader_Model.h"
#include "rez/Model/LLoader_Model_K7.h"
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

void Floats(FILE* out, const float* v, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        fprintf(out, " %.9g", double(v[i]));
}

void DumpModel(FILE* out, const rez::LData_Model& m)
{
    fprintf(out, "model kind=%d bones=%u meshes=%u\n", m.kind, m.numBones, m.numMeshes);
    for (unsigned i = 0; i < m.numBones && m.bones; ++i)
    {
        const rez::LData_Model::Bone& b = m.bones[i];
        fprintf(out, "bone %u name=%s parent=%s\n", i, Quote(b.name).c_str(), Quote(b.parent).c_str());
        fprintf(out, "bone %u dop", i);
        Floats(out, b.dop.values.Get(), 18);
        fprintf(out, "\nbone %u matrix", i);
        for (int r = 0; r < 4; ++r)
            Floats(out, b.matrix[r], 3);
        fprintf(out, "\n");
    }
    for (unsigned i = 0; i < m.numMeshes && m.meshes; ++i)
    {
        const rez::LData_Model::Mesh& s = m.meshes[i];
        fprintf(out, "mesh %u name=%s material=%s vertices=%u triangles=%u texcoordsets=%u weights=%u\n", i,
                Quote(s.name).c_str(), Quote(s.material).c_str(), s.numVertices, s.numTriangles, s.numTexCoordSets,
                s.numWeights);
        fprintf(out, "mesh %u dop", i);
        Floats(out, s.dop.values.Get(), 18);
        fprintf(out, "\n");
        for (unsigned j = 0; j < s.numVertices && s.vertices; ++j)
        {
            fprintf(out, "mesh %u vertex %u", i, j);
            Floats(out, s.vertices.Get() + 3 * size_t(j), 3);
            fprintf(out, "\n");
        }
        for (unsigned j = 0; j < s.numVertices && s.normals; ++j)
        {
            fprintf(out, "mesh %u normal %u", i, j);
            Floats(out, s.normals.Get() + 3 * size_t(j), 3);
            fprintf(out, "\n");
        }
        const size_t pairs = size_t(s.numTexCoordSets) * s.numVertices;
        for (size_t j = 0; j < pairs && s.texCoords; ++j)
        {
            fprintf(out, "mesh %u texcoord %zu", i, j);
            Floats(out, s.texCoords.Get() + 2 * j, 2);
            fprintf(out, "\n");
        }
        if (s.numWeights != 0)
        {
            for (unsigned j = 0; j < s.numVertices && s.weightCounts; ++j)
                fprintf(out, "mesh %u weightcount %u %u\n", i, j, s.weightCounts[j]);
            for (unsigned j = 0; j < s.numWeights && s.weights; ++j)
                fprintf(out, "mesh %u weight %u %u %.9g\n", i, j, s.weights[j].bone, double(s.weights[j].weight));
        }
        for (unsigned j = 0; j < s.numTriangles && s.triangles; ++j)
            fprintf(out, "mesh %u triangle %u %u %u %u\n", i, j, s.triangles[3 * size_t(j)],
                    s.triangles[3 * size_t(j) + 1], s.triangles[3 * size_t(j) + 2]);
    }
}

void DumpMap(FILE* out, const rez::LData_Map& m)
{
    fprintf(out, "map kind=%d brushes=%u entities=%u\n", m.kind, m.numBrushes, m.numEntities);
    for (unsigned i = 0; i < m.numBrushes && m.brushes; ++i)
    {
        const rez::LData_Map::Brush& b = m.brushes[i];
        fprintf(out, "brush %u convexbrushes=%d\n", i, b.numConvexBrushes);
        for (int j = 0; j < b.numConvexBrushes && b.convexBrushes; ++j)
        {
            const rez::LData_Map::ConvexBrush& c = b.convexBrushes[j];
            fprintf(out, "convexbrush %u %d planes=%d\n", i, j, c.numPlanes);
            for (int k = 0; k < c.numPlanes && c.planes; ++k)
            {
                const rez::LData_Map::Plane& p = c.planes[k];
                fprintf(out, "plane %u %d %d normal=%.9g %.9g %.9g distance=%.9g u=%.9g %.9g %.9g v=%.9g %.9g %.9g "
                             "fixed=%.9g %.9g %.9g texture=%s flags=%d\n",
                        i, j, k, double(p.normal[0]), double(p.normal[1]), double(p.normal[2]), double(p.distance),
                        double(p.axisU[0]), double(p.axisU[1]), double(p.axisU[2]), double(p.axisV[0]),
                        double(p.axisV[1]), double(p.axisV[2]), double(p.fixed[0]), double(p.fixed[1]),
                        double(p.fixed[2]), Quote(p.texture).c_str(), p.flags);
            }
        }
    }
    for (unsigned i = 0; i < m.numEntities && m.entities; ++i)
        fprintf(out, "entity %u attributes=%d\n", i, m.entities[i].attributes.Num());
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
    const bool binary = rez::LLoader_Model_K7::DetectEncoding(stream) == rez::LLoader_Model_K7::ENCODING_BINARY;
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
        else if (argv[i][0] == '-' && argv[i][1] == '-')
            return Usage();
        else if (!in)
            in = argv[i];
        else if (!out)
            out = argv[i];
        else
            return Usage();
    }
    if (!in || !out)
        return Usage();
    kor::IStream_Input* input = Files().CreateFileReader(in);
    if (!input)
    {
        fprintf(stderr, "%s: cannot open\n", in);
        return EXIT_FAILED;
    }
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
    kor::IStream_Output* output = Files().CreateFileWriter(out, false, false);
    if (!output)
    {
        fprintf(stderr, "%s: cannot create\n", out);
        return EXIT_FAILED;
    }
    const bool saved = loader->Save(*output, model, options);
    output->Flush();
    const bool failed = output->m_failed;
    delete output;
    if (!saved || failed)
    {
        remove(out);
        fprintf(stderr, "%s: writing the model failed\n", out);
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

int DumpModelOrMap(int argc, char** argv)
{
    kor::IStream_Input* input = Files().CreateFileReader(argv[0]);
    if (!input)
    {
        fprintf(stderr, "%s: cannot open\n", argv[0]);
        return EXIT_FAILED;
    }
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
    FILE* out = argc > 1 ? fopen(argv[1], "wb") : stdout;
    if (!out)
    {
        fprintf(stderr, "%s: cannot create\n", argv[1]);
        return EXIT_FAILED;
    }
    if (modelLoader)
        DumpModel(out, model);
    else
        DumpMap(out, map);
    const bool ok = fflush(out) == 0 && !ferror(out);
    if (out != stdout)
        fclose(out);
    return ok ? EXIT_OK : EXIT_FAILED;
}

} // namespace reztool
