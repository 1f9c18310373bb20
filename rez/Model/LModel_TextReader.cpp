// The text model reader: block-syntax tokens, keys at the top level and
// inside bone and mesh blocks, every other token passed over. Counts are
// checked before anything is allocated for them: a negative count, one whose
// array would overflow, or one larger than the text after it could hold (the
// text of its mesh block, for a mesh's counts) is a corrupt file. What the
// reader builds is paid from a budget of the text's length, so a file that
// declares the same array over and over fails instead of building it each
// time; a count declared again with nothing between costs only its tokens.
#include "rez/Model/LModel_Format.h"

#include <cstring>
#include <new>
#include <optional>

#include "kor/Utils/UTextParser.h"
#include "kor/Utils/USize.h"
#include "rez/LTextReading.h"
#include "rez/LWarning.h"

namespace rez {

namespace {

const char* const PREFIX = "Can't handle file \"";

using kor::UTextParser;
using kor::UTextSpan;
using kor::UTextSyntax;

// The least text a bone or mesh takes ("bone 0 {}" is nine bytes).
const uint64_t TEXT_PER_RECORD = 8;

// A count read from the text, fit for an array of elements of 'perItem'
// values: not negative, and not more values than the text has bytes from
// the declaration on.
bool CheckCount(int count, uint64_t perItem, uint64_t textLeft)
{
    uint64_t values = 0;
    return count >= 0 && kor::CheckedMul(uint64_t(count), perItem, values) && values <= textLeft &&
           kor::FitsContainer(values * 4);
}

// 'count' numbers from a block's inner text; those missing read as 0.
void ReadFloats(const UTextSpan& block, float* out, uint64_t count)
{
    UTextParser numbers(block, UTextSyntax::Block());
    for (uint64_t i = 0; i < count; ++i)
        out[i] = numbers.NextFloat();
}

void ReadUnsigneds(const UTextSpan& block, unsigned int* out, uint64_t count)
{
    UTextParser numbers(block, UTextSyntax::Block());
    for (uint64_t i = 0; i < count; ++i)
        out[i] = unsigned(numbers.NextInteger());
}

template <class T>
T* NewArray(uint64_t count)
{
    return new (std::nothrow) T[count ? count : 1]();
}

bool ReadBone(const UTextSpan& block, LData_Model::Bone& bone)
{
    UTextParser p(block, UTextSyntax::Block());
    while (!p.AtEnd())
    {
        if (p.PeekIs("name"))
        {
            p.Skip();
            p.NextText(bone.name);
        }
        else if (p.PeekIs("parent"))
        {
            p.Skip();
            p.NextText(bone.parent);
        }
        else if (p.PeekIs("18dop"))
        {
            p.Skip();
            for (int i = 0; i < 18; ++i)
                bone.dop.values[i] = p.NextFloat();
        }
        else if (p.PeekIs("matrix"))
        {
            p.Skip();
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 3; ++c)
                    bone.matrix[r][c] = p.NextFloat();
        }
        else
            p.Skip();
    }
    return !p.HasFailed();
}

// The mesh block; false for a corrupt file (the message is the caller's).
bool ReadMesh(const UTextSpan& block, LData_Model::Mesh& mesh, LTextBudget& budget)
{
    const uint64_t V = mesh.numVertices, N = mesh.numTriangles, T = mesh.numTexCoordSets, W = mesh.numWeights;
    // Every value of an array takes at least a byte of the mesh's block.
    const uint64_t textLeft = uint64_t(block.m_length);
    uint64_t pairs = 0, values = 0;
    if (V * 3 > textLeft || N * 3 > textLeft || W * 2 > textLeft || !kor::CheckedMul(T, V, pairs) ||
        !kor::CheckedMul(pairs, 2, values) || values > textLeft)
        return false;
    // An array block read again builds its array again: each build is paid for.
    UTextParser p(block, UTextSyntax::Block());
    while (!p.AtEnd())
    {
        if (p.PeekIs("name"))
        {
            p.Skip();
            p.NextText(mesh.name);
        }
        else if (p.PeekIs("material"))
        {
            p.Skip();
            p.NextText(mesh.material);
        }
        else if (p.PeekIs("18dop"))
        {
            p.Skip();
            for (int i = 0; i < 18; ++i)
                mesh.dop.values[i] = p.NextFloat();
        }
        else if (p.PeekIs("vertices") || p.PeekIs("normals"))
        {
            LOwnedArray<float>& target = p.PeekIs("vertices") ? mesh.vertices : mesh.normals;
            p.Skip();
            target = budget.Take(V * 3) ? NewArray<float>(V * 3) : nullptr;
            if (!target)
                return false;
            ReadFloats(p.NextSpan(), target.Get(), V * 3);
        }
        else if (p.PeekIs("texCoords"))
        {
            p.Skip();
            mesh.texCoords = budget.Take(pairs * 2) ? NewArray<float>(pairs * 2) : nullptr;
            if (!mesh.texCoords)
                return false;
            ReadFloats(p.NextSpan(), mesh.texCoords.Get(), pairs * 2);
        }
        else if (p.PeekIs("weightCounts"))
        {
            p.Skip();
            mesh.weightCounts = budget.Take(V) ? NewArray<unsigned int>(V) : nullptr;
            if (!mesh.weightCounts)
                return false;
            ReadUnsigneds(p.NextSpan(), mesh.weightCounts.Get(), V);
        }
        else if (p.PeekIs("weights"))
        {
            p.Skip();
            mesh.weights = budget.Take(W * 2) ? NewArray<LData_Model::Mesh::Weight>(W) : nullptr;
            if (!mesh.weights)
                return false;
            UTextParser numbers(p.NextSpan(), UTextSyntax::Block());
            for (uint64_t i = 0; i < W; ++i)
            {
                mesh.weights[i].bone = unsigned(numbers.NextInteger());
                mesh.weights[i].weight = numbers.NextFloat();
            }
        }
        else if (p.PeekIs("triangles"))
        {
            p.Skip();
            mesh.triangles = budget.Take(N * 3) ? NewArray<unsigned int>(N * 3) : nullptr;
            if (!mesh.triangles)
                return false;
            ReadUnsigneds(p.NextSpan(), mesh.triangles.Get(), N * 3);
        }
        else
            p.Skip();
    }
    if (p.HasFailed())
        return false;
    // Weights are optional in the text; a mesh that declares them but has no
    // blocks gets zeros, so every array its counts promise is there.
    if (W != 0 && !mesh.weightCounts)
        mesh.weightCounts = NewArray<unsigned int>(V);
    if (W != 0 && !mesh.weights)
        mesh.weights = NewArray<LData_Model::Mesh::Weight>(W);
    if ((W != 0 && (!mesh.weightCounts || !mesh.weights)))
        return false;
    return !((V != 0 && (!mesh.vertices || !mesh.normals)) || (T != 0 && !mesh.texCoords) ||
             (N != 0 && !mesh.triangles));
}

bool ReadText(UTextParser& p, const kor::UString& name, LData_Model& model, bool infoOnly)
{
    LTextBudget budget(uint64_t(p.GetLength()));
    LTextDeclared<LData_Model::Bone, unsigned int> bones(model.numBones, model.bones, TEXT_PER_RECORD);
    LTextDeclared<LData_Model::Mesh, unsigned int> meshes(model.numMeshes, model.meshes, TEXT_PER_RECORD);
    auto corrupt = [&] {
        ReportWarning(PREFIX, name, MODEL_MESSAGE_CORRUPT);
        return false;
    };
    // False (with the message for a file over budget) when the records
    // cannot be built.
    auto build = [&](auto& declared) {
        const TEXT_BUILD built = declared.Build(budget);
        if (built == TEXT_BUILD_OVER_BUDGET)
            corrupt();
        return built == TEXT_BUILD_OK;
    };
    // The records still pending are built at the end; a failed read keeps
    // those it can build, without a second message.
    auto finish = [&](bool ok) {
        if (!ok)
        {
            bones.Build(budget);
            meshes.Build(budget);
            return false;
        }
        return build(bones) && build(meshes);
    };
    while (!p.AtEnd())
    {
        if (p.PeekIs("version"))
        {
            p.Skip();
            if (!p.PeekIs("1"))
            {
                ReportWarning(PREFIX, name, MODEL_MESSAGE_VERSION);
                return finish(false);
            }
            p.Skip();
        }
        else if (p.PeekIs("numBones") || p.PeekIs("numMeshes"))
        {
            const bool isBones = p.PeekIs("numBones");
            const uint64_t left = TextLeft(p);
            p.Skip();
            const int count = p.NextInteger();
            if (!CheckCount(count, TEXT_PER_RECORD, left))
                return finish(corrupt());
            if (isBones)
                bones.Declare(count);
            else
                meshes.Declare(count);
        }
        else if (p.PeekIs("bone"))
        {
            p.Skip();
            const int index = p.NextInteger();
            const UTextSpan block = p.NextSpan();
            // A block without a declared slot is passed over.
            if (infoOnly || index < 0 || unsigned(index) >= model.numBones)
                continue;
            if (!build(bones))
                return finish(false);
            if (!ReadBone(block, model.bones[index]))
                return finish(corrupt());
        }
        else if (p.PeekIs("mesh"))
        {
            p.Skip();
            const int index = p.NextInteger();
            int counts[4];
            for (int& c : counts)
                c = p.NextInteger();
            const UTextSpan block = p.NextSpan();
            if (index < 0 || unsigned(index) >= model.numMeshes)
                continue;
            for (int c : counts)
                if (c < 0)
                    return finish(corrupt());
            if (!build(meshes))
                return finish(false);
            LData_Model::Mesh& mesh = model.meshes[index];
            mesh.DropArrays();
            mesh.numVertices = unsigned(counts[0]);
            mesh.numTriangles = unsigned(counts[1]);
            mesh.numTexCoordSets = unsigned(counts[2]);
            mesh.numWeights = unsigned(counts[3]);
            if (!infoOnly && !ReadMesh(block, mesh, budget))
                return finish(corrupt());
        }
        else
            p.Skip();
    }
    if (p.HasFailed())
        return finish(corrupt());
    return finish(true);
}

} // namespace

bool ReadModelText(kor::IStream_Input& stream, LData_Model& model, bool infoOnly)
{
    const kor::UString name = stream.GetName();
    std::optional<UTextParser> parser;
    StartTextParser(stream, parser);
    return ReadText(*parser, name, model, infoOnly);
}

} // namespace rez
