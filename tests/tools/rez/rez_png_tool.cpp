// The rez tool end to end: info lines, a PNG-to-PNG conversion checked
// against libpng, loader warnings on stderr and the exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "PngFiles.h"
#include "RezToolRun.h"
#include "TestData.h"

#ifdef REZ_TOOL_PATH

namespace {

using reztooltest::RunResult;
using reztooltest::RunTool;
using reztooltest::Quote;

TEST(RezTool, ConvertsKodim23PixelExact)
{
    REQUIRE_TESTDATA("bench", dir);
    const std::filesystem::path in = dir / "kodim23.png";
    const std::filesystem::path out = reztooltest::Scratch("kodim23.png");
    const RunResult r = RunTool("convert " + Quote(in) + " " + Quote(out));
    ASSERT_EQ(r.status, 0) << r.err;
    const pngtest::Decoded a = pngtest::ReferenceDecode(testcommon::ReadFileBytes(in));
    const pngtest::Decoded b = pngtest::ReferenceDecode(testcommon::ReadFileBytes(out));
    std::filesystem::remove(out);
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.format, b.format);
    EXPECT_EQ(a.pixels, b.pixels);

    const RunResult info = RunTool("info " + Quote(in));
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.out, in.string() + ": PNG 768x512 PF_RGBX8\n");
}

TEST(RezTool, ReportsFailuresOnStderrWithTheirStatus)
{
    const std::filesystem::path bad = reztooltest::Scratch("bad.png");
    {
        std::vector<unsigned char> file = pngtest::PngBuilder().Header(2, 2, 4, 2).End().bytes;
        std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
    }
    RunResult r = RunTool("info " + Quote(bad));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("WARNING: File \"" + bad.string() + "\" is corrupt. It uses an unknown color type"),
              std::string::npos)
        << r.err;
    const std::filesystem::path never = reztooltest::Scratch("never_written.png");
    r = RunTool("convert " + Quote(bad) + " " + Quote(never));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(never));
    std::filesystem::remove(bad);

    EXPECT_EQ(RunTool("").status, 2);
    EXPECT_EQ(RunTool("frobnicate x").status, 2);
    EXPECT_EQ(RunTool("convert only_one_argument.png").status, 2);
    EXPECT_EQ(RunTool("convert a.png b.png --quality 101").status, 2);
    EXPECT_EQ(RunTool("convert a.png b.xyz").status, 2);
    EXPECT_EQ(RunTool("info /nonexistent/file.png").status, 1);
}

// FIFOs and the shell's file-size limit are POSIX's: these two run there only.
#if !defined(_WIN32)
// A FIFO without a writer is refused at once, named and through an archive
// path (the file system's own refusal), instead of hanging in the open (the
// timeout only ends a hang).
TEST(RezTool, InfoOnAFifoFailsWithoutWaiting)
{
    const std::filesystem::path fifo = reztooltest::Scratch("fifo");
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const RunResult r = RunTool("info " + Quote(fifo) + " " + Quote(fifo.string() + "/inside.png"));
    std::filesystem::remove(fifo);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(fifo.string() + ": is not a regular file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(fifo.string() + "/inside.png: cannot open"), std::string::npos) << r.err;
}

// A convert that fails while writing (here the file-size limit stops it at
// 4096 bytes) leaves nothing behind: no partial output, no temporary file,
// and an existing file of the output's name is kept as it was. A convert that
// succeeds leaves exactly its output.
TEST(RezTool, FailedConvertLeavesNothingBehind)
{
    const std::filesystem::path dir = reztooltest::Scratch("partial");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // 128 x 128 RGB noise: its PNG is far larger than 4096 bytes.
    std::vector<unsigned char> raw;
    unsigned int seed = 12345;
    for (int y = 0; y < 128; ++y)
    {
        raw.push_back(0);
        for (int x = 0; x < 128 * 3; ++x)
        {
            seed = seed * 1103515245u + 12345u;
            raw.push_back((unsigned char)(seed >> 24));
        }
    }
    const std::vector<unsigned char> file =
        pngtest::PngBuilder().Header(128, 128, 8, 2).Chunk("IDAT", pngtest::Zlib(raw)).End().bytes;
    const std::filesystem::path in = dir / "in.png";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));

    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto convertLimited = [&](const char* name) {
        const std::string command = "ulimit -f 4; " + std::string(REZ_TOOL_PATH) + " convert " + Quote(in) + " " +
                                    Quote(dir / name) + " >/dev/null 2>&1";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    EXPECT_EQ(convertLimited("out.png"), 1);
    EXPECT_EQ(listing(), std::vector<std::string>{ "in.png" });
    std::ofstream(dir / "old.png", std::ios::binary) << "previous";
    EXPECT_EQ(convertLimited("old.png"), 1);
    EXPECT_EQ(listing(), (std::vector<std::string>{ "in.png", "old.png" }));
    EXPECT_EQ(reztooltest::Slurp(dir / "old.png"), "previous");

    const RunResult r = RunTool("convert " + Quote(in) + " " + Quote(dir / "old.png"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listing(), (std::vector<std::string>{ "in.png", "old.png" }));
    const pngtest::Decoded back = pngtest::ReferenceDecode(testcommon::ReadFileBytes(dir / "old.png"));
    EXPECT_TRUE(back.ok);
    std::filesystem::remove_all(dir);
}
#endif // !_WIN32

} // namespace

#endif
