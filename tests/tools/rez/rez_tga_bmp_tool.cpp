// The rez tool on TGA, BMP and ICO files: info lines, conversion to .tga and
// .bmp, and dump of the pixel array to a file and to stdout, compared with
// the records the loaders make in process.
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "BmpFiles.h"
#include "RezToolRun.h"
#include "rez/Image/LLoader_Image_BMP.h"
#include "rez/Image/LLoader_Image_TGA.h"

namespace {

using imgtest::Bytes;
using reztooltest::Quote;
using reztooltest::RunResult;
using reztooltest::RunTool;

std::filesystem::path Temp(const std::string& name)
{
    return reztooltest::Scratch("tgabmp_" + name);
}

void Write(const std::filesystem::path& p, const Bytes& bytes)
{
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string RecordBytes(const rez::LData_Image& image)
{
    const rez::ImageData& part = *image.imageData;
    const size_t n = size_t(part.width) * size_t(part.height) * size_t(rez::GetBytesPerPixel(image.format));
    return std::string(reinterpret_cast<const char*>(part.pixels.Get()), n);
}

// A 5 x 3 24-bit bottom-up BMP with distinct pixels.
Bytes SampleBmp()
{
    imgtest::BmpSpec s;
    s.width = 5;
    s.height = 3;
    std::vector<std::vector<unsigned>> rows(3);
    for (unsigned i = 0; i < 15; ++i)
        rows[i / 5].push_back(i * 0x0B0D11 + 0x203040);
    s.pixels = imgtest::PackedRows(rows, 24);
    return imgtest::MakeBmp(s);
}

TEST(RezToolImages, InfoConvertAndDumpTgaBmpIco)
{
    const std::filesystem::path bmp = Temp("in.bmp"), tga = Temp("out.tga"), back = Temp("back.bmp"),
                                raw = Temp("out.raw"), ico = Temp("in.ico");
    const Bytes bmpBytes = SampleBmp();
    Write(bmp, bmpBytes);
    // An icon holding the same bitmap (height doubled, an empty mask).
    imgtest::BmpSpec entry;
    entry.width = 4;
    entry.height = 8;
    Bytes icon = { 0, 0, 1, 0, 1, 0, 4, 4, 0, 0, 1, 0, 24, 0 };
    Bytes data = imgtest::BmpInfoBlock(entry);
    data.resize(data.size() + 4 * 12 + 4 * 4, 0x7F);
    imgtest::Put32(icon, unsigned(data.size()));
    imgtest::Put32(icon, 22);
    imgtest::Append(icon, data);
    Write(ico, icon);

    RunResult r = RunTool("convert " + Quote(bmp) + " " + Quote(tga));
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunTool("convert " + Quote(tga) + " " + Quote(back));
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunTool("info " + Quote(bmp) + " " + Quote(tga) + " " + Quote(ico));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, bmp.string() + ": BMP 5x3 PF_RGBX8\n" + tga.string() + ": TGA 5x3 PF_RGBX8\n" + ico.string() +
                         ": ICO 4x4 PF_RGBA8\n");

    // The dumps of the original, the converted and the converted-back files
    // are the record the BMP loader makes, byte for byte.
    rez::LData_Image image("");
    ASSERT_TRUE(imgtest::LoadBytes<rez::LLoader_Image_BMP>(bmpBytes, image));
    const std::string expected = RecordBytes(image);
    ASSERT_EQ(expected.size(), 5u * 3u * 4u);
    for (const auto& file : { bmp, tga, back })
    {
        r = RunTool("dump " + Quote(file) + " " + Quote(raw));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(reztooltest::Slurp(raw), expected) << file;
        r = RunTool("dump " + Quote(file));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected) << file;
    }
    for (const auto& p : { bmp, tga, back, raw, ico })
        std::filesystem::remove(p);
}

TEST(RezToolImages, DumpReportsItsFailures)
{
    EXPECT_EQ(RunTool("dump").status, 2);
    EXPECT_EQ(RunTool("dump a b c").status, 2);
    EXPECT_EQ(RunTool("dump /nonexistent/file.bmp").status, 1);
    const std::filesystem::path bad = Temp("bad.bmp");
    Bytes file = SampleBmp();
    file[28] = 2; // bit count 2
    Write(bad, file);
    const RunResult r = RunTool("dump " + Quote(bad) + " " + Quote(Temp("never.raw")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("This bitmap specifies an unsupported color depth"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Temp("never.raw")));
    std::filesystem::remove(bad);
}

} // namespace
