// Helpers shared by the Deflate tests: zlib as the second opinion (raw
// streams, window bits -15) and the real inputs (PNG image data, text).
#pragma once

#include "tests/common/TestData.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace deflate_test {

typedef std::vector<unsigned char> Bytes;

inline Bytes ZlibDeflate(const Bytes& in, int level, int strategy = Z_DEFAULT_STRATEGY)
{
    z_stream s{};
    deflateInit2(&s, level, Z_DEFLATED, -15, 8, strategy);
    Bytes out(deflateBound(&s, uLong(in.size())) + 16);
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = uInt(in.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Raw inflate; false unless the stream ends properly.
inline bool ZlibInflate(const unsigned char* data, size_t size, size_t expectedSize, Bytes& out)
{
    z_stream s{};
    if (inflateInit2(&s, -15) != Z_OK)
        return false;
    out.assign(expectedSize + 1, 0);
    s.next_in = const_cast<Bytef*>(data);
    s.avail_in = uInt(size);
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    const int r = inflate(&s, Z_FINISH);
    out.resize(s.total_out);
    inflateEnd(&s);
    return r == Z_STREAM_END;
}

// The concatenated IDAT data of a PNG file (a zlib stream), empty if none.
inline Bytes ReadIdat(const std::filesystem::path& path)
{
    const Bytes png = testcommon::ReadFileBytes(path);
    Bytes idat;
    for (size_t p = 8; p + 12 <= png.size();)
    {
        const size_t len = (size_t(png[p]) << 24) | (size_t(png[p + 1]) << 16) | (size_t(png[p + 2]) << 8) | png[p + 3];
        if (p + 12 + len > png.size())
            break;
        if (memcmp(&png[p + 4], "IDAT", 4) == 0)
            idat.insert(idat.end(), png.begin() + ptrdiff_t(p + 8), png.begin() + ptrdiff_t(p + 8 + len));
        p += 12 + len;
    }
    return idat;
}

// The image data of a PNG as zlib inflates it (filtered scanlines).
inline Bytes ReadImageData(const std::filesystem::path& path)
{
    const Bytes idat = ReadIdat(path);
    Bytes out;
    z_stream s{};
    if (idat.size() < 2 || inflateInit(&s) != Z_OK)
        return out;
    s.next_in = const_cast<Bytef*>(idat.data());
    s.avail_in = uInt(idat.size());
    int r = Z_OK;
    unsigned char chunk[65536];
    while (r == Z_OK)
    {
        s.next_out = chunk;
        s.avail_out = sizeof(chunk);
        r = inflate(&s, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof(chunk) - s.avail_out));
    }
    inflateEnd(&s);
    if (r != Z_STREAM_END)
        out.clear();
    return out;
}

// The PNGs of the shared benchmark folder (empty when it is absent).
inline std::vector<std::filesystem::path> BenchImages()
{
    std::vector<std::filesystem::path> files;
    const std::filesystem::path dir = testcommon::TestDataDir();
    if (dir.empty() || !std::filesystem::exists(dir / "bench"))
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "bench"))
        if (entry.path().extension() == ".png")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Text: this repository's own C++ sources under kor/, concatenated.
inline Bytes SourceText()
{
    Bytes text;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testcommon::SourceDir() / "kor"))
        if (entry.is_regular_file() && (entry.path().extension() == ".h" || entry.path().extension() == ".cpp"))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files)
    {
        const Bytes b = testcommon::ReadFileBytes(f);
        text.insert(text.end(), b.begin(), b.end());
    }
    return text;
}

} // namespace deflate_test
