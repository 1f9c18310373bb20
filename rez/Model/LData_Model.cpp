// Construction of the model record's parts.
#include "rez/Model/LData_Model.h"

#include <cfloat>
#include <cstring>
#include <new>

namespace rez {

// The allocation does not throw, so a new volume may have null values; ReadDop and ModelIsComplete
// test for that before using them.
LData_Model::Dop18::Dop18() : count(COUNT), values(new (std::nothrow) float[COUNT])
{
    if (values)
        for (int i = 0; i < COUNT; ++i)
            values[i] = FLT_MAX;
}

// Delegating first gives the copy its own array, which the assignment then fills.
LData_Model::Dop18::Dop18(const Dop18& other) : Dop18()
{
    *this = other;
}

LData_Model::Dop18& LData_Model::Dop18::operator=(const Dop18& other)
{
    // If either side has no array, nothing is copied and the target keeps what it had.
    if (this != &other && values && other.values)
        std::memcpy(values.Get(), other.values.Get(), sizeof(float) * COUNT);
    return *this;
}

LData_Model::Bone::Bone()
{
    // Readers fill three columns only, so the fourth column stays 0, 0, 0, 1 from here.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            matrix[r][c] = r == c ? 1.0f : 0.0f;
}

LData_Model::Mesh::Mesh() : numVertices(0), numTriangles(0), numTexCoordSets(0), numWeights(0)
{}

void LData_Model::Mesh::DropArrays()
{
    vertices = nullptr;
    normals = nullptr;
    texCoords = nullptr;
    weightCounts = nullptr;
    weights = nullptr;
    triangles = nullptr;
}

LData_Model::LData_Model() : kind(0), numMeshes(0), numBones(0)
{}

void LData_Model::Clear()
{
    kind = 0;
    numMeshes = 0;
    numBones = 0;
    meshes = nullptr;
    bones = nullptr;
}

} // namespace rez
