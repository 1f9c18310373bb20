// The PNG loader against libpng on the PNG suite and the benchmark photos:
// every valid file decodes to libpng's samples (converted to the record
// layout), every corrupt file is refused with at most one warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "PngFiles.h"
#include "TestData.h"
#include "rez/Image/LLoader_Image_PNG.h"
#include "rez/Image/LRegistry_Image.h"

namespace {

// Directory iteration has no fixed order, so the paths are sorted to make runs and their failure
// output repeatable. Subdirectories are not searched, and the extension must be exactly ".png".
std::vector<std::filesystem::path> PngFiles(const std::filesystem::path& dir)
{
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".png")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Loads through the registry, as callers do, and compares with libpng.
::testing::AssertionResult MatchesLibpng(const std::filesystem::path& path)
{
    const std::vector<unsigned char> file = testcommon::ReadFileBytes(path);
    const pngtest::Decoded expected = pngtest::ReferenceDecode(file);
    if (!expected.ok)
        return ::testing::AssertionFailure() << "libpng refused " << path;
    // The stream reads from the bytes in file, which therefore has to stay alive until the load is
    // done.
    kor::UStream_MemoryInput stream(file.data(), file.size());
    rez::LData_Image image("");
    if (!rez::LoadImage(stream, image))
        return ::testing::AssertionFailure() << "load failed: " << path;
    // Format and size are compared before the samples, so a wrong header result gets its own
    // message instead of a vague pixel mismatch.
    if (image.format != expected.format || image.imageData->width != expected.width ||
        image.imageData->height != expected.height)
        return ::testing::AssertionFailure() << "format or size differs: " << path;
    if (pngtest::RecordPixels(image) != expected.pixels)
        return ::testing::AssertionFailure() << "pixels differ: " << path;
    return ::testing::AssertionSuccess();
}

TEST(PngSuite, ValidFilesMatchLibpngAndCorruptFilesAreRefused)
{
    REQUIRE_TESTDATA("pngsuite", dir);
    int valid = 0, identical = 0, corrupt = 0, refused = 0;
    for (const auto& path : PngFiles(dir))
    {
        const std::string name = path.filename().string();
        // The suite marks its corrupt files with a leading x in the name.
        if (name[0] != 'x')
        {
            ++valid;
            const ::testing::AssertionResult r = MatchesLibpng(path);
            EXPECT_TRUE(r);
            // A mismatch adds 0 here, so the summary line shows how many files differ and not
            // merely that some do.
            identical += bool(r);
            continue;
        }
        ++corrupt;
        const std::vector<unsigned char> file = testcommon::ReadFileBytes(path);
        kor::UStream_MemoryInput stream(file.data(), file.size());
        rez::LData_Image image("");
        rez::LLoader_Image_PNG loader;
        // A new recorder for each file keeps one file's messages out of the next file's count.
        pngtest::WarningRecorder log;
        // The PNG loader is called directly, because the registry would find no loader for a file
        // with a damaged signature and the refusal under test would not run.
        const bool loaded = loader.Load(stream, image, 0);
        EXPECT_FALSE(loaded) << name;
        EXPECT_LE(log.messages.size(), 1u) << name;
        refused += !loaded && log.messages.size() <= 1;
    }
    printf("%d of %d valid identical, %d of %d corrupt refused\n", identical, valid, refused, corrupt);
    // Without these two counts, an empty or half-copied directory would pass with nothing checked.
    EXPECT_GT(valid, 150);
    EXPECT_EQ(corrupt, 14);
}

TEST(PngSuite, LoadInfoAgreesWithLoad)
{
    REQUIRE_TESTDATA("pngsuite", dir);
    rez::LLoader_Image_PNG loader;
    for (const auto& path : PngFiles(dir))
    {
        if (path.filename().string()[0] == 'x')
            continue;
        const std::vector<unsigned char> file = testcommon::ReadFileBytes(path);
        // Each call gets its own stream, since the second one would otherwise start where the
        // first stopped reading.
        kor::UStream_MemoryInput a(file.data(), file.size()), b(file.data(), file.size());
        rez::LData_Image info(""), full("");
        ASSERT_TRUE(loader.LoadInfo(a, info, 0)) << path;
        ASSERT_TRUE(loader.Load(b, full, 0)) << path;
        EXPECT_EQ(info.format, full.format);
        EXPECT_EQ(info.imageData->width, full.imageData->width);
        EXPECT_EQ(info.imageData->height, full.imageData->height);
        // LoadInfo creates the part with its size but must leave the pixel array null.
        EXPECT_EQ(info.imageData->pixels.Get(), nullptr);
    }
}

TEST(PngBench, PhotosAndScreenshotsMatchLibpng)
{
    REQUIRE_TESTDATA("bench", dir);
    int n = 0;
    for (const auto& path : PngFiles(dir))
    {
        EXPECT_TRUE(MatchesLibpng(path));
        ++n;
    }
    // The loop checks nothing when the directory is empty, so a minimum number of files is
    // required.
    EXPECT_GE(n, 12);
}

} // namespace
