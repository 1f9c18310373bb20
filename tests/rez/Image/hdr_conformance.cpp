// The Radiance loader against stb_image's float reader, bit for bit, on files
// stb_image_write and ImageMagick write; and on files assembled here (flat and
// run-length scanlines, runs and literal stretches of every length) against
// the floats their pixels stand for, stb_image as a second opinion.
#include <gtest/gtest.h>

#include <cmath>

#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "HdrFiles.h"
#include "SecondOpinion.h"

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

// stb_image's floats of a file in our record's order A, B, G, R, or its reason
// for refusing the file.
struct StbFloats
{
    int width = 0, height = 0;
    std::vector<float> floats;
};

testcommon::PeerReading<StbFloats> StbRead(const Bytes& file)
{
    int w = 0, h = 0, n = 0;
    float* peer = stbi_loadf_from_memory(file.data(), int(file.size()), &w, &h, &n, 4);
    if (!peer)
        return testcommon::PeerReading<StbFloats>::Refused(stbi_failure_reason() ? stbi_failure_reason() : "");
    StbFloats out;
    out.width = w;
    out.height = h;
    for (size_t i = 0; i < size_t(w) * size_t(h) * 4; i += 4)
        out.floats.insert(out.floats.end(), { peer[i + 3], peer[i + 2], peer[i + 1], peer[i] });
    stbi_image_free(peer);
    return testcommon::PeerReading<StbFloats>::Of(std::move(out));
}

// Our record equals stb_image's floats bit for bit (files stb_image_write or
// ImageMagick wrote, where the peers are the reference).
::testing::AssertionResult MatchesStb(const Bytes& file)
{
    const testcommon::PeerReading<StbFloats> peer = StbRead(file);
    if (!peer.read)
        return ::testing::AssertionFailure() << "stb_image refused the file: " << peer.reason;
    const hdrtest::Loaded ours = hdrtest::Load(file);
    const bool same = ours.ok && ours.width == peer.value.width && ours.height == peer.value.height &&
                      ours.floats.size() == peer.value.floats.size() &&
                      hdrtest::SameBits(ours.floats.data(), peer.value.floats.data(), ours.floats.size());
    if (!same)
        return ::testing::AssertionFailure()
               << "differs from stb_image (" << peer.value.width << "x" << peer.value.height << ")";
    return ::testing::AssertionSuccess();
}

// An assembled file: our record holds the floats its pixels stand for
// (mantissa x 2^(exponent - 136), zero for exponent 0, alpha 1), bit for bit;
// stb_image is a second opinion.
void ExpectAssembled(const std::string& label, const Bytes& file, const std::vector<hdrtest::Rgbe>& pixels, int width,
                     int height)
{
    SCOPED_TRACE(label);
    std::vector<float> expected(pixels.size() * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        hdrtest::Expected(pixels[i], &expected[4 * i]);
    const hdrtest::Loaded ours = hdrtest::Load(file);
    ASSERT_TRUE(ours.ok);
    ASSERT_EQ(ours.width, width);
    ASSERT_EQ(ours.height, height);
    ASSERT_EQ(ours.floats.size(), expected.size());
    EXPECT_TRUE(hdrtest::SameBits(ours.floats.data(), expected.data(), expected.size()));
    const testcommon::PeerReading<StbFloats> peer = StbRead(file);
    if (testcommon::HasSecondOpinion(peer, "stb_image", "the assembled Radiance file \"" + label + "\""))
    {
        EXPECT_TRUE(peer.value.floats.size() == expected.size() &&
                    hdrtest::SameBits(peer.value.floats.data(), expected.data(), expected.size()))
            << "differs from stb_image";
    }
}

TEST(HdrConformance, FilesStbImageWriteMatchStbImageAndAssembledFilesGiveTheirPixels)
{
    int compared = 0, identical = 0;
    // stb_image_write codes widths 8 to 32767 run-length, others flat.
    for (const auto& size : { std::pair<int, int>{ 1, 1 }, { 7, 3 }, { 8, 2 }, { 33, 17 }, { 300, 40 }, { 1000, 3 } })
    {
        const std::vector<float> values = Values(size.first, size.second);
        Bytes file;
        ASSERT_TRUE(stbi_write_hdr_to_func(AppendBytes, &file, size.first, size.second, 3, values.data()));
        const ::testing::AssertionResult r = MatchesStb(file);
        EXPECT_TRUE(r) << "stb_image_write " + std::to_string(size.first) + "x" + std::to_string(size.second);
        ++compared;
        identical += bool(r);
    }
    printf("stb_image_write: %d of %d identical to stb_image\n", identical, compared);
    // Our encoder, and flat files of widths a reader must not take for
    // run-length coded (stb_image reads a file flat when its first scanline is).
    for (int width : { 8, 127, 128, 129, 255, 256, 1024 })
    {
        const std::vector<hdrtest::Rgbe> pixels = hdrtest::Pixels(width, 6, unsigned(width));
        ExpectAssembled("run-length " + std::to_string(width),
                        hdrtest::Concat(hdrtest::Header(6, width), hdrtest::Scanlines(pixels, width, true)), pixels,
                        width, 6);
        ExpectAssembled("flat " + std::to_string(width),
                        hdrtest::Concat(hdrtest::Header(6, width), hdrtest::Scanlines(pixels, width, false)), pixels,
                        width, 6);
    }
}

TEST(HdrConformance, FilesImageMagickWritesMatchStbImage)
{
    REQUIRE_MAGICK();
    const std::filesystem::path scratch = imgtest::TempDir();
    ASSERT_FALSE(scratch.empty());
    const char* sources[] = { "rose:", "logo: -resize 50%", "-size 64x9 gradient:black-white", "-size 5x4 xc:orange" };
    std::vector<std::string> commands;
    for (size_t i = 0; i < std::size(sources); ++i)
        commands.push_back(std::string(imgtest::MagickProgram()) + " " + sources[i] + " " +
                           imgtest::Quoted(scratch / (std::to_string(i) + ".hdr")));
    ASSERT_TRUE(imgtest::RunAll(commands));
    int identical = 0;
    for (size_t i = 0; i < std::size(sources); ++i)
    {
        const Bytes file = testcommon::ReadFileBytes(scratch / (std::to_string(i) + ".hdr"));
        const ::testing::AssertionResult r = MatchesStb(file);
        EXPECT_TRUE(r) << sources[i];
        identical += bool(r);
    }
    printf("made by ImageMagick: %d of %zu identical to stb_image\n", identical, std::size(sources));
}

} // namespace
