// Hand-made BMP files for the BMP and ICO tests: any header size (the OS/2
// core header included), palette, masks, pixel bytes and data offset.
#pragma once

#include "ImageTestSupport.h"

namespace imgtest {

struct BmpSpec
{
    unsigned headerSize = 40;
    int width = 1;
    int height = 1;
    unsigned bitCount = 24;
    unsigned compression = 0;
    unsigned colorsUsed = 0;
    std::vector<unsigned> palette; // 0x00RRGGBB
    std::vector<unsigned> masks;   // red, green, blue[, alpha]
    Bytes pixels;
    long dataOffset = -1; // -1: right after the palette
};

// The info header, masks and palette (what an icon entry holds before its pixels).
inline Bytes BmpInfoBlock(const BmpSpec& s)
{
    Bytes b;
    Put32(b, s.headerSize);
    if (s.headerSize == 12)
    {
        Put16(b, unsigned(s.width));
        Put16(b, unsigned(s.height));
        Put16(b, 1);
        Put16(b, s.bitCount);
    }
    else
    {
        Put32(b, unsigned(s.width));
        Put32(b, unsigned(s.height));
        Put16(b, 1);
        Put16(b, s.bitCount);
        Put32(b, s.compression);
        Put32(b, unsigned(s.pixels.size()));
        Put32(b, 2835);
        Put32(b, 2835);
        Put32(b, s.colorsUsed);
        Put32(b, 0);
        // Larger headers hold the masks from byte 40; the rest is zero.
        for (size_t i = 0; b.size() < s.headerSize; ++i)
            Put32(b, i < s.masks.size() ? s.masks[i] : 0);
        b.resize(s.headerSize);
        if (s.headerSize == 40 && s.compression == 3)
            for (size_t i = 0; i < 3; ++i)
                Put32(b, i < s.masks.size() ? s.masks[i] : 0);
    }
    for (unsigned c : s.palette)
    {
        Put8(b, c & 0xFF);
        Put8(b, (c >> 8) & 0xFF);
        Put8(b, (c >> 16) & 0xFF);
        if (s.headerSize != 12)
            Put8(b, 0);
    }
    return b;
}

inline Bytes MakeBmp(const BmpSpec& s)
{
    const Bytes info = BmpInfoBlock(s);
    Bytes b;
    Put8(b, 'B');
    Put8(b, 'M');
    Put32(b, unsigned(14 + info.size() + s.pixels.size()));
    Put32(b, 0);
    Put32(b, s.dataOffset >= 0 ? unsigned(s.dataOffset) : unsigned(14 + info.size()));
    Append(b, info);
    if (s.dataOffset > long(b.size()))
        b.resize(size_t(s.dataOffset), 0xAB);
    Append(b, s.pixels);
    return b;
}

// Stored rows of 'bitCount' indices or values, each padded to 4 bytes.
inline Bytes PackedRows(const std::vector<std::vector<unsigned>>& rows, unsigned bitCount)
{
    Bytes b;
    for (const auto& row : rows)
    {
        Bytes r;
        unsigned acc = 0, bits = 0;
        for (unsigned v : row)
        {
            if (bitCount < 8)
            {
                acc = acc << bitCount | v;
                bits += bitCount;
                if (bits == 8)
                {
                    Put8(r, acc);
                    acc = bits = 0;
                }
            }
            else
                for (unsigned k = 0; k < bitCount / 8; ++k)
                    Put8(r, (v >> (8 * k)) & 0xFF);
        }
        if (bits)
            Put8(r, acc << (8 - bits));
        while (r.size() % 4)
            Put8(r, 0);
        Append(b, r);
    }
    return b;
}

} // namespace imgtest
