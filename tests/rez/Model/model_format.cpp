// The model format: a text file written by hand from the grammar with its
// contents checked by hand, both encodings both ways, the binary layout's
// CRCs against zlib, every message from a fixture, and the hostile and
// truncated inputs that must fail cleanly.
#include <gtest/gtest.h>

#include <zlib.h>

#include "ModelTestSupport.h"
#include "kor/Utils/UBytes.h"

using namespace modeltest;

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return modeltest::CountedArrayNew(size);
}

namespace {

const char* const HAND_WRITTEN =
    "signature \"k7mdl_a\"\n"
    "version 1\n"
    "numBones 1\n"
    "bone 0 { name \"hip\" parent \"\" 18dop 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18\n"
    "         matrix 1 2 3 4 5 6 7 8 9 10 11 12 }\n"
    "numMeshes 1\n"
    "mesh 0 3 1 1 2 {\n"
    "  name \"tri\" material \"stone\"\n"
    "  vertices { 0 0 0  1 0 0  0 1 0 }\n"
    "  normals { 0 0 1  0 0 1  0 0 1 }\n"
    "  texCoords { 0 0  1 0  0 1 }\n"
    "  weightCounts { 1 1 0 }\n"
    "  weights { 0 0.5  0 -2.25 }\n"
    "  triangles { 2 1 0 }\n"
    "  unknown { ignored }\n"
    "}\n";

std::string Message(const char* end)
{
    return std::string("Can't handle file \"") + end; // the memory stream has an empty name
}

} // namespace

TEST(ModelFormat, HandWrittenTextReadsAsTheGrammarSays)
{
    rez::LData_Model m;
    const Result r = LoadModel(FromText(HAND_WRITTEN), m);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(m.kind, 1);
    ASSERT_EQ(m.numBones, 1u);
    EXPECT_STREQ(m.bones[0].name.GetText(), "hip");
    EXPECT_STREQ(m.bones[0].parent.GetText(), ""); // read from text: holds an empty text
    EXPECT_FALSE(m.bones[0].parent.IsNull());
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(m.bones[0].dop.values[i], float(i + 1));
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(m.bones[0].matrix[r][c], float(r * 3 + c + 1));
        EXPECT_EQ(m.bones[0].matrix[r][3], r == 3 ? 1.0f : 0.0f); // the fourth column stays the identity's
    }
    ASSERT_EQ(m.numMeshes, 1u);
    const rez::LData_Model::Mesh& s = m.meshes[0];
    EXPECT_STREQ(s.name.GetText(), "tri");
    EXPECT_STREQ(s.material.GetText(), "stone");
    EXPECT_EQ(s.dop.values[0], 3.4028235e38f); // no 18dop: the new volume's values
    EXPECT_EQ(s.vertices[3], 1.0f);
    EXPECT_EQ(s.normals[8], 1.0f);
    EXPECT_EQ(s.texCoords[5], 1.0f);
    EXPECT_EQ(s.weightCounts[2], 0u);
    EXPECT_EQ(s.weights[1].bone, 0u);
    EXPECT_EQ(s.weights[1].weight, -2.25f);
    EXPECT_EQ(s.triangles[0], 2u);
}

TEST(ModelFormat, BothEncodingsRoundTrip)
{
    rez::LData_Model made;
    MakeModel(made);
    for (bool asText : { false, true })
    {
        SCOPED_TRACE(asText ? "text" : "binary");
        Bytes file;
        ASSERT_TRUE(SaveModel(made, asText, file));
        rez::LData_Model back;
        ASSERT_TRUE(LoadModel(file, back).ok);
        std::string why;
        EXPECT_TRUE(SameModel(made, back, why)) << why;
        Bytes again;
        ASSERT_TRUE(SaveModel(back, asText, again));
        EXPECT_EQ(file, again);
        // Text to binary to text gives the same text.
        Bytes other;
        ASSERT_TRUE(SaveModel(back, !asText, other));
        rez::LData_Model third;
        ASSERT_TRUE(LoadModel(other, third).ok);
        EXPECT_TRUE(SameModel(made, third, why)) << why;
    }
}

TEST(ModelFormat, TextWriterLiterals)
{
    rez::LData_Model made;
    MakeModel(made);
    Bytes file;
    ASSERT_TRUE(SaveModel(made, true, file));
    const std::string text(file.begin(), file.end());
    EXPECT_EQ(text.rfind("signature \"k7mdl_a\"\r\nversion 1\r\n\r\nnumBones 2\r\nbone 0 {\r\n\tname "
                         "\"root\"\r\n\tparent \"\"\r\n\t18dop 0.0000 0.2500",
                         0),
              0u);
    EXPECT_NE(text.find("\r\nmesh 1 4 2 0 0 {\r\n\tname \"plain\"\r\n\tmaterial \"\"\r\n\t18dop -0.1250"),
              std::string::npos);
    // The mesh without texture coordinates or weights has no such sections.
    const std::string plain = text.substr(text.find("\r\nmesh 1 "));
    EXPECT_EQ(plain.find("texCoords"), std::string::npos);
    EXPECT_EQ(plain.find("weights"), std::string::npos);
    EXPECT_NE(text.find("\r\n\t}\r\n\r\n\ttriangles {\r\n\t\t0 1 2\r\n\t\t2 3 0\r\n\t}\r\n}\r\n"), std::string::npos);
}

TEST(ModelFormat, BinaryLayoutAndCrcsAgreeWithZlib)
{
    rez::LData_Model made;
    MakeModel(made);
    Bytes file;
    ASSERT_TRUE(SaveModel(made, false, file));
    ASSERT_EQ(std::string(file.begin(), file.begin() + 7), "k7mdl_b");
    EXPECT_EQ(file[7], 0);
    EXPECT_EQ(kor::LoadLE32(&file[8]), 1u);
    EXPECT_EQ(kor::LoadLE32(&file[12]), 2u);
    // The first mesh's vertex array and its CRC: find it by its bytes.
    const unsigned char* v = reinterpret_cast<const unsigned char*>(made.meshes[0].vertices.Get());
    const Bytes vertices(v, v + 48);
    const auto at = std::search(file.begin(), file.end(), vertices.begin(), vertices.end());
    ASSERT_NE(at, file.end());
    const size_t offset = size_t(at - file.begin());
    EXPECT_EQ(kor::LoadLE32(&file[offset + 48]), uint32_t(crc32(0, v, 48)));
    // An empty string that never held text is the count 0.
    rez::LData_Model unnamed;
    unnamed.numBones = 1;
    unnamed.bones = new rez::LData_Model::Bone[1];
    Bytes small;
    ASSERT_TRUE(SaveModel(unnamed, false, small));
    EXPECT_EQ(kor::LoadLE32(&small[20]), 0u);
    EXPECT_EQ(kor::LoadLE32(&small[24]), 0u);
}

TEST(ModelFormat, EachFlippedArrayByteNamesItsArray)
{
    rez::LData_Model made;
    MakeModel(made);
    Bytes file;
    ASSERT_TRUE(SaveModel(made, false, file));
    const rez::LData_Model::Mesh& s = made.meshes[0];
    struct Row
    {
        const void* data;
        size_t size;
        const char* end;
    };
    const Row rows[] = {
        { s.vertices.Get(), 48, "\". CRCs don't match (for vertex positions)." },
        { s.normals.Get(), 48, "\". CRCs don't match (for vertex normals)." },
        { s.texCoords.Get(), 64, "\". CRCs don't match (for texture coordinates)." },
        { s.weightCounts.Get(), 16, "\". CRCs don't match (for vertex weight counts)." },
        { s.weights.Get(), 40, "\". CRCs don't match (for weights)." },
        { s.triangles.Get(), 24, "\". CRCs don't match (for triangle indices)." },
    };
    size_t from = 0;
    for (const Row& row : rows)
    {
        const unsigned char* p = static_cast<const unsigned char*>(row.data);
        const auto at = std::search(file.begin() + long(from), file.end(), p, p + row.size);
        ASSERT_NE(at, file.end()) << row.end;
        from = size_t(at - file.begin());
        Bytes broken = file;
        broken[from + row.size / 2] ^= 0x40;
        rez::LData_Model m;
        const Result r = LoadModel(broken, m);
        EXPECT_FALSE(r.ok);
        ASSERT_EQ(r.messages.size(), 1u) << row.end;
        EXPECT_EQ(r.messages[0], Message(row.end));
    }
}

TEST(ModelFormat, MessagesOfTheTextReader)
{
    struct Row
    {
        std::string text;
        bool ok;
        const char* end;
    };
    const Row rows[] = {
        { "signature \"k7mdl_x\" version 1", false, "\". Wrong file signature." },
        { "k7mdl_a signature", false, "\". Wrong file signature." },
        { "signature k7mdl_a version 2", false, "\". Wrong file version information." },
        { "signature k7mdl_a numMeshes 1 mesh 0 3 0 0 0 { vertices { 1 2 3 } }", false,
          "\". Some data is missing or corrupt." },
        { "signature k7mdl_a numMeshes 1 mesh 0 0 1 0 0 { }", false, "\". Some data is missing or corrupt." },
        { "signature k7mdl_a numMeshes 1 mesh 0 1 0 1 0 { vertices { } normals { } }", false,
          "\". Some data is missing or corrupt." },
        // Without weights the weight blocks are not needed; with them they read as zeros.
        { "signature k7mdl_a numMeshes 1 mesh 0 1 0 0 0 { vertices { } normals { } }", true, nullptr },
        { "signature k7mdl_a numMeshes 1 mesh 0 1 0 0 2 { vertices { } normals { } }", true, nullptr },
        // Counts that cannot be: negative, or more than the text could hold.
        { "signature k7mdl_a numBones -1", false, "\". Some data is missing or corrupt." },
        { "signature k7mdl_a numMeshes 2000000000", false, "\". Some data is missing or corrupt." },
        { "signature k7mdl_a numMeshes 1 mesh 0 100000000 0 0 0 { }", false, "\". Some data is missing or corrupt." },
        { "signature k7mdl_a numMeshes 1 mesh 0 99999999999 0 0 0 { }", false, "\". Some data is missing or corrupt." },
        // Blocks for slots never declared are passed over.
        { "signature k7mdl_a bone 0 { name x } numBones 1 bone 5 { name y } mesh -1 0 0 0 0 { }", true, nullptr },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        rez::LData_Model m;
        const Result r = LoadModel(FromText(row.text), m);
        EXPECT_EQ(r.ok, row.ok);
        if (row.end)
        {
            ASSERT_EQ(r.messages.size(), 1u);
            EXPECT_EQ(r.messages[0], Message(row.end));
        }
        else
            EXPECT_TRUE(r.messages.empty());
    }
    rez::LData_Model zeros;
    ASSERT_TRUE(
        LoadModel(FromText("signature k7mdl_a numMeshes 1 mesh 0 2 0 0 3 { vertices { } normals { } }"), zeros).ok);
    ASSERT_TRUE(zeros.meshes[0].weightCounts && zeros.meshes[0].weights);
    EXPECT_EQ(zeros.meshes[0].weights[2].weight, 0.0f);
    Bytes written;
    EXPECT_TRUE(SaveModel(zeros, false, written)); // every array the counts promise is there
}

TEST(ModelFormat, ARedeclaredMeshStartsWithoutItsOldArrays)
{
    rez::LData_Model m;
    const Result r = LoadModel(FromText("signature k7mdl_a numMeshes 1 "
                                        "mesh 0 1 0 1 0 { vertices { 1 2 3 } normals { 4 5 6 } texCoords { 7 8 } } "
                                        "mesh 0 2 0 1 0 { vertices { } normals { } }"),
                               m);
    // The second declaration's texture coordinates are missing: the old,
    // shorter array must not pass for them.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(m.meshes[0].texCoords.Get(), nullptr);
}

TEST(ModelFormat, BinaryVersionIsNotExaminedAndCountsAreChecked)
{
    rez::LData_Model made;
    MakeModel(made);
    Bytes file;
    ASSERT_TRUE(SaveModel(made, false, file));
    Bytes v2 = file;
    v2[8] = 2;
    rez::LData_Model m;
    EXPECT_TRUE(LoadModel(v2, m).ok);

    // Sixteen bytes claiming four billion bones, a mesh claiming a huge array,
    // a string longer than the file: refused before anything is allocated.
    Bytes bones = FromText("k7mdl_b");
    bones.resize(16, 0);
    bones.insert(bones.end(), { 0xFF, 0xFF, 0xFF, 0xFF });
    rez::LData_Model b;
    Result r = LoadModel(bones, b);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], Message("\". Some data is missing or corrupt."));

    Bytes huge = file;
    const unsigned char* v = reinterpret_cast<const unsigned char*>(made.meshes[0].vertices.Get());
    const size_t vertexAt = size_t(std::search(file.begin(), file.end(), v, v + 48) - file.begin());
    // V is 4 + 4 + 4 + 4 + strings + dop before the vertices; find it by value.
    size_t countAt = 0;
    for (size_t i = 16; i + 16 < vertexAt; ++i)
        if (kor::LoadLE32(&file[i]) == 4 && kor::LoadLE32(&file[i + 4]) == 2 && kor::LoadLE32(&file[i + 8]) == 2)
            countAt = i;
    ASSERT_NE(countAt, 0u);
    kor::StoreLE32(&huge[countAt], 0x7FFFFFFF);
    rez::LData_Model h;
    r = LoadModel(huge, h);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], Message("\". Some data is missing or corrupt."));

    // Every truncation fails cleanly with the corrupt-file message.
    for (size_t n = 8; n < file.size(); ++n)
    {
        rez::LData_Model t;
        const Result cut = LoadModel(Bytes(file.begin(), file.begin() + long(n)), t);
        ASSERT_FALSE(cut.ok) << n;
        ASSERT_EQ(cut.messages.size(), 1u) << n;
    }
}

TEST(ModelFormat, BinaryStringsEndAtTheirFirstNul)
{
    rez::LData_Model one;
    one.numBones = 1;
    one.bones = new rez::LData_Model::Bone[1];
    one.bones[0].name = "abc";
    Bytes file;
    ASSERT_TRUE(SaveModel(one, false, file));
    // The name's count is 4 ("abc" and its NUL) at offset 20; put a NUL inside.
    ASSERT_EQ(kor::LoadLE32(&file[20]), 4u);
    file[25] = 0;
    rez::LData_Model m;
    ASSERT_TRUE(LoadModel(file, m).ok);
    EXPECT_STREQ(m.bones[0].name.GetText(), "a");
}

TEST(ModelFormat, LoadInfoGivesCountsOnly)
{
    rez::LData_Model made;
    MakeModel(made);
    for (bool asText : { false, true })
    {
        Bytes file;
        ASSERT_TRUE(SaveModel(made, asText, file));
        rez::LData_Model m;
        ASSERT_TRUE(LoadModel(file, m, true).ok);
        EXPECT_EQ(m.kind, 1);
        ASSERT_EQ(m.numMeshes, 2u);
        EXPECT_EQ(m.meshes[0].numVertices, 4u);
        EXPECT_EQ(m.meshes[0].numWeights, 5u);
        EXPECT_EQ(m.meshes[1].numTexCoordSets, 0u);
        EXPECT_EQ(m.meshes[0].vertices.Get(), nullptr);
        EXPECT_TRUE(m.bones[1].name.IsNull());
    }
}

TEST(ModelFormat, SignatureTestLeavesThePositionAndStepsBackWhatItRead)
{
    rez::LLoader_Model_K7 loader;
    struct Row
    {
        std::string bytes;
        bool accepted;
    };
    const Row rows[] = { { "k7mdl_b", true },
                         { "signature \"k7mdl_a\"", true },
                         { "signature k7map", false },
                         { "k7", false },
                         { "", false } };
    for (const Row& row : rows)
    {
        kor::UStream_MemoryInput stream(row.bytes.data(), row.bytes.size());
        EXPECT_EQ(loader.CanLoad(stream), row.accepted) << row.bytes;
        EXPECT_EQ(stream.GetPosition(), 0u) << row.bytes;
    }
    EXPECT_TRUE(loader.CanSave(0));
    EXPECT_TRUE(loader.CanSave(1));
    EXPECT_FALSE(loader.CanSave(2));
}

TEST(ModelFormat, SaveRefusesWhatItCannotWriteAndReportsFailedWrites)
{
    rez::LData_Model made;
    MakeModel(made);
    made.meshes[1].normals = nullptr; // counts call for normals
    Bytes file;
    EXPECT_FALSE(SaveModel(made, false, file));
    EXPECT_TRUE(file.empty());
    EXPECT_FALSE(SaveModel(made, true, file));
    EXPECT_TRUE(file.empty());

    rez::LData_Model quoted;
    MakeModel(quoted);
    quoted.bones[0].name = "say \"hi\"";
    EXPECT_FALSE(SaveModel(quoted, true, file));
    EXPECT_TRUE(file.empty());
    EXPECT_TRUE(SaveModel(quoted, false, file)); // binary keeps any text

    // A stream that stops taking bytes makes Save answer false.
    rez::LData_Model full;
    MakeModel(full);
    kor::UStream_MemoryOutput tiny(false);
    rez::LLoader_Model_K7 loader;
    EXPECT_FALSE(loader.Save(tiny, full, rez::LOptions_Model()));
}

TEST(ModelFormat, ReadsStartFromAnEmptyRecord)
{
    rez::LData_Model m;
    MakeModel(m);
    ASSERT_TRUE(LoadModel(FromText("signature k7mdl_a version 1"), m).ok);
    EXPECT_EQ(m.numBones, 0u);
    EXPECT_EQ(m.numMeshes, 0u);
    EXPECT_EQ(m.bones.Get(), nullptr);
    EXPECT_EQ(m.kind, 0);
}

// Counts repeated, or far above what a block holds: the read builds no more
// than a small multiple of the text. (Before the bound, these shapes built
// their arrays once per declaration: 20,000 declarations of 36,000 meshes in
// 320 KB took over half a minute.)
TEST(ModelFormat, RepeatedAndOversizedCountsCostWhatTheirTextCosts)
{
    struct Row
    {
        std::string text;
        bool ok, infoOk;
    };
    const std::string head = "signature k7mdl_a version 1 ";
    const Row rows[] = {
        // The same count again and again: only the last is built...
        { Repeated(head, "numMeshes 90 ", 600, Repeated("", "mesh 0 0 0 0 0 { } ", 90)), true, true },
        { Repeated(head, "numBones 90 ", 600, Repeated("", "bone 0 { } ", 90)), true, true },
        // ...and one that the rest of the text cannot hold is refused.
        { Repeated(head, "numMeshes 700 ", 600), false, false },
        // A block between declarations makes each one built: the budget ends it.
        { Repeated(head, "numMeshes 600 mesh 0 0 0 0 0 { } ", 300), false, false },
        { Repeated(head, "numBones 600 bone 0 { } ", 300), false, false },
        // One mesh whose array blocks come again and again (LoadInfo skips them).
        { Repeated(head + "numMeshes 1 mesh 0 2000 0 0 0 { normals { } ", "vertices { } ", 600, "}"), false, true },
        { Repeated(head + "numMeshes 1 mesh 0 0 2000 0 0 { ", "triangles { } ", 600, "}"), false, true },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text.substr(0, 80));
        for (bool info : { false, true })
        {
            rez::LData_Model m;
            g_arrayBytes = 0;
            const Result r = LoadModel(FromText(row.text), m, info);
            EXPECT_EQ(r.ok, info ? row.infoOk : row.ok);
            EXPECT_EQ(r.messages.size(), r.ok ? 0u : 1u);
            // A mesh record and its bounding volume come to some 200 bytes,
            // and a mesh takes 8 bytes of text at the least.
            EXPECT_LE(g_arrayBytes, 40 * row.text.size());
        }
    }
    // A valid model is read whole under the same bound.
    rez::LData_Model made;
    MakeModel(made);
    Bytes text;
    ASSERT_TRUE(SaveModel(made, true, text));
    rez::LData_Model back;
    g_arrayBytes = 0;
    ASSERT_TRUE(LoadModel(text, back).ok);
    EXPECT_LE(g_arrayBytes, 40 * text.size());
    std::string why;
    EXPECT_TRUE(SameModel(made, back, why)) << why;
}
