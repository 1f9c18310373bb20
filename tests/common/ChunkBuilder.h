// The one builder of PNG-family fixtures for the tests: big-endian fields,
// chunks with their CRC (from zlib, an independent implementation), the two
// signatures, a chunk-by-chunk file builder, splitting a file back into its
// chunks, and zlib streams of filtered rows.
#pragma once

#include <zlib.h>

#include <string>
#include <vector>

namespace testcommon {

typedef std::vector<unsigned char> Bytes;

inline void PutBE32(Bytes& out, unsigned int v)
{
    out.push_back((unsigned char)(v >> 24));
    out.push_back((unsigned char)(v >> 16));
    out.push_back((unsigned char)(v >> 8));
    out.push_back((unsigned char)v);
}

inline unsigned int GetBE32(const unsigned char* p)
{
    return (unsigned int)p[0] << 24 | (unsigned int)p[1] << 16 | (unsigned int)p[2] << 8 | p[3];
}

// Appends one chunk: length, type, data and the CRC over type and data
// (deliberately wrong when goodCrc is false).
inline void AddChunk(Bytes& out, const char* type, const Bytes& data, bool goodCrc = true)
{
    PutBE32(out, (unsigned int)data.size());
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const unsigned int crc = (unsigned int)crc32(0, out.data() + typeAt, (uInt)(4 + data.size()));
    PutBE32(out, goodCrc ? crc : crc ^ 1);
}

inline Bytes PngSignature()
{
    return Bytes{ 137, 80, 78, 71, 13, 10, 26, 10 };
}

inline Bytes JngSignature()
{
    return Bytes{ 139, 74, 78, 71, 13, 10, 26, 10 };
}

// A file built chunk by chunk after its signature.
struct ChunkFileBuilder
{
    Bytes bytes;

    explicit ChunkFileBuilder(const Bytes& signature) : bytes(signature) {}

    ChunkFileBuilder& Chunk(const char* type, const Bytes& data, bool goodCrc = true)
    {
        AddChunk(bytes, type, data, goodCrc);
        return *this;
    }
    ChunkFileBuilder& End() { return Chunk("IEND", {}); }
};

struct Chunk
{
    std::string type;
    Bytes data;
};

// The chunks after the signature; stops at the first chunk that does not fit.
inline std::vector<Chunk> SplitChunks(const Bytes& file)
{
    std::vector<Chunk> chunks;
    size_t p = 8;
    while (p + 12 <= file.size())
    {
        const unsigned int n = GetBE32(&file[p]);
        if (p + 12 + n > file.size())
            break;
        Chunk c;
        c.type.assign((const char*)&file[p + 4], 4);
        c.data.assign(file.begin() + p + 8, file.begin() + p + 8 + n);
        chunks.push_back(c);
        p += 12 + n;
    }
    return chunks;
}

// The chunk types of a file in order, separated by spaces ("JHDR JDAT IEND").
inline std::string ChunkOrder(const Bytes& file)
{
    std::string order;
    for (const Chunk& c : SplitChunks(file))
        order += (order.empty() ? "" : " ") + c.type;
    return order;
}

// A zlib stream (header, Deflate, Adler-32) of the given filtered rows.
inline Bytes Zlib(const Bytes& raw, int level = 9)
{
    uLongf n = compressBound((uLong)raw.size());
    Bytes out(n);
    compress2(out.data(), &n, raw.data(), (uLong)raw.size(), level);
    out.resize(n);
    return out;
}

} // namespace testcommon
