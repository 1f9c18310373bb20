// The binary model encoding. Every count and string length read from the file
// is checked against what the stream still holds before anything is allocated
// for it, so a short file cannot claim gigabytes; arrays are read straight
// into the record and checked against the CRC that follows them.
#include "rez/Model/LModel_Format.h"

#include <cstring>
#include <memory>
#include <new>

#include "kor/Utils/UBytes.h"
#include "kor/Utils/UCompressor.h"
#include "kor/Utils/USize.h"
#include "kor/Utils/UStream_Steps.h"
#include "rez/LWarning.h"

namespace rez {

// No NUL ends this array, so it must be compared and written by its length of 7, not as a C
// string.
const char MODEL_BINARY_SIGNATURE[7] = { 'k', '7', 'm', 'd', 'l', '_', 'b' };
// The messages open with the quote that closes the file name, since PREFIX ends with the one that
// opens it.
const char* const MODEL_MESSAGE_SIGNATURE = "\". Wrong file signature.";
const char* const MODEL_MESSAGE_VERSION = "\". Wrong file version information.";
const char* const MODEL_MESSAGE_CORRUPT = "\". Some data is missing or corrupt.";

namespace {

const char* const PREFIX = "Can't handle file \"";

// The smallest bytes a bone and a mesh take: what a count is checked against.
const uint64_t MIN_BONE_BYTES = 4 + 4 + 4 + 72 + 48;
// 112 bytes: index, four counts, two string counts, the bounding volume and three CRCs. The CRCs
// are those of positions, normals and triangles, which are there even for empty arrays; texture
// coordinates and weights take no bytes when their counts are 0.
const uint64_t MIN_MESH_BYTES = 4 + 16 + 4 + 4 + 72 + 4 + 4 + 4;

// The reading side. A call that cannot be met returns false and reports nothing; ReadModelBinary
// turns that into one warning.
class BinaryIn
{
public:
    explicit BinaryIn(kor::IStream_Input& stream) : m_stream(stream), m_size(stream.GetSize()) {}

    uint64_t Remaining()
    {
        const uint64_t at = m_stream.GetPosition();
        // A position past the end counts as nothing left; the plain unsigned difference would wrap
        // to a huge number and let every count pass.
        return at < m_size ? m_size - at : 0;
    }
    bool Read(void* target, uint64_t count) { return m_stream.Serialize(target, count) == count; }
    bool U32(unsigned int& value)
    {
        unsigned char b[4];
        if (!Read(b, 4))
            return false;
        value = kor::LoadLE32(b);
        return true;
    }
    bool Skip(uint64_t count)
    {
        if (count > Remaining())
            return false;
        kor::SkipBy(m_stream, int64_t(count));
        return true;
    }
    // A string: a count, then that many bytes holding the text and its NUL.
    // The text ends at its first NUL or after the count's bytes; a count of 0
    // is a string that never held text.
    bool String(kor::UString& text, bool keep)
    {
        unsigned int length = 0;
        // The length is held against the rest of the stream before the allocation below, so a
        // claimed length of 4294967295 in a small file fails here.
        if (!U32(length) || length > Remaining())
            return false;
        if (!keep)
            return Skip(length);
        // Cleared before the test for 0, so a length of 0 leaves a fresh null string, which
        // BinaryOut::String writes back as 0. An empty but non-null string has length 1, its NUL
        // alone.
        text = kor::UString();
        if (length == 0)
            return true;
        const std::unique_ptr<char[]> bytes(new (std::nothrow) char[length]);
        if (!bytes || !Read(bytes.get(), length))
            return false;
        const void* nul = std::memchr(bytes.get(), 0, length);
        // The bytes "hip" and a NUL have length 4 and give n = 3; without a NUL all the bytes are
        // text.
        const size_t n = nul ? size_t(static_cast<const char*>(nul) - bytes.get()) : size_t(length);
        text.AppendBytes(bytes.get(), n);
        return true;
    }

private:
    kor::IStream_Input& m_stream;
    uint64_t m_size;
};

// An array of 'count' elements of 'elementWords' 32-bit words, then its CRC:
// read into a new array (or stepped over), the CRC compared.
template <class T>
bool ReadArray(BinaryIn& in, uint64_t count, unsigned elementWords, LOwnedArray<T>& target, bool keep, bool& crcFailed)
{
    uint64_t bytes = 0;
    // The order matters: bytes + 4 is formed only once the product is known not to overflow and to
    // fit a container. 100 vertices of 3 words make 1200 bytes, 1204 with the CRC.
    if (!kor::CheckedMul(count, elementWords * 4ull, bytes) || !kor::FitsContainer(bytes) || bytes + 4 > in.Remaining())
        return false;
    // Stepped over without a CRC check, so reading the info can succeed on a file whose full load
    // fails.
    if (!keep)
        return in.Skip(bytes + 4);
    const uint64_t elements = bytes / sizeof(T);
    // At least one element, so a successful read leaves the target non-null even for a count of 0.
    T* data = new (std::nothrow) T[elements ? elements : 1];
    if (!data)
        return false;
    // Handed over before the read, so the failure returns below have nothing to free.
    target = data;
    unsigned int crc = 0;
    if (!in.Read(data, bytes) || !in.U32(crc))
        return false;
    if (kor::Crc32(0, (unsigned int)bytes, reinterpret_cast<const unsigned char*>(data)) != crc)
    {
        // Set for a mismatch alone; a short stream or a failed allocation also returns false but
        // leaves the flag as it was, which is how ReadMesh picks its message.
        crcFailed = true;
        return false;
    }
    return true;
}

bool ReadDop(BinaryIn& in, LData_Model::Dop18& dop, bool keep)
{
    if (!keep)
        return in.Skip(72);
    unsigned char b[72];
    // 72 bytes are 18 floats of 4. The values array is tested because the copy below needs it to
    // exist.
    if (!in.Read(b, 72) || !dop.values)
        return false;
    std::memcpy(dop.values.Get(), b, 72);
    return true;
}

bool ReadBone(BinaryIn& in, LData_Model::Bone& bone, bool keep)
{
    unsigned int index = 0;
    // The chain reads the fields in file order, so its terms cannot be swapped. The index is only
    // read past: a bone's slot is its position in the file.
    if (!in.U32(index) || !in.String(bone.name, keep) || !in.String(bone.parent, keep) || !ReadDop(in, bone.dop, keep))
        return false;
    if (!keep)
        return in.Skip(48);
    unsigned char b[48];
    if (!in.Read(b, 48))
        return false;
    // Each row takes 12 of the 48 bytes, three floats; the fourth float of each row keeps what the
    // new bone was given, the identity's column.
    for (int r = 0; r < 4; ++r)
        std::memcpy(bone.matrix[r], b + 12 * r, 12);
    return true;
}

// The crcMessage is null unless a CRC differed; the caller then falls back to the general corrupt
// message.
struct MeshResult
{
    bool ok = true;
    const char* crcMessage = nullptr;
};

MeshResult ReadMesh(BinaryIn& in, LData_Model::Mesh& mesh, bool keep)
{
    MeshResult result;
    // Failure is assumed up front, so every early return reports it; only the last step sets it to
    // true.
    result.ok = false;
    unsigned int index = 0, counts[4];
    if (!in.U32(index) || !in.U32(counts[0]) || !in.U32(counts[1]) || !in.U32(counts[2]) || !in.U32(counts[3]))
        return result;
    // The old arrays go before the new counts are stored, so a read that stops early leaves null
    // arrays and not ones sized for other counts.
    mesh.DropArrays();
    mesh.numVertices = counts[0];
    mesh.numTriangles = counts[1];
    mesh.numTexCoordSets = counts[2];
    mesh.numWeights = counts[3];
    if (!in.String(mesh.name, keep) || !in.String(mesh.material, keep) || !ReadDop(in, mesh.dop, keep))
        return result;
    const uint64_t V = mesh.numVertices, T = mesh.numTexCoordSets;
    bool crcFailed = false;
    if (!ReadArray(in, V, 3, mesh.vertices, keep, crcFailed))
    {
        result.crcMessage = crcFailed ? "\". CRCs don't match (for vertex positions)." : nullptr;
        return result;
    }
    if (!ReadArray(in, V, 3, mesh.normals, keep, crcFailed))
    {
        result.crcMessage = crcFailed ? "\". CRCs don't match (for vertex normals)." : nullptr;
        return result;
    }
    uint64_t pairs = 0;
    // Without sets the file holds neither the array nor its CRC. 2 sets of 100 vertices make 200
    // pairs, 1600 bytes, as the writer computes them.
    if (T != 0 && (!kor::CheckedMul(T, V, pairs) || !ReadArray(in, pairs, 2, mesh.texCoords, keep, crcFailed)))
    {
        result.crcMessage = crcFailed ? "\". CRCs don't match (for texture coordinates)." : nullptr;
        return result;
    }
    // A weight count of 0 leaves out both arrays, the per-vertex counts included, so weightCounts
    // stays null for such a mesh.
    if (mesh.numWeights != 0)
    {
        if (!ReadArray(in, V, 1, mesh.weightCounts, keep, crcFailed))
        {
            result.crcMessage = crcFailed ? "\". CRCs don't match (for vertex weight counts)." : nullptr;
            return result;
        }
        if (!ReadArray(in, mesh.numWeights, 2, mesh.weights, keep, crcFailed))
        {
            result.crcMessage = crcFailed ? "\". CRCs don't match (for weights)." : nullptr;
            return result;
        }
    }
    if (!ReadArray(in, mesh.numTriangles, 3, mesh.triangles, keep, crcFailed))
    {
        result.crcMessage = crcFailed ? "\". CRCs don't match (for triangle indices)." : nullptr;
        return result;
    }
    result.ok = true;
    return result;
}

// ---- writing ------------------------------------------------------------------

class BinaryOut
{
public:
    explicit BinaryOut(kor::IStream_Output& stream) : m_stream(stream), m_ok(true) {}
    void Write(const void* data, uint64_t count)
    {
        // The first short write clears m_ok and all later writes do nothing, so callers can write
        // on and ask Ok once at the end.
        if (m_ok && count && m_stream.Serialize(data, count) != count)
            m_ok = false;
    }
    void U32(unsigned int v)
    {
        unsigned char b[4];
        kor::StoreLE32(b, v);
        Write(b, 4);
    }
    void String(const kor::UString& s)
    {
        if (s.IsNull())
            return U32(0);
        // The length includes the NUL, so "hip" is written as 4 and four bytes.
        U32(unsigned(s.Length()) + 1);
        Write(s.GetText(), uint64_t(s.Length()) + 1);
    }
    void Array(const void* data, uint64_t bytes)
    {
        Write(data, bytes);
        // Written for an empty array too, because ReadArray expects a CRC after each array it
        // reads.
        U32(kor::Crc32(0, (unsigned int)bytes, static_cast<const unsigned char*>(data)));
    }
    bool Ok() const { return m_ok && !m_stream.m_failed; }

private:
    kor::IStream_Output& m_stream;
    bool m_ok;
};

} // namespace

bool ReadModelBinary(kor::IStream_Input& stream, LData_Model& model, bool infoOnly)
{
    BinaryIn in(stream);
    const bool keep = !infoOnly;
    const kor::UString name = stream.GetName();
    unsigned int numBones = 0;
    // The 12 bytes are the header WriteModelBinary puts first: 7 of signature, a zero byte and a
    // 4-byte word.
    if (!in.Skip(12) || !in.U32(numBones))
    {
        ReportWarning(PREFIX, name, MODEL_MESSAGE_CORRUPT);
        return false;
    }
    uint64_t least = 0;
    // 1000 bones need at least 132000 bytes to follow, or the count is refused before anything is
    // allocated.
    if (!kor::CheckedMul(numBones, MIN_BONE_BYTES, least) || least > in.Remaining())
    {
        ReportWarning(PREFIX, name, MODEL_MESSAGE_CORRUPT);
        return false;
    }
    model.numBones = numBones;
    if (numBones != 0)
    {
        // Made for an info read as well: its bones keep their initial values while the stream is
        // stepped over. A failed allocation returns false without a warning.
        model.bones = new (std::nothrow) LData_Model::Bone[numBones];
        if (!model.bones)
            return false;
        for (unsigned int i = 0; i < numBones; ++i)
            if (!ReadBone(in, model.bones[i], keep))
            {
                ReportWarning(PREFIX, name, MODEL_MESSAGE_CORRUPT);
                return false;
            }
    }
    unsigned int numMeshes = 0;
    if (!in.U32(numMeshes) || !kor::CheckedMul(numMeshes, MIN_MESH_BYTES, least) || least > in.Remaining())
    {
        ReportWarning(PREFIX, name, MODEL_MESSAGE_CORRUPT);
        return false;
    }
    model.numMeshes = numMeshes;
    if (numMeshes == 0)
        return true;
    model.meshes = new (std::nothrow) LData_Model::Mesh[numMeshes];
    if (!model.meshes)
        return false;
    for (unsigned int i = 0; i < numMeshes; ++i)
    {
        const MeshResult r = ReadMesh(in, model.meshes[i], keep);
        if (!r.ok)
        {
            ReportWarning(PREFIX, name, r.crcMessage ? r.crcMessage : MODEL_MESSAGE_CORRUPT);
            return false;
        }
    }
    return true;
}

// Tests only that the arrays exist, not how long they are; their lengths must match the counts,
// since the writer takes its sizes from those.
bool ModelIsComplete(const LData_Model& model)
{
    if ((model.numBones && !model.bones) || (model.numMeshes && !model.meshes))
        return false;
    for (unsigned int i = 0; i < model.numBones; ++i)
        if (!model.bones[i].dop.values)
            return false;
    for (unsigned int i = 0; i < model.numMeshes; ++i)
    {
        const LData_Model::Mesh& m = model.meshes[i];
        if (!m.dop.values || (m.numVertices && (!m.vertices || !m.normals)) || (m.numTriangles && !m.triangles) ||
            (m.numTexCoordSets && !m.texCoords) || (m.numWeights && ((m.numVertices && !m.weightCounts) || !m.weights)))
            return false;
    }
    return true;
}

bool WriteModelBinary(kor::IStream_Output& stream, const LData_Model& model)
{
    // Tested before the first byte goes out, so an incomplete record leaves the stream untouched.
    if (!ModelIsComplete(model))
        return false;
    BinaryOut out(stream);
    out.Write(MODEL_BINARY_SIGNATURE, 7);
    const unsigned char zero = 0;
    out.Write(&zero, 1);
    out.U32(1);
    out.U32(model.numBones);
    for (unsigned int i = 0; i < model.numBones; ++i)
    {
        const LData_Model::Bone& b = model.bones[i];
        out.U32(i);
        out.String(b.name);
        out.String(b.parent);
        out.Write(b.dop.values.Get(), 72);
        for (int r = 0; r < 4; ++r)
            out.Write(b.matrix[r], 12);
    }
    out.U32(model.numMeshes);
    for (unsigned int i = 0; i < model.numMeshes; ++i)
    {
        const LData_Model::Mesh& m = model.meshes[i];
        out.U32(i);
        out.U32(m.numVertices);
        out.U32(m.numTriangles);
        out.U32(m.numTexCoordSets);
        out.U32(m.numWeights);
        out.String(m.name);
        out.String(m.material);
        out.Write(m.dop.values.Get(), 72);
        const uint64_t V = m.numVertices;
        out.Array(m.vertices.Get(), V * 12);
        out.Array(m.normals.Get(), V * 12);
        // These two conditions must stay the same as those in ReadMesh, or the reader would take
        // one array's bytes for another's.
        if (m.numTexCoordSets)
            out.Array(m.texCoords.Get(), uint64_t(m.numTexCoordSets) * V * 8);
        if (m.numWeights)
        {
            out.Array(m.weightCounts.Get(), V * 4);
            out.Array(m.weights.Get(), uint64_t(m.numWeights) * 8);
        }
        out.Array(m.triangles.Get(), uint64_t(m.numTriangles) * 12);
    }
    return out.Ok();
}

} // namespace rez
