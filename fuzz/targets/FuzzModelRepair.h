// Shared by the model fuzz targets: a binary model with every array CRC made
// to match, so mutations reach the reader's handling of counts, strings and
// arrays instead of stopping at the first checksum. The layout is walked as
// the reader walks it; a walk that runs off the input leaves the rest alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kor/Utils/UBytes.h"
#include "kor/Utils/UCompressor.h"

namespace fuzzsupport {

inline void RepairModelCrcs(std::vector<uint8_t>& m)
{
    if (m.size() < 16 || std::memcmp(m.data(), "k7mdl_b", 7) != 0)
        return;
    size_t at = 12;
    auto u32 = [&](uint32_t& v) {
        if (at + 4 > m.size())
            return false;
        v = kor::LoadLE32(&m[at]);
        at += 4;
        return true;
    };
    auto skip = [&](uint64_t n) {
        if (n > m.size() - at)
            return false;
        at += size_t(n);
        return true;
    };
    auto array = [&](uint64_t bytes) {
        if (bytes > m.size() || at + bytes + 4 > m.size())
            return false;
        kor::StoreLE32(&m[at + bytes], kor::Crc32(0, (unsigned int)bytes, &m[at]));
        at += size_t(bytes) + 4;
        return true;
    };
    uint32_t bones = 0, meshes = 0, n = 0;
    if (!u32(bones))
        return;
    for (uint32_t i = 0; i < bones; ++i)
        if (!skip(4) || !u32(n) || !skip(n) || !u32(n) || !skip(n) || !skip(72 + 48))
            return;
    if (!u32(meshes))
        return;
    for (uint32_t i = 0; i < meshes; ++i)
    {
        uint32_t V = 0, N = 0, T = 0, W = 0;
        if (!skip(4) || !u32(V) || !u32(N) || !u32(T) || !u32(W) || !u32(n) || !skip(n) || !u32(n) || !skip(n) ||
            !skip(72))
            return;
        if (!array(uint64_t(V) * 12) || !array(uint64_t(V) * 12))
            return;
        if (T && !array(uint64_t(T) * V * 8))
            return;
        if (W && (!array(uint64_t(V) * 4) || !array(uint64_t(W) * 8)))
            return;
        if (!array(uint64_t(N) * 12))
            return;
    }
}

} // namespace fuzzsupport
