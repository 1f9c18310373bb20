// The Radiance loader against stb_image's float reader, bit for bit, on files
// stb_image_write and ImageMagick write and on files assembled here (flat and
// run-length scanlines, runs and literal stretches of every length).
#include <gtest/gtest.h>

#include <cmath>

#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "HdrTestSupport.h"

namespace {

using hdrtest::Bytes;

void AppendBytes(void* context, void* data, int size)
{
    Bytes* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}

// Linear values over a wide range: dark, mid and very bright, some zero.
std::vector<float> Values(int width, int height)
{
    std::vector<float> v(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
            {
                const float t = float((x * 7 + y * 13 + c * 5) % 97) / 97.0f;
                float value = t * t * std::pow(2.0f, float((x + y) % 24) - 12.0f);
                if ((x + c) % 29 == 0)
                    value = 0.0f;
                v[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)] = value;
            }
    return v;
}

// Our record, as R, G, B, A, equals stb_image's floats bit for bit.
::testing::AssertionResult MatchesStb(const Bytes& file)
{
    int w = 0, h = 0, n = 0;
    float* peer = stbi_loadf_from_memory(file.data(), int(file.size()), &w, &h, &n, 4);
    if (!peer)
        return ::testing::AssertionFailure() << "stb_image refused the file: " << stbi_failure_reason();
    const hdrtest::Loaded ours = hdrtest::Load(file);
    std::vector<float> reordered;
    for (size_t i = 0; i < ours.floats.size(); i += 4)
        reordered.insert(reordered.end(),
                         { ours.floats[i + 3], ours.floats[i + 2], ours.floats[i + 1], ours.floats[i] });
    const bool same = ours.ok && ours.width == w && ours.height == h &&
                      hdrtest::SameBits(reordered.data(), peer, size_t(w) * size_t(h) * 4);
    stbi_image_free(peer);
    if (!same)
        return ::testing::AssertionFailure() << "differs from stb_image (" << w << "x" << h << ")";
    return ::testing::AssertionSuccess();
}

TEST(HdrConformance, FilesStbImageWriteAndAssembledFilesMatchStbImage)
{
    int compared = 0, identical = 0;
    auto check = [&](const std::string& label, const Bytes& file) {
        const ::testing::AssertionResult r = MatchesStb(file);
        EXPECT_TRUE(r) << label;
        ++compared;
        identical += bool(r);
    };
    // stb_image_write codes widths 8 to 32767 run-length, others flat.
    for (const auto& size : { std::pair<int, int>{ 1, 1 }, { 7, 3 }, { 8, 2 }, { 33, 17 }, { 300, 40 }, { 1000, 3 } })
    {
        const std::vector<float> values = Values(size.first, size.second);
        Bytes file;
        ASSERT_TRUE(stbi_write_hdr_to_func(AppendBytes, &file, size.first, size.second, 3, values.data()));
        check("stb_image_write " + std::to_string(size.first) + "x" + std::to_string(size.second), file);
    }
    // Our encoder, and flat files of widths a reader must not take for
    // run-length coded (stb_image reads a file flat when its first scanline is).
    for (int width : { 8, 127, 128, 129, 255, 256, 1024 })
    {
        const std::vector<hdrtest::Rgbe> pixels = hdrtest::Pixels(width, 6, unsigned(width));
        check("run-length " + std::to_string(width),
              hdrtest::Concat(hdrtest::Header(6, width), hdrtest::Scanlines(pixels, width, true)));
        check("flat " + std::to_string(width),
              hdrtest::Concat(hdrtest::Header(6, width), hdrtest::Scanlines(pixels, width, false)));
    }
    printf("assembled and stb_image_write: %d of %d identical to stb_image\n", identical, compared);
}

TEST(HdrConformance, FilesImageMagickWritesMatchStbImage)
{
    REQUIRE_IMAGEMAGICK();
    imgtest::ScratchDir scratch;
    ASSERT_FALSE(scratch.Path().empty());
    const char* sources[] = { "rose:", "logo: -resize 50%", "-size 64x9 gradient:black-white", "-size 5x4 xc:orange" };
    std::vector<std::string> commands;
    for (size_t i = 0; i < std::size(sources); ++i)
        commands.push_back(std::string(imgtest::ImageMagick()) + " " + sources[i] + " " +
                           imgtest::Quoted(scratch.Path() / (std::to_string(i) + ".hdr")));
    ASSERT_TRUE(imgtest::RunAll(commands));
    int identical = 0;
    for (size_t i = 0; i < std::size(sources); ++i)
    {
        const Bytes file = testcommon::ReadFileBytes(scratch.Path() / (std::to_string(i) + ".hdr"));
        const ::testing::AssertionResult r = MatchesStb(file);
        EXPECT_TRUE(r) << sources[i];
        identical += bool(r);
    }
    printf("made by ImageMagick: %d of %zu identical to stb_image\n", identical, std::size(sources));
}

} // namespace
