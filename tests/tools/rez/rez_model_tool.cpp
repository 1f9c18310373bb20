// The rez tool on models and maps: the info lines, conversion between the two
// encodings, and dump listings that agree across them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#if !defined(_WIN32)
#include <cstdlib>
#include <sys/wait.h>
#endif

#include "RezToolRun.h"

namespace {

using reztooltest::Quote;
using reztooltest::RunResult;
using reztooltest::RunTool;

// Names a file by process id, so that test programs running side by side do not overwrite each
// other's; nothing is created yet.
std::filesystem::path Scratch(const std::string& name)
{
    return std::filesystem::temp_directory_path() / ("rez_model_" + std::to_string(::getpid()) + "_" + name);
}

// Creates or overwrites the scratch file and returns its path. The temporary stream closes it
// before the return, so the tool can read it at once.
std::filesystem::path Write(const std::string& name, const std::string& text)
{
    const std::filesystem::path p = Scratch(name);
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

} // namespace

TEST(RezToolModel, InfoConvertAndDumpAgree)
{
    // The weight counts 1, 1 and 0 add up to the two weights stored as pairs after them. The bone
    // name contains a backslash to test escaping, and the second mesh is empty, so both encodings
    // must also carry a mesh without vertices.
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
    // --text asks for the text encoding, which completes the round from text to binary and back.
    ASSERT_EQ(RunTool("convert " + Quote(binary) + " " + Quote(back) + " --text").status, 0);

    const RunResult a = RunTool("dump " + Quote(text)), b = RunTool("dump " + Quote(binary)),
                    c = RunTool("dump " + Quote(back));
    ASSERT_EQ(a.status, 0) << a.err;
    // The listings are compared and not the files, since the two text files may differ in layout
    // while holding the same model.
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.out, c.out);
    // rfind with position 0 looks at the start of the string alone, so this is a prefix test. The
    // backslash in the bone name is listed as \x5c.
    EXPECT_EQ(
        a.out.rfind("model kind=1 bones=1 meshes=2\nbone 0 name=\"b\\x5cx\" parent=\"\"\nbone 0 dop 3.40282347e+38", 0),
        0u)
        << a.out;
    // 0.1 has no exact float value, and nine significant digits, enough to restore any float, show
    // it as 0.100000001. A value changed by the conversion would therefore be seen in the listing.
    EXPECT_NE(a.out.find("\nmesh 0 vertex 2 0 1 0.100000001\n"), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("\nmesh 0 weight 1 0 1\nmesh 0 triangle 0 0 1 2\nmesh 1 name=\"\" material=\"\" vertices=0"),
              std::string::npos)
        << a.out;

    // dump to a file gives the same listing.
    const std::filesystem::path listing = Scratch("listing.txt");
    ASSERT_EQ(RunTool("dump " + Quote(text) + " " + Quote(listing)).status, 0);
    std::ifstream in(listing, std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function.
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

// The shell's address-space cap is POSIX's: this one runs there only.
#if !defined(_WIN32)
// A dump is listed to its output as it is made: a 4.8 MB binary model, whose
// listing (14 MB) used to be built whole in memory and ended the tool with
// std::terminate under a 24 MB cap, dumps under it, byte for byte as without
// the cap. Under a cap the model itself does not fit, the tool fails with
// exit status 1 and leaves no file behind.
TEST(RezToolModel, DumpUnderAnAddressSpaceCap)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves its shadow memory up front: no address-space cap";
#else
    const std::filesystem::path dir = Scratch("cap");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    std::string text = "signature k7mdl_a version 1 numMeshes 1 mesh 0 200000 0 0 0 { vertices {";
    for (int i = 0; i < 200000; ++i)
        text += " " + std::to_string(i % 1000) + ".5 1 2";
    text += " } normals {";
    for (int i = 0; i < 200000; ++i)
        text += " 0 0 1";
    text += " } }\n";
    const std::filesystem::path model = dir / "m.txt", binary = dir / "m.bin", full = dir / "full.txt";
    std::ofstream(model, std::ios::binary) << text;
    ASSERT_EQ(RunTool("convert " + Quote(model) + " " + Quote(binary)).status, 0);
    std::filesystem::remove(model);
    ASSERT_EQ(RunTool("dump " + Quote(binary) + " " + Quote(full)).status, 0);

    const auto capped = [&](int kilobytes, const std::string& out, std::string& err) {
        const std::filesystem::path errFile = dir / "err";
        const std::string command = "ulimit -v " + std::to_string(kilobytes) + "; " + std::string(REZ_TOOL_PATH) +
                                    " dump " + Quote(binary) + " " + Quote(dir / out) + " 2>" + Quote(errFile);
        const int raw = std::system(command.c_str());
        err = reztooltest::Slurp(errFile);
        std::filesystem::remove(errFile);
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    // The output and its temporary (OUT.PID-N.tmp) share its name as a prefix.
    const auto left = [&](const std::string& out) {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            n += entry.path().filename().string().rfind(out, 0) == 0;
        return n;
    };
    std::string err;
    EXPECT_EQ(capped(24 << 10, "capped.txt", err), 0) << err;
    EXPECT_EQ(reztooltest::Slurp(dir / "capped.txt"), reztooltest::Slurp(full));
    EXPECT_EQ(left("capped.txt"), 1);
    std::filesystem::remove(dir / "capped.txt");

    EXPECT_EQ(capped(10 << 10, "small.txt", err), 1) << err;
    EXPECT_EQ(err.find("terminate"), std::string::npos) << err;
    EXPECT_EQ(left("small.txt"), 0);
    std::filesystem::remove_all(dir);
#endif
}
#endif // !_WIN32
