// Shared pieces of the font tests: the expected data that fontTools gives for
// a font (written into the build tree by tests/rez/fonts/font_oracle.py), a
// face opened on bytes in memory, the fixture fonts the build makes with
// fontTools, and segment comparison.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TestData.h"
#include "kor/Utils/UStream_Memory.h"
#include "rez/Font/LFont_OTF_Face.h"

namespace fonttest {

// Where the build put the expected data and the fixture fonts.
inline std::filesystem::path GeneratedDir() { return std::filesystem::path(FONT_GENERATED_DIR); }

// Skips the test, with the reason, when the build could not run fontTools.
#define REQUIRE_FONT_PYTHON()                                                                      \
    if (std::string(FONT_PYTHON_MISSING).size())                                                   \
    GTEST_SKIP() << FONT_PYTHON_MISSING

// A generated file of the build tree; skips the test when it is not there.
#define REQUIRE_GENERATED(name, outPath)                                                           \
    REQUIRE_FONT_PYTHON();                                                                         \
    const std::filesystem::path outPath = fonttest::GeneratedDir() / (name);                       \
    if (!std::filesystem::exists(outPath))                                                         \
    GTEST_SKIP() << outPath << " was not generated (shared font data absent at configure time?)"

// A segment's control points, x then y, flattened.
typedef std::vector<double> Segment;
typedef std::vector<Segment> Contour;
typedef std::vector<Contour> Outline;

// Expected values parsed from one binary file. Load fills the fields front to back, so after a
// false return some of them may already hold data; use them only when it returned true.
struct Oracle
{
    // degree holds for each segment in the file and fixes its size: degree + 1 points of two
    // coordinates.
    unsigned numGlyphs = 0, unitsPerEm = 0, degree = 0;
    std::vector<uint16_t> cmap;
    bool vertical = false;
    // One (advance, side bearing) pair per glyph, indexed by glyph number. vmtx stays empty unless
    // vertical is set.
    std::vector<std::pair<int, int>> hmtx, vmtx;
    std::vector<Outline> glyphs;

    bool Load(const std::filesystem::path& path)
    {
        const std::vector<unsigned char> b = testcommon::ReadFileBytes(path);
        size_t at = 0;
        // A read past the end gives 0 but still moves the position, so the size check at the end
        // of Load notices the shortfall. memcpy takes the host's byte order, which must be
        // little-endian to agree with the low-byte-first assembly of cmap.
        auto u32 = [&]() {
            uint32_t v = 0;
            if (at + 4 <= b.size())
                memcpy(&v, &b[at], 4);
            at += 4;
            return v;
        };
        auto f64 = [&]() {
            double v = 0;
            if (at + 8 <= b.size())
                memcpy(&v, &b[at], 8);
            at += 8;
            return v;
        };
        if (b.size() < 16 || memcmp(b.data(), "FOR1", 4) != 0)
            return false;
        at = 4;
        numGlyphs = u32();
        unitsPerEm = u32();
        degree = u32();
        cmap.resize(65536);
        for (unsigned i = 0; i < 65536; ++i, at += 2)
            cmap[i] = uint16_t(b[at] | b[at + 1] << 8);
        vertical = u32() != 0;
        // The first pass fills hmtx; a second block of the same layout follows only for a vertical
        // font and goes to vmtx.
        for (int pass = 0; pass < (vertical ? 2 : 1); ++pass)
            for (unsigned g = 0; g < numGlyphs; ++g)
            {
                // The values are stored as 32-bit two's complement, so the cast brings back
                // negative ones: 0xFFFFFFFF becomes -1.
                const int adv = int(u32());
                const int sb = int(u32());
                (pass ? vmtx : hmtx).push_back({ adv, sb });
            }
        glyphs.resize(numGlyphs);
        // Quadratic segments take (2 + 1) * 2 = 6 doubles, cubic ones (3 + 1) * 2 = 8.
        const unsigned perSegment = (degree + 1) * 2;
        // Once the position has passed the end, later counts read as 0 and this loop stops,
        // leaving the remaining glyphs empty.
        for (unsigned g = 0; g < numGlyphs && at <= b.size(); ++g)
        {
            glyphs[g].resize(u32());
            for (Contour& c : glyphs[g])
            {
                c.resize(u32());
                for (Segment& s : c)
                {
                    s.resize(perSegment);
                    for (double& v : s)
                        v = f64();
                }
            }
        }
        // Equality rejects both glyph data that ends early, where the position has run beyond the
        // size, and a file with bytes left over.
        return at == b.size();
    }
};

// A face over a copy of the bytes.
struct MemoryFace
{
    // The stream is built on the buffer of the bytes member, so bytes must stay declared before
    // stream: members are initialised in declaration order, not in the order of this list.
    explicit MemoryFace(std::vector<unsigned char> data) : bytes(std::move(data)), stream(bytes.data(), bytes.size())
    {
        // A font that fails to open does not stop construction; the test has to look at opened
        // before it uses the face.
        opened = face.OpenAll(stream);
    }
    std::vector<unsigned char> bytes;
    kor::UStream_MemoryInput stream;
    rez::LFont_OTF_Face face;
    bool opened = false;
};

// The outline as flattened segments (each contour's segments in order).
inline Outline Flatten(const rez::GlyphOutline& o)
{
    Outline out;
    for (int i = 0; i < o.contourNum; ++i)
    {
        const rez::GlyphContour& c = o.contours[i];
        Contour contour;
        for (int s = 0; s < c.segmentNum; ++s)
        {
            Segment seg;
            // Both end points are stored, so neighbouring segments repeat the point they share.
            // This gives the same number of values per segment as Oracle reads, which lets
            // Deviation compare the two.
            const int points = c.degree + 1;
            for (int k = 0; k < points; ++k)
            {
                // Degree 2 reads the quadratics array; any other degree is taken as cubic.
                seg.push_back(c.degree == 2 ? c.quadratics[s].p[k][0] : c.cubics[s].p[k][0]);
                seg.push_back(c.degree == 2 ? c.quadratics[s].p[k][1] : c.cubics[s].p[k][1]);
            }
            contour.push_back(seg);
        }
        out.push_back(contour);
    }
    return out;
}

// The largest coordinate difference, or infinity when the shapes differ.
inline double Deviation(const Outline& a, const Outline& b)
{
    // Contours, segments and points are paired by position, so the same shape begun at another
    // point counts as different. Two empty outlines give 0, and a mismatch in any count gives
    // infinity, which exceeds every finite tolerance.
    if (a.size() != b.size())
        return INFINITY;
    double worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (a[i].size() != b[i].size())
            return INFINITY;
        for (size_t s = 0; s < a[i].size(); ++s)
        {
            if (a[i][s].size() != b[i][s].size())
                return INFINITY;
            for (size_t k = 0; k < a[i][s].size(); ++k)
                worst = std::max(worst, std::fabs(a[i][s][k] - b[i][s][k]));
        }
    }
    return worst;
}

// Text form of an outline, one line per segment with its points as x,y pairs to three decimals.
inline std::string Describe(const Outline& o)
{
    std::string text;
    char buffer[64];
    for (const Contour& c : o)
    {
        text += "contour\n";
        for (const Segment& s : c)
        {
            // Takes two values at a time, so a segment must hold an even number of them.
            for (size_t k = 0; k < s.size(); k += 2)
            {
                snprintf(buffer, sizeof(buffer), " %.3f,%.3f", s[k], s[k + 1]);
                text += buffer;
            }
            text += "\n";
        }
    }
    return text;
}

} // namespace fonttest
