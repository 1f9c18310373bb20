// Construction and deep copies of the font record's outline types.
#include "rez/Font/LData_Font.h"

#include <cstring>
#include <new>

namespace rez {

namespace {

// Makes the outline types copy deeply. Both copy constructors build an empty object and then
// assign, so the assignment operators hold all the copying logic. Assigning an outline runs this
// helper over its contours, and each element assignment runs it again for the contour's segments.
// It returns null for an empty source and for a failed allocation alike, and the callers then set
// their count to zero.
template <class T>
T* CopyArray(const T* from, int count)
{
    if (!from || count <= 0)
        return nullptr;
    T* to = new (std::nothrow) T[size_t(count)];
    if (to)
        for (int i = 0; i < count; ++i)
            to[i] = from[i];
    return to;
}

} // namespace

GlyphContour::GlyphContour() : xMin(0), yMin(0), xMax(0), yMax(0), segmentNum(0), degree(0)
{}

GlyphContour::GlyphContour(const GlyphContour& other) : GlyphContour()
{
    *this = other;
}

GlyphContour& GlyphContour::operator=(const GlyphContour& other)
{
    // Self-assignment would otherwise reallocate the arrays and lose the segments if that failed.
    if (this == &other)
        return *this;
    xMin = other.xMin;
    yMin = other.yMin;
    xMax = other.xMax;
    yMax = other.yMax;
    degree = other.degree;
    // The degree picks the array: with degree 2 and 5 segments, five quadratics are copied and
    // cubics becomes null.
    quadratics = CopyArray(other.quadratics.Get(), other.degree == 2 ? other.segmentNum : 0);
    cubics = CopyArray(other.cubics.Get(), other.degree == 3 ? other.segmentNum : 0);
    // A failed allocation leaves an empty contour rather than a dangling count.
    segmentNum = (quadratics.Get() || cubics.Get()) ? other.segmentNum : 0;
    return *this;
}

GlyphOutline::GlyphOutline() : xMin(0), yMin(0), xMax(0), yMax(0), contourNum(0)
{}

GlyphOutline::GlyphOutline(const GlyphOutline& other) : GlyphOutline()
{
    *this = other;
}

GlyphOutline& GlyphOutline::operator=(const GlyphOutline& other)
{
    if (this == &other)
        return *this;
    xMin = other.xMin;
    yMin = other.yMin;
    xMax = other.xMax;
    yMax = other.yMax;
    contours = CopyArray(other.contours.Get(), other.contourNum);
    // A contour whose own copy failed still counts here, with segmentNum 0.
    contourNum = contours.Get() ? other.contourNum : 0;
    return *this;
}

void GlyphOutline::Clear()
{
    contours = nullptr;
    contourNum = 0;
}

FontGlyph::FontGlyph()
    : uMin(0), vMin(0), uMax(0), vMax(0), leftBearing(0), topBearing(0), advance(0), verticalAdvance(0)
{}

LData_Font::LData_Font() : filled(0), texture("")
{}

LData_Font::~LData_Font()
{}

} // namespace rez
