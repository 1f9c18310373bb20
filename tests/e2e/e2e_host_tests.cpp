// The plug-in module as a host sees it: the stand-in host program loads the
// real module, describes it, loads every kind of file through it, survives
// broken files, saves through the test module's writer and reloads the module.
#include "E2eSupport.h"
#include "ChunkBuilder.h"
#include "TestData.h"
#include "TestPaths.h"
#include "tests/rez/Image/JngFiles.h"

#include "kor/Utils/UStream_Memory.h"
#include "rez/Image/LRegistry_Image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <zlib.h>

namespace fs = std::filesystem;
using e2e::Bytes;

namespace {

const std::string kHost = testcommon::ProgramPath(testcommon::BuildPath("JNGHOST_PATH"));
const std::string kPlugin = testcommon::BuildPath("JNG_PLUGIN_PATH");
const std::string kTestPlugin = testcommon::BuildPath("JNG_PLUGIN_TEST_PATH");

e2e::RunResult Host(const std::string& arguments, const std::string& plugin = kPlugin)
{
    return e2e::Run(e2e::Quote(kHost) + " --plugin " + e2e::Quote(plugin) + " " + arguments);
}

std::string Tmp(const std::string& name)
{
    return e2e::TempDir() + "/" + name;
}

// A private copy of a shared test file: the plug-in opens files for reading
// shared with nobody, so tests running side by side must not open the same one.
std::string Private(const fs::path& shared)
{
    const fs::path copy = fs::path(e2e::TempDir()) / shared.filename();
    if (!fs::exists(copy))
        fs::copy_file(shared, copy);
    return copy.string();
}

struct LoadLine
{
    int width = 0, height = 0, storage = -1;
    bool alpha = false;
};

// Parses "IMAGE: WxH storage=T alpha=yes|no".
bool ParseLoadLine(const std::string& out, LoadLine& line)
{
    std::smatch m;
    static const std::regex pattern(": ([0-9]+)x([0-9]+) storage=([0-9]+) \\(BMM_[A-Z0-9_]+\\) alpha=(yes|no)");
    if (!std::regex_search(out, m, pattern))
        return false;
    line.width = std::stoi(m[1]);
    line.height = std::stoi(m[2]);
    line.storage = std::stoi(m[3]);
    line.alpha = m[4] == "yes";
    return true;
}

// What the host must hold for each pixel of a decoded record: 16-bit
// channels, 8-bit values widened by 257, grey records as one channel.
struct Expected
{
    int storage;
    bool alpha;
    int channels; // 1: grey storage, 4: RGBA
    std::vector<unsigned int> samples;
};

Expected FromRecord(const rez::LData_Image& image)
{
    const rez::ImageData& part = *image.imageData;
    const size_t n = size_t(part.width) * part.height;
    const unsigned char* p = part.pixels.Get();
    Expected e{ 6, false, 4, {} };
    for (size_t i = 0; i < n; ++i)
    {
        switch (image.format)
        {
        case rez::PF_RGBX8:
            e.samples.insert(e.samples.end(),
                             { p[4 * i + 3] * 257u, p[4 * i + 2] * 257u, p[4 * i + 1] * 257u, 65535u });
            break;
        case rez::PF_RGBA8:
            e.alpha = true;
            e.samples.insert(e.samples.end(),
                             { p[4 * i + 3] * 257u, p[4 * i + 2] * 257u, p[4 * i + 1] * 257u, p[4 * i] * 257u });
            break;
        case rez::PF_LA8:
            e.alpha = true;
            e.samples.insert(e.samples.end(),
                             { p[2 * i + 1] * 257u, p[2 * i + 1] * 257u, p[2 * i + 1] * 257u, p[2 * i] * 257u });
            break;
        case rez::PF_L8:
            e.storage = 3;
            e.channels = 1;
            e.samples.push_back(p[i] * 257u);
            break;
        default:
            ADD_FAILURE() << "record format " << image.format << " not expected here";
            return e;
        }
    }
    return e;
}

bool DecodeWithRez(const std::string& path, rez::LData_Image& image)
{
    Bytes file = testcommon::ReadFileBytes(path);
    kor::UStream_MemoryInput stream(file.data(), file.size());
    return rez::LoadImage(stream, image);
}

// Loads the file through the host and compares storage, alpha and every
// pixel with the resource library's own decode.
void ExpectHostLoadMatchesRez(const std::string& path)
{
    SCOPED_TRACE(path);
    rez::LData_Image image;
    ASSERT_TRUE(DecodeWithRez(path, image));
    const Expected want = FromRecord(image);

    const std::string out = Tmp(fs::path(path).stem().string() + "_host.png");
    e2e::RunResult r = Host("load " + e2e::Quote(path) + " -o " + e2e::Quote(out));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    LoadLine line;
    ASSERT_TRUE(ParseLoadLine(r.out, line)) << r.out;
    EXPECT_EQ(line.width, image.imageData->width);
    EXPECT_EQ(line.height, image.imageData->height);
    EXPECT_EQ(line.storage, want.storage);
    EXPECT_EQ(line.alpha, want.alpha);

    e2e::Image got = e2e::DecodePng(testcommon::ReadFileBytes(out));
    ASSERT_EQ(got.depth, 16);
    ASSERT_EQ(got.Channels(), want.channels);
    ASSERT_EQ(got.samples.size(), want.samples.size());
    size_t mismatches = 0;
    for (size_t i = 0; i < want.samples.size(); ++i)
        if (got.samples[i] != want.samples[i] && mismatches++ < 5)
            ADD_FAILURE() << "sample " << i << ": host " << got.samples[i] << ", expected " << want.samples[i];
    EXPECT_EQ(mismatches, 0u);
}

using testcommon::Chunk;
using testcommon::SplitChunks;

Bytes JoinChunks(const Bytes& signatureFrom, const std::vector<Chunk>& chunks)
{
    Bytes file(signatureFrom.begin(), signatureFrom.begin() + 8);
    for (const Chunk& c : chunks)
        testcommon::AddChunk(file, c.type.c_str(), c.data);
    return file;
}

} // namespace

TEST(HostE2E, DescribeShowsTheOneImporterClass)
{
    e2e::RunResult r = Host("describe");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("JNG image loader"), std::string::npos) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("description: .*JNG image loader.* 0\\.8\n"))) << r.out;
    EXPECT_NE(r.out.find("version word: 589829376"), std::string::npos);
    EXPECT_NE(r.out.find("classes: 1\n"), std::string::npos);
    EXPECT_NE(r.out.find("class 0: JNGImporter\n"), std::string::npos);
    EXPECT_NE(r.out.find("class id: (0x45E96F0A, 0x176B3DE8)"), std::string::npos);
    EXPECT_NE(r.out.find("super class id: 0xB30"), std::string::npos);
    EXPECT_NE(r.out.find("capability: 5"), std::string::npos);
    EXPECT_NE(r.out.find("extensions: jng"), std::string::npos);
    EXPECT_NE(r.out.find("version: 8\n"), std::string::npos);
    EXPECT_EQ(r.out.find("JNGExporter"), std::string::npos);
}

TEST(HostE2E, EveryReferenceJngLoadsWithTheDecodedPixels)
{
    REQUIRE_TESTDATA("jng", dir);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".jng")
        {
            ExpectHostLoadMatchesRez(Private(entry.path()));
            ++files;
        }
    EXPECT_GE(files, 4);
}

TEST(HostE2E, InfoReportsSizeAndStorageType)
{
    REQUIRE_TESTDATA("jng", dir);
    e2e::RunResult r =
        Host("info " + e2e::Quote(Private(dir / "kodim23.jng")) + " " + e2e::Quote(Private(dir / "kodim23_grey.jng")));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("kodim23.jng: 768x512 storage=8 (BMM_TRUE_24)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("kodim23_grey.jng: 768x512 storage=3 (BMM_GRAY_8)\n"), std::string::npos) << r.out;
}

TEST(HostE2E, PngAndJpegNamedJngLoadThroughTheImporter)
{
    REQUIRE_TESTDATA("jng", dir);
    // The colour stream of a JNG is a complete JPEG file.
    Bytes jpeg;
    for (const Chunk& c : SplitChunks(testcommon::ReadFileBytes(dir / "kodim23.jng")))
        if (c.type == "JDAT")
            jpeg.insert(jpeg.end(), c.data.begin(), c.data.end());
    ASSERT_GT(jpeg.size(), 3u);
    e2e::WriteFile(Tmp("jpeg_named.jng"), jpeg);
    ExpectHostLoadMatchesRez(Tmp("jpeg_named.jng"));

    e2e::Image rgba{ 3, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, { 255, 0,  0,  255, 0,  255, 0,  128, 0,  0,   255, 0,
                                                          10,  20, 30, 40,  50, 60,  70, 80,  90, 100, 110, 120 } };
    e2e::WriteFile(Tmp("png_named.jng"), e2e::EncodePng(rgba));
    ExpectHostLoadMatchesRez(Tmp("png_named.jng"));
    e2e::Image grey{ 2, 2, PNG_COLOR_TYPE_GRAY, 8, { 0, 255, 128, 7 } };
    e2e::WriteFile(Tmp("grey_named.jng"), e2e::EncodePng(grey));
    ExpectHostLoadMatchesRez(Tmp("grey_named.jng"));
}

TEST(HostE2E, MissingFileAnswersTwo)
{
    const std::string missing = Tmp("does_not_exist.jng");
    e2e::RunResult r = Host("info " + e2e::Quote(missing));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("does_not_exist.jng: result=2"), std::string::npos) << r.out;
    r = Host("load " + e2e::Quote(missing) + " -o " + e2e::Quote(Tmp("none.png")));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("status 2"), std::string::npos) << r.err;
}

// FIFOs are POSIX's: this one runs there only.
#if !defined(_WIN32)
// A FIFO without a writer is no file: the host gets "file not found" at once
// instead of waiting forever in the open (the timeout only ends a hang).
TEST(HostE2E, FifoAnswersTwoWithoutWaiting)
{
    const std::string fifo = Tmp("pipe.jng");
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    e2e::RunResult r =
        e2e::Run("timeout 20 " + e2e::Quote(kHost) + " --plugin " + e2e::Quote(kPlugin) + " info " + e2e::Quote(fifo));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find("pipe.jng: result=2"), std::string::npos) << r.out;
    fs::remove(fifo);
}
#endif // !_WIN32

// A PNG whose image data inflates far past the image is refused without a
// message (the PNG rules allow that); the host log still names the file.
TEST(HostE2E, SilentRefusalsLeaveAWarningNamingTheFile)
{
    const Bytes zeros(4u << 20, 0);
    uLongf packedSize = compressBound((uLong)zeros.size());
    Bytes packed(packedSize);
    ASSERT_EQ(compress2(packed.data(), &packedSize, zeros.data(), (uLong)zeros.size(), 9), Z_OK);
    packed.resize(packedSize);
    Bytes ihdr;
    for (unsigned int v : { 16u, 16u })
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr.push_back((unsigned char)(v >> shift));
    ihdr.insert(ihdr.end(), { 8, 0, 0, 0, 0 });
    Bytes file = { 137, 80, 78, 71, 13, 10, 26, 10 };
    jngtest::AddChunk(file, "IHDR", ihdr);
    jngtest::AddChunk(file, "IDAT", packed);
    jngtest::AddChunk(file, "IEND", {});
    const std::string bomb = Tmp("bomb.png");
    e2e::WriteFile(bomb, file);

    const e2e::RunResult r = Host("--log --as jng load " + e2e::Quote(bomb) + " -o " + e2e::Quote(Tmp("bomb_out.png")));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("[warning] File \"" + bomb + "\" could not be loaded"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("bomb.png: result=1"), std::string::npos) << r.err;
}

TEST(HostE2E, CorruptFilesAnswerOneWithTheLoadersMessageAndTheHostGoesOn)
{
    REQUIRE_TESTDATA("jng", dir);
    const Bytes good = testcommon::ReadFileBytes(dir / "kodim23.jng");
    std::vector<Chunk> chunks = SplitChunks(good);

    std::vector<Chunk> badColour = chunks;
    badColour[0].data[8] = 3; // JHDR colour type
    e2e::WriteFile(Tmp("bad_colour.jng"), JoinChunks(good, badColour));

    // Garbage inside the JPEG stream: the JPEG decoder's error exit, which
    // must end as an error entry in the log, not as an exception in the host.
    std::vector<Chunk> badJpeg = chunks;
    for (Chunk& c : badJpeg)
        if (c.type == "JDAT")
            for (size_t i = 2; i < 300 && i < c.data.size(); ++i)
                c.data[i] = i % 7 ? 0x00 : 0xFF;
    e2e::WriteFile(Tmp("bad_jpeg.jng"), JoinChunks(good, badJpeg));
    e2e::WriteFile(Tmp("garbage.jng"), Bytes{ 'n', 'o' });

    e2e::RunResult r = Host("--log info " + e2e::Quote(Tmp("bad_colour.jng")) + " " + e2e::Quote(Tmp("garbage.jng")) +
                            " " + e2e::Quote(Private(dir / "kodim23.jng")));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("bad_colour.jng: result=1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("garbage.jng: result=1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("kodim23.jng: 768x512 storage=8"), std::string::npos) << r.out; // still running
    EXPECT_NE(r.err.find("[warning] File \"" + Tmp("bad_colour.jng") + "\" is corrupt. It uses an unknown color type"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("garbage.jng\": unknown image format"), std::string::npos) << r.err;

    // The header is fine, so only the full load meets the broken JPEG data.
    // Two rounds in one host process: the host and the module survive it.
    r = Host("--log --reload 1 load " + e2e::Quote(Tmp("bad_jpeg.jng")) + " -o " + e2e::Quote(Tmp("bad.png")));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("[error] " + Tmp("bad_jpeg.jng") + ": cannot load the image (Error during JPEG"),
              std::string::npos)
        << r.err;
    size_t reports = 0;
    for (size_t pos = 0; (pos = r.err.find("Error during JPEG decompression", pos)) != std::string::npos; ++pos)
        ++reports;
    EXPECT_EQ(reports, 2u) << r.err;
    EXPECT_NE(r.err.find("status 1"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Tmp("bad.png")));
}

TEST(HostE2E, TestModuleSavesJngThatLibmngReadsBack)
{
    // Alpha is stored losslessly, so it must come back exactly; colour goes
    // through JPEG at quality 100 (with chroma subsampling, so a sharp
    // gradient moves by a few levels). libmng leaves fully transparent pixels
    // black, so colour is compared where alpha is not 0.
    const int w = 16, h = 8;
    e2e::Image in{ w, h, PNG_COLOR_TYPE_RGB_ALPHA, 8, {} };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            in.samples.insert(in.samples.end(),
                              { unsigned(x * 16), unsigned(y * 32), 200u, unsigned((x * 17 + y) & 255) });
    e2e::WriteFile(Tmp("save_in.png"), e2e::EncodePng(in));

    e2e::RunResult refused = Host("save " + e2e::Quote(Tmp("save_in.png")) + " " + e2e::Quote(Tmp("refused.jng")));
    EXPECT_EQ(refused.exitCode, 1) << "the shipped module offers no writer";
    EXPECT_FALSE(fs::exists(Tmp("refused.jng")));

    e2e::RunResult described = Host("describe", kTestPlugin);
    EXPECT_NE(described.out.find("classes: 2\n"), std::string::npos) << described.out;
    EXPECT_NE(described.out.find("class 1: JNGExporter\n"), std::string::npos) << described.out;
    EXPECT_NE(described.out.find("capability: 6"), std::string::npos) << described.out;

    e2e::RunResult r =
        Host("--log save " + e2e::Quote(Tmp("save_in.png")) + " " + e2e::Quote(Tmp("saved.jng")), kTestPlugin);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    jngtest::MngCanvas canvas;
    ASSERT_TRUE(jngtest::MngDecode(testcommon::ReadFileBytes(Tmp("saved.jng")), canvas));
    ASSERT_EQ(canvas.width, w);
    ASSERT_EQ(canvas.height, h);
    int worst = 0;
    for (int i = 0; i < w * h; ++i)
    {
        EXPECT_EQ(canvas.rgba[4 * i + 3], in.samples[4 * i + 3]) << "alpha of pixel " << i;
        for (int c = 0; c < 3 && in.samples[4 * i + 3] != 0; ++c)
            worst = std::max(worst, std::abs(int(canvas.rgba[4 * i + c]) - int(in.samples[4 * i + c])));
    }
    EXPECT_LE(worst, 24);

    // A 16-bit bitmap goes through the 64-bit route and is reduced by 257.
    e2e::Image wide{ 3, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, { 0, 0, 0, 65535, 0, 0, 0, 65280, 0, 0, 0, 256 } };
    e2e::WriteFile(Tmp("wide.png"), e2e::EncodePng(wide));
    r = Host("save " + e2e::Quote(Tmp("wide.png")) + " " + e2e::Quote(Tmp("wide.jng")), kTestPlugin);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    jngtest::MngCanvas wideCanvas;
    ASSERT_TRUE(jngtest::MngDecode(testcommon::ReadFileBytes(Tmp("wide.jng")), wideCanvas));
    ASSERT_EQ(wideCanvas.width, 3);
    EXPECT_EQ(wideCanvas.rgba[3], 255);
    EXPECT_EQ(wideCanvas.rgba[7], 254);
    EXPECT_EQ(wideCanvas.rgba[11], 0);
}

TEST(HostE2E, ModuleUnloadsAndReloadsInOneHostProcess)
{
    REQUIRE_TESTDATA("jng", dir);
    e2e::RunResult r = Host("--reload 3 load " + e2e::Quote(Private(dir / "kodim23_alpha.jng")) + " -o " +
                            e2e::Quote(Tmp("reload.png")));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    size_t lines = 0;
    for (size_t pos = 0; (pos = r.out.find("storage=6 (BMM_TRUE_32) alpha=yes", pos)) != std::string::npos; ++pos)
        ++lines;
    EXPECT_EQ(lines, 4u) << r.out;
    EXPECT_EQ(r.err.find("leak"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("resident"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("registration"), std::string::npos) << r.err;
}

TEST(HostE2E, ShippedSampleLoads)
{
    const fs::path sample = testcommon::SourceDir() / "samples" / "sample.jng";
    ASSERT_TRUE(fs::exists(sample)) << sample;
    ExpectHostLoadMatchesRez(Private(sample));
}
