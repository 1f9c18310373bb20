// The GIF loader on files assembled here, against the pixels they were built
// from, and on files ImageMagick writes at test time; three other readers,
// giflib (its indices and colour maps placed on the screen), stb_image and
// ImageMagick, are second opinions on the first and references for the second.
#include <gtest/gtest.h>

// stb_image comes in with the image tests' support header, its code here.
#define STB_IMAGE_IMPLEMENTATION
#include "GifFiles.h"
#include "rez/Image/LLoader_Image_GIF.h"

namespace {

using imgtest::Bytes;

struct Record
{
    bool ok = false;
    int width = 0;
    int height = 0;
    Bytes pixels;
};

Record LoadOurs(const Bytes& file)
{
    Record r;
    kor::UStream_MemoryInput stream(file.data(), file.size());
    rez::LData_Image image("");
    r.ok = rez::LLoader_Image_GIF().Load(stream, image, 0) && image.format == rez::PF_RGBX8;
    if (r.ok)
    {
        r.width = image.imageData->width;
        r.height = image.imageData->height;
        r.pixels = imgtest::RecordPixels(image);
    }
    return r;
}

// RGBA bytes (R, G, B, A) as our record's PF_RGBX8 (X 255, B, G, R); false
// when a pixel is not opaque, where the peers and our record differ by rule.
bool RgbaToRecord(const unsigned char* rgba, size_t count, Bytes& out)
{
    out.resize(count * 4);
    for (size_t i = 0; i < count; ++i)
    {
        if (rgba[i * 4 + 3] != 255)
            return false;
        out[i * 4] = 255;
        out[i * 4 + 1] = rgba[i * 4 + 2];
        out[i * 4 + 2] = rgba[i * 4 + 1];
        out[i * 4 + 3] = rgba[i * 4];
    }
    return true;
}

// Tallies of one oracle: files compared and files identical.
struct Tally
{
    int compared = 0;
    int identical = 0;
};

struct Oracles
{
    Tally giflib, stb, magick;
};

bool CoversScreen(const Bytes& file)
{
    // The first image descriptor of the files used here follows the screen,
    // the global table and any extensions.
    size_t at = 13;
    if (file[10] & 0x80)
        at += 3u * (2u << (file[10] & 7));
    while (at < file.size() && file[at] == 0x21)
    {
        at += 2;
        while (at < file.size() && file[at] != 0)
            at += file[at] + 1u;
        ++at;
    }
    if (at + 9 >= file.size() || file[at] != 0x2c)
        return false;
    auto le16 = [&](size_t i) {
        return int(file[i]) | int(file[i + 1]) << 8;
    };
    return le16(at + 1) == 0 && le16(at + 3) == 0 && le16(at + 5) >= le16(6) && le16(at + 7) >= le16(8);
}

struct Case
{
    std::string label;
    Bytes file;
    // What the file shows by the GIF rules, as our record's PF_RGBX8; empty
    // for files a peer wrote, where the peers are the only reference.
    Bytes expected;
};

// The first image of an assembled file on its screen, from the indices and
// tables it was built from: the screen is the global entry at the background
// index (black without a global table), the image sits at its left and top,
// cut at the screen's edges, and takes its colours from its local table, or
// the global one without it; an index past the table is black.
Bytes ExpectedFirstImage(const giftest::File& f)
{
    auto colour = [](const Bytes& table, int i, unsigned char* to) {
        to[0] = 255;
        to[1] = to[2] = to[3] = 0;
        if (i >= 0 && size_t(i) * 3 + 2 < table.size())
        {
            to[1] = table[size_t(i) * 3 + 2];
            to[2] = table[size_t(i) * 3 + 1];
            to[3] = table[size_t(i) * 3];
        }
    };
    Bytes pixels(size_t(f.width) * size_t(f.height) * 4);
    for (size_t i = 0; i < size_t(f.width) * size_t(f.height); ++i)
        colour(f.globalTable, f.background, &pixels[i * 4]);
    const giftest::Frame& image = f.frames.at(0);
    const Bytes& table = image.localTable.empty() ? f.globalTable : image.localTable;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.left + x < f.width && image.top + y < f.height)
                colour(table, image.indices[size_t(y) * size_t(image.width) + size_t(x)],
                       &pixels[(size_t(image.top + y) * size_t(f.width) + size_t(image.left + x)) * 4]);
    return pixels;
}

// Our record against the expected pixels, where the case has them, and against
// giflib's composition, ImageMagick's first frame on its screen and stb_image's
// first frame wherever the first image covers the screen (stb_image shows the
// rest transparent). A peer that shows any pixel transparent is left out for
// that file. On a file a peer wrote the peers must read it; on an assembled
// file each is a second opinion that may decline. 'magick' is ImageMagick's
// reading.
void Compare(const Case& c, const testcommon::PeerReading<Bytes>& magick, Oracles& tally)
{
    SCOPED_TRACE(c.label);
    const Record ours = LoadOurs(c.file);
    ASSERT_TRUE(ours.ok);
    const bool assembled = !c.expected.empty();
    if (assembled)
    {
        EXPECT_TRUE(ours.pixels == c.expected) << "differs from the expected pixels";
    }
    const Bytes& reference = assembled ? c.expected : ours.pixels;

    const giftest::Composed composed = giftest::GiflibCompose(c.file);
    if (!assembled)
    {
        ASSERT_TRUE(composed.ok) << "giflib refused the file";
    }
    if (!composed.ok)
        testcommon::ReportNoSecondOpinion("giflib", "the assembled GIF \"" + c.label + "\"",
                                          "DGifOpen or DGifSlurp failed");
    else
    {
        ++tally.giflib.compared;
        EXPECT_EQ(ours.width, composed.width);
        EXPECT_EQ(ours.height, composed.height);
        EXPECT_TRUE(reference == composed.pixels) << "differs from giflib";
        tally.giflib.identical += reference == composed.pixels;
    }

    Bytes peer;
    if (!assembled)
    {
        EXPECT_TRUE(magick.read) << "ImageMagick gave no reading: " << magick.reason;
    }
    if (assembled ? testcommon::HasSecondOpinion(magick, imgtest::MagickName(), "the assembled GIF \"" + c.label + "\"")
                  : magick.read)
    {
        ASSERT_EQ(magick.value.size(), size_t(ours.width) * size_t(ours.height) * 4);
        if (RgbaToRecord(magick.value.data(), magick.value.size() / 4, peer))
        {
            ++tally.magick.compared;
            EXPECT_TRUE(peer == reference) << "differs from ImageMagick";
            tally.magick.identical += peer == reference;
        }
    }

    if (!CoversScreen(c.file))
        return;
    int w = 0, h = 0, n = 0;
    unsigned char* rgba = stbi_load_from_memory(c.file.data(), int(c.file.size()), &w, &h, &n, 4);
    if (!rgba)
        testcommon::ReportNoSecondOpinion("stb_image", "the GIF \"" + c.label + "\"",
                                          stbi_failure_reason() ? stbi_failure_reason() : "no reason given");
    else if (RgbaToRecord(rgba, size_t(w) * size_t(h), peer))
    {
        ++tally.stb.compared;
        const bool same = w == ours.width && h == ours.height && peer == reference;
        EXPECT_TRUE(same) << "differs from stb_image";
        tally.stb.identical += same;
    }
    stbi_image_free(rgba);
}

// Compares every case; ImageMagick decodes them all side by side first when
// it is installed, each with its own record of what it said.
void CompareAll(const std::vector<Case>& cases, Oracles& tally)
{
    const std::filesystem::path scratch = imgtest::TempDir();
    ASSERT_FALSE(scratch.empty());
    std::vector<std::string> commands;
    const bool withMagick = imgtest::MagickAvailable();
    for (size_t i = 0; withMagick && i < cases.size(); ++i)
    {
        const std::filesystem::path gif = scratch / (std::to_string(i) + ".gif");
        imgtest::WriteFile(gif, cases[i].file);
        commands.push_back(std::string(imgtest::MagickProgram()) + " " + imgtest::Quoted(gif.string() + "[0]") +
                           " -coalesce -auto-orient -depth 8 " + imgtest::Quoted("rgba:" + gif.string() + ".rgba") +
                           " 2>" + imgtest::Quoted(gif.string() + ".said"));
    }
    // A refusal is the single file's affair, read from what it said.
    imgtest::RunAll(commands);
    for (size_t i = 0; i < cases.size(); ++i)
    {
        testcommon::PeerReading<Bytes> magick =
            testcommon::PeerReading<Bytes>::Refused(std::string(imgtest::MagickProgram()) + " is not installed");
        if (withMagick)
        {
            const std::filesystem::path gif = scratch / (std::to_string(i) + ".gif");
            Bytes rgba = testcommon::ReadFileBytes(gif.string() + ".rgba");
            if (!rgba.empty())
                magick = testcommon::PeerReading<Bytes>::Of(std::move(rgba));
            else
            {
                const Bytes said = testcommon::ReadFileBytes(gif.string() + ".said");
                const std::string text(said.begin(), said.end());
                magick = testcommon::PeerReading<Bytes>::Refused(text.substr(0, text.find('\n')));
            }
        }
        Compare(cases[i], magick, tally);
    }
}

void Print(const char* what, const Oracles& t)
{
    printf("%s: giflib %d of %d identical, stb_image %d of %d, ImageMagick %d of %d\n", what, t.giflib.identical,
           t.giflib.compared, t.stb.identical, t.stb.compared, t.magick.identical, t.magick.compared);
}

giftest::Frame FullFrame(int width, int height, int colours, int minSize, unsigned seed = 1)
{
    giftest::Frame f;
    f.width = width;
    f.height = height;
    f.minCodeSize = minSize;
    f.indices = giftest::Pattern(width, height, colours, seed);
    return f;
}

giftest::File Screen(int width, int height, int colours)
{
    giftest::File f;
    f.width = width;
    f.height = height;
    f.globalTable = giftest::Palette(colours);
    return f;
}

// Indices that are nearly all distinct strings, so the code table fills
// quickly and stays full.
std::vector<int> Noise(size_t count, unsigned seed)
{
    std::vector<int> v(count);
    unsigned state = seed;
    for (int& i : v)
    {
        state = state * 1664525u + 1013904223u;
        i = int(state >> 24);
    }
    return v;
}

TEST(GifConformance, AssembledFilesGiveTheExpectedPixelsAndMatchThePeers)
{
    std::vector<std::pair<std::string, giftest::File>> cases;
    {
        giftest::File f = Screen(37, 23, 16);
        f.frames.push_back(FullFrame(37, 23, 16, 4));
        cases.push_back({ "16 colours", f });
    }
    {
        giftest::File f = Screen(64, 64, 256);
        f.frames.push_back(FullFrame(64, 64, 256, 8, 3));
        cases.push_back({ "256 colours", f });
    }
    {
        giftest::File f = Screen(19, 11, 4);
        f.frames.push_back(FullFrame(19, 11, 4, 2));
        f.frames[0].blockSize = 1;
        cases.push_back({ "code size 2, one-byte sub-blocks", f });
    }
    {
        giftest::File f = Screen(13, 29, 32);
        f.frames.push_back(FullFrame(13, 29, 32, 5));
        f.frames[0].interlaced = true;
        cases.push_back({ "interlaced", f });
    }
    {
        giftest::File f = Screen(30, 20, 8);
        f.version = "87a";
        f.frames.push_back(FullFrame(30, 20, 8, 3));
        cases.push_back({ "GIF87a", f });
    }
    {
        giftest::File f = Screen(24, 16, 16);
        f.frames.push_back(FullFrame(24, 16, 16, 4));
        f.frames[0].localTable = giftest::Palette(16, 5);
        giftest::Frame second = FullFrame(10, 8, 16, 4, 7);
        second.left = 3;
        second.top = 2;
        f.frames.push_back(second);
        cases.push_back({ "local table, two images", f });
    }
    {
        giftest::File f = Screen(40, 30, 8);
        f.background = 6;
        f.frames.push_back(FullFrame(20, 10, 6, 3));
        f.frames[0].left = 5;
        f.frames[0].top = 7;
        cases.push_back({ "offset image on the background", f });
    }
    {
        giftest::File f = Screen(16, 12, 4);
        f.background = 1;
        f.frames.push_back(FullFrame(20, 9, 4, 2));
        f.frames[0].left = 6;
        f.frames[0].top = 8;
        cases.push_back({ "clipped at the right and bottom", f });
    }
    {
        giftest::File f = Screen(25, 14, 4);
        f.globalTable.clear();
        f.frames.push_back(FullFrame(25, 14, 64, 6));
        f.frames[0].localTable = giftest::Palette(64, 2);
        cases.push_back({ "local table only", f });
    }
    {
        giftest::File f = Screen(200, 150, 256);
        f.frames.push_back(FullFrame(200, 150, 256, 8));
        f.frames[0].indices = Noise(200 * 150, 11);
        cases.push_back({ "full code table, cleared", f });
    }
    {
        giftest::File f = Screen(200, 150, 256);
        f.frames.push_back(FullFrame(200, 150, 256, 8));
        f.frames[0].indices = Noise(200 * 150, 12);
        f.frames[0].clearWhenFull = false;
        cases.push_back({ "full code table kept at 12 bits", f });
    }
    {
        giftest::File f = Screen(31, 9, 8);
        f.frames.push_back(FullFrame(31, 9, 8, 3));
        const std::string text = "a comment";
        f.frames[0].before = giftest::Extension(0xfe, Bytes(text.begin(), text.end()));
        const Bytes control = giftest::Extension(0xf9, { 0x00, 0x00, 0x00, 0x00 });
        f.frames[0].before.insert(f.frames[0].before.end(), control.begin(), control.end());
        cases.push_back({ "comment and graphic control", f });
    }

    std::vector<Case> files;
    for (const auto& c : cases)
        files.push_back({ c.first, giftest::Build(c.second), ExpectedFirstImage(c.second) });
    Oracles tally;
    CompareAll(files, tally);
    Print("assembled", tally);
}

TEST(GifConformance, FilesImageMagickWritesMatchGiflibStbImageAndImageMagick)
{
    REQUIRE_MAGICK();
    const std::filesystem::path scratch = imgtest::TempDir();
    ASSERT_FALSE(scratch.empty());
    const std::filesystem::path data = testcommon::TestDataDir();
    const std::filesystem::path photo = data.empty() ? std::filesystem::path() : data / "bench" / "kodim23.png";
    const struct
    {
        const char* name;
        std::string arguments;
    } cases[] = {
        { "rose", "rose:" },
        { "rose, interlaced", "rose: -interlace GIF" },
        { "logo, 256 colours", "logo: -resize 50%" },
        { "logo, 16 colours, no dither", "logo: -resize 25% +dither -colors 16" },
        { "two frames with their own tables", "rose: ( rose: -flip -negate ) -loop 0" },
        { "offset on a larger screen", "rose: -background blue -extent 60x40 -page 100x80+10+20" },
        { "grey ramp", "-size 33x200 gradient:black-white -colorspace Gray" },
        { "photo",
          photo.empty() || !std::filesystem::exists(photo) ? std::string() : "'" + photo.string() + "' -resize 40%" },
    };
    // ImageMagick writes them all side by side; all three readers then read them.
    std::vector<std::string> commands;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        if (cases[i].arguments.empty())
            continue; // the shared photo is absent
        std::string arguments = cases[i].arguments;
        for (size_t at = 0; (at = arguments.find_first_of("()", at)) != std::string::npos; at += 2)
            arguments.insert(at, "\\");
        commands.push_back(std::string(imgtest::MagickProgram()) + " " + arguments + " " +
                           imgtest::Quoted(scratch / (std::to_string(i) + ".gif")));
    }
    ASSERT_TRUE(imgtest::RunAll(commands));
    std::vector<Case> files;
    for (size_t i = 0; i < std::size(cases); ++i)
        if (!cases[i].arguments.empty())
            files.push_back({ cases[i].name, testcommon::ReadFileBytes(scratch / (std::to_string(i) + ".gif")), {} });
    Oracles tally;
    CompareAll(files, tally);
    Print("made by ImageMagick", tally);
    EXPECT_EQ(tally.giflib.compared, int(commands.size()));
}

} // namespace
