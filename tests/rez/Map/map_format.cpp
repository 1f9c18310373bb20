// The map format: a file written by hand from the grammar, read back plane by
// plane; entity blocks that must never be read as keys; the messages; counts
// that cannot be; and the loader's fixed answers.
#include <gtest/gtest.h>

#include "ModelTestSupport.h"

using namespace modeltest;

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return modeltest::CountedArrayNew(size);
}

namespace {

const char* const MAP = "signature k7map\n"
                        "version 1\n"
                        "numBrushes 2\n"
                        "numEntities 2\n"
                        "brush 0 {\n"
                        "  numConvexBrushes 1\n"
                        "  convexBrush 0 2 {\n"
                        "    1 0 0 5   0 1 0   0 0 1   \"wall\" 3\n"
                        "    0 1 0 -2.5   1 0 0   0 0 -1   floor 7\n"
                        "  }\n"
                        "}\n"
                        "entity 0 { \"classname\" \"light\" numBrushes 99 }\n"
                        "entity 1\n"
                        "brush 1 { numConvexBrushes 2 convexBrush 1 0 { } }\n";

} // namespace

TEST(MapFormat, HandWrittenMapReadsPlaneByPlane)
{
    rez::LData_Map m;
    const Result r = LoadMap(MAP, m);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(m.kind, 0);
    ASSERT_EQ(m.numBrushes, 2u); // the entity's "numBrushes 99" was never a key
    ASSERT_EQ(m.numEntities, 2u);
    ASSERT_EQ(m.brushes[0].numConvexBrushes, 1);
    const rez::LData_Map::ConvexBrush& c = m.brushes[0].convexBrushes[0];
    ASSERT_EQ(c.numPlanes, 2);
    const rez::LData_Map::Plane& a = c.planes[0];
    EXPECT_EQ(a.normal[0], 1.0f);
    EXPECT_EQ(a.distance, 5.0f);
    EXPECT_EQ(a.axisU[1], 1.0f);
    EXPECT_EQ(a.axisV[2], 1.0f);
    EXPECT_STREQ(a.texture.GetText(), "wall");
    EXPECT_EQ(a.flags, 3);
    const rez::LData_Map::Plane& b = c.planes[1];
    EXPECT_EQ(b.distance, -2.5f);
    EXPECT_EQ(b.axisV[2], -1.0f);
    EXPECT_STREQ(b.texture.GetText(), "floor");
    EXPECT_EQ(b.flags, 7);
    for (const rez::LData_Map::Plane* p : { &a, &b })
    {
        EXPECT_EQ(p->fixed[0], 0.0f);
        EXPECT_EQ(p->fixed[1], 0.0f);
        EXPECT_EQ(p->fixed[2], 1.0f);
    }
    EXPECT_EQ(m.entities[0].attributes.Num(), 0);
    EXPECT_EQ(m.brushes[1].numConvexBrushes, 2);
    EXPECT_EQ(m.brushes[1].convexBrushes[1].numPlanes, 0);

    // LoadInfo: the counts and the arrays, brushes left empty; an entity
    // without a block does not swallow the next key.
    rez::LData_Map info;
    ASSERT_TRUE(LoadMap(MAP, info, true).ok);
    EXPECT_EQ(info.numBrushes, 2u);
    EXPECT_EQ(info.numEntities, 2u);
    EXPECT_EQ(info.brushes[0].numConvexBrushes, 0);
    rez::LData_Map blockless;
    ASSERT_TRUE(LoadMap("signature k7map entity 0 numEntities 3", blockless, true).ok);
    EXPECT_EQ(blockless.numEntities, 3u);
}

TEST(MapFormat, Messages)
{
    struct Row
    {
        const char* text;
        const char* end;
    };
    const Row rows[] = {
        { "signature k7mdl_a version 1", "\". Wrong file signature." },
        { "signature k7map version 2", "\". Wrong file version information." },
        { "signature k7map numBrushes -4", "\". Some data is missing or corrupt." },
        { "signature k7map numEntities 1000000000", "\". Some data is missing or corrupt." },
        { "signature k7map numBrushes 1 brush 0 { numConvexBrushes -1 }", "\". Some data is missing or corrupt." },
        { "signature k7map numBrushes 1 brush 0 { numConvexBrushes 1 convexBrush 0 -3 { } }",
          "\". Some data is missing or corrupt." },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        rez::LData_Map m;
        const Result r = LoadMap(row.text, m);
        EXPECT_FALSE(r.ok);
        ASSERT_EQ(r.messages.size(), 1u);
        EXPECT_EQ(r.messages[0], std::string("Can't handle file \"") + row.end);
    }
    // Blocks for slots never declared are passed over.
    rez::LData_Map m;
    EXPECT_TRUE(
        LoadMap("signature k7map brush 0 { } numBrushes 1 brush 3 { } brush 0 { convexBrush 9 1 { 1 } }", m).ok);
}

TEST(MapFormat, LoaderAnswers)
{
    rez::LLoader_Map_K7 loader;
    const std::string model = "signature \"k7mdl_a\" version 1";
    kor::UStream_MemoryInput stream(model.data(), model.size());
    EXPECT_FALSE(loader.CanLoad(stream));
    EXPECT_EQ(stream.GetPosition(), 0u);
    const std::string map = "signature k7map";
    kor::UStream_MemoryInput mapStream(map.data(), map.size());
    EXPECT_TRUE(loader.CanLoad(mapStream));
    EXPECT_EQ(mapStream.GetPosition(), 0u);
    rez::LData_Map m;
    kor::UStream_MemoryOutput out;
    EXPECT_FALSE(loader.Save(out, m, rez::LOptions_Map()));
    EXPECT_EQ(out.GetArray().Num(), 0);
    EXPECT_TRUE(loader.CanSave(0));
    EXPECT_FALSE(loader.CanSave(1));
}

// A convex brush gets the planes its block holds: a plane is there from its
// first token on, its missing values read as 0; a claim beyond the block
// builds nothing more.
TEST(MapFormat, ConvexBrushHasThePlanesItsBlockHolds)
{
    rez::LData_Map m;
    const Result r = LoadMap("signature k7map numBrushes 1 brush 0 { numConvexBrushes 2 "
                             "convexBrush 0 5 { 1 0 0 5 0 1 0 0 0 1 wall 3  0 1 0 -2 1 0 0 0 0 -1 floor 7  4 } "
                             "convexBrush 1 20 { } }",
                             m);
    ASSERT_TRUE(r.ok);
    const rez::LData_Map::ConvexBrush& c = m.brushes[0].convexBrushes[0];
    ASSERT_EQ(c.numPlanes, 3);
    EXPECT_STREQ(c.planes[1].texture.GetText(), "floor");
    EXPECT_EQ(c.planes[1].flags, 7);
    EXPECT_EQ(c.planes[2].normal[0], 4.0f);
    EXPECT_EQ(c.planes[2].normal[1], 0.0f);
    EXPECT_EQ(c.planes[2].distance, 0.0f);
    EXPECT_EQ(c.planes[2].fixed[2], 1.0f);
    EXPECT_STREQ(c.planes[2].texture.GetTextOrEmpty(), "");
    EXPECT_EQ(c.planes[2].flags, 0);
    EXPECT_EQ(m.brushes[0].convexBrushes[1].numPlanes, 0);
    EXPECT_EQ(m.brushes[0].convexBrushes[1].planes.Get(), nullptr);
}

// Counts repeated, or far above what a block holds: the read builds no more
// than a small multiple of the text. (Before the bound, 30,000 declarations of
// 500,000 convex brushes in one 725 KB brush block took 16 s.)
TEST(MapFormat, RepeatedAndOversizedCountsCostWhatTheirTextCosts)
{
    struct Row
    {
        std::string text;
        bool ok;
    };
    const std::string head = "signature k7map version 1 ";
    const std::string oneBrush = head + "numBrushes 1 brush 0 { ";
    const Row rows[] = {
        // The same count again and again: only the last is built...
        { Repeated(head, "numBrushes 300 ", 500, Repeated("", "brush 0 { } ", 40)), true },
        { Repeated(head, "numEntities 300 ", 500, Repeated("", "entity 0 { } ", 40)), true },
        { Repeated(oneBrush, "numConvexBrushes 300 ", 400, Repeated("", "convexBrush 0 0 { } ", 30, "}")), true },
        // ...one that the rest of the text (of its block) cannot hold is refused...
        { Repeated(oneBrush, "numConvexBrushes 300 ", 400, "} " + std::string(400, ' ')), false },
        // ...and a block between declarations makes each one built: the budget ends it.
        { Repeated(head, "numBrushes 400 brush 0 { } ", 300), false },
        { Repeated(oneBrush, "numConvexBrushes 400 convexBrush 0 0 { } ", 300, "}"), false },
        // Claims of planes far beyond the blocks.
        { Repeated(oneBrush + "numConvexBrushes 1 ", "convexBrush 0 3000 { 1 } ", 400, "}"), false },
        { oneBrush + "numConvexBrushes 1 convexBrush 0 5000 { } " + std::string(5000, ' ') + "}", true },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text.substr(0, 80));
        rez::LData_Map m;
        g_arrayBytes = 0;
        const Result r = LoadMap(row.text, m);
        EXPECT_EQ(r.ok, row.ok);
        EXPECT_EQ(r.messages.size(), r.ok ? 0u : 1u);
        // A brush record is 16 bytes for a byte of text, a plane some 80 for twelve.
        EXPECT_LE(g_arrayBytes, 32 * row.text.size());
    }
    rez::LData_Map valid;
    g_arrayBytes = 0;
    ASSERT_TRUE(LoadMap(MAP, valid).ok);
    EXPECT_LE(g_arrayBytes, 32 * std::strlen(MAP));
}
