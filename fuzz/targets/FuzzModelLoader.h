// Shared by the model fuzz targets: one input read by the model loader (Load
// or LoadInfo) once as given and once with the binary arrays' CRCs repaired.
// A model read in full must have every array its counts call for, and every
// byte of them is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzModelRepair.h"
#include "kor/Utils/UStream_Memory.h"
#include "rez/Model/LLoader_Model_K7.h"

namespace fuzzsupport {

namespace modelfuzz {

void Touch(const rez::LData_Model& m, bool infoOnly)
{
    if ((m.numBones && !m.bones) || (m.numMeshes && !m.meshes))
        __builtin_trap();
    if (infoOnly)
        return;
    unsigned sum = 0;
    for (unsigned i = 0; i < m.numMeshes; ++i)
    {
        const rez::LData_Model::Mesh& s = m.meshes[i];
        if ((s.numVertices && (!s.vertices || !s.normals)) || (s.numTriangles && !s.triangles))
            __builtin_trap();
        for (size_t k = 0; k < size_t(s.numVertices) * 3; ++k)
            sum += unsigned(s.vertices[k] > 0) + unsigned(s.normals[k] > 0);
        for (size_t k = 0; k < size_t(s.numTriangles) * 3; ++k)
            sum += s.triangles[k];
        for (size_t k = 0; s.texCoords && k < size_t(s.numTexCoordSets) * s.numVertices * 2; ++k)
            sum += unsigned(s.texCoords[k] > 0);
        for (size_t k = 0; s.weights && k < s.numWeights; ++k)
            sum += s.weights[k].bone;
    }
    volatile unsigned sink = sum;
    (void)sink;
}

template <bool INFO_ONLY>
void Once(const uint8_t* data, size_t size)
{
    static rez::LLoader_Model_K7 loader;
    kor::UStream_MemoryInput stream(size ? data : nullptr, size);
    rez::LData_Model model;
    const bool infoOnly = INFO_ONLY;
    if (infoOnly ? loader.LoadInfo(stream, model) : loader.Load(stream, model))
        Touch(model, infoOnly);
}

} // namespace modelfuzz

template <bool INFO_ONLY>
void FuzzModelLoader(const uint8_t* data, size_t size)
{
    modelfuzz::Once<INFO_ONLY>(data, size);
    std::vector<uint8_t> repaired(data, data + size);
    RepairModelCrcs(repaired);
    modelfuzz::Once<INFO_ONLY>(repaired.data(), repaired.size());
}

} // namespace fuzzsupport
