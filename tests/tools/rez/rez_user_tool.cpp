// The rez tool as a new user meets it: usage errors that say what was wrong,
// one line for a damaged JPEG stream, outputs that are what their names say
// (every image reaching every writer), JSON info lines, batch conversion with
// stdin and stdout, --quiet, archive paths, and outputs that survive signals,
// symbolic links and FIFOs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "BmpFiles.h"
#include "JngFiles.h"
#include "RezToolRun.h"
#include "TestData.h"
#include "kor/Utils/UStream_Memory.h"
#include "rez/Image/LLoader_Image_PNG.h"

namespace {

using imgtest::Bytes;
using reztooltest::Quote;
using reztooltest::RunResult;
using reztooltest::RunTool;

// A scratch folder of its own for each test, removed at its end.
class Scratch
{
public:
    Scratch() : m_dir(testcommon::MakeTempDir("rez_user_")) {}
    // Also runs when a failed ASSERT returns early from a test, so the folder goes away in that
    // case too.
    ~Scratch() { std::filesystem::remove_all(m_dir); }
    // Gives a plain path, so a further / in a chain such as dir / "out" / "a.tga" is the standard
    // library's.
    std::filesystem::path operator/(const std::string& name) const { return m_dir / name; }
    const std::filesystem::path& Dir() const { return m_dir; }

private:
    std::filesystem::path m_dir;
};

void WriteBytes(const std::filesystem::path& p, const Bytes& bytes)
{
    // The unnamed stream closes at the end of the statement, so the bytes are on disk before a
    // test starts the tool.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes ReadBytes(const std::filesystem::path& p)
{
    const std::string s = reztooltest::Slurp(p);
    return Bytes(s.begin(), s.end());
}

std::string FirstLine(const std::string& text)
{
    // Without a newline find gives npos, and substr then returns the whole text; an empty text
    // stays empty.
    return text.substr(0, text.find('\n'));
}

// A PNG of the given record bytes, written by the library's PNG writer.
Bytes Png(rez::PIXEL_FORMAT format, int width, int height, const Bytes& pixels)
{
    rez::LData_Image image("");
    image.format = format;
    image.imageData = new rez::ImageData(width, height);
    // The buffer is sized from the given bytes, not from width and height, so the caller must pass
    // exactly width x height pixels in the layout of the format.
    image.imageData->pixels = new unsigned char[pixels.size()];
    memcpy(image.imageData->pixels.Get(), pixels.data(), pixels.size());
    rez::LLoader_Image_PNG writer;
    kor::UStream_MemoryOutput out;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(writer.Save(out, image, rez::LOptions_Image()));
    return Bytes(out.GetArray().GetData(), out.GetArray().GetData() + out.GetArray().Num());
}

// A small opaque colour PNG with distinct pixels.
Bytes SmallPng(int width = 3, int height = 2)
{
    // Each pixel is written as filler, B, G, R. Pixel 5 of the 3 x 2 image is 255, 200, 105, 35.
    // In larger images the products pass 255 and the cast keeps the low byte, so colours wrap
    // around and eventually repeat.
    Bytes pixels;
    for (int i = 0; i < width * height; ++i)
        for (int v : { 0xFF, i * 40, 255 - i * 30, i * 7 })
            pixels.push_back((unsigned char)v);
    return Png(rez::PF_RGBX8, width, height, pixels);
}

// One mesh with three vertices, one triangle and no bones. Tests compare these counts with the
// tool's info output and the length of this text with the reported file size, so a change here
// must be carried into their expected lines.
std::string TextModel()
{
    return "signature \"k7mdl_a\" version 1 numBones 0 numMeshes 1 mesh 0 3 1 0 0 { name \"tri\" "
           "vertices { 0 0 0 1 0 0 0 1 0 } normals { 0 0 1 0 0 1 0 0 1 } triangles { 0 1 2 } }\n";
}

} // namespace

TEST(RezToolUser, BadUsageSaysWhatWasWrong)
{
    struct Row
    {
        const char* args;
        const char* first;
    };
    // The file names in these rows are not created by the test. Status 2 with the expected message
    // therefore means the command line is judged before a missing input is reported, which would
    // be status 1.
    const Row rows[] = {
        { "bogus", "rez: unknown command \"bogus\"" },
        { "", "rez: no command given" },
        { "info x --bogus", "rez: info: unknown option \"--bogus\"" },
        { "convert a.png b.png --quality 150",
          "rez: convert: --quality takes a whole number from 0 to 100, not \"150\"" },
        { "convert a.png b.png --quality abc",
          "rez: convert: --quality takes a whole number from 0 to 100, not \"abc\"" },
        { "convert a.png b.png --exposure lots",
          "rez: convert: --exposure takes a number of stops (such as -1.5), not \"lots\"" },
        { "convert a.png", "rez: convert: IN and OUT needed" },
        { "convert a.png -", "rez: convert: writing to stdout (-) needs --to FORMAT" },
        { "outline F U+1F600", "rez: outline: \"U+1F600\" is not one character of the Basic Multilingual Plane, U+0000 "
                               "to U+FFFF or #GLYPH" },
        { "font F out.txt", "rez: font: OUT needs an image extension (png, jng, tga, bmp), not \"out.txt\"" },
        { "tokens", "rez: tokens: no FILE given" },
    };
    for (const Row& row : rows)
    {
        const RunResult r = RunTool(row.args);
        EXPECT_EQ(r.status, 2) << row.args;
        EXPECT_EQ(FirstLine(r.err), row.first) << row.args;
        // A pointer to the help, not the whole usage.
        EXPECT_NE(r.err.find("rez --help"), std::string::npos) << row.args;
        // The bound leaves room for a short command summary but fails if the full help is printed
        // after the error.
        EXPECT_LT(std::count(r.err.begin(), r.err.end(), '\n'), 8) << r.err;
        EXPECT_EQ(r.out, "");
    }
    const RunResult help = RunTool("help");
    EXPECT_EQ(help.status, 0);
    // Asked-for help goes to stdout with status 0, unlike the rows above, which must leave stdout
    // empty. Both spellings have to print the same text.
    EXPECT_EQ(help.out, RunTool("--help").out);
}

TEST(RezToolUser, DamagedJpegStreamFailsInOneLine)
{
    const Scratch dir;
    const Bytes samples = jngtest::MakeSamples(32, 32, 3);
    const Bytes jpeg = jngtest::PeerEncodeJpeg(samples.data(), 32, 32, 3, JCS_RGB, 90);
    // Keeps the first 60 percent. Multiplying before dividing keeps the integer arithmetic close:
    // 1001 bytes give 600, whereas 6 / 10 on its own would be 0.
    const Bytes cut(jpeg.begin(), jpeg.begin() + long(jpeg.size() * 6 / 10));
    WriteBytes(dir / "trunc.jpg", cut);
    // A JNG whose chunks are sound (their CRCs hold) around the cut stream.
    Bytes jng = jngtest::JngSignature();
    jngtest::AddChunk(jng, "JHDR", jngtest::JhdrData(32, 32, 10, 8, 0, 0));
    // The cut stream goes in as a complete chunk, so a reader that checks just the chunk structure
    // finds nothing wrong and the error has to come from the JPEG decoder.
    jngtest::AddChunk(jng, "JDAT", cut);
    jngtest::AddChunk(jng, "IEND", {});
    WriteBytes(dir / "broken.jng", jng);
    for (const char* name : { "trunc.jpg", "broken.jng" })
    {
        const std::string in = (dir / name).string(), out = (dir / "out.png").string();
        const RunResult r = RunTool("convert " + Quote(in) + " " + Quote(out));
        EXPECT_EQ(r.status, 1) << name;
        // The first letter tells the two names apart: trunc.jpg is reported as JPEG, broken.jng as
        // JNG.
        const char* format = name[0] == 't' ? "JPEG" : "JNG";
        // The whole of stderr is compared, so an additional decoder message or a second line fails
        // the test. Both formats must share the same reason in brackets.
        EXPECT_EQ(r.err, in + ": cannot load the " + format + " image (Error during JPEG decompression)\n");
        // Both rounds use the same output name, which works because neither may create it.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST(RezToolUser, OutputNamesAreHonouredOrRefused)
{
    const Scratch dir;
    // Models: .txt is text, .mdl binary, an image name refused.
    const std::filesystem::path hero = dir / "hero.txt";
    std::ofstream(hero, std::ios::binary) << TextModel();
    RunResult r = RunTool("convert " + Quote(hero) + " " + Quote(dir / "x.png"));
    // The command line is well formed, so a name that does not suit the content is a failure with
    // status 1, not a usage error with status 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, (dir / "x.png").string() +
                         ": is named as an image (.png); a model is written as .mdl (binary) or .txt (text)\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
    struct Row
    {
        const char* out;
        const char* option;
        const char* encoding;
    };
    // The second h.mdl overwrites the first and shows that --text wins over the extension. The
    // unknown extension .bin falls back to binary.
    for (const Row& row : { Row{ "h2.txt", "", "text" }, Row{ "h.mdl", "", "binary" },
                            Row{ "h.mdl", " --text", "text" }, Row{ "h.bin", "", "binary" } })
    {
        const std::filesystem::path out = dir / row.out;
        // The option is appended directly after the quoted name, which is why " --text" carries
        // its own leading space.
        ASSERT_EQ(RunTool("convert " + Quote(hero) + " " + Quote(out) + row.option).status, 0) << row.out;
        // The encoding is read back from the written file, so the row tests what was stored rather
        // than what the conversion was asked for.
        r = RunTool("info " + Quote(out));
        EXPECT_EQ(r.out,
                  out.string() + ": MODEL " + row.encoding + " bones=0 meshes=1 vertices=3 triangles=1 weights=0\n")
            << row.out << row.option;
    }
}

TEST(RezToolUser, FontOutputIsCheckedFirstAndTakesItsExtension)
{
    REQUIRE_TESTDATA("fonts", fonts);
    const std::string font = Quote(fonts / "DejaVuSans.ttf");
    RunResult r = RunTool("font " + font + " /no/such/dir/a.png --chars AB");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // With the folder missing, this must be the only message, and nothing may have been printed to
    // stdout before it.
    EXPECT_EQ(r.err, "/no/such/dir/a.png: cannot create\n");

    r = RunTool("info --json " + font + " --chars AB");
    EXPECT_EQ(r.status, 0);
    // Comparing the position with 0 makes this a test of how the line starts; the fields after it
    // are searched for separately.
    EXPECT_EQ(
        r.out.find("{\"file\":\"" + (fonts / "DejaVuSans.ttf").string() + "\",\"kind\":\"font\",\"format\":\"OTF\","),
        0u)
        << r.out;
    EXPECT_NE(r.out.find(",\"levels\":"), std::string::npos) << r.out;
    // The two characters asked for give three glyphs, and the size is 32 although the command
    // names none.
    EXPECT_NE(r.out.find(",\"glyphs\":3,\"size\":32,\"outlines\":\"TrueType\",\"fileSize\":"), std::string::npos)
        << r.out;

    const Scratch dir;
    ASSERT_EQ(RunTool("font " + font + " " + Quote(dir / "a.png") + " --chars AB").status, 0);
    // The PNG's pixels serve as the reference for the atlas written in another format below.
    const RunResult png = RunTool("dump " + Quote(dir / "a.png"));
    for (const char* name : { "a.tga", "a.bmp", "a.jng" })
    {
        r = RunTool("font " + font + " " + Quote(dir / name) + " --chars AB");
        ASSERT_EQ(r.status, 0) << r.err;
        const RunResult info = RunTool("info " + Quote(dir / name));
        // The third character selects the name: a.tga has t, a.bmp has b, and what remains is JNG.
        // A new extension in the list needs its own case here.
        const std::string kind = name[2] == 't' ? "TGA" : name[2] == 'b' ? "BMP" : "JNG";
        EXPECT_EQ(info.out.find((dir / name).string() + ": " + kind + " "), 0u) << info.out;
        if (kind == "TGA") // grey as it is; BMP stores it as RGB
        {
            EXPECT_EQ(RunTool("dump " + Quote(dir / name)).out, png.out);
        }
    }
}

// 16-bit, grey and Radiance images reach the writers that do not store them:
// 16 bits round to 8, grey becomes RGB where only RGB is stored, and float
// colour is scaled by 2^exposure, clamped, sRGB-encoded and rounded.
TEST(RezToolUser, EveryImageReachesEveryWriter)
{
    const Scratch dir;
    // PF_RGBA16 words A, B, G, R: every alpha below full, values between steps.
    Bytes wide;
    // The values are chosen to tell rounding from dropping the low byte. 0x00FF is 0.99 steps of
    // 257 and must become 1, though its high byte is 0. 0x0181 is 1.498 steps and stays 1, while
    // 0x8000 is 127.502 and becomes 128.
    const unsigned values[4][4] = { { 0x8000, 0x0000, 0xFFFF, 0x1234 },
                                    { 0xFFFE, 0x0080, 0x7F7F, 0x00FF },
                                    { 0x0101, 0xABCD, 0x4000, 0xC000 },
                                    { 0x0000, 0x8080, 0x0181, 0xFEFF } };
    // Each word is stored low byte first, so 0x1234 becomes 0x34, 0x12.
    for (const auto& pixel : values)
        for (unsigned v : pixel)
            wide.push_back((unsigned char)(v & 0xFF)), wide.push_back((unsigned char)(v >> 8));
    WriteBytes(dir / "wide.png", Png(rez::PF_RGBA16, 2, 2, wide));
    std::string expectedWide; // PF_RGBA8: A, B, G, R
    // The rounding is worked out here independently of the tool: 65535 maps to 255, so one 8-bit
    // step is 257. The order A, B, G, R is the same in both formats, so the bytes need no
    // reordering.
    for (const auto& pixel : values)
        for (unsigned v : pixel)
            expectedWide += char((unsigned char)std::lround(v * 255.0 / 65535.0));
    // PF_L8 and PF_LA8 (bytes A, L).
    const Bytes grey = { 0, 90, 180, 255 };
    WriteBytes(dir / "grey.png", Png(rez::PF_L8, 2, 2, grey));
    const Bytes greyAlpha = { 10, 0, 20, 90, 30, 180, 40, 255 };
    WriteBytes(dir / "greyalpha.png", Png(rez::PF_LA8, 2, 2, greyAlpha));
    std::string expectedGrey, expectedGreyAlpha;
    // Grey 90 becomes 255, 90, 90, 90: a full first byte and the grey value three times.
    for (unsigned char v : grey)
        expectedGrey += std::string({ char(0xFF), char(v), char(v), char(v) });
    // The alpha comes first in each pair and stays first: 20, 90 becomes 20, 90, 90, 90.
    for (int i = 0; i < 4; ++i)
        expectedGreyAlpha += std::string({ char(greyAlpha[2 * i]), char(greyAlpha[2 * i + 1]),
                                           char(greyAlpha[2 * i + 1]), char(greyAlpha[2 * i + 1]) });

    struct Row
    {
        const char* in;
        const char* out;
        const char* info;
        const std::string* pixels; // null: JPEG-coded, only the info line
    };
    const Row rows[] = {
        { "wide.png", "wide.tga", "TGA 2x2 PF_RGBA8", &expectedWide },
        { "wide.png", "wide.bmp", "BMP 2x2 PF_RGBA8", &expectedWide },
        { "wide.png", "wide.jng", "JNG 2x2 PF_RGBA8", nullptr },
        { "grey.png", "grey.bmp", "BMP 2x2 PF_RGBX8", &expectedGrey },
        { "greyalpha.png", "greyalpha.tga", "TGA 2x2 PF_RGBA8", &expectedGreyAlpha },
        { "greyalpha.png", "greyalpha.bmp", "BMP 2x2 PF_RGBA8", &expectedGreyAlpha },
    };
    for (const Row& row : rows)
    {
        const RunResult r = RunTool("convert " + Quote(dir / row.in) + " " + Quote(dir / row.out));
        ASSERT_EQ(r.status, 0) << row.out << ": " << r.err;
        // The info line is checked as well as the pixels because it shows which format the file is
        // read back as, and for the JNG row it is the only check in this loop.
        EXPECT_EQ(RunTool("info " + Quote(dir / row.out)).out, (dir / row.out).string() + ": " + row.info + "\n");
        if (row.pixels)
        {
            EXPECT_EQ(RunTool("dump " + Quote(dir / row.out)).out, *row.pixels) << row.out;
        }
    }
    // The JNG's alpha is stored losslessly: it is the 16-bit alpha rounded.
    const std::string jng = RunTool("dump " + Quote(dir / "wide.jng")).out;
    // Four pixels of four bytes. This must hold before the loop indexes the string, so it is an
    // ASSERT. The loop then looks at the first byte of each pixel, as the colours went through
    // JPEG and need not match.
    ASSERT_EQ(jng.size(), 16u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(jng[4 * i], expectedWide[4 * i]) << i;

    // Radiance: mantissas 128 at exponents 128 to 131 are 0.5, 1, 2 and 4.
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 4\n";
    Bytes hdr(header.begin(), header.end());
    const unsigned char rgbe[4][4] = {
        { 128, 64, 0, 128 }, { 128, 32, 1, 129 }, { 128, 128, 128, 130 }, { 10, 20, 30, 131 }
    };
    for (const auto& p : rgbe)
        hdr.insert(hdr.end(), p, p + 4);
    WriteBytes(dir / "light.hdr", hdr);
    // No change, a darker and a brighter setting. The brighter one pushes some values over 1 and
    // so exercises the clamp, and the negative one shows that a value with a leading minus is not
    // taken for an option.
    for (double stops : { 0.0, -2.0, 1.5 })
    {
        char option[32];
        snprintf(option, sizeof option, " --exposure %g", stops);
        // The same name is used for every exposure, so from the second pass on the tool also has
        // to replace an existing output.
        const std::filesystem::path out = dir / "light.png";
        ASSERT_EQ(RunTool("convert " + Quote(dir / "light.hdr") + " " + Quote(out) + option).status, 0);
        std::string expected;
        for (const auto& p : rgbe)
        {
            expected += char(0xFF);
            for (int c : { 2, 1, 0 }) // B, G, R
            {
                // The exponent has a bias of 128 and the mantissa 8 fraction bits, hence 136. Red
                // of the first pixel is 128 x 2^-8 = 0.5; two stops down make it 0.125.
                double v = p[c] * std::ldexp(1.0, p[3] - 136) * std::exp2(stops);
                // The clamp comes before the curve, so a value over 1, such as 0.5 at 1.5 stops
                // (1.414), ends at exactly 255.
                v = v < 0 ? 0 : v > 1 ? 1 : v;
                // The sRGB curve has a straight part near black and a power above it. 0.5 becomes
                // about 0.7354, which the next line rounds to 188; 0.125 becomes 99.
                v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
                expected += char((unsigned char)std::floor(v * 255 + 0.5));
            }
        }
        EXPECT_EQ(RunTool("info " + Quote(out)).out, out.string() + ": PNG 4x1 PF_RGBX8\n");
        EXPECT_EQ(RunTool("dump " + Quote(out)).out, expected) << stops;
    }
}

TEST(RezToolUser, JngQualityDefaultsToNinetyTwo)
{
    const Scratch dir;
    // Larger than the default 3 x 2 image, so there is more picture data in which two qualities
    // can differ.
    WriteBytes(dir / "in.png", SmallPng(40, 24));
    const std::string in = Quote(dir / "in.png");
    ASSERT_EQ(RunTool("convert " + in + " " + Quote(dir / "default.jng")).status, 0);
    ASSERT_EQ(RunTool("convert " + in + " " + Quote(dir / "q92.jng") + " --quality 92").status, 0);
    ASSERT_EQ(RunTool("convert " + in + " " + Quote(dir / "q100.jng") + " --quality 100").status, 0);
    // Whole files are compared, which relies on the encoder giving the same bytes for the same
    // input and quality.
    EXPECT_EQ(ReadBytes(dir / "default.jng"), ReadBytes(dir / "q92.jng"));
    // Guards the check above: if the tool ignored --quality, the default and 92 would match for
    // any default.
    EXPECT_NE(ReadBytes(dir / "default.jng"), ReadBytes(dir / "q100.jng"));
}

TEST(RezToolUser, InfoJson)
{
    const Scratch dir;
    // A name with a quote, a backslash, a control byte and a byte that is not UTF-8.
    const std::string odd = std::string("a\"b\\c\x01") + "\xff" + "\xc3\xa9.png";
    WriteBytes(dir / odd, SmallPng());
    // A two-channel, 16-bit PCM header at 8000 frames a second (0x1F40). The data chunk of 8 bytes
    // holds two frames of 4 bytes, which gives the 0.00025 seconds expected below.
    Bytes wav = { 'R', 'I', 'F',  'F',  40, 0, 0, 0,    'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16,  0,   0, 0, 1, 0,
                  2,   0,   0x40, 0x1F, 0,  0, 0, 0x7D, 0,   0,   4,   0,   16,  0,   'd', 'a', 't', 'a', 8, 0, 0, 0 };
    // The 44 header bytes and 8 zero sample bytes make the fileSize of 52.
    wav.resize(wav.size() + 8, 0);
    WriteBytes(dir / "s.wav", wav);
    std::ofstream(dir / "m.txt", std::ios::binary) << TextModel();
    const std::string d = dir.Dir().string() + "/";
    const RunResult r = RunTool("info --json " + Quote(dir / odd) + " " + Quote(dir / "s.wav") + " " +
                                Quote(dir / "m.txt") + " " + Quote(dir / "missing.png"));
    // One missing file makes the whole run fail, yet the three readable files still get their
    // lines, and the failure appears on stdout as an object with an error field.
    EXPECT_EQ(r.status, 1);
    // Taken from the disk because the length of the compressed PNG depends on its writer, not on
    // this test.
    const std::string png = std::to_string(std::filesystem::file_size(dir / odd));
    EXPECT_EQ(
        r.out,
        "{\"file\":\"" + d +
            "a\\\"b\\\\c\\u0001\xc3\xbf\xc3\xa9.png\",\"kind\":\"image\",\"format\":\"PNG\","
            "\"width\":3,\"height\":2,\"pixelFormat\":\"PF_RGBX8\",\"sourceBitDepth\":8,\"sourceColorType\":\"rgb\","
            "\"alpha\":false,\"levels\":1,\"entries\":1,\"fileSize\":" +
            png +
            "}\n"
            "{\"file\":\"" +
            d +
            "s.wav\",\"kind\":\"sound\",\"format\":\"WAV\",\"soundFormat\":\"SF_MULTICHANNEL\","
            "\"channels\":2,\"bits\":16,\"rate\":8000,\"frames\":2,\"seconds\":0.00025,\"fileSize\":52}\n"
            "{\"file\":\"" +
            d +
            "m.txt\",\"kind\":\"model\",\"encoding\":\"text\",\"bones\":0,\"meshes\":1,"
            "\"vertices\":3,\"triangles\":1,\"weights\":0,\"fileSize\":" +
            std::to_string(TextModel().size()) +
            "}\n"
            "{\"file\":\"" +
            d + "missing.png\",\"error\":\"cannot open (no such file, or not readable)\"}\n");
}

// What each format stores, as the files' own headers say it.
TEST(RezToolUser, InfoJsonSourceDetails)
{
    const Scratch dir;
    // Four pixels of 8 bytes, all 0x40. The alpha is therefore below full.
    Bytes wide(2 * 2 * 8, 0x40);
    WriteBytes(dir / "wide.png", Png(rez::PF_RGBA16, 2, 2, wide));
    WriteBytes(dir / "grey.png", Png(rez::PF_L8, 2, 2, { 1, 2, 3, 4 }));
    WriteBytes(dir / "colour.png", SmallPng());
    const Bytes samples = jngtest::MakeSamples(8, 8, 1);
    WriteBytes(dir / "grey.jpg", jngtest::PeerEncodeJpeg(samples.data(), 8, 8, 1, JCS_GRAYSCALE, 90));
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n";
    Bytes hdr(header.begin(), header.end());
    hdr.insert(hdr.end(), { 1, 2, 3, 128 });
    WriteBytes(dir / "light.hdr", hdr);
    struct Row
    {
        const char* in;
        const char* out; // made by the tool from 'in', or null for 'in' itself
        const char* expected;
    };
    // The fields describe the file on disk, not the image it was made from: wide.png reports 16
    // bits, while the JNG converted from it reports 8. Grey stays grey in TGA and JNG.
    const Row rows[] = {
        { "wide.png", nullptr, "\"sourceBitDepth\":16,\"sourceColorType\":\"rgb-alpha\",\"alpha\":true," },
        { "wide.png", "wide.jng", "\"sourceBitDepth\":8,\"sourceColorType\":\"rgb-alpha\",\"alpha\":true," },
        { "grey.png", "grey.tga", "\"sourceBitDepth\":8,\"sourceColorType\":\"grey\",\"alpha\":false," },
        { "grey.png", "grey.jng", "\"sourceBitDepth\":8,\"sourceColorType\":\"grey\",\"alpha\":false," },
        { "colour.png", "colour.bmp", "\"sourceBitDepth\":8,\"sourceColorType\":\"rgb\",\"alpha\":false," },
        { "colour.png", "colour.tga", "\"sourceBitDepth\":8,\"sourceColorType\":\"rgb\",\"alpha\":false," },
        { "grey.jpg", nullptr, "\"sourceBitDepth\":8,\"sourceColorType\":\"grey\",\"alpha\":false," },
        { "light.hdr", nullptr, "\"sourceBitDepth\":8,\"sourceColorType\":\"rgbe\",\"alpha\":false," },
    };
    for (const Row& row : rows)
    {
        // A row without an output name examines the input file itself and skips the conversion.
        const std::filesystem::path file = dir / (row.out ? row.out : row.in);
        if (row.out)
        {
            ASSERT_EQ(RunTool("convert " + Quote(dir / row.in) + " " + Quote(file)).status, 0) << row.out;
        }
        const RunResult r = RunTool("info --json " + Quote(file));
        EXPECT_EQ(r.status, 0) << r.err;
        // The three fields are searched for as one piece, so their order and adjacency in the JSON
        // line matter too.
        EXPECT_NE(r.out.find(row.expected), std::string::npos) << r.out;
    }
}

TEST(RezToolUser, BatchConversionAndStdio)
{
    const Scratch dir;
    WriteBytes(dir / "a.png", SmallPng());
    WriteBytes(dir / "b.bmp", ReadBytes(dir / "a.png")); // a PNG under another name: still converts
    std::ofstream(dir / "junk.png", std::ios::binary) << "not an image";
    std::filesystem::create_directories(dir / "out");
    // The unreadable file stands in the middle so that b.bmp after it proves the batch goes on
    // after a failure. The status is still 1 at the end.
    RunResult r = RunTool("convert " + Quote(dir / "a.png") + " " + Quote(dir / "junk.png") + " " +
                          Quote(dir / "b.bmp") + " --to tga --out-dir " + Quote(dir / "out"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, (dir / "junk.png").string() + ": not a format this tool reads\n");
    ASSERT_EQ(RunTool("convert " + Quote(dir / "a.png") + " " + Quote(dir / "single.tga")).status, 0);
    // A plain one-file conversion is the reference for every other way of running the tool below.
    const Bytes single = ReadBytes(dir / "single.tga");
    EXPECT_EQ(ReadBytes(dir / "out" / "a.tga"), single);
    // b.bmp holds the same bytes as a.png, so its result must be identical as well.
    EXPECT_EQ(ReadBytes(dir / "out" / "b.tga"), single);
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "junk.tga"));
    // Beside the inputs without --out-dir; never over the input itself.
    r = RunTool("convert " + Quote(dir / "a.png") + " --to png");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the output would replace the input"), std::string::npos) << r.err;

    // - is stdin as IN and stdout as OUT.
    const std::string tool = testcommon::ShellQuote(testcommon::ProgramPath(REZ_TOOL_PATH));
    // The input has no name here, so its format must come from the bytes; the output format comes
    // from the extension.
    ASSERT_EQ(testcommon::RunShell(tool + " convert - " + Quote(dir / "fromstdin.tga") + " < " + Quote(dir / "a.png")),
              0);
    EXPECT_EQ(ReadBytes(dir / "fromstdin.tga"), single);
    // Standard output has no extension, so --to supplies the format. Equality with the reference
    // also shows that no message is mixed into the image bytes.
    ASSERT_EQ(testcommon::RunShell(tool + " convert " + Quote(dir / "a.png") + " - --to tga > " +
                                   Quote(dir / "tostdout.tga")),
              0);
    EXPECT_EQ(ReadBytes(dir / "tostdout.tga"), single);
    // With - as the input and no output named, the result goes to stdout.
    ASSERT_EQ(
        testcommon::RunShell(tool + " convert - --to tga < " + Quote(dir / "a.png") + " > " + Quote(dir / "pipe.tga")),
        0);
    EXPECT_EQ(ReadBytes(dir / "pipe.tga"), single);
}

TEST(RezToolUser, QuietDropsAdviceButNotFailures)
{
    const Scratch dir;
    // A stereo header with an empty data chunk. The sound has no frames but must still convert,
    // and its two channels are what draws the advice.
    Bytes wav = { 'R', 'I', 'F',  'F',  36, 0, 0, 0,    'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16,  0,   0, 0, 1, 0,
                  2,   0,   0x40, 0x1F, 0,  0, 0, 0x7D, 0,   0,   4,   0,   16,  0,   'd', 'a', 't', 'a', 0, 0, 0, 0 };
    WriteBytes(dir / "stereo.wav", wav);
    const std::string stereo = Quote(dir / "stereo.wav");
    RunResult r = RunTool("convert " + stereo + " " + Quote(dir / "out.wav"));
    ASSERT_EQ(r.status, 0);
    // Shows that the advice appears without --quiet; otherwise the empty stderr below would prove
    // nothing.
    EXPECT_NE(r.err.find("uses more than one channel"), std::string::npos);
    // The option is accepted both before and after the command word.
    for (const std::string& args :
         { "--quiet convert " + stereo + " " + Quote(dir / "out.wav"), "info --quiet " + stereo })
    {
        r = RunTool(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.err, "") << args;
    }
    // A loader message that explains a failure still shows, before its line.
    imgtest::BmpSpec spec;
    spec.width = 1;
    spec.height = 1;
    spec.pixels = imgtest::PackedRows({ { 0x102030 } }, 24);
    Bytes bmp = imgtest::MakeBmp(spec);
    // The bit count sits 14 bytes into the info header, which follows the 14-byte file header.
    // Changing it from 24 to 2 makes the loader refuse an otherwise complete file.
    bmp[28] = 2; // bit count 2
    WriteBytes(dir / "bad.bmp", bmp);
    r = RunTool("convert --quiet " + Quote(dir / "bad.bmp") + " " + Quote(dir / "bad.png"));
    EXPECT_EQ(r.status, 1);
    const size_t warning = r.err.find("This bitmap specifies an unsupported color depth");
    const size_t line = r.err.find((dir / "bad.bmp").string() + ": cannot load the BMP image");
    EXPECT_NE(warning, std::string::npos) << r.err;
    // Both searches need their own check: npos is the largest size_t, so with the second message
    // missing the comparison below would still pass.
    EXPECT_NE(line, std::string::npos) << r.err;
    EXPECT_LT(warning, line) << r.err;
}

TEST(RezToolUser, ReadsThroughAZipArchivePath)
{
    if (testcommon::RunShell("zip -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "the zip program is not installed";
    const Scratch dir;
    std::filesystem::create_directories(dir / "textures");
    WriteBytes(dir / "textures" / "a.png", SmallPng());
    // Running zip from inside the folder stores the entry as textures/a.png, without the path of
    // the scratch folder, so the name built next matches it.
    ASSERT_EQ(testcommon::RunShell("cd " + Quote(dir.Dir()) + " && zip -q pack.zip textures/a.png"), 0);
    // The archive is written in the path as if it were a folder, followed by the name of the
    // entry.
    const std::string inside = (dir / "pack.zip").string() + "/textures/a.png";
    RunResult r = RunTool("info " + testcommon::ShellQuote(inside));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, inside + ": PNG 3x2 PF_RGBX8\n");
    r = RunTool("convert " + testcommon::ShellQuote(inside) + " " + Quote(dir / "a.tga"));
    ASSERT_EQ(r.status, 0) << r.err;
    // The same picture converted from the loose file is the reference for the one read from the
    // archive.
    ASSERT_EQ(RunTool("convert " + Quote(dir / "textures" / "a.png") + " " + Quote(dir / "direct.tga")).status, 0);
    EXPECT_EQ(ReadBytes(dir / "a.tga"), ReadBytes(dir / "direct.tga"));
}

// A conversion killed while it writes leaves no temporary: "font - OUT" makes
// OUT's temporary, then waits for the font on stdin, which never comes.
TEST(RezToolUser, SignalsRemoveTheTemporary)
{
    const Scratch dir;
    const std::string out = (dir / "atlas.png").string();
    for (int sig : { SIGTERM, SIGINT, SIGHUP })
    {
        // The parent keeps the write end open and sends nothing, so the child blocks on reading
        // instead of seeing the end of its input.
        int feed[2];
        ASSERT_EQ(pipe(feed), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // The read end becomes the child's stdin, after which both original descriptors are
            // closed. Were feed[1] left open, the child would itself hold a writer to its own
            // input.
            dup2(feed[0], 0);
            close(feed[0]);
            close(feed[1]);
            // Started directly, without a shell, so the process id from fork is that of the tool;
            // the name of the temporary and the signal below depend on it. The end marker needs a
            // pointer type because the arguments are variadic.
            execl(REZ_TOOL_PATH, "rez", "font", "-", out.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit ends the copy without running the test program's
            // exit handlers or flushing its buffers a second time.
            _exit(127);
        }
        close(feed[0]);
        // For process 4321 the name is atlas.png.4321-0.tmp, beside the output. If the tool's
        // naming changes, this line must follow, or the wait below runs out.
        const std::string temporary = out + "." + std::to_string(child) + "-0.tmp";
        // Waits up to about 10 seconds. The signal must come after the temporary exists, or its
        // absence at the end would say nothing about the cleanup.
        for (int i = 0; i < 1000 && !std::filesystem::exists(temporary); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // EXPECT, so that a failure still goes on to kill and collect the child instead of leaving
        // it blocked.
        EXPECT_TRUE(std::filesystem::exists(temporary)) << sig;
        kill(child, sig);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Closed after the child has ended; closing it earlier would give the tool an end of
        // input, and it could finish by itself before the signal.
        close(feed[1]);
        // The tool must die of the signal itself, so that its parent sees the true cause; cleaning
        // up and then exiting with an ordinary status would fail here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " " << status;
        EXPECT_FALSE(std::filesystem::exists(temporary)) << sig;
        EXPECT_FALSE(std::filesystem::exists(out)) << sig;
    }
}

// An output that is a symbolic link is written through it; a FIFO is
// written into, never replaced by a file.
TEST(RezToolUser, LinksAndFifosAreWrittenThrough)
{
    const Scratch dir;
    WriteBytes(dir / "a.png", SmallPng());
    ASSERT_EQ(RunTool("convert " + Quote(dir / "a.png") + " " + Quote(dir / "plain.tga")).status, 0);
    const Bytes expected = ReadBytes(dir / "plain.tga");

    std::filesystem::create_directories(dir / "real");
    // The old three-byte content differs from any TGA, so the comparison below shows that the
    // target was really rewritten.
    WriteBytes(dir / "real" / "target.tga", { 1, 2, 3 });
    std::filesystem::create_symlink(dir / "real" / "target.tga", dir / "link.tga");
    ASSERT_EQ(RunTool("convert " + Quote(dir / "a.png") + " " + Quote(dir / "link.tga")).status, 0);
    // Replacing the output by renaming a file over the link's own name would leave a regular file
    // here and the old content in the target.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.tga"));
    EXPECT_EQ(ReadBytes(dir / "real" / "target.tga"), expected);
    // The target is the single entry expected in its folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "real"), {}), 1); // no temporary left

    const std::filesystem::path fifo = dir / "fifo.tga";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string tool = testcommon::ShellQuote(testcommon::ProgramPath(REZ_TOOL_PATH));
    // The reader gives up after a while, so a tool that never opens the FIFO
    // fails the test instead of hanging it.
    const int status =
        testcommon::RunShell("(timeout 20 cat " + Quote(fifo) + " > " + Quote(dir / "copy.tga") + " &) ; " + tool +
                             " convert " + Quote(dir / "a.png") + " " + Quote(fifo) + " && sleep 0.2");
    EXPECT_EQ(status, 0);
    struct stat st;
    // lstat reports on the name itself without following a link, so a file or a link put in place
    // of the FIFO would be noticed.
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // The background cat may still be writing when the shell returns, so this polls for up to
    // about 2 seconds until the copy is long enough; the comparison after it decides.
    for (int i = 0; i < 100 && ReadBytes(dir / "copy.tga").size() < expected.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ReadBytes(dir / "copy.tga"), expected);
}
