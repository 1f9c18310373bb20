// The rez tool on models and maps: the info lines, conversion between the two
// encodings, and dump listings that agree across them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "RezToolRun.h"

namespace {

using reztooltest::Quote;
using reztooltest::RunResult;
using reztooltest::RunTool;

std::filesystem::path Scratch(const std::string& name)
{
    return reztooltest::Scratch("model_" + name);
}

std::filesystem::path Write(const std::string& name, const std::string& text)
{
    const std::filesystem::path p = Scratch(name);
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

} // namespace

TEST(RezToolModel, InfoConvertAndDumpAgree)
{
    const std::filesystem::path text = Write(
        "m.txt",
        "signature \"k7mdl_a\" version 1 numBones 1 bone 0 { name \"b\\x\" parent \"\" }\n"
        "numMeshes 2 mesh 0 3 1 0 2 { name \"tri\" vertices { 0 0 0 1 0 0 0 1 0.1 } normals { 0 0 1 0 0 1 0 0 1 }\n"
        "weightCounts { 1 1 0 } weights { 0 0.5 0 1 } triangles { 0 1 2 } }\n"
        "mesh 1 0 0 0 0 { }\n");
    const std::filesystem::path binary = Scratch("m.bin"), back = Scratch("back.txt");
    RunResult r = RunTool("info " + Quote(text));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, text.string() + ": MODEL text bones=1 meshes=2 vertices=3 triangles=1 weights=2\n");
    ASSERT_EQ(RunTool("convert " + Quote(text) + " " + Quote(binary)).status, 0);
    r = RunTool("info " + Quote(binary));
    EXPECT_EQ(r.out, binary.string() + ": MODEL binary bones=1 meshes=2 vertices=3 triangles=1 weights=2\n");
    ASSERT_EQ(RunTool("convert " + Quote(binary) + " " + Quote(back) + " --text").status, 0);

    const RunResult a = RunTool("dump " + Quote(text)), b = RunTool("dump " + Quote(binary)),
                    c = RunTool("dump " + Quote(back));
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.out, c.out);
    EXPECT_EQ(
        a.out.rfind("model kind=1 bones=1 meshes=2\nbone 0 name=\"b\\x5cx\" parent=\"\"\nbone 0 dop 3.40282347e+38", 0),
        0u)
        << a.out;
    EXPECT_NE(a.out.find("\nmesh 0 vertex 2 0 1 0.100000001\n"), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("\nmesh 0 weight 1 0 1\nmesh 0 triangle 0 0 1 2\nmesh 1 name=\"\" material=\"\" vertices=0"),
              std::string::npos)
        << a.out;

    // dump to a file gives the same listing.
    const std::filesystem::path listing = Scratch("listing.txt");
    ASSERT_EQ(RunTool("dump " + Quote(text) + " " + Quote(listing)).status, 0);
    std::ifstream in(listing, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close(); // Windows deletes no file that is still open
    EXPECT_EQ(written, a.out);
    for (const auto& p : { text, binary, back, listing })
        std::filesystem::remove(p);
}

TEST(RezToolModel, MapInfoAndDump)
{
    const std::filesystem::path map =
        Write("m.map", "signature k7map version 1 numBrushes 1 numEntities 1\n"
                       "brush 0 { numConvexBrushes 1 convexBrush 0 1 { 1 0 0 2.5 0 1 0 0 0 1 \"rock\" 4 } }\n"
                       "entity 0 { key value }\n");
    RunResult r = RunTool("info " + Quote(map));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, map.string() + ": MAP brushes=1 entities=1\n");
    r = RunTool("dump " + Quote(map));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "map kind=0 brushes=1 entities=1\nbrush 0 convexbrushes=1\nconvexbrush 0 0 planes=1\n"
                     "plane 0 0 0 normal=1 0 0 distance=2.5 u=0 1 0 v=0 0 1 fixed=0 0 1 texture=\"rock\" flags=4\n"
                     "entity 0 attributes=0\n");
    // A broken map: the loader's message on stderr, exit 1, nothing on stdout.
    const std::filesystem::path bad = Write("bad.map", "signature k7map version 7");
    r = RunTool("dump " + Quote(bad));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("WARNING: Can't handle file \"" + bad.string() + "\". Wrong file version information."),
              std::string::npos)
        << r.err;
    std::filesystem::remove(map);
    std::filesystem::remove(bad);
}
