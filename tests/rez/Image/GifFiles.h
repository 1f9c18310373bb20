// GIF fixtures assembled by the tests (screen, colour tables, extensions,
// several images, offsets, interlace, a plain LZW encoder that can keep coding
// with a full table) and giflib as the second opinion: its indices and colour
// maps placed on the screen the way the loader's record shows a GIF.
#pragma once

#include <gif_lib.h>

#include <cstring>
#include <unordered_map>

#include "ImageTestSupport.h"

namespace giftest {

using imgtest::Bytes;
using imgtest::Put16;

struct Frame
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    Bytes localTable;         // R, G, B triplets; empty: no local table
    std::vector<int> indices; // width x height, image rows top-down
    int minCodeSize = 8;
    bool clearWhenFull = true; // false: keep coding with the full table
    int blockSize = 255;
    Bytes before; // raw bytes (extensions) written before the image
};

struct File
{
    const char* version = "89a";
    int width = 0;
    int height = 0;
    Bytes globalTable; // R, G, B triplets; empty: none
    int background = 0;
    std::vector<Frame> frames;
};

// The size exponent of a table of 2, 4, ... 256 entries.
inline int TableExponent(const Bytes& table)
{
    const size_t entries = table.size() / 3;
    int e = 0;
    while ((2u << e) < entries)
        ++e;
    return e;
}

// Least-significant-bit-first LZW as GIF codes it. The encoder follows the
// decoder's table (one entry behind its own) to know each code's width.
inline Bytes LzwEncode(const std::vector<int>& indices, int minSize, bool clearWhenFull)
{
    const int clear = 1 << minSize;
    const int end = clear + 1;
    Bytes out;
    unsigned long long acc = 0;
    int bits = 0;
    int size = minSize + 1;      // the decoder's code size
    int decoderNext = clear + 2; // the decoder's next free code
    int sinceClear = 0;
    auto put = [&](int code) {
        acc |= (unsigned long long)code << bits;
        bits += size;
        while (bits >= 8)
        {
            out.push_back((unsigned char)(acc & 0xff));
            acc >>= 8;
            bits -= 8;
        }
        if (code == clear)
        {
            size = minSize + 1;
            decoderNext = clear + 2;
            sinceClear = 0;
            return;
        }
        if (code == end)
            return;
        if (++sinceClear > 1 && decoderNext < 4096)
            ++decoderNext;
        if (decoderNext >= (1 << size) && size < 12)
            ++size;
    };

    std::unordered_map<int, int> table;
    int next = clear + 2;
    put(clear);
    if (!indices.empty())
    {
        int prefix = indices[0];
        for (size_t i = 1; i < indices.size(); ++i)
        {
            const int key = prefix * 4096 + indices[i];
            auto found = table.find(key);
            if (found != table.end())
            {
                prefix = found->second;
                continue;
            }
            put(prefix);
            if (next < 4096)
                table[key] = next++;
            if (next == 4096 && clearWhenFull)
            {
                put(clear);
                table.clear();
                next = clear + 2;
            }
            prefix = indices[i];
        }
        put(prefix);
    }
    put(end);
    if (bits > 0)
        out.push_back((unsigned char)(acc & 0xff));
    return out;
}

// Data sub-blocks of at most 'blockSize' bytes and the zero length byte.
inline void PutSubBlocks(Bytes& out, const Bytes& data, int blockSize)
{
    for (size_t at = 0; at < data.size(); at += size_t(blockSize))
    {
        const size_t n = std::min(data.size() - at, size_t(blockSize));
        out.push_back((unsigned char)n);
        out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + n));
    }
    out.push_back(0);
}

inline Bytes Extension(int label, const Bytes& data)
{
    Bytes out = { 0x21, (unsigned char)label };
    PutSubBlocks(out, data, 255);
    return out;
}

// Graphic control extension with a transparent index.
inline Bytes GraphicControl(int transparentIndex)
{
    return Extension(0xf9, { 0x01, 0x0a, 0x00, (unsigned char)transparentIndex });
}

// Image rows in the order an interlaced image stores them.
inline std::vector<int> InterlacedRows(int height)
{
    std::vector<int> rows;
    const int start[4] = { 0, 4, 2, 1 };
    const int step[4] = { 8, 8, 4, 2 };
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass])
            rows.push_back(y);
    return rows;
}

// The code data of a frame, before it is cut into sub-blocks.
inline Bytes FrameCodes(const Frame& f)
{
    std::vector<int> stored = f.indices;
    if (f.interlaced)
    {
        stored.clear();
        for (int y : InterlacedRows(f.height))
            stored.insert(stored.end(), f.indices.begin() + long(y) * f.width,
                          f.indices.begin() + long(y + 1) * f.width);
    }
    return LzwEncode(stored, f.minCodeSize, f.clearWhenFull);
}

inline Bytes Build(const File& file)
{
    Bytes out;
    for (const char c : std::string("GIF") + file.version)
        out.push_back((unsigned char)c);
    Put16(out, file.width);
    Put16(out, file.height);
    out.push_back((unsigned char)(file.globalTable.empty() ? 0x70 : 0xf0 | TableExponent(file.globalTable)));
    out.push_back((unsigned char)file.background);
    out.push_back(0);
    out.insert(out.end(), file.globalTable.begin(), file.globalTable.end());
    for (const Frame& f : file.frames)
    {
        out.insert(out.end(), f.before.begin(), f.before.end());
        out.push_back(0x2c);
        Put16(out, f.left);
        Put16(out, f.top);
        Put16(out, f.width);
        Put16(out, f.height);
        int flags = f.interlaced ? 0x40 : 0;
        if (!f.localTable.empty())
            flags |= 0x80 | TableExponent(f.localTable);
        out.push_back((unsigned char)flags);
        out.insert(out.end(), f.localTable.begin(), f.localTable.end());
        out.push_back((unsigned char)f.minCodeSize);
        PutSubBlocks(out, FrameCodes(f), f.blockSize);
    }
    out.push_back(0x3b);
    return out;
}

// A table of 'entries' distinct colours.
inline Bytes Palette(int entries, int seed = 0)
{
    Bytes t;
    for (int i = 0; i < entries; ++i)
    {
        t.push_back((unsigned char)(i * 37 + seed * 11 + 5));
        t.push_back((unsigned char)(i * 101 + seed * 53 + 17));
        t.push_back((unsigned char)(255 - i * 13 - seed * 7));
    }
    return t;
}

// Indices of a pattern with some repetition and some noise.
inline std::vector<int> Pattern(int width, int height, int colours, unsigned seed = 1)
{
    std::vector<int> v(size_t(width) * size_t(height));
    unsigned state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            state = state * 1103515245u + 12345u;
            const int noise = (state >> 16) % 7 == 0 ? int((state >> 8) % unsigned(colours)) : 0;
            v[size_t(y) * size_t(width) + size_t(x)] = ((x / 3 + y / 2) + noise) % colours;
        }
    return v;
}

// ---- giflib as the reference ---------------------------------------------------

struct MemoryReader
{
    const Bytes* bytes;
    size_t at;
};

inline int ReadFromMemory(GifFileType* gif, GifByteType* to, int count)
{
    MemoryReader* r = static_cast<MemoryReader*>(gif->UserData);
    const size_t n = std::min(size_t(count), r->bytes->size() - r->at);
    std::memcpy(to, r->bytes->data() + r->at, n);
    r->at += n;
    return int(n);
}

struct Composed
{
    bool ok = false;
    int width = 0;
    int height = 0;
    Bytes pixels; // PF_RGBX8: 255, B, G, R
};

// giflib's first image placed on its screen: the background colour (global
// entry at the background index, black without one) where the image is not,
// indices beyond the image's colour map black.
inline Composed GiflibCompose(const Bytes& file)
{
    Composed c;
    MemoryReader reader = { &file, 0 };
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &error);
    if (!gif)
        return c;
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1)
    {
        DGifCloseFile(gif, &error);
        return c;
    }
    c.width = gif->SWidth;
    c.height = gif->SHeight;
    auto colour = [](const ColorMapObject* map, int i, unsigned char* to) {
        to[0] = 255;
        to[1] = to[2] = to[3] = 0;
        if (map && i >= 0 && i < map->ColorCount)
        {
            to[1] = map->Colors[i].Blue;
            to[2] = map->Colors[i].Green;
            to[3] = map->Colors[i].Red;
        }
    };
    c.pixels.resize(size_t(c.width) * size_t(c.height) * 4);
    for (size_t i = 0; i < size_t(c.width) * size_t(c.height); ++i)
        colour(gif->SColorMap, gif->SBackGroundColor, &c.pixels[i * 4]);
    const SavedImage& image = gif->SavedImages[0];
    const GifImageDesc& d = image.ImageDesc;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    for (int y = 0; y < d.Height; ++y)
        for (int x = 0; x < d.Width; ++x)
        {
            const int sx = d.Left + x, sy = d.Top + y;
            if (sx >= c.width || sy >= c.height)
                continue;
            colour(map, image.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)],
                   &c.pixels[(size_t(sy) * size_t(c.width) + size_t(sx)) * 4]);
        }
    c.ok = true;
    DGifCloseFile(gif, &error);
    return c;
}

} // namespace giftest
