// The host program run as a user runs it, against a fake plug-in module: describing,
// choosing classes, loading into host storage and writing PNG, saving, failures reported
// with their codes and log, exceptions survived, and unload/reload in one process; and the
// failures of the real plug-in as a user reads them.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestPaths.h"
#include "TestPlatform.h"

#define JNGHOST_EXE testcommon::BuildPath("JNGHOST_EXE")
#define FAKE_PLUGIN testcommon::BuildPath("FAKE_PLUGIN")
#define FAKE_PLUGIN_BADVERSION testcommon::BuildPath("FAKE_PLUGIN_BADVERSION")
#define HOSTSDK_LIBRARY testcommon::BuildPath("HOSTSDK_LIBRARY")
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace {

// The status stays -1 until a command has run; out and err hold the complete text of both streams.
struct HostRun
{
    int status = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string and no error, so a test that needs the
// content has to check it. Binary mode keeps the bytes as they are.
std::string Slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A directory of its own for each test keeps images and captured output apart from those of other
// tests.
class JnghostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = testcommon::MakeTempDir("jnghost_test_").string();
        // A fatal failure here keeps the test body from running; with an empty dir, Path would
        // point into the root directory.
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        // The overload with an error code does not throw, so a file that cannot be removed does
        // not turn into a test failure.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    // The bare path, as the host prints it and the tests expect it; command lines take the quoted
    // form from Q.
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    // The path quoted for the shell.
    std::string Q(const std::string& name) const { return testcommon::ShellQuote(Path(name)); }

    // Runs the host through the shell and collects both streams from files in the test's
    // directory. The next call overwrites those files, so their content is copied into the result.
    // The arguments go in as given: the caller quotes file names with Q. A null plugin leaves the
    // option out.
    HostRun Host(const std::string& args, const char* plugin = FAKE_PLUGIN) const
    {
        HostRun r;
        std::string cmd = testcommon::ShellQuote(testcommon::ProgramPath(JNGHOST_EXE));
        if (plugin)
            cmd += " --plugin " + testcommon::ShellQuote(plugin);
        cmd += " " + args + " >" + Q("stdout") + " 2>" + Q("stderr");
        r.status = testcommon::RunShell(cmd);
        r.out = testcommon::FromTextMode(Slurp(Path("stdout")));
        r.err = testcommon::FromTextMode(Slurp(Path("stderr")));
        return r;
    }

    // A raw fake image: kind 1 = 16-bit RGBA words, kind 3 = 8-bit grey.
    std::string WriteFake(const std::string& name, int w, int h, int kind, const std::vector<unsigned short>& samples)
    {
        // The samples are not checked against the size: the caller passes w * h * 4 values for
        // kind 1, w * h for kind 3 and none for kind 5. A 3x2 RGBA image thus needs 24.
        std::string path = Path(name);
        std::ofstream f(path, std::ios::binary);
        unsigned char head[9] = { 'F',
                                  'A',
                                  'K',
                                  'E',
                                  static_cast<unsigned char>(w),
                                  static_cast<unsigned char>(w >> 8),
                                  static_cast<unsigned char>(h),
                                  static_cast<unsigned char>(h >> 8),
                                  static_cast<unsigned char>(kind) };
        f.write(reinterpret_cast<const char*>(head), sizeof head);
        for (unsigned short s : samples)
        {
            if (kind == 1)
            {
                char le[2] = { static_cast<char>(s & 0xFF), static_cast<char>(s >> 8) };
                f.write(le, 2);
            }
            else
            {
                // Keeps the low byte alone, so grey samples have to lie within 0 to 255.
                char b = static_cast<char>(s);
                f.write(&b, 1);
            }
        }
        return path;
    }

    void WriteText(const std::string& name, const std::string& text) const
    {
        // Binary mode, so line ends and short marker texts such as "THROW" reach the file
        // unchanged on any platform.
        std::ofstream f(Path(name), std::ios::binary);
        f << text;
    }

    std::string dir;
};

// One element of samples is one channel value, row by row from the top; a 16-bit value takes one
// element, not two. While ok is false the other fields mean nothing.
struct Png
{
    bool ok = false;
    unsigned w = 0, h = 0;
    int depth = 0, colourType = 0, channels = 0;
    std::vector<unsigned> samples;
};

// Decodes with libpng, no transformations: what is in the file.
bool DecodePng(std::FILE* f, Png& png, std::vector<unsigned char>& raw)
{
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    // On an error libpng leaves by longjmp, which runs no destructors, so the row list is on the
    // heap and freed by hand on both ways out. The pointer is set before setjmp and not changed
    // after it, so it still holds its value after the jump. The pixel buffer belongs to the caller
    // for the same reason.
    std::vector<png_bytep>* rows = new std::vector<png_bytep>;
    // Returns 0 when called directly and non-zero when a libpng call below fails and jumps back
    // here.
    if (setjmp(png_jmpbuf(p)))
    {
        png_destroy_read_struct(&p, &info, nullptr);
        delete rows;
        return false;
    }
    png_init_io(p, f);
    png_read_info(p, info);
    png.w = png_get_image_width(p, info);
    png.h = png_get_image_height(p, info);
    png.depth = png_get_bit_depth(p, info);
    png.colourType = png_get_color_type(p, info);
    png.channels = png_get_channels(p, info);
    size_t rowBytes = png_get_rowbytes(p, info);
    // The buffer gets its final size before row pointers are taken into it; resizing it later
    // would leave them dangling.
    raw.resize(rowBytes * png.h);
    rows->resize(png.h);
    for (unsigned y = 0; y < png.h; ++y)
        (*rows)[y] = raw.data() + rowBytes * y;
    png_read_image(p, rows->data());
    png_destroy_read_struct(&p, &info, nullptr);
    delete rows;
    return true;
}

Png ReadPng(const std::string& path)
{
    Png png;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return png;
    std::vector<unsigned char> raw;
    png.ok = DecodePng(f, png, raw);
    std::fclose(f);
    if (!png.ok)
        return png;
    // A 16-bit sample takes two bytes, high byte first as PNG stores it: 0x01 0x02 gives 258. The
    // added 1 in the condition keeps raw[i + 1] inside the buffer; at 8 bits each byte is a
    // sample.
    for (size_t i = 0; i + (png.depth == 16 ? 1 : 0) < raw.size(); i += png.depth == 16 ? 2 : 1)
        png.samples.push_back(png.depth == 16 ? (raw[i] << 8 | raw[i + 1]) : raw[i]);
    return png;
}

// An 8-bit RGBA PNG written with libpng.
void WriteRgba8Png(const std::string& path, unsigned w, unsigned h, const std::vector<unsigned char>& rgba)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    // The 0 before the pixels asks for no conversion to 8 bits, the one after them for rows
    // without padding. A failed assertion returns from this helper alone: the test is marked as
    // failed but runs on.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr));
}

// The search goes on one character after the last hit, so overlapping hits count too: "aa" is
// found twice in "aaa".
int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_F(JnghostTest, DescribeListsEveryClassAndOnlyBitmapClassesGetCapabilities)
{
    HostRun r = Host("describe");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("description: Fake test plug-in 1.0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("version word: 589829376 (0x23281500)"), std::string::npos);
    EXPECT_NE(r.out.find("classes: 3\n"), std::string::npos);
    // Matching several lines as one string also fixes their order and shows that the id belongs to
    // this class.
    EXPECT_NE(r.out.find("class 0: FakeReader\n  class id: (0x00000011, 0x600DF00D)\n  super class id: 0xB30\n"),
              std::string::npos)
        << r.out;
    // The reader's 5 and the writer's 6 share the bit 4 for by-extension and differ in 1 for
    // reader and 2 for writer.
    EXPECT_NE(r.out.find("  capability: 5 (reader by-extension)\n  extensions: fak\n"), std::string::npos);
    EXPECT_NE(r.out.find("  capability: 6 (writer by-extension)\n"), std::string::npos);
    EXPECT_NE(r.out.find("class 1: FakeUtility\n  class id: (0x00000022, 0x600DF00D)\n  super class id: 0x1020\n"),
              std::string::npos);
    // Three classes but two capability lines: the utility class must not be treated as a bitmap
    // class.
    EXPECT_EQ(Count(r.out, "capability:"), 2);
}

TEST_F(JnghostTest, InfoReportsSizeStorageAndResultCodes)
{
    // 3 x 2 pixels of four words make 24 samples; the grey image below needs 5 x 4 = 20.
    WriteFake("a.fak", 3, 2, 1, std::vector<unsigned short>(24, 7));
    // The plug-in names its extension "fak", so the capitals show that the choice of the class
    // ignores case.
    WriteFake("g.FAK", 5, 4, 3, std::vector<unsigned short>(20, 9));
    // Twelve characters, more than the nine-byte header, so the reader refuses the file for its
    // content and not for its length.
    WriteText("bad.fak", "not an image");
    HostRun ok = Host("info " + Q("a.fak") + " " + Q("g.FAK"));
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out,
              Path("a.fak") + ": 3x2 storage=7 (BMM_TRUE_64)\n" + Path("g.FAK") + ": 5x4 storage=3 (BMM_GRAY_8)\n");

    // The good file comes last: its line in the output shows that two failures did not stop the
    // run, while the exit status still reports them.
    HostRun bad = Host("info " + Q("missing.fak") + " " + Q("bad.fak") + " " + Q("a.fak"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, Path("missing.fak") + ": result=2\n" + Path("bad.fak") + ": result=1\n" + Path("a.fak") +
                           ": 3x2 storage=7 (BMM_TRUE_64)\n");
    // The plug-in's own message reaches stderr through the host log, once.
    EXPECT_EQ(Count(bad.err, "[warning] File \"" + Path("bad.fak") + "\" is no fake image\n"), 1) << bad.err;
}

TEST_F(JnghostTest, LoadWritesTheHostStorageAsSixteenBitPng)
{
    // The words 256 and 258 would come out as 1 and 513 if bytes were swapped on the way. The
    // second pixel has colour under an alpha of 0, so a multiplication by alpha would show as
    // well.
    std::vector<unsigned short> rgba = { 65535, 0, 1, 65535, 256, 257, 258, 0, 12345, 54321, 3, 32768 };
    WriteFake("c.fak", 3, 1, 1, rgba);
    HostRun r = Host("load " + Q("c.fak") + " -o " + Q("c.png"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Path("c.fak") + ": 3x1 storage=7 (BMM_TRUE_64) alpha=yes\n");
    Png png = ReadPng(Path("c.png"));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.depth, 16);
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(png.samples, std::vector<unsigned>(rgba.begin(), rgba.end()));

    // The ends of the range and two values between them; the reader widens them by 257, so the
    // 16-bit PNG has to hold 0, 257, 32896 and 65535.
    WriteFake("g.fak", 2, 2, 3, { 0, 1, 128, 255 });
    r = Host("load " + Q("g.fak") + " -o " + Q("g.png"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Path("g.fak") + ": 2x2 storage=3 (BMM_GRAY_8) alpha=no\n");
    png = ReadPng(Path("g.png"));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_GRAY);
    EXPECT_EQ(png.depth, 16);
    EXPECT_EQ(png.samples, (std::vector<unsigned>{ 0, 257, 128 * 257, 65535 }));
}

// The shell's address-space cap is POSIX's: this one runs there only.
#if !defined(_WIN32)
// A storage whose PNG rows do not fit in memory (65535 x 65535 x 8 bytes) makes the write
// fail with a message and exit status 1, not abort on std::bad_alloc. The address space is
// capped so the allocation fails on any machine (under a sanitizer, its allocator is told to).
TEST_F(JnghostTest, PngRowsThatDoNotFitInMemoryFailWithAMessage)
{
    // The file is nine bytes long, since kind 5 has no pixels. The rows asked for would take
    // 34,358,689,800 bytes.
    WriteFake("huge.fak", 65535, 65535, 5, {});
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's operator new reports a failed allocation instead of throwing";
#endif
#if defined(__SANITIZE_ADDRESS__)
    // ASan reserves its shadow memory up front: no address-space cap, its allocator fails.
    const std::string cap = "ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=2048 ";
#else
    // The shell counts this limit in units of 1024 bytes, so it is about 4 GB: enough for the host
    // to start, far below the 34 GB of the rows.
    const std::string cap = "ulimit -v 4000000; ";
#endif
    // std::system runs a shell, so the limit applies to that shell and the host alone.
    const std::string cmd = cap + "'" + std::string(JNGHOST_EXE) + "' --plugin '" + FAKE_PLUGIN + "' load '" +
                            Path("huge.fak") + "' -o '" + Path("huge.png") + "' >'" + Path("stdout") + "' 2>'" +
                            Path("stderr") + "'";
    // The result is a wait status and has to be taken apart with the macros below. A host killed
    // by a signal shows either as no normal exit or, if the shell passes it on, as an exit status
    // above 128; both fail the checks.
    const int s = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(s)) << "the host died: " << Slurp(Path("stderr"));
    EXPECT_EQ(WEXITSTATUS(s), 1);
    EXPECT_NE(Slurp(Path("stderr")).find("out of memory"), std::string::npos) << Slurp(Path("stderr"));
    // No result line may be printed for an image that was not written.
    EXPECT_EQ(Slurp(Path("stdout")), "");
}
#endif // !_WIN32

TEST_F(JnghostTest, ClassIsChosenByExtensionOrByOption)
{
    // Raw fake data under a PNG name: the extension leads to no class, yet the reader can decode
    // the file once an option picks it.
    WriteFake("pic.png", 1, 1, 3, { 200 });
    std::string file = Q("pic.png");
    HostRun r = Host("info " + file);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no bitmap reader class of the plug-in handles the extension \"png\""), std::string::npos);
    // The option replaces the extension used for choosing the class; the file keeps its name, as
    // the output line shows.
    r = Host("--as fak info " + file);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Path("pic.png") + ": 1x1 storage=3 (BMM_GRAY_8)\n");
    r = Host("--class FakeReader load " + file + " -o " + Q("o.png"));
    EXPECT_EQ(r.status, 0) << r.err;
    // The name exists but the class only writes, which gives another message than the unknown name
    // further down.
    r = Host("--class FakeWriter info " + file);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("class \"FakeWriter\" is no bitmap reader"), std::string::npos);
    r = Host("--class FakeUtility info " + file);
    EXPECT_EQ(r.status, 1);
    r = Host("--class Nothing info " + file);
    EXPECT_NE(r.err.find("the plug-in has no class \"Nothing\""), std::string::npos);
}

TEST_F(JnghostTest, SaveHandsThePngToTheWriterWidenedBy257)
{
    // Two pixels with a different alpha each, so both the widening and the channel order can be
    // seen in the written words.
    WriteRgba8Png(Path("in.png"), 2, 1, { 255, 0, 1, 128, 10, 20, 30, 255 });
    HostRun r = Host("save " + Q("in.png") + " " + Q("out.fak"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Path("out.fak") + ": 2x1 storage=6 (BMM_TRUE_32) alpha=yes saved\n");
    std::string written = Slurp(Path("out.fak"));
    // Nine bytes of header, then two pixels of four 16-bit words.
    ASSERT_EQ(written.size(), 9u + 16u);
    std::vector<unsigned> words;
    // The casts matter where char is signed: a byte such as 0x80 would otherwise be extended with
    // ones and spoil the word.
    for (size_t i = 9; i < written.size(); i += 2)
        words.push_back(static_cast<unsigned char>(written[i]) | static_cast<unsigned char>(written[i + 1]) << 8);
    // Each 8-bit value times 257: 128 gives 32896 and 10 gives 2570.
    EXPECT_EQ(words, (std::vector<unsigned>{ 65535, 0, 257, 128 * 257, 2570, 5140, 7710, 65535 }));

    r = Host("save " + Q("in.png") + " " + Q("out.xyz"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no bitmap writer class of the plug-in handles the extension \"xyz\""), std::string::npos);
    // Here the writer would be found and the input is what is missing.
    r = Host("save " + Q("nothing.png") + " " + Q("out.fak"));
    EXPECT_EQ(r.status, 1);
}

TEST_F(JnghostTest, AModuleOfAnotherVersionIsRefusedAndStillShutDown)
{
    HostRun r = Host("--log describe", FAKE_PLUGIN_BADVERSION);
    EXPECT_EQ(r.status, 1);
    // The module is refused before anything about its classes is printed.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("has version word 589829120 (0x23281400); this host needs 589829376"), std::string::npos)
        << r.err;
    // LibVersion initialised the module; it still gets the shutdown notification.
    EXPECT_NE(r.err.find("[info] fake shutdown 73\n"), std::string::npos) << r.err;
}

TEST_F(JnghostTest, FilesThatAreNoPlugInModulesAreRefused)
{
    // This library can be loaded but lacks the exported functions; the second case below cannot be
    // loaded at all. The two must be told apart by their messages.
    HostRun r = Host("describe", HOSTSDK_LIBRARY);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is not a plug-in module: missing LibDescription, LibNumberClasses"), std::string::npos)
        << r.err;
    r = Host("describe", "/nonexistent/module.so");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot load plug-in"), std::string::npos);
}

TEST_F(JnghostTest, AnExceptionFromTheTranslatorIsReportedAndTheHostCarriesOn)
{
    WriteText("t.fak", "THROW");
    WriteFake("a.fak", 1, 1, 3, { 1 });
    // The throwing file comes first, so the line for a.fak can only appear if the host went on
    // after the exception.
    HostRun r = Host("info " + Q("t.fak") + " " + Q("a.fak"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("GetImageInfo raised exception: fake reader raised on purpose"), std::string::npos) << r.err;
    // Equality also shows that the file that raised leaves no result line on standard output.
    EXPECT_EQ(r.out, Path("a.fak") + ": 1x1 storage=3 (BMM_GRAY_8)\n");
    // The same exception by the other way into the reader: here it leaves Load instead of
    // GetImageInfo.
    r = Host("load " + Q("t.fak") + " -o " + Q("t.png"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Load raised"), std::string::npos);
}

TEST_F(JnghostTest, ReloadUnloadsAndLoadsTheModuleAgainInOneProcess)
{
    WriteFake("a.fak", 2, 1, 3, { 5, 6 });
    // Two reloads on top of the first load make three rounds, hence the count of 3 in the checks
    // below.
    HostRun r = Host("--log --reload 2 info " + Q("a.fak"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(r.out, Path("a.fak") + ": 2x1 storage=3 (BMM_GRAY_8)\n"), 3);
    // Static construction, shutdown and static destruction run once per round.
    EXPECT_EQ(Count(r.err, "[info] fake module constructed\n"), 3) << r.err;
    // One shutdown a round also shows that the callback was unregistered: one left over from an
    // earlier round would add to the count.
    EXPECT_EQ(Count(r.err, "[info] fake shutdown 73\n"), 3);
    EXPECT_EQ(Count(r.err, "[info] fake module destroyed\n"), 3);
    EXPECT_EQ(r.err.find("stayed resident"), std::string::npos);
    EXPECT_EQ(r.err.find("leak"), std::string::npos);
}

TEST_F(JnghostTest, BadUsageExitsWithTwo)
{
    // Among them no command, an unknown command or option, a missing operand or option value, two
    // ways of choosing a class at once and an output of the wrong kind. The named files do not
    // exist, so a host that tried them first would report a failed file, status 1, instead of 2.
    const char* cases[] = { "",
                            "frobnicate",
                            "load x.fak",
                            "info",
                            "describe extra",
                            "--reload",
                            "--bogus describe",
                            "--class A --as b info x.fak",
                            "-o x.png info y.fak",
                            "save a.png",
                            "load x.fak -o x.tga" };
    for (const char* args : cases)
        EXPECT_EQ(Host(args).status, 2) << args;
}

// Only PNG is written: another extension is refused before the plug-in is asked, with a line
// that says what is written, and no file appears.
TEST_F(JnghostTest, LoadRefusesAnOutputThatIsNotPng)
{
    WriteFake("a.fak", 1, 1, 3, { 1 });
    // The last two have "png" in the name without ending in ".png": one lacks the dot, the other
    // goes on after it.
    for (const char* out : { "o.tga", "o.bmp", "png", "o.png.jpg" })
    {
        HostRun r = Host("load " + Q("a.fak") + " -o " + Q(out));
        EXPECT_EQ(r.status, 2) << out;
        // Position 0 means the message is the very first thing on stderr, with nothing from the
        // plug-in before it.
        EXPECT_EQ(r.err.find("jnghost: load writes PNG only: OUT must end in .png, not \"" + Path(out) + "\"\n"), 0u)
            << r.err;
        EXPECT_FALSE(std::filesystem::exists(Path(out))) << out;
    }
    // The ending is compared without regard to case, so capitals are accepted.
    EXPECT_EQ(Host("load " + Q("a.fak") + " -o " + Q("upper.PNG")).status, 0);
}

TEST_F(JnghostTest, UsageNamesEveryOptionAndExplainsTheStorageNumbers)
{
    HostRun r = Host("--help");
    ASSERT_EQ(r.status, 0);
    // The storage names are included because the result lines of info and load print these
    // numbers.
    for (const char* word : { "--plugin FILE", "--log", "--timing", "--version", "--class NAME", "--as EXT",
                              "--reload N", "-o OUT.png", "storage=N (NAME)", "7 BMM_TRUE_64", "3 BMM_GRAY_8" })
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

// A failed call shows the log the plug-in wrote for it before the result line, the level once,
// an error record as one line naming the file; "Error already reported" is only claimed when
// something was.
TEST_F(JnghostTest, AFailureShowsItsReasonOnceAndReadably)
{
    WriteText("e.fak", "ERROR");
    WriteText("q.fak", "QUIET");
    // What is left of the fake's two entries: the carriage returns are gone, the warning's own
    // "WARNING:" prefix has given way to the level, and of the error record's sections the message
    // alone remains, in brackets after the file name.
    const std::string log = "[warning] fake first line\n         fake second line\n[error] " + Path("e.fak") +
                            ": cannot read the image (fake decoder gave up)\n";
    // Showing the log as it comes must not change the text: with and without the option the
    // entries and the result line form the same unbroken block.
    for (const char* echo : { "", "--log " })
    {
        HostRun r = Host(std::string(echo) + "info " + Q("e.fak"));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, Path("e.fak") + ": result=1\n");
        EXPECT_NE(r.err.find(log + "jnghost: " + Path("e.fak") + ": result 1 (Error already reported)\n"),
                  std::string::npos)
            << echo << r.err;
        EXPECT_EQ(r.err.find('\r'), std::string::npos);
    }
    // The same record is worded by the command that failed: "cannot load" here, "cannot read" for
    // info.
    HostRun r = Host("load " + Q("e.fak") + " -o " + Q("e.png"));
    EXPECT_NE(r.err.find(": cannot load the image (fake decoder gave up)\n" + Path("e.fak") + ": result=1\n"),
              std::string::npos)
        << r.err;

    r = Host("info " + Q("q.fak"));
    EXPECT_EQ(r.status, 1);
    // The whole of stderr is compared, so no other line may slip in when the plug-in gave no
    // reason.
    EXPECT_EQ(r.err,
              "jnghost: " + Path("q.fak") + ": result 1 (Error already reported, but the plug-in logged nothing)\n");
    r = Host("load " + Q("q.fak") + " -o " + Q("q.png"));
    EXPECT_NE(r.err.find("load failed with status 1 (Error already reported, but the plug-in logged nothing)\n"),
              std::string::npos)
        << r.err;
}

} // namespace

#if defined(JNGHOST_REAL_PLUGIN)
#define JNG_PLUGIN testcommon::BuildPath("JNG_PLUGIN")
#define SAMPLE_JNG testcommon::BuildPath("SAMPLE_JNG")
// The same through the real plug-in: a JNG whose JPEG stream is broken while every chunk's
// CRC holds (the sample with its SOF0 precision set to 7) reaches the host as an error record.
TEST_F(JnghostTest, TheRealPlugInsDamagedJpegAndUnknownFileReadAsOneLineEach)
{
    // Slurp gives an empty string for a file it cannot open, which the size check below catches
    // before the signature is cut off.
    std::string jng = Slurp(SAMPLE_JNG);
    ASSERT_GT(jng.size(), 8u);
    // The eight bytes of the file signature are copied as they are; the chunks follow them.
    std::string damaged = jng.substr(0, 8);
    bool broken = false;
    // A chunk is four bytes of length, four of type, the data and four of CRC, so 12 bytes are the
    // least that can still hold one.
    for (size_t at = 8; at + 12 <= jng.size();)
    {
        auto byte = [&](size_t i) {
            return static_cast<unsigned char>(jng[i]);
        };
        // High byte first: the bytes 0 0 1 0 stand for 256 bytes of data, with type and CRC not
        // counted.
        size_t length = static_cast<size_t>(byte(at)) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        // Checked before the chunk is cut out, since substr would silently return less than asked
        // for when the length points past the end.
        ASSERT_LE(at + 12 + length, jng.size());
        // Type and data are kept together because the CRC covers both, but not the length.
        std::string typeAndData = jng.substr(at + 4, 4 + length);
        size_t sof = typeAndData.find("\xFF\xC0");
        if (!broken && typeAndData.compare(0, 4, "JDAT") == 0 && sof != std::string::npos)
        {
            // The marker takes two bytes and the segment length two more, so the precision is the
            // fifth byte from the marker. Only the first JDAT chunk with the marker is changed.
            typeAndData[sof + 4] = 7;
            broken = true;
        }
        // Computed after the change and for every chunk alike; without it the damage would be
        // caught as a CRC error and the JPEG decoder would not be reached.
        unsigned long crc =
            crc32(0, reinterpret_cast<const Bytef*>(typeAndData.data()), static_cast<uInt>(typeAndData.size()));
        damaged += jng.substr(at, 4) + typeAndData;
        // The CRC is stored high byte first, so the shifts run 24, 16, 8, 0.
        for (int shift = 24; shift >= 0; shift -= 8)
            damaged += static_cast<char>(crc >> shift & 0xFF);
        at += 12 + length;
    }
    // Without this check a sample with no such marker would be copied intact and the failures
    // expected below would be hard to explain.
    ASSERT_TRUE(broken);
    WriteText("broken.jng", damaged);
    WriteText("text.jng", "no image at all\n");
    for (const char* echo : { "", "--log " })
    {
        HostRun r = Host(std::string(echo) + "load " + Q("broken.jng") + " -o " + Q("b.png"), JNG_PLUGIN);
        EXPECT_EQ(r.status, 1);
        // Comparing all of stderr shows that the reason appears once, with and without the log
        // option, and that no further line comes from the decoder.
        EXPECT_EQ(r.err, "[error] " + Path("broken.jng") +
                             ": cannot load the image (Error during JPEG decompression)\n" + Path("broken.jng") +
                             ": result=1\njnghost: " + Path("broken.jng") +
                             ": load failed with status 1 (Error already reported)\n")
            << echo;
        r = Host(std::string(echo) + "info " + Q("text.jng"), JNG_PLUGIN);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "[warning] Can't handle file \"" + Path("text.jng") + "\": unknown image format\njnghost: " +
                             Path("text.jng") + ": result 1 (Error already reported)\n")
            << echo;
    }
    // The untouched sample has to work, so the failures above come from the damage and not from
    // the plug-in or its path.
    HostRun r = Host("info " + testcommon::ShellQuote(SAMPLE_JNG), JNG_PLUGIN);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(": 96x64 storage=6 (BMM_TRUE_32)\n"), std::string::npos) << r.out;
}
#endif // JNGHOST_REAL_PLUGIN
