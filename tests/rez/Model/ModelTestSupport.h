// Shared by the model and map tests: loading from bytes, writing to bytes, and
// a record made by hand with every kind of array.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "WarningRecorder.h"
#include "kor/Utils/UStream_Memory.h"
#include "rez/Map/LLoader_Map_K7.h"
#include "rez/Model/LLoader_Model_K7.h"

namespace modeltest {

typedef std::vector<unsigned char> Bytes;

// The bytes asked of the nothrow array allocation, the one the readers build
// their records and arrays with: a test program that includes this header
// replaces that allocation with CountedArrayNew, so a test can bound the
// work of a read by what it built.
inline uint64_t g_arrayBytes = 0;

inline void* CountedArrayNew(std::size_t size) noexcept
{
    g_arrayBytes += size;
    try
    {
        return ::operator new[](size); // the throwing form, so delete[] pairs with it as usual
    }
    catch (...)
    {
        return nullptr;
    }
}

// A text made of 'head', then 'item' repeated 'times', then 'tail'.
inline std::string Repeated(const std::string& head, const std::string& item, int times, const std::string& tail = "")
{
    std::string text = head;
    for (int i = 0; i < times; ++i)
        text += item;
    return text + tail;
}

inline Bytes FromText(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

struct Result
{
    bool ok = false;
    std::vector<std::string> messages;
};

inline Result LoadModel(const Bytes& file, rez::LData_Model& model, bool info = false)
{
    testcommon::WarningRecorder warnings;
    kor::UStream_MemoryInput stream(file.empty() ? nullptr : file.data(), file.size());
    rez::LLoader_Model_K7 loader;
    Result r;
    r.ok = info ? loader.LoadInfo(stream, model) : loader.Load(stream, model);
    r.messages = warnings.messages;
    return r;
}

inline Result LoadMap(const std::string& text, rez::LData_Map& map, bool info = false)
{
    testcommon::WarningRecorder warnings;
    kor::UStream_MemoryInput stream(text.data(), text.size());
    rez::LLoader_Map_K7 loader;
    Result r;
    r.ok = info ? loader.LoadInfo(stream, map) : loader.Load(stream, map);
    r.messages = warnings.messages;
    return r;
}

inline bool SaveModel(rez::LData_Model& model, bool asText, Bytes& out)
{
    kor::UStream_MemoryOutput stream;
    rez::LLoader_Model_K7 loader;
    rez::LOptions_Model options;
    options.asText = asText;
    const bool ok = loader.Save(stream, model, options);
    out.assign(stream.GetArray().GetData(), stream.GetArray().GetData() + stream.GetArray().Num());
    return ok;
}

// Two bones, two meshes: one with every array, one without texture
// coordinates or weights. Values have at most four decimals, so the text
// encoding keeps them exactly.
inline void MakeModel(rez::LData_Model& m)
{
    m.kind = 1;
    m.numBones = 2;
    m.bones = new rez::LData_Model::Bone[2];
    m.bones[0].name = "root";
    m.bones[0].parent = "";
    m.bones[1].name = "arm";
    m.bones[1].parent = "root";
    for (int b = 0; b < 2; ++b)
    {
        for (int i = 0; i < 18; ++i)
            m.bones[b].dop.values[i] = float(i) * 0.25f - float(b);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                m.bones[b].matrix[r][c] = float(r * 3 + c) * 0.5f + float(b);
    }
    m.numMeshes = 2;
    m.meshes = new rez::LData_Model::Mesh[2];
    for (int k = 0; k < 2; ++k)
    {
        rez::LData_Model::Mesh& s = m.meshes[k];
        s.name = k ? "plain" : "body";
        s.material = k ? "" : "skin";
        s.numVertices = 4;
        s.numTriangles = 2;
        s.numTexCoordSets = k ? 0 : 2;
        s.numWeights = k ? 0 : 5;
        for (int i = 0; i < 18; ++i)
            s.dop.values[i] = -float(i) - 0.125f;
        s.vertices = new float[12];
        s.normals = new float[12];
        for (int i = 0; i < 12; ++i)
        {
            s.vertices[i] = float(i) * 1.5f - 3.0f + float(k);
            s.normals[i] = float(i % 3 == 2);
        }
        s.triangles = new unsigned int[6]{ 0, 1, 2, 2, 3, 0 };
        if (!k)
        {
            s.texCoords = new float[16];
            for (int i = 0; i < 16; ++i)
                s.texCoords[i] = float(i) / 16.0f;
            s.weightCounts = new unsigned int[4]{ 2, 1, 1, 1 };
            s.weights =
                new rez::LData_Model::Mesh::Weight[5]{ { 0, 0.75f }, { 1, 0.25f }, { 1, 1 }, { 0, 1 }, { 1, 1 } };
        }
    }
}

inline bool SameModel(const rez::LData_Model& a, const rez::LData_Model& b, std::string& why)
{
    auto fail = [&](const std::string& w) {
        why = w;
        return false;
    };
    if (a.numBones != b.numBones || a.numMeshes != b.numMeshes || a.kind != b.kind)
        return fail("counts or kind");
    for (unsigned i = 0; i < a.numBones; ++i)
    {
        const auto &x = a.bones[i], &y = b.bones[i];
        if (x.name.Compare(y.name) || x.parent.Compare(y.parent) ||
            std::memcmp(x.dop.values.Get(), y.dop.values.Get(), 72))
            return fail("bone " + std::to_string(i));
        for (int r = 0; r < 4; ++r)
            if (std::memcmp(x.matrix[r], y.matrix[r], 12))
                return fail("bone matrix " + std::to_string(i));
    }
    for (unsigned i = 0; i < a.numMeshes; ++i)
    {
        const auto &x = a.meshes[i], &y = b.meshes[i];
        if (x.name.Compare(y.name) || x.material.Compare(y.material) || x.numVertices != y.numVertices ||
            x.numTriangles != y.numTriangles || x.numTexCoordSets != y.numTexCoordSets ||
            x.numWeights != y.numWeights || std::memcmp(x.dop.values.Get(), y.dop.values.Get(), 72))
            return fail("mesh " + std::to_string(i));
        const size_t V = x.numVertices;
        if (std::memcmp(x.vertices.Get(), y.vertices.Get(), V * 12) ||
            std::memcmp(x.normals.Get(), y.normals.Get(), V * 12) ||
            std::memcmp(x.triangles.Get(), y.triangles.Get(), size_t(x.numTriangles) * 12))
            return fail("mesh arrays " + std::to_string(i));
        if (x.numTexCoordSets && std::memcmp(x.texCoords.Get(), y.texCoords.Get(), size_t(x.numTexCoordSets) * V * 8))
            return fail("texcoords " + std::to_string(i));
        if (x.numWeights && (std::memcmp(x.weightCounts.Get(), y.weightCounts.Get(), V * 4) ||
                             std::memcmp(x.weights.Get(), y.weights.Get(), size_t(x.numWeights) * 8)))
            return fail("weights " + std::to_string(i));
    }
    return true;
}

} // namespace modeltest
