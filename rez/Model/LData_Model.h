// The model record: bones (name, parent, bounding volume, transform) and
// skinned triangle meshes, as both encodings of the model format carry them,
// and the save options that choose the encoding.
#pragma once

#include "kor/Utils/UBaseString.h"
#include "rez/LData.h"
#include "rez/LOwned.h"

namespace rez {

class LData_Model : public LData
{
public:
    // An 18-sided discrete oriented polytope: the format's bounding volume. A
    // new one has every value at the largest finite float.
    class Dop18
    {
    public:
        Dop18();
        Dop18(const Dop18& other);
        Dop18& operator=(const Dop18& other);

        enum
        {
            COUNT = 18
        };
        int count;
        LOwnedArray<float> values;
    };

    class Bone
    {
    public:
        Bone();

        kor::UString name;
        kor::UString parent; // empty for a root
        Dop18 dop;
        // Four rows of four; the format carries the first three of each row.
        // A new bone holds the identity.
        float matrix[4][4];
    };

    class Mesh
    {
    public:
        Mesh();

        // Drops the six arrays (counts stay): a mesh read again starts clean.
        void DropArrays();

        kor::UString name;
        kor::UString material;
        Dop18 dop;
        unsigned int numVertices;
        unsigned int numTriangles;
        unsigned int numTexCoordSets;
        unsigned int numWeights;
        LOwnedArray<float> vertices;            // numVertices x (x, y, z)
        LOwnedArray<float> normals;             // numVertices x (x, y, z)
        LOwnedArray<float> texCoords;           // numTexCoordSets x numVertices x (u, v)
        LOwnedArray<unsigned int> weightCounts; // numVertices
        struct Weight
        {
            unsigned int bone;
            float weight;
        };
        LOwnedArray<Weight> weights;         // numWeights
        LOwnedArray<unsigned int> triangles; // numTriangles x 3 vertex indices
    };

    LData_Model();

    // Back to an empty record: no bones, no meshes, kind 0.
    void Clear();

    int kind; // 1 when the model has bones, else 0
    unsigned int numMeshes;
    unsigned int numBones;
    LOwnedArray<Mesh> meshes;
    LOwnedArray<Bone> bones;
};

class LOptions_Model
{
public:
    LOptions_Model() : asText(false) {}

    bool asText; // the text encoding; otherwise the binary one
};

} // namespace rez
