// Finds the test data that is not ours (../shared/testdata beside the checkout)
// and lets a test skip itself with a reason when that folder is absent.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef KOR_SOURCE_DIR
#include "TestPaths.h"
#define KOR_SOURCE_DIR testcommon::BuildPath("KOR_SOURCE_DIR")
#endif

namespace testcommon {

// The shared test data folder, or an empty path when it does not exist.
// KOR_TESTDATA overrides the location.
inline std::filesystem::path TestDataDir()
{
    if (const char* env = std::getenv("KOR_TESTDATA"))
        return std::filesystem::exists(env) ? std::filesystem::path(env) : std::filesystem::path();
    std::filesystem::path p = std::filesystem::path(KOR_SOURCE_DIR) / ".." / "shared" / "testdata";
    return std::filesystem::exists(p) ? std::filesystem::canonical(p) : std::filesystem::path();
}

// The folder of this repository's own sources (for fixtures kept in the tree).
inline std::filesystem::path SourceDir()
{
    return std::filesystem::path(KOR_SOURCE_DIR);
}

inline std::vector<unsigned char> ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace testcommon

// Skips the current test when the shared test data (or a subfolder of it) is absent.
#define REQUIRE_TESTDATA(subfolder, outPath)                                                                           \
    std::filesystem::path outPath = testcommon::TestDataDir();                                                         \
    if (outPath.empty() || !std::filesystem::exists(outPath / (subfolder)))                                            \
        GTEST_SKIP() << "test data folder ../shared/testdata/" << (subfolder) << " is absent";                         \
    outPath /= (subfolder)
