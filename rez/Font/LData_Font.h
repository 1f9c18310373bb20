// The font record and its glyph entries, and the outline types that the
// TrueType and CFF decoders produce and the glyph texture consumes: Bezier
// segments in pixel space (x right, y up), closed contours and outlines that
// own their arrays and copy them deeply.
#pragma once

#include "kor/Utils/UTable.h"
#include "rez/Image/LData_Image.h"
#include "rez/LData.h"
#include "rez/LOwned.h"

namespace rez {

// One Bezier segment of degree N: its N + 1 control points in order, each
// point x then y. A straight line repeats its start point in the inner slots.
template <int N, class T>
struct OTF_BEZIER_SPLINE
{
    enum
    {
        DEGREE = N,
        POINTS = N + 1
    };
    T p[N + 1][2];
};

typedef OTF_BEZIER_SPLINE<2, double> GlyphQuadratic; // TrueType
typedef OTF_BEZIER_SPLINE<3, double> GlyphCubic;     // CFF

// A closed contour: its last segment ends where the first begins. A contour
// holds segments of one degree only (2 from TrueType, 3 from CFF); the array
// of the other degree stays null.
class GlyphContour
{
public:
    GlyphContour();
    GlyphContour(const GlyphContour& other);
    GlyphContour& operator=(const GlyphContour& other);

    double xMin, yMin, xMax, yMax; // encloses every control point
    int segmentNum;
    int degree; // 2 or 3; 0 while the contour is empty
    LOwnedArray<GlyphQuadratic> quadratics;
    LOwnedArray<GlyphCubic> cubics;
};

class GlyphOutline
{
public:
    GlyphOutline();
    GlyphOutline(const GlyphOutline& other);
    GlyphOutline& operator=(const GlyphOutline& other);

    // Drops every contour; the box stays.
    void Clear();

    double xMin, yMin, xMax, yMax;
    int contourNum;
    LOwnedArray<GlyphContour> contours;
};

// Where one character's glyph lies in the texture and how it is placed:
// bearings and advances are in units of the glyph's own box.
class FontGlyph
{
public:
    FontGlyph();

    float uMin, vMin;
    float uMax, vMax;
    float leftBearing;
    float topBearing;
    float advance;
    float verticalAdvance;
    // Keyed by the following character; made empty (64 buckets), never filled.
    kor::UTable<unsigned short, float> pairAdjustments;
};

class LData_Font : public LData
{
public:
    LData_Font();
    virtual ~LData_Font();

    int filled;
    kor::UTable<unsigned short, FontGlyph> glyphs;
    LData_Image texture;
};

// Save options of the font kind; fonts are never written.
class LOptions_Font
{};

} // namespace rez
