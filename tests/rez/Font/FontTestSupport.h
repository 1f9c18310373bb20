// Shared pieces of the font tests: the expected data that fontTools gives for
// a font (written into the build tree by tests/rez/Font/fonts/font_oracle.py), a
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

#include "TestPaths.h"

#ifndef FONT_PYTHON_MISSING
// Applies only when the build did not define the macro itself. The text is not empty, so
// REQUIRE_FONT_PYTHON, which tests its length, skips the test and gives this text as the reason.
#define FONT_PYTHON_MISSING "the build made no font fixtures for this test program"
#endif

namespace fonttest {

// Where the build put the expected data and the fixture fonts.
inline std::filesystem::path GeneratedDir()
{
    // A path must not be built from a null pointer, so a null result becomes an empty path.
    // GeneratedDir() / name is then relative, and REQUIRE_GENERATED looks for the file in the
    // working directory.
    const char* dir = testcommon::FindBuildPath("FONT_GENERATED_DIR");
    return std::filesystem::path(dir ? dir : "");
}

// Skips the test, with the reason, when the build could not run fontTools.
#define REQUIRE_FONT_PYTHON()                                                                                          \
    if (std::string(FONT_PYTHON_MISSING).size())                                                                       \
    GTEST_SKIP() << FONT_PYTHON_MISSING

// A generated file of the build tree; skips the test when it is not there.
#define REQUIRE_GENERATED(name, outPath)                                                                               \
    REQUIRE_FONT_PYTHON();                                                                                             \
    const std::filesystem::path outPath = fonttest::GeneratedDir() / (name);                                           \
    if (!std::filesystem::exists(outPath))                                                                             \
    GTEST_SKIP() << outPath << " was not generated (shared font data absent at configure time?)"

// A segment's control points, x then y, flattened.
typedef std::vector<double> Segment;
// A quadratic segment holds 6 numbers and a cubic one 8, so Deviation tells the two kinds apart by
// the segment's size alone.
typedef std::vector<Segment> Contour;
typedef std::vector<Contour> Outline;

// Load fills this once, on a fresh object: the metric pairs are appended, so a second Load would
// leave the old ones in front. The metrics and outlines are indexed by glyph, cmap by 16-bit
// character code.
struct Oracle
{
    unsigned numGlyphs = 0, unitsPerEm = 0, degree = 0;
    std::vector<uint16_t> cmap;
    bool vertical = false;
    // Pairs of advance and side bearing in font units; vmtx stays empty when vertical is false.
    std::vector<std::pair<int, int>> hmtx, vmtx;
    std::vector<Outline> glyphs;

    // Reads the file front to back through one position, so the order of the reads is the file
    // format. On false the fields may already be partly filled and must not be used.
    bool Load(const std::filesystem::path& path)
    {
        const std::vector<unsigned char> b = testcommon::ReadFileBytes(path);
        size_t at = 0;
        auto u32 = [&]() {
            uint32_t v = 0;
            // A read past the end gives 0 but still moves the position on, so a file that is too
            // short cannot meet the equality test at the end of Load.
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
        // The tag and the three 32-bit numbers after it take 16 bytes.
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
        // The horizontal pairs of all glyphs come first, then, only for a vertical font, the
        // vertical pairs of all glyphs.
        for (int pass = 0; pass < (vertical ? 2 : 1); ++pass)
            for (unsigned g = 0; g < numGlyphs; ++g)
            {
                // The cast brings back the sign: a stored 0xFFFFFFFF is a value of -1.
                const int adv = int(u32());
                const int sb = int(u32());
                (pass ? vmtx : hmtx).push_back({ adv, sb });
            }
        glyphs.resize(numGlyphs);
        // Each point has an x and a y: degree 2 gives 3 points and 6 numbers, degree 3 gives 4
        // points and 8 numbers.
        const unsigned perSegment = (degree + 1) * 2;
        // The loop ends once a read has run past the end. With the position exactly at the end and
        // glyphs still to come, one more turn reads a count of 0 and moves past it, which makes
        // Load fail.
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
        // Bytes left over are as much a failure as missing ones, so a change of format on one side
        // only shows up here.
        return at == b.size();
    }
};

// A face over a copy of the bytes.
struct MemoryFace
{
    explicit MemoryFace(std::vector<unsigned char> data) : bytes(std::move(data)), stream(bytes.data(), bytes.size())
    {
        opened = face.OpenAll(stream);
    }
    // Members are built in the order declared here, not in that of the initializer list. The bytes
    // must stay ahead of the stream, which is built from a pointer into them.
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
            // A curve of degree n has n + 1 control points.
            const int points = c.degree + 1;
            for (int k = 0; k < points; ++k)
            {
                // Any degree other than 2 is read from the cubic array. The x then y order matches
                // what Oracle::Load stores, so that Deviation can compare the two number by
                // number.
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
    if (a.size() != b.size())
        return INFINITY;
    // Differences are taken per coordinate, not as distances: points (0, 0) and (0.5, -2) give 2.
    // Contours and segments are paired by position, so the same shape begun at another point does
    // not count as equal. Two empty outlines give 0.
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

// Writes one line per segment under a "contour" heading, so a quadratic segment shows as three x,y
// pairs and a cubic one as four.
inline std::string Describe(const Outline& o)
{
    std::string text;
    char buffer[64];
    for (const Contour& c : o)
    {
        text += "contour\n";
        for (const Segment& s : c)
        {
            // Takes two numbers at a time, so a segment must hold an even count, as those from
            // Load and Flatten do.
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

namespace fonttest {

// Big-endian bytes for hand-made tables.
struct Bytes
{
    std::vector<unsigned char> b;
    // Keeps the low 8 bits only. Like the other writers it returns the object, so that a table can
    // be written as one chain of calls.
    Bytes& U8(unsigned v)
    {
        b.push_back((unsigned char)v);
        return *this;
    }
    // High byte first: 0x1234 becomes 12 34. Bits above the 16th are dropped by the cast in U8.
    Bytes& U16(unsigned v)
    {
        U8(v >> 8);
        return U8(v & 255);
    }
    Bytes& U32(uint32_t v)
    {
        U16(v >> 16);
        return U16(v & 0xFFFF);
    }
    // The argument must not be this object's own vector, because insert does not allow a source
    // range inside the container it grows.
    Bytes& Raw(const std::vector<unsigned char>& more)
    {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    Bytes& Zeros(size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
    size_t Size() const { return b.size(); }
};

// A font file from tables in the given order, version 0x00010000 or "OTTO".
inline std::vector<unsigned char> BuildSfnt(uint32_t version, const std::vector<std::pair<std::string, Bytes>>& tables)
{
    Bytes out;
    // The three zero words stand in the places of the directory's binary search fields, which are
    // not computed.
    out.U32(version).U16(unsigned(tables.size())).U16(0).U16(0).U16(0);
    // Table data starts after the 12-byte header and one 16-byte record per table: with 7 tables
    // the first offset is 12 + 112 = 124.
    uint32_t offset = uint32_t(12 + 16 * tables.size());
    for (const auto& t : tables)
    {
        // A tag needs at least four characters, so shorter names must be padded with spaces, as in
        // "CFF ".
        for (int i = 0; i < 4; ++i)
            out.U8((unsigned char)t.first[i]);
        // The checksum is written as 0, and the length is the true one, without padding.
        out.U32(0).U32(offset).U32(uint32_t(t.second.Size()));
        // Rounds up to a multiple of 4: a table of 54 bytes moves the next offset by 56. The
        // padding written in the second loop must agree with this, or all later offsets would be
        // wrong.
        offset += uint32_t((t.second.Size() + 3) & ~size_t(3));
    }
    for (const auto& t : tables)
    {
        out.Raw(t.second.b);
        // The outer remainder turns 4 into 0 for a table that already ends on a multiple of 4; 54
        // bytes get 2 zeros.
        out.Zeros((4 - t.second.Size() % 4) % 4);
    }
    return out.b;
}

// Gives the full 54 bytes of a head table with a fixed box of 0 to 1000. The default
// indexToLocFormat of 1 means 32-bit loca offsets, which is what TrueTypeFont writes.
inline Bytes HeadTable(unsigned unitsPerEm, int indexToLocFormat = 1)
{
    Bytes h;
    h.U32(0x00010000).U32(0).U32(0).U32(0x5F0F3CF5).U16(0).U16(unitsPerEm).Zeros(16);
    h.U16(0).U16(0).U16(1000).U16(1000).U16(0).U16(8).U16(2).U16(unsigned(indexToLocFormat)).U16(0);
    return h;
}

// Version 1.0 of the table is 32 bytes long (4 + 2 + 26); all the limits after the glyph count are
// 0.
inline Bytes MaxpTable(unsigned numGlyphs)
{
    Bytes m;
    m.U32(0x00010000).U16(numGlyphs).Zeros(26);
    return m;
}

// The count of long metrics is the last word of the 36-byte table, at offset 34; ascender,
// descender and the rest are 0.
inline Bytes HheaTable(unsigned longMetrics)
{
    Bytes h;
    h.U32(0x00010000).Zeros(30).U16(longMetrics);
    return h;
}

// A format-4 subtable with the given segments (end, start, delta, rangeOffset)
// and glyphIdArray; 'length' 0 means the true length.
struct Segment4
{
    unsigned end, start, delta, rangeOffset;
};
// The four segment fields are stored as four separate arrays, hence one loop for each. Segments
// are written as given: the caller must sort them and add the closing 0xFFFF one. A nonzero
// 'length' is written even when it does not match the data.
inline Bytes Format4(const std::vector<Segment4>& segs, const std::vector<unsigned>& glyphIds, unsigned length = 0)
{
    Bytes s;
    const unsigned n = unsigned(segs.size());
    // Seven header words and the pad word after the end codes make 16 bytes; each segment adds 8.
    // Two segments without glyph ids give 32.
    const unsigned trueLength = 16 + 8 * n + 2 * unsigned(glyphIds.size());
    s.U16(4).U16(length ? length : trueLength).U16(0).U16(2 * n).U16(0).U16(0).U16(0);
    for (const Segment4& g : segs)
        s.U16(g.end);
    s.U16(0);
    for (const Segment4& g : segs)
        s.U16(g.start);
    // Deltas work modulo 65536: -0x41 is stored as 0xFFBF, and 0x41 + 0xFFBF wraps to glyph 0.
    for (const Segment4& g : segs)
        s.U16(g.delta & 0xFFFF);
    for (const Segment4& g : segs)
        s.U16(g.rangeOffset);
    for (unsigned id : glyphIds)
        s.U16(id);
    return s;
}

// cmap with the given (platform, encoding) records, all pointing at one subtable.
inline Bytes CmapTable(const std::vector<std::pair<unsigned, unsigned>>& records, const Bytes& subtable)
{
    Bytes c;
    c.U16(0).U16(unsigned(records.size()));
    // Counted from the start of the cmap table: 4 header bytes plus 8 per record, so 12 for a
    // single record.
    const uint32_t at = uint32_t(4 + 8 * records.size());
    for (const auto& r : records)
        c.U16(r.first).U16(r.second).U32(at);
    c.Raw(subtable.b);
    return c;
}

// A TrueType font from glyph descriptions (glyf records), with long loca,
// a cmap mapping 'A' + i to glyph i, and hmtx of 'longMetrics' long entries.
inline std::vector<unsigned char> TrueTypeFont(const std::vector<Bytes>& glyphs, unsigned unitsPerEm = 1000,
                                               Bytes* cmap = nullptr, unsigned longMetrics = ~0u,
                                               const std::vector<std::pair<std::string, Bytes>>& extra = {})
{
    Bytes glyf, loca, hmtx;
    for (const Bytes& g : glyphs)
    {
        loca.U32(uint32_t(glyf.Size()));
        glyf.Raw(g.b);
        // Keeps each glyph at an even offset: 15 bytes take 16. An empty description adds nothing,
        // so its two loca entries are equal, which means a glyph without an outline.
        glyf.Zeros(glyf.Size() % 2);
    }
    // loca has one entry more than there are glyphs, since a glyph's length is the next offset
    // minus its own.
    loca.U32(uint32_t(glyf.Size()));
    const unsigned n = unsigned(glyphs.size());
    if (longMetrics == ~0u)
        longMetrics = n;
    // Glyph i has advance 100 + i and left bearing i. Glyphs from longMetrics on store the bearing
    // only: 3 glyphs with longMetrics 1 give the words 100, 0, 1, 2.
    for (unsigned i = 0; i < n; ++i)
    {
        if (i < longMetrics)
            hmtx.U16(100 + i);
        hmtx.U16(i);
    }
    // For 3 glyphs the first segment covers 0x41 to 0x43 and gives glyphs 0 to 2. The closing
    // segment maps 0xFFFF to 0xFFFF + 1, which wraps to glyph 0.
    Bytes defaultCmap =
        CmapTable({ { 3, 1 } }, Format4({ { 0x40 + n, 0x41, unsigned(-0x41), 0 }, { 0xFFFF, 0xFFFF, 1, 0 } }, {}));
    std::vector<std::pair<std::string, Bytes>> tables = { { "cmap", cmap ? *cmap : defaultCmap },
                                                          { "glyf", glyf },
                                                          { "head", HeadTable(unitsPerEm) },
                                                          { "hhea", HheaTable(longMetrics) },
                                                          { "hmtx", hmtx },
                                                          { "loca", loca },
                                                          { "maxp", MaxpTable(n) } };
    // Extra tables go after the seven standard ones and replace none of them, even under the same
    // tag.
    tables.insert(tables.end(), extra.begin(), extra.end());
    return BuildSfnt(0x00010000, tables);
}

// A simple glyph: contours of (x, y, on) points, each coordinate a word delta.
struct Pt
{
    int x, y;
    bool on;
};
// 'ends' replaces the computed last-point indexes of the contours, while the points themselves are
// still written in full, so the two can be made to disagree.
inline Bytes SimpleGlyph(const std::vector<std::vector<Pt>>& contours, const std::vector<unsigned>* ends = nullptr)
{
    Bytes g;
    // The low 16 bits of these start values are 0, so a glyph without points gets a box of zeros.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
    std::vector<Pt> all;
    for (const auto& c : contours)
        for (const Pt& p : c)
        {
            all.push_back(p);
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
    g.U16(unsigned(contours.size()))
        .U16(unsigned(x0) & 0xFFFF)
        .U16(unsigned(y0) & 0xFFFF)
        .U16(unsigned(x1) & 0xFFFF)
        .U16(unsigned(y1) & 0xFFFF);
    if (ends)
        for (unsigned e : *ends)
            g.U16(e);
    else
    {
        unsigned end = 0;
        // Each entry is the index of the contour's last point over the whole glyph: contours of 4
        // and 3 points give 3 and 6.
        for (const auto& c : contours)
            g.U16((end += unsigned(c.size())) - 1);
    }
    // The length of the glyph's instructions, of which there are none.
    g.U16(0);
    // Only the on-curve bit is ever set. With the short and repeat bits clear, each point has its
    // own flag and both its deltas are signed words.
    for (const Pt& p : all)
        g.U8(p.on ? 1 : 0);
    int v = 0;
    // Each value is relative to the point before, across contours too, and the first to 0: x of
    // 100 then 50 gives 100 and -50, stored as 0xFFCE.
    for (const Pt& p : all)
    {
        g.U16(unsigned(p.x - v) & 0xFFFF);
        v = p.x;
    }
    // All x deltas come before the y deltas, and y starts again from 0.
    v = 0;
    for (const Pt& p : all)
    {
        g.U16(unsigned(p.y - v) & 0xFFFF);
        v = p.y;
    }
    return g;
}

} // namespace fonttest
