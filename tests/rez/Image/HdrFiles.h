// Radiance fixtures assembled by the tests: a header, flat scanlines and
// run-length scanlines from a small encoder of our own (runs and literal
// stretches of every length), and the loader's record as plain floats.
#pragma once

#include <cmath>
#include <cstring>
#include <string>

#include "ImageTestSupport.h"
#include "rez/Image/LLoader_Image_HDR.h"

namespace hdrtest {

using imgtest::Bytes;

// One pixel's R, G, B, E bytes.
struct Rgbe
{
    unsigned char r, g, b, e;
};

inline std::string Header(int height, int width, const std::string& extra = "")
{
    return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n" + extra + "\n-Y " + std::to_string(height) + " +X " +
           std::to_string(width) + "\n";
}

inline Bytes Concat(const std::string& header, const Bytes& data)
{
    Bytes out(header.begin(), header.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline void PutFlat(Bytes& out, const Rgbe* line, int width)
{
    for (int x = 0; x < width; ++x)
    {
        out.push_back(line[x].r);
        out.push_back(line[x].g);
        out.push_back(line[x].b);
        out.push_back(line[x].e);
    }
}

// One component plane: runs of three or more equal bytes as runs (at most
// 127), everything else as literal stretches (at most 128).
inline void PutPlane(Bytes& out, const std::vector<unsigned char>& v)
{
    size_t x = 0;
    while (x < v.size())
    {
        size_t run = 1;
        while (x + run < v.size() && run < 127 && v[x + run] == v[x])
            ++run;
        if (run >= 3)
        {
            out.push_back((unsigned char)(128 + run));
            out.push_back(v[x]);
            x += run;
            continue;
        }
        size_t start = x, n = 0;
        while (x < v.size() && n < 128)
        {
            if (x + 2 < v.size() && v[x] == v[x + 1] && v[x] == v[x + 2])
                break;
            ++x;
            ++n;
        }
        out.push_back((unsigned char)n);
        out.insert(out.end(), v.begin() + long(start), v.begin() + long(start + n));
    }
}

inline void PutRunLength(Bytes& out, const Rgbe* line, int width)
{
    out.push_back(2);
    out.push_back(2);
    out.push_back((unsigned char)(width >> 8));
    out.push_back((unsigned char)(width & 0xff));
    for (int c = 0; c < 4; ++c)
    {
        std::vector<unsigned char> plane(static_cast<size_t>(width));
        for (int x = 0; x < width; ++x)
        {
            const Rgbe& p = line[x];
            plane[size_t(x)] = c == 0 ? p.r : c == 1 ? p.g : c == 2 ? p.b : p.e;
        }
        PutPlane(out, plane);
    }
}

// Pixels with long runs, short runs and noise, and some zero exponents.
inline std::vector<Rgbe> Pixels(int width, int height, unsigned seed = 1)
{
    std::vector<Rgbe> v(size_t(width) * size_t(height));
    unsigned state = seed * 2654435761u + 7;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            state = state * 1103515245u + 12345u;
            const unsigned noise = state >> 16;
            Rgbe& p = v[size_t(y) * size_t(width) + size_t(x)];
            const bool flat = (x / 17 + y) % 3 == 0;
            p.r = (unsigned char)(flat ? 200 : 128 + noise % 128);
            p.g = (unsigned char)(flat ? 100 : noise % 256);
            p.b = (unsigned char)((x / 5) * 9);
            p.e = (unsigned char)(noise % 23 == 0 ? 0 : flat ? 130 : 120 + (x + y) % 20);
        }
    // Exponents at the edges of the float range.
    if (!v.empty())
        v[0] = { 255, 255, 255, 1 };
    if (v.size() > 1)
        v[1] = { 1, 2, 3, 255 };
    return v;
}

// The whole pixel data, each scanline run-length coded when 'runLength' is set.
inline Bytes Scanlines(const std::vector<Rgbe>& pixels, int width, bool runLength)
{
    Bytes out;
    for (size_t at = 0; at < pixels.size(); at += size_t(width))
    {
        if (runLength)
            PutRunLength(out, &pixels[at], width);
        else
            PutFlat(out, &pixels[at], width);
    }
    return out;
}

// The floats a correct reader gives for one pixel, in the record's order
// A, B, G, R.
inline void Expected(const Rgbe& p, float* to)
{
    const float f = p.e == 0 ? 0.0f : std::ldexp(1.0f, int(p.e) - 136);
    to[0] = 1.0f;
    to[1] = p.e == 0 ? 0.0f : float(p.b) * f;
    to[2] = p.e == 0 ? 0.0f : float(p.g) * f;
    to[3] = p.e == 0 ? 0.0f : float(p.r) * f;
}

struct Loaded
{
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<float> floats; // A, B, G, R per pixel
    std::vector<std::string> messages;
};

inline Loaded Load(const Bytes& file, const char* name = "test.hdr")
{
    Loaded l;
    imgtest::NamedInput stream(file, name);
    rez::LData_Image image("");
    imgtest::WarningRecorder log;
    l.ok = rez::LLoader_Image_HDR().Load(stream, image, 0);
    l.messages = log.messages;
    if (l.ok)
    {
        EXPECT_EQ(image.format, rez::PF_RGBA32F);
        l.width = image.imageData->width;
        l.height = image.imageData->height;
        l.floats.resize(size_t(l.width) * size_t(l.height) * 4);
        std::memcpy(l.floats.data(), image.imageData->pixels.Get(), l.floats.size() * sizeof(float));
    }
    return l;
}

// True when the floats are the same bits.
inline bool SameBits(const float* a, const float* b, size_t count)
{
    return std::memcmp(a, b, count * sizeof(float)) == 0;
}

} // namespace hdrtest
