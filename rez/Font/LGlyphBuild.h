// Hands a decoded glyph out: copies the collected contours from the scratch
// arrays into a GlyphOutline, one exactly sized segment array per contour,
// scaling every control point and computing each contour's box on the way.
#pragma once

#include <cmath>
#include <cstring>
#include <new>

#include "rez/Font/LData_Font.h"
#include "rez/Font/LFontScratch.h"

namespace rez {

// floor and ceil of a pixel coordinate as an int, held to +-2^30 so that a
// huge scale or coordinate cannot overflow the conversion.
inline int FloorToInt(double v)
{
    v = std::floor(v);
    return v < -1073741824.0 ? -1073741824 : v > 1073741824.0 ? 1073741824 : v == v ? int(v) : 0;
}
inline int CeilToInt(double v)
{
    return -FloorToInt(-v);
}

inline LOwnedArray<GlyphQuadratic>& SegmentsOf(GlyphContour& c, GlyphQuadratic*)
{
    return c.quadratics;
}
inline LOwnedArray<GlyphCubic>& SegmentsOf(GlyphContour& c, GlyphCubic*)
{
    return c.cubics;
}

// Replaces the outline's contours by the marked ones; the outline box is
// left to the caller. False when an allocation failed (the outline then
// holds the contours made so far).
template <class Segment>
bool BuildGlyphContours(const kor::UBuffer<Segment>& segments, const kor::UBuffer<LContourMark>& marks, double scale,
                        GlyphOutline& outline)
{
    outline.Clear();
    if (marks.Num() == 0)
        return true;
    GlyphContour* contours = new (std::nothrow) GlyphContour[marks.Num()];
    if (!contours)
        return false;
    outline.contours = contours;
    for (size_t i = 0; i < marks.Num(); ++i)
    {
        const LContourMark& m = marks[i];
        Segment* out = new (std::nothrow) Segment[m.num];
        if (!out)
            return false;
        GlyphContour& c = contours[i];
        SegmentsOf(c, out) = out;
        c.degree = Segment::DEGREE;
        c.segmentNum = int(m.num);
        outline.contourNum = int(i + 1);
        const Segment* in = segments.Data() + m.first;
        double x0 = in[0].p[0][0] * scale, y0 = in[0].p[0][1] * scale;
        double x1 = x0, y1 = y0;
        for (size_t s = 0; s < m.num; ++s)
            for (int k = 0; k < Segment::POINTS; ++k)
            {
                const double x = in[s].p[k][0] * scale;
                const double y = in[s].p[k][1] * scale;
                out[s].p[k][0] = x;
                out[s].p[k][1] = y;
                x0 = x < x0 ? x : x0;
                x1 = x > x1 ? x : x1;
                y0 = y < y0 ? y : y0;
                y1 = y > y1 ? y : y1;
            }
        c.xMin = x0;
        c.yMin = y0;
        c.xMax = x1;
        c.yMax = y1;
    }
    return true;
}

} // namespace rez
