// The JNG reader: files written by another encoder must decode byte for byte
// to their expected pictures; variants no encoder here writes are assembled
// from libjpeg and zlib streams; every failure gives its exact message.
#include "JngFiles.h"

#include <filesystem>

#include "TestData.h"
#include "kor/Utils/ErrorDescription.h"
#include "rez/Image/LLoader_Image_JNG.h"
#include "rez/Image/LRegistry_Image.h"

using namespace jngtest;

namespace {

// Record pixels in the expected picture's channel order (R, G, B[, A]; grey[, A]).
Bytes RecordAsPicture(const rez::LData_Image& image)
{
    const rez::ImageData* part = image.imageData;
    const size_t n = (size_t)part->width * part->height;
    const unsigned char* p = part->pixels;
    Bytes out;
    for (size_t i = 0; i < n; ++i)
    {
        switch (image.format)
        {
        case rez::PF_RGBX8:
            out.insert(out.end(), { p[4 * i + 3], p[4 * i + 2], p[4 * i + 1] });
            break;
        case rez::PF_RGBA8:
            out.insert(out.end(), { p[4 * i + 3], p[4 * i + 2], p[4 * i + 1], p[4 * i] });
            break;
        case rez::PF_L8:
            out.push_back(p[i]);
            break;
        case rez::PF_LA8:
            out.insert(out.end(), { p[2 * i + 1], p[2 * i] });
            break;
        default:
            return Bytes();
        }
    }
    return out;
}

bool LoadJng(const Bytes& file, rez::LData_Image& image)
{
    rez::LLoader_Image_JNG loader;
    NamedInput in(file, "test.jng");
    return loader.Load(in, image, 0);
}

// A colour or grey JPEG of the given size, its decode by libjpeg, and alpha samples.
struct Fixture
{
    int width, height;
    bool grey;
    Bytes jpeg;
    JpegImage decoded;

    Fixture(int w, int h, bool g) : width(w), height(h), grey(g)
    {
        const Bytes samples = MakeSamples(w, h, g ? 1 : 3);
        jpeg = PeerEncodeJpeg(samples.data(), w, h, g ? 1 : 3, g ? JCS_GRAYSCALE : JCS_RGB, 88);
        decoded = PeerDecodeJpeg(jpeg.data(), jpeg.size());
    }
};

std::vector<unsigned int> AlphaSamples(int w, int h, int depth, unsigned int seed)
{
    std::vector<unsigned int> s((size_t)w * h);
    const unsigned int max = (1u << depth) - 1;
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = (unsigned int)((i * 2654435761u + seed * 40503u) >> 7) & max;
    return s;
}

// The 8-bit alpha a reader must produce for a sample of the given depth.
unsigned char ExpectedAlpha(unsigned int sample, int depth)
{
    if (depth == 16)
        return (unsigned char)(sample / 257);
    return (unsigned char)(sample * 255 / ((1u << depth) - 1));
}

// Checks colour against libjpeg and alpha against expectation(x, y) (-1: 255 outside).
template <class AlphaAt>
void ExpectMerged(const rez::LData_Image& image, const Fixture& f, AlphaAt alphaAt)
{
    ASSERT_EQ(image.format, f.grey ? rez::PF_LA8 : rez::PF_RGBA8);
    ASSERT_EQ(image.imageData->width, f.width);
    ASSERT_EQ(image.imageData->height, f.height);
    const unsigned char* p = image.imageData->pixels;
    size_t colourBad = 0, alphaBad = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
        {
            const size_t i = (size_t)y * f.width + x;
            if (f.grey)
            {
                colourBad += p[2 * i + 1] != f.decoded.samples[i];
                alphaBad += p[2 * i] != alphaAt(x, y);
            }
            else
            {
                const unsigned char* s = &f.decoded.samples[3 * i];
                colourBad += p[4 * i + 3] != s[0] || p[4 * i + 2] != s[1] || p[4 * i + 1] != s[2];
                alphaBad += p[4 * i] != alphaAt(x, y);
            }
        }
    EXPECT_EQ(colourBad, 0u);
    EXPECT_EQ(alphaBad, 0u);
}

} // namespace

TEST(JngConformance, FilesFromAnotherEncoderDecodeExactly)
{
    REQUIRE_TESTDATA("jng", dir);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
    {
        if (entry.path().extension() != ".jng")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::filesystem::path expectedPath = entry.path();
        expectedPath.replace_extension(".expected.png");
        const PngPicture expected = PeerReadPng(testcommon::ReadFileBytes(expectedPath));
        ASSERT_GT(expected.width, 0);

        const Bytes file = testcommon::ReadFileBytes(entry.path());
        NamedInput in(file, "test.jng");
        rez::LData_Image image;
        ASSERT_TRUE(rez::LoadImage(in, image));
        ASSERT_EQ(image.imageData->width, expected.width);
        ASSERT_EQ(image.imageData->height, expected.height);
        const Bytes got = RecordAsPicture(image);
        ASSERT_EQ(got.size(), expected.samples.size());
        EXPECT_TRUE(got == expected.samples);
        ++files;
    }
    EXPECT_EQ(files, 4);
}

TEST(JngRead, WithoutAlphaTheStreamDecidesTheFormat)
{
    for (bool grey : { false, true })
    {
        Fixture f(23, 17, grey);
        Bytes file = JngSignature();
        AddChunk(file, "JHDR", JhdrData(23, 17, grey ? 8 : 10, 8, 0, 0));
        AddChunk(file, "JDAT", f.jpeg);
        AddChunk(file, "IEND", {});
        rez::LData_Image image;
        ASSERT_TRUE(LoadJng(file, image));
        ASSERT_EQ(image.format, grey ? rez::PF_L8 : rez::PF_RGBX8);
        const unsigned char* p = image.imageData->pixels;
        for (size_t i = 0; i < 23 * 17; ++i)
        {
            if (grey)
                ASSERT_EQ(p[i], f.decoded.samples[i]);
            else
            {
                ASSERT_EQ(p[4 * i], 255);
                ASSERT_EQ(p[4 * i + 3], f.decoded.samples[3 * i]);
            }
        }
    }
}

// Deflate alpha of every depth, plain and interlaced, merged into colour and grey.
TEST(JngRead, DeflateAlphaOfEveryDepth)
{
    struct Case
    {
        int depth;
        bool interlaced;
        bool grey;
    } cases[] = { { 1, false, false }, { 2, false, false },  { 4, false, true },
                  { 8, false, false }, { 16, false, false }, { 16, false, true },
                  { 8, true, false },  { 2, true, true },    { 1, true, false } };
    const int w = 29, h = 19;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << (c.interlaced ? " interlaced" : "")
                                        << (c.grey ? " grey" : " colour"));
        Fixture f(w, h, c.grey);
        const std::vector<unsigned int> alpha = AlphaSamples(w, h, c.depth, c.depth);
        Bytes file = JngSignature();
        AddChunk(file, "JHDR", JhdrData(w, h, c.grey ? 12 : 14, 8, c.depth, 0, 0, c.interlaced ? 1 : 0));
        AddChunk(file, "IDAT", DeflateGrey(alpha, w, h, c.depth, c.interlaced));
        AddChunk(file, "JDAT", f.jpeg);
        AddChunk(file, "IEND", {});
        rez::LData_Image image;
        ASSERT_TRUE(LoadJng(file, image));
        ExpectMerged(image, f, [&](int x, int y) { return ExpectedAlpha(alpha[(size_t)y * w + x], c.depth); });
    }
}

// Pixel arrays of 8 MB and more take the streamed merge; an odd width puts
// the rows at every alignment, so both store paths and the row tails run.
TEST(JngRead, LargeImageMergesAlphaIntoEveryRow)
{
    const int w = 1601, h = 1400;
    Fixture f(w, h, false);
    const std::vector<unsigned int> alpha = AlphaSamples(w, h, 8, 8);
    Bytes file = JngSignature();
    AddChunk(file, "JHDR", JhdrData(w, h, 14, 8, 8, 0, 0, 0));
    AddChunk(file, "IDAT", DeflateGrey(alpha, w, h, 8, false));
    AddChunk(file, "JDAT", f.jpeg);
    AddChunk(file, "IEND", {});
    rez::LData_Image image;
    ASSERT_TRUE(LoadJng(file, image));
    ASSERT_GE((size_t)w * h * 4, (size_t)8 << 20);
    ExpectMerged(image, f, [&](int x, int y) { return ExpectedAlpha(alpha[(size_t)y * w + x], 8); });
}

TEST(JngRead, JpegAlphaInJdaa)
{
    const int w = 26, h = 14;
    const Bytes alphaSamples = MakeSamples(w, h, 1, 9);
    const Bytes jdaa = PeerEncodeJpeg(alphaSamples.data(), w, h, 1, JCS_GRAYSCALE, 70);
    const JpegImage alpha = PeerDecodeJpeg(jdaa.data(), jdaa.size());
    for (bool grey : { false, true })
    {
        Fixture f(w, h, grey);
        Bytes file = JngSignature();
        AddChunk(file, "JHDR", JhdrData(w, h, grey ? 12 : 14, 8, 8, 8));
        AddChunk(file, "JDAT", f.jpeg);
        AddChunk(file, "JDAA", jdaa);
        AddChunk(file, "IEND", {});
        rez::LData_Image image;
        ASSERT_TRUE(LoadJng(file, image));
        ExpectMerged(image, f, [&](int x, int y) { return alpha.samples[(size_t)y * w + x]; });
    }
}

// Chunk placement: alpha before colour, streams split over several chunks,
// ancillary chunks between them, and JSEP ending a 20-bit file after the
// 8-bit stream (what follows JSEP is never looked at).
TEST(JngRead, ChunkPlacementAndJsep)
{
    const int w = 31, h = 22;
    Fixture f(w, h, false);
    const std::vector<unsigned int> alpha = AlphaSamples(w, h, 8, 5);
    const Bytes idat = DeflateGrey(alpha, w, h, 8, false);
    auto part = [](const Bytes& b, size_t from, size_t to) {
        return Bytes(b.begin() + std::min(from, b.size()), b.begin() + std::min(to, b.size()));
    };
    for (int layout = 0; layout < 3; ++layout)
    {
        SCOPED_TRACE(layout);
        Bytes file = JngSignature();
        AddChunk(file, "JHDR", JhdrData(w, h, 14, layout == 2 ? 20 : 8, 8, 0));
        AddChunk(file, "gAMA", { 0, 0, 0xB1, 0x8F });
        if (layout == 0)
        {
            AddChunk(file, "IDAT", idat);
            AddChunk(file, "JDAT", f.jpeg);
        }
        else if (layout == 1)
        {
            AddChunk(file, "JDAT", part(f.jpeg, 0, 100));
            AddChunk(file, "IDAT", part(idat, 0, 7));
            AddChunk(file, "JDAT", part(f.jpeg, 100, 101));
            AddChunk(file, "tEXt", { 'C', 0, 'x' });
            AddChunk(file, "JDAT", part(f.jpeg, 101, f.jpeg.size()));
            AddChunk(file, "IDAT", part(idat, 7, idat.size()));
        }
        else
        {
            AddChunk(file, "IDAT", idat);
            AddChunk(file, "JDAT", f.jpeg);
            AddChunk(file, "JSEP", {});
            AddChunk(file, "JDAT", { 0xFF, 0xD8, 0xFF, 0xC1, 0x00 }); // the 12-bit part: ignored
        }
        AddChunk(file, "IEND", {});
        rez::LData_Image image;
        ASSERT_TRUE(LoadJng(file, image));
        ExpectMerged(image, f, [&](int x, int y) { return (unsigned char)alpha[(size_t)y * w + x]; });
    }
}

// The JHDR size (which lays out a deflate alpha) or a JDAA stream may
// disagree with the colour stream: only the overlap is merged, the rest is opaque.
// A JPEG alpha stream smaller than the JHDR merges where the two overlap and
// leaves alpha 255 elsewhere. (A colour frame of another size than the JHDR,
// or a larger JPEG alpha frame, is a corrupt file: see the next test.)
TEST(JngRead, SmallerJpegAlphaMergesTheOverlap)
{
    const int w = 24, h = 16;
    struct Case
    {
        int alphaW, alphaH;
    } cases[] = { { 9, 7 }, { 24, 5 }, { 3, 16 }, { 1, 1 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.alphaW << "x" << c.alphaH);
        for (bool grey : { false, true })
        {
            Fixture f(w, h, grey);
            Bytes file = JngSignature();
            const Bytes samples = MakeSamples(c.alphaW, c.alphaH, 1, 2);
            const Bytes jdaa = PeerEncodeJpeg(samples.data(), c.alphaW, c.alphaH, 1, JCS_GRAYSCALE, 90);
            const std::vector<unsigned char> alphaAt = PeerDecodeJpeg(jdaa.data(), jdaa.size()).samples;
            AddChunk(file, "JHDR", JhdrData(w, h, grey ? 12 : 14, 8, 8, 8));
            AddChunk(file, "JDAA", jdaa);
            AddChunk(file, "JDAT", f.jpeg);
            AddChunk(file, "IEND", {});
            rez::LData_Image image;
            ASSERT_TRUE(LoadJng(file, image));
            ExpectMerged(image, f, [&](int x, int y) -> unsigned char {
                return x < c.alphaW && y < c.alphaH ? alphaAt[(size_t)y * c.alphaW + x] : 255;
            });
        }
    }
}

// LoadInfo reports the JHDR size, so Load may not deliver another: a colour
// frame of any other size, or a JPEG alpha frame larger than the JHDR in
// either direction, is refused as corrupt before anything is decoded. The
// hostile sizes (a 16 x 16 JHDR carrying frames of 8192 x 8192 or 65500 x
// 65500) would otherwise take gigabytes.
TEST(JngRead, FramesThatDisagreeWithTheJhdrAreCorrupt)
{
    Fixture colour(16, 16, false);
    const Bytes alphaSamples = MakeSamples(16, 16, 1, 5);
    const Bytes alpha = PeerEncodeJpeg(alphaSamples.data(), 16, 16, 1, JCS_GRAYSCALE, 90);
    struct Case
    {
        const char* name;
        unsigned int colourW, colourH; // 0: the stream as encoded
        unsigned int alphaW, alphaH;   // 0: no alpha; 16: as encoded
    } cases[] = {
        { "colour 8192 x 8192", 8192, 8192, 0, 0 },
        { "colour 65500 x 65500", 65500, 65500, 0, 0 },
        { "colour smaller", 16, 8, 0, 0 },
        { "colour wider", 17, 16, 0, 0 },
        { "JDAA 65500 x 65500", 0, 0, 65500, 65500 },
        { "JDAA one row more", 0, 0, 16, 17 },
        { "JDAA one column more", 0, 0, 17, 1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes file = JngSignature();
        AddChunk(file, "JHDR", JhdrData(16, 16, c.alphaW ? 14 : 10, 8, 8, 8));
        if (c.alphaW)
            AddChunk(file, "JDAA", WithFrameSize(alpha, c.alphaW, c.alphaH));
        AddChunk(file, "JDAT", c.colourW ? WithFrameSize(colour.jpeg, c.colourW, c.colourH) : colour.jpeg);
        AddChunk(file, "IEND", {});
        WarningRecorder warnings;
        rez::LData_Image image;
        EXPECT_FALSE(LoadJng(file, image));
        ASSERT_EQ(warnings.messages.size(), 1u);
        EXPECT_EQ(warnings.messages[0], "File \"test.jng\" is corrupt. It uses an invalid image size");
        EXPECT_TRUE(!image.imageData || !image.imageData->pixels);
    }
}

TEST(JngRead, LoadInfoFormatsFollowTheJhdr)
{
    struct Case
    {
        int colorType, depth;
        rez::PIXEL_FORMAT format;
    } cases[] = { { 8, 8, rez::PF_L8 },       { 8, 12, rez::PF_L16 },    { 10, 8, rez::PF_RGBX8 },
                  { 10, 12, rez::PF_RGBA16 }, { 12, 8, rez::PF_LA8 },    { 12, 12, rez::PF_LA8 },
                  { 14, 20, rez::PF_RGBA8 },  { 14, 12, rez::PF_RGBA16 } };
    for (const Case& c : cases)
    {
        Bytes file = JngSignature();
        AddChunk(file, "JHDR", JhdrData(300, 200, c.colorType, c.depth, 8, 0));
        rez::LLoader_Image_JNG loader;
        NamedInput in(file, "test.jng");
        rez::LData_Image image;
        ASSERT_TRUE(loader.LoadInfo(in, image, 0));
        EXPECT_EQ(image.format, c.format) << c.colorType << "/" << c.depth;
        EXPECT_EQ(image.imageData->width, 300);
        EXPECT_EQ(image.imageData->height, 200);
        EXPECT_EQ(image.imageData->pixels.Get(), nullptr);
    }
}

TEST(JngRead, InvalidJhdrSizesAreRefused)
{
    // Sides of 0 or past 2^31 - 1 (which would turn negative in the record),
    // and areas whose pixel array would not fit, for LoadInfo and Load alike.
    Fixture f(16, 8, false);
    struct Case
    {
        unsigned int width, height;
        int colorType, depth;
        bool usable;
    } cases[] = {
        { 0, 8, 10, 8, false },
        { 16, 0, 10, 8, false },
        { 0x80000000u, 8, 10, 8, false },
        { 16, 0x80000000u, 14, 8, false },
        { 0xFFFFFFFFu, 0xFFFFFFFFu, 8, 8, false },
        { 65536, 65536, 10, 8, false },  // 16 GiB of RGBX8
        { 0x7FFFFFFFu, 1, 8, 8, false }, // one byte a pixel, just past the array limit
        { 16384, 16384, 10, 12, false }, // 2 GiB of RGBA16
        { 16384, 16384, 10, 8, true },   // the same area in RGBX8 fits
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Bytes file = JngSignature();
        AddChunk(file, "JHDR", JhdrData(c.width, c.height, c.colorType, c.depth, 8, 0));
        AddChunk(file, "JDAT", f.jpeg);
        AddChunk(file, "IEND", {});
        for (bool infoOnly : { true, false })
        {
            WarningRecorder warnings;
            rez::LLoader_Image_JNG loader;
            NamedInput in(file, "test.jng");
            rez::LData_Image image;
            const bool ok = infoOnly ? loader.LoadInfo(in, image, 0) : loader.Load(in, image, 0);
            if (c.usable)
            {
                if (infoOnly)
                {
                    ASSERT_TRUE(ok);
                    EXPECT_EQ(image.imageData->width, int(c.width));
                    EXPECT_EQ(image.imageData->height, int(c.height));
                }
                continue;
            }
            EXPECT_FALSE(ok);
            ASSERT_EQ(warnings.messages.size(), 1u);
            EXPECT_EQ(warnings.messages[0], "File \"test.jng\" is corrupt. It uses an invalid image size");
            EXPECT_EQ(image.imageData.Get(), nullptr);
        }
    }
}

TEST(JngRead, HostileDeflateAlphaAtTheSizeLimitIsRefusedWithAMessage)
{
    // The largest JHDR area the record rule allows for grey with alpha, whose
    // 16-bit deflate alpha needs exactly the container limit in filtered rows:
    // the alpha decode's reserve once wrapped negative and threw an assertion.
    // The colour stream does not matter, the file must fail with a message.
    Fixture f(16, 8, true);
    Bytes idat = { 0x78, 0x9C };
    idat.resize(2 + 2100000, 0);
    Bytes file = JngSignature();
    AddChunk(file, "JHDR", JhdrData(16777215u, 64, 12, 8, 16, 0));
    AddChunk(file, "IDAT", idat);
    AddChunk(file, "JDAT", f.jpeg);
    AddChunk(file, "IEND", {});
    for (bool infoOnly : { false, true })
    {
        SCOPED_TRACE(infoOnly ? "LoadInfo" : "Load");
        WarningRecorder warnings;
        rez::LLoader_Image_JNG loader;
        NamedInput in(file, "test.jng");
        rez::LData_Image image;
        bool ok = true;
        EXPECT_NO_THROW(ok = infoOnly ? loader.LoadInfo(in, image, 0) : loader.Load(in, image, 0));
        EXPECT_FALSE(ok);
        ASSERT_EQ(warnings.messages.size(), 1u);
        EXPECT_TRUE(warnings.messages[0] == "File \"test.jng\" is corrupt. It uses an invalid image size" ||
                    warnings.messages[0] ==
                        "Can't handle file \"test.jng\". The embedded alpha channel stream is corrupt.")
            << warnings.messages[0];
    }

    // The same area with an 8-bit alpha (half the rows) stays usable.
    Bytes narrow = JngSignature();
    AddChunk(narrow, "JHDR", JhdrData(16777215u, 64, 12, 8, 8, 0));
    rez::LLoader_Image_JNG loader;
    NamedInput in(narrow, "test.jng");
    rez::LData_Image image;
    EXPECT_TRUE(loader.LoadInfo(in, image, 0));
}

TEST(JngRead, EveryFailureGivesItsMessage)
{
    Fixture f(16, 8, false);
    const Bytes idat = DeflateGrey(AlphaSamples(16, 8, 8, 1), 16, 8, 8, false);
    auto build = [&](const Bytes& jhdr, const Bytes& alpha) {
        Bytes file = JngSignature();
        AddChunk(file, "JHDR", jhdr);
        if (!alpha.empty())
            AddChunk(file, "IDAT", alpha);
        AddChunk(file, "JDAT", f.jpeg);
        AddChunk(file, "IEND", {});
        return file;
    };
    const Bytes good = build(JhdrData(16, 8, 14, 8, 8, 0), idat);

    Bytes badSignature = good;
    badSignature[1] = 'X';
    Bytes notJhdr = JngSignature();
    AddChunk(notJhdr, "JDAT", f.jpeg);
    Bytes badCrc = good;
    badCrc[8 + 8 + 16] ^= 1;
    Bytes truncatedIdat(idat.begin(), idat.begin() + idat.size() / 2);
    Bytes cut(good.begin(), good.end() - 20); // JDAT runs past the end
    Bytes noEnd = good;
    noEnd.resize(noEnd.size() - 12);

    struct Case
    {
        const char* name;
        Bytes file;
        const char* message; // null: fails without a message
    } cases[] = {
        { "signature", badSignature, "Can't handle \"test.jng\". This is not a jng file" },
        { "first chunk", notJhdr,
          "File \"test.jng\" is corrupt. The first chunk in a jng file must be the JHDR chunk" },
        { "crc", badCrc, "File \"test.jng\" is corrupt. CRC failed in JHDR chunk" },
        { "colour type", build(JhdrData(16, 8, 9, 8, 0, 0), {}),
          "File \"test.jng\" is corrupt. It uses an unknown color type" },
        { "alpha method", build(JhdrData(16, 8, 14, 8, 8, 4), idat),
          "Can't handle file \"test.jng\". The alpha channel type specified is not supported." },
        { "alpha stream", build(JhdrData(16, 8, 14, 8, 8, 0), truncatedIdat),
          "Can't handle file \"test.jng\". The embedded alpha channel stream is corrupt." },
        { "alpha depth", build(JhdrData(16, 8, 14, 8, 3, 0), idat),
          "Can't handle file \"test.jng\". The embedded alpha channel stream is corrupt." },
        { "truncated chunk", cut, nullptr },
        { "no IEND", noEnd, nullptr },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WarningRecorder warnings;
        rez::LData_Image image;
        EXPECT_FALSE(LoadJng(c.file, image));
        if (c.message)
        {
            ASSERT_EQ(warnings.messages.size(), 1u);
            EXPECT_EQ(warnings.messages[0], c.message);
        }
        else
            EXPECT_TRUE(warnings.messages.empty());
    }

    // The CRC check stands on its own: LoadInfo fails the same way.
    WarningRecorder warnings;
    rez::LLoader_Image_JNG loader;
    NamedInput in(badCrc, "test.jng");
    rez::LData_Image image;
    EXPECT_FALSE(loader.LoadInfo(in, image, 0));
    EXPECT_EQ(warnings.messages.size(), 1u);
}

TEST(JngRead, BrokenColourStreamsThrow)
{
    Fixture f(40, 24, false);
    // A Huffman table with an impossible index, and a second frame header
    // inside the entropy data.
    Bytes corrupt = f.jpeg;
    for (size_t i = 0; i + 4 < corrupt.size(); ++i)
        if (corrupt[i] == 0xFF && corrupt[i + 1] == 0xC4)
        {
            corrupt[i + 4] = 0x1F;
            break;
        }
    Bytes midMarker = f.jpeg;
    midMarker[midMarker.size() / 2] = 0xFF;
    midMarker[midMarker.size() / 2 + 1] = 0xC0;
    Bytes twelve = f.jpeg;
    for (size_t i = 0; i + 4 < twelve.size(); ++i)
        if (twelve[i] == 0xFF && twelve[i + 1] == 0xC0)
        {
            twelve[i + 4] = 12;
            break;
        }
    const Bytes truncated(f.jpeg.begin(), f.jpeg.begin() + f.jpeg.size() / 2);
    for (const Bytes* jdat : std::initializer_list<const Bytes*>{ &corrupt, &midMarker, &twelve, &truncated })
    {
        Bytes file = JngSignature();
        AddChunk(file, "JHDR", JhdrData(40, 24, 14, jdat == &twelve ? 12 : 8, 8, 0));
        AddChunk(file, "IDAT", DeflateGrey(AlphaSamples(40, 24, 8, 1), 40, 24, 8, false));
        AddChunk(file, "JDAT", *jdat);
        AddChunk(file, "IEND", {});
        rez::LData_Image image;
        EXPECT_THROW(LoadJng(file, image), kor::ErrorDescription);
    }
}

TEST(JngRead, IdentifiesBySignature)
{
    rez::LLoader_Image_JNG loader;
    Bytes file = JngSignature();
    NamedInput yes(file, "test.jng");
    EXPECT_TRUE(loader.CanLoad(yes));
    EXPECT_EQ(yes.GetPosition(), 0u);
    EXPECT_EQ(rez::FindImageLoader(yes), rez::FindImageLoaderByKey(rez::IMAGE_LOADER_JNG));
    NamedInput shortStream(Bytes(file.begin(), file.begin() + 7), "test.jng");
    EXPECT_FALSE(loader.CanLoad(shortStream));
    EXPECT_EQ(shortStream.GetPosition(), 0u);
    file[0] = 137;
    NamedInput png(file, "test.jng");
    EXPECT_FALSE(loader.CanLoad(png));
}
