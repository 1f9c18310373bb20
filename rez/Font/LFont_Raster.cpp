// Scanline coverage of glyph outlines. For each sub-scanline the crossings of
// every segment that spans it are found (roots of y(t) - y, with the vertex
// rule so that a contour passing through a point on the line crosses once),
// sorted by x and turned into covered lengths per pixel; four sub-scanlines
// make a row, whose coverage times 15.9375 (16 x 15.9375 = 255) is added to
// the level. Amounts are clipped to the cell and to the pixel, so outlines
// whose points leave their box cannot write outside it.
//
// The textures are pinned byte for byte, so speed comes only from doing less
// or doing it side by side, never from different arithmetic: the parts of a
// segment's power form that do not depend on the line are computed once per
// level with exactly the expressions a per-line solve would use, both roots
// of a quadratic come from one packed SSE2 division (each lane the IEEE
// result of the scalar one), a row only writes the columns its crossings reach,
// and the working arrays live from glyph to glyph. No reciprocal stands in
// for a division and nothing is reassociated. The build compiles this file
// with -ffp-contract=off (rez/CMakeLists.txt): a fused multiply-add, which
// another -march or an ARM build would otherwise bring, rounds once where the
// pinned bytes assume two roundings.
#include "rez/Font/LFont_Raster.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <new>

#include "kor/Portability.h"
#include "kor/Utils/UBuffer.h"

#if KOR_SSE2
#include <emmintrin.h>
#endif

namespace rez {

namespace {

const double EPS = 1e-8;

struct Crossing
{
    double x;
    int direction;
};

// How a segment's roots are found at the current level, fixed when the
// segment joins the active list.
enum ROOT_FORM
{
    ROOT_NONE,      // degenerate: no crossing at any line
    ROOT_LINEAR,    // C t + D
    ROOT_QUADRATIC, // B t^2 + C t + D
    ROOT_CUBE,      // A t^3 + D
    ROOT_CUBIC      // Cardano
};

// One segment in a degree-independent form: up to four points.
struct Segment
{
    int n;       // degree, 2 or 3
    int contour; // its contour, and its place there
    int index;
    int form; // ROOT_FORM
    double x[4], y[4];
    double yMin, yMax;
    double k[7]; // the line-independent terms of its form (Prepare)
};

struct Contour
{
    int first, count; // into the segment list
};

// Roots of B t^2 + C t + D with the format's tolerances; returns their count.
inline int SolveQuadratic(double B, double C, double D, double* t)
{
    if (std::fabs(B) < EPS)
    {
        if (std::fabs(C) < EPS)
            return 0;
        t[0] = -D / C;
        return 1;
    }
    const double disc = C * C - 4 * B * D;
    if (disc <= -EPS)
        return 0;
    if (std::fabs(disc) < EPS)
    {
        t[0] = -C / (2 * B);
        return 1;
    }
    const double s = std::sqrt(disc);
    t[0] = (-C + s) / (2 * B);
    t[1] = (-C - s) / (2 * B);
    return 2;
}

// Chooses the segment's form and keeps the terms that do not depend on the
// line. Each is the very expression the full solve evaluates, so a root found
// from them has the same bits as one found from scratch.
void Prepare(Segment& s)
{
    const double* Y = s.y;
    double A = 0, B, C;
    if (s.n == 3)
    {
        A = -Y[0] + 3 * Y[1] - 3 * Y[2] + Y[3];
        B = 3 * (Y[0] - 2 * Y[1] + Y[2]);
        C = 3 * (Y[1] - Y[0]);
    }
    else
    {
        B = Y[0] - 2 * Y[1] + Y[2];
        C = 2 * (Y[1] - Y[0]);
    }
    if (s.n == 3 && !(std::fabs(A) < EPS))
    {
        if (std::fabs(B) < EPS && std::fabs(C) < EPS)
        {
            s.form = ROOT_CUBE;
            s.k[0] = A;
            return;
        }
        // The cubic divided by A is t^3 + a t^2 + b t + c with only c = D / A
        // depending on the line; so do p, the constant part of q and the
        // p^3 term of the discriminant.
        const double a = B / A, b = C / A;
        const double p = b - a * a / 3;
        s.form = ROOT_CUBIC;
        s.k[0] = A;
        s.k[1] = a;
        s.k[2] = b;
        s.k[3] = p;
        s.k[4] = 2 * a * a * a / 27 - a * b / 3; // q less c
        s.k[5] = 4 * p * p * p / 27;             // discriminant less q^2
        s.k[6] = a / 3;
        return;
    }
    if (std::fabs(B) < EPS)
    {
        s.form = std::fabs(C) < EPS ? ROOT_NONE : ROOT_LINEAR;
        s.k[0] = C;
        return;
    }
    s.form = ROOT_QUADRATIC;
    s.k[0] = C * C;
    s.k[1] = 4 * B;
    s.k[2] = -C;
    s.k[3] = 2 * B;
}

// The roots of the prepared segment's y(t) - y for D = Y0 - y.
inline int SolvePrepared(const Segment& s, double D, double* t)
{
    const double* k = s.k;
    switch (s.form)
    {
    case ROOT_LINEAR:
        t[0] = -D / k[0];
        return 1;
    case ROOT_QUADRATIC:
    {
        const double disc = k[0] - k[1] * D;
        if (disc <= -EPS)
            return 0;
        if (std::fabs(disc) < EPS)
        {
            t[0] = k[2] / k[3]; // -C / (2 B)
            return 1;
        }
        const double r = std::sqrt(disc);
#if KOR_SSE2
        // Both roots from one division: k[2] + r and k[2] + -r (the same IEEE
        // result as k[2] - r), each lane over k[3].
        const __m128d sum = _mm_add_pd(_mm_set1_pd(k[2]), _mm_set_pd(-r, r));
        _mm_storeu_pd(t, _mm_div_pd(sum, _mm_set1_pd(k[3])));
#else
        t[0] = (k[2] + r) / k[3];
        t[1] = (k[2] - r) / k[3];
#endif
        return 2;
    }
    case ROOT_CUBE:
        t[0] = std::cbrt(-D / k[0]);
        return 1;
    case ROOT_CUBIC:
    {
        const double a = k[1], b = k[2], p = k[3];
        const double c = D / k[0];
        const double q = k[4] + c;
        double disc = k[5] + q * q;
        if (std::fabs(disc) < EPS)
            disc = 0;
        double s1;
        if (disc >= 0)
        {
            const double r = std::sqrt(disc);
            s1 = std::cbrt((-q + r) / 2) + std::cbrt((-q - r) / 2);
        }
        else
        {
            const std::complex<double> w = -(std::complex<double>(q, std::sqrt(-disc))) / 2.0;
            const std::complex<double> u = std::pow(w, 1.0 / 3.0);
            s1 = (u - p / (3.0 * u)).real();
        }
        const double t1 = s1 - k[6];
        t[0] = t1;
        // The rest from t^2 + (a + t1) t + (b + t1 (a + t1)).
        const double c1 = a + t1;
        return 1 + SolveQuadratic(1.0, c1, b + t1 * c1, t + 1);
    }
    default:
        return 0;
    }
}

inline double Evaluate(const double* v, int n, double t)
{
    const double u = 1 - t;
    if (n == 2)
        return u * u * v[0] + 2 * u * t * v[1] + t * t * v[2];
    return u * u * u * v[0] + 3 * u * u * t * v[1] + 3 * u * t * t * v[2] + t * t * t * v[3];
}

bool IsHorizontal(const Segment& s)
{
    for (int i = 1; i <= s.n; ++i)
        if (s.y[i] != s.y[0])
            return false;
    return true;
}

// The y the contour heads to after segment 'index' ends: the first control
// point of the next non-horizontal segment that leaves its start.
double NextDeparture(const Segment* segments, const Contour& contour, int index, bool& found)
{
    found = false;
    for (int k = 1; k <= contour.count; ++k)
    {
        const Segment& s = segments[contour.first + (index + k) % contour.count];
        if (IsHorizontal(s))
            continue;
        for (int i = 1; i <= s.n; ++i)
            if (s.y[i] != s.y[0])
            {
                found = true;
                return s.y[i];
            }
    }
    return 0;
}

// Whether the contour passes through the end point of segment s, which lies
// on the line y: then the next segment's crossing there stands for both.
bool PassesThroughEnd(const Segment* segments, const Contour* contours, const Segment& s, double y)
{
    const double* Y = s.y;
    double before = Y[s.n];
    for (int j = s.n - 1; j >= 0; --j)
        if (Y[j] != Y[s.n])
        {
            before = Y[j];
            break;
        }
    bool found = false;
    const double after = NextDeparture(segments, contours[s.contour], s.index, found);
    return found && ((before < y && y < after) || (after < y && y < before));
}

// The crossings of one active segment with the line y from the n roots t
// of its form, appended to 'out'.
inline int SegmentCrossings(const Segment* segments, const Contour* contours, const Segment& s, double y,
                            const double* t, int n, Crossing* out)
{
    const double* Y = s.y;
    double roots[3];
    int m = 0;
    for (int i = 0; i < n; ++i)
    {
        double r = t[i];
        if (std::fabs(r) < EPS)
            r = 0;
        else if (std::fabs(r - 1) < EPS)
            r = 1;
        if (!(r >= 0 && r <= 1))
            continue;
        // The segment ends on the line: keep the crossing only where the
        // contour turns back at that point.
        if (r == 1 && y == Y[s.n] && PassesThroughEnd(segments, contours, s, y))
            continue;
        roots[m++] = r;
    }
    // At most three roots: sorted by exchanges.
    for (int i = 1; i < m; ++i)
        for (int j = i; j > 0 && roots[j] < roots[j - 1]; --j)
            std::swap(roots[j], roots[j - 1]);
    const bool startsHigh = y <= Y[0] && Y[0] > Y[1];
    for (int i = 0; i < m; ++i)
    {
        int direction;
        if (m == 1)
            direction = Y[0] > Y[s.n] ? 1 : -1;
        else
            direction = ((i % 2 == 0) == startsHigh) ? 1 : -1;
        out[i].x = Evaluate(s.x, s.n, roots[i]);
        out[i].direction = direction;
    }
    return m;
}

inline double SnapToUnit(double r)
{
    return std::fabs(r) < EPS ? 0 : std::fabs(r - 1) < EPS ? 1 : r;
}

#if KOR_SSE2
// Evaluate for both lanes of t: the scalar expression, operation for operation.
inline __m128d EvaluatePair(const double* v, int n, __m128d t)
{
    const __m128d u = _mm_sub_pd(_mm_set1_pd(1.0), t);
    if (n == 2)
    {
        const __m128d a = _mm_mul_pd(_mm_mul_pd(u, u), _mm_set1_pd(v[0]));
        const __m128d b = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(_mm_set1_pd(2.0), u), t), _mm_set1_pd(v[1]));
        const __m128d c = _mm_mul_pd(_mm_mul_pd(t, t), _mm_set1_pd(v[2]));
        return _mm_add_pd(_mm_add_pd(a, b), c);
    }
    const __m128d three = _mm_set1_pd(3.0);
    const __m128d a = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(u, u), u), _mm_set1_pd(v[0]));
    const __m128d b = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(_mm_mul_pd(three, u), u), t), _mm_set1_pd(v[1]));
    const __m128d c = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(_mm_mul_pd(three, u), t), t), _mm_set1_pd(v[2]));
    const __m128d e = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(t, t), t), _mm_set1_pd(v[3]));
    return _mm_add_pd(_mm_add_pd(_mm_add_pd(a, b), c), e);
}
#endif

// SegmentCrossings for the common case of two roots on a line that does not
// pass through the segment's end point (so the vertex rule cannot apply):
// the same roots, order, directions and positions with fewer branches.
inline int TwoRootCrossings(const Segment& s, double y, const double* t, Crossing* out)
{
    const double* Y = s.y;
#if KOR_SSE2
    // Both roots snapped, tested and evaluated side by side.
    const __m128d eps = _mm_set1_pd(EPS), one = _mm_set1_pd(1.0), sign = _mm_set1_pd(-0.0);
    const __m128d tt = _mm_loadu_pd(t);
    const __m128d nearZero = _mm_cmplt_pd(_mm_andnot_pd(sign, tt), eps);
    const __m128d nearOne = _mm_cmplt_pd(_mm_andnot_pd(sign, _mm_sub_pd(tt, one)), eps);
    const __m128d r = _mm_andnot_pd(nearZero, _mm_or_pd(_mm_and_pd(nearOne, one), _mm_andnot_pd(nearOne, tt)));
    const int in = _mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(r, _mm_setzero_pd()), _mm_cmple_pd(r, one)));
    if (in == 0)
        return 0;
    const __m128d x = EvaluatePair(s.x, s.n, r);
    if (in == 3)
    {
        const bool swap = _mm_movemask_pd(_mm_cmplt_pd(_mm_unpackhi_pd(r, r), r)) & 1;
        const __m128d ordered = swap ? _mm_shuffle_pd(x, x, 1) : x;
        const int direction = y <= Y[0] && Y[0] > Y[1] ? 1 : -1;
        _mm_storel_pd(&out[0].x, ordered);
        out[0].direction = direction;
        _mm_storeh_pd(&out[1].x, ordered);
        out[1].direction = -direction;
        return 2;
    }
    _mm_storel_pd(&out[0].x, in == 1 ? x : _mm_unpackhi_pd(x, x));
    out[0].direction = Y[0] > Y[s.n] ? 1 : -1;
    return 1;
#else
    double r0 = SnapToUnit(t[0]), r1 = SnapToUnit(t[1]);
    const bool in0 = r0 >= 0 && r0 <= 1, in1 = r1 >= 0 && r1 <= 1;
    if (in0 && in1)
    {
        if (r1 < r0)
            std::swap(r0, r1);
        const int direction = y <= Y[0] && Y[0] > Y[1] ? 1 : -1;
        out[0].x = Evaluate(s.x, s.n, r0);
        out[0].direction = direction;
        out[1].x = Evaluate(s.x, s.n, r1);
        out[1].direction = -direction;
        return 2;
    }
    if (!(in0 || in1))
        return 0;
    out[0].x = Evaluate(s.x, s.n, in0 ? r0 : r1);
    out[0].direction = Y[0] > Y[s.n] ? 1 : -1;
    return 1;
#endif
}

// By x. A sub-scanline has a handful of crossings, where exchanges beat a
// general sort; crossings at the same x may come out in either order, which
// the coverage walk does not notice (the amounts between them are zero).
void SortCrossings(Crossing* c, int n)
{
    if (n > 24)
    {
        std::sort(c, c + n, [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
        return;
    }
    for (int i = 1; i < n; ++i)
    {
        const Crossing v = c[i];
        int j = i;
        for (; j > 0 && v.x < c[j - 1].x; --j)
            c[j] = c[j - 1];
        c[j] = v;
    }
}

// floor(v) for v known to lie well inside the int range.
inline int FloorSmall(double v)
{
    const int i = int(v);
    return double(i) > v ? i - 1 : i;
}

// Adds a whole pixel's amount (4, one sub-scanline) to the n pixels at p.
inline void AddWholePixels(float* p, int n)
{
    int i = 0;
#if KOR_SSE2
    const __m128 four = _mm_set1_ps(4.0f);
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(p + i, _mm_add_ps(_mm_loadu_ps(p + i), four));
#endif
    for (; i < n; ++i)
        p[i] += 4.0f;
}

// Adds one sub-scanline's covered lengths (x 4 per full pixel) to 'coverage',
// the row of d > 0 pixels starting at x0. The cursor never falls below x0;
// once it reaches the end of the cell nothing further can be added, so the
// walk stops there (crossings far right of the cell only change the winding).
void AddCoverage(const Crossing* crossings, int n, int x0, int d, float* coverage)
{
    int winding = 0;
    int cursor = x0;
    double left = double(x0); // of the cursor's pixel
    const int end = x0 + d;
    const double endX = double(end);
    int i = 0;
    while (i < n)
    {
        const double fx = crossings[i].x;
        if (fx >= left + 1)
        {
            // The pixels up to the crossing's are wholly inside or outside.
            const int e = fx >= endX ? end : FloorSmall(fx);
            if (winding != 0)
                AddWholePixels(coverage + (cursor - x0), e - cursor);
            if (e == end)
                return;
            cursor = e;
            left = double(e);
        }
        float& cell = coverage[cursor - x0];
        double E = left;
        const double right = left + 1;
        do
        {
            const double x = std::max(crossings[i].x, E);
            if (winding != 0)
                cell += float((x - E) * 4);
            winding += crossings[i].direction;
            E = x;
            ++i;
        } while (i < n && crossings[i].x < right);
        if (winding != 0)
            cell += float((right - E) * 4);
        if (++cursor == end)
            return;
        left = right;
    }
}

// Adds a row's coverage times 15.9375 to its pixels (saturating at 255) and
// clears the coverage, over the columns [lo, hi).
void EmitRow(float* coverage, int lo, int hi, unsigned char* row)
{
    int c = lo;
#if KOR_SSE2
    // Truncating conversion as int() does; the packs saturate, which for the
    // non-negative amounts here is the same as the scalar min with 255.
    const __m128 scale = _mm_set1_ps(15.9375f);
    const __m128 zero = _mm_setzero_ps();
    for (; c + 16 <= hi; c += 16)
    {
        float* f = coverage + c;
        const __m128i i0 = _mm_cvttps_epi32(_mm_mul_ps(_mm_loadu_ps(f), scale));
        const __m128i i1 = _mm_cvttps_epi32(_mm_mul_ps(_mm_loadu_ps(f + 4), scale));
        const __m128i i2 = _mm_cvttps_epi32(_mm_mul_ps(_mm_loadu_ps(f + 8), scale));
        const __m128i i3 = _mm_cvttps_epi32(_mm_mul_ps(_mm_loadu_ps(f + 12), scale));
        const __m128i add = _mm_packus_epi16(_mm_packs_epi32(i0, i1), _mm_packs_epi32(i2, i3));
        __m128i* out = reinterpret_cast<__m128i*>(row + c);
        _mm_storeu_si128(out, _mm_adds_epu8(_mm_loadu_si128(out), add));
        _mm_storeu_ps(f, zero);
        _mm_storeu_ps(f + 4, zero);
        _mm_storeu_ps(f + 8, zero);
        _mm_storeu_ps(f + 12, zero);
    }
#endif
    for (; c < hi; ++c)
    {
        const int add = int(coverage[c] * 15.9375f);
        row[c] = (unsigned char)std::min(255, row[c] + add);
        coverage[c] = 0;
    }
}

// The lines of a pixel row, at 0, 0.25, 0.5 and 0.75 above its bottom.
const int LINES = 4;

// The outline as the rasteriser walks it: segments of every contour in one
// list and their order by lowest point.
struct SegmentList
{
    Segment* segments;
    Contour* contours;
    int* byStart;
    int segmentCount, contourCount;
};

// The crossings of a prepared segment with the line y from the n roots t of
// its form, appended to 'out'; returns their count.
inline int LineCrossings(const SegmentList& list, const Segment& s, double y, const double* t, int n, Crossing* out)
{
    if (n == 2 && y != s.y[s.n])
        return TwoRootCrossings(s, y, t, out);
    if (n > 0)
        return SegmentCrossings(list.segments, list.contours, s, y, t, n, out);
    return 0;
}

// A segment's roots on the current line, kept between the two passes over
// the active list.
struct LineRoots
{
    double t[3];
    int count;
};

} // namespace

struct LGlyphRasterScratch::Buffers
{
    kor::UBuffer<Segment> segments;
    kor::UBuffer<Contour> contours;
    kor::UBuffer<Crossing> crossings; // of one line
    kor::UBuffer<int> byStart;
    kor::UBuffer<int> active;
    kor::UBuffer<LineRoots> roots; // one per active segment
    kor::UBuffer<float> coverage;
};

namespace {

// The segments of every non-empty contour in one list, ordered by their
// lowest point; false when working memory cannot be had.
bool CollectSegments(const GlyphOutline& outline, LGlyphRasterScratch::Buffers& buffers, SegmentList& list)
{
    int segmentCount = 0, maxCrossings = 0;
    for (int c = 0; c < outline.contourNum; ++c)
    {
        const GlyphContour& contour = outline.contours[c];
        if (contour.segmentNum > 0)
        {
            segmentCount += contour.segmentNum;
            maxCrossings += contour.segmentNum * (contour.degree == 3 ? 3 : 2);
        }
    }
    buffers.segments.Clear();
    buffers.contours.Clear();
    buffers.crossings.Clear();
    buffers.byStart.Clear();
    buffers.active.Clear();
    buffers.roots.Clear();
    list.segments = buffers.segments.Append(size_t(segmentCount) + 1);
    list.contours = buffers.contours.Append(size_t(outline.contourNum) + 1);
    list.byStart = buffers.byStart.Append(size_t(segmentCount) + 1);
    list.segmentCount = segmentCount;
    if (!list.segments || !list.contours || !list.byStart || !buffers.active.Append(size_t(segmentCount) + 1) ||
        !buffers.roots.Append(size_t(segmentCount) + 1) || !buffers.crossings.Append(size_t(maxCrossings) + 1))
        return false;
    int contourCount = 0, at = 0;
    for (int c = 0; c < outline.contourNum; ++c)
    {
        const GlyphContour& source = outline.contours[c];
        if (source.segmentNum <= 0)
            continue;
        Contour& contour = list.contours[contourCount++];
        contour.first = at;
        contour.count = source.segmentNum;
        for (int k = 0; k < source.segmentNum; ++k)
        {
            Segment& s = list.segments[at++];
            s.n = source.degree == 3 ? 3 : 2;
            s.contour = contourCount - 1;
            s.index = k;
            for (int i = 0; i <= s.n; ++i)
            {
                s.x[i] = s.n == 3 ? source.cubics[k].p[i][0] : source.quadratics[k].p[i][0];
                s.y[i] = s.n == 3 ? source.cubics[k].p[i][1] : source.quadratics[k].p[i][1];
            }
            s.yMin = *std::min_element(s.y, s.y + s.n + 1);
            s.yMax = *std::max_element(s.y, s.y + s.n + 1);
        }
    }
    list.contourCount = contourCount;
    // Halving keeps this order, so it serves every level.
    for (int i = 0; i < segmentCount; ++i)
        list.byStart[i] = i;
    const Segment* const segments = list.segments;
    std::sort(list.byStart, list.byStart + segmentCount,
              [segments](int l, int r) { return segments[l].yMin < segments[r].yMin; });
    return true;
}

// Where a level's pixels go: the outline's box in level pixels (x0, y0 and
// d by h pixels from there) and the cell's corner (px, py) in the level.
struct LevelCell
{
    int x0, y0, d, h;
    int px, py;
};

// The level's cell for an outline box; false when the box lies far outside
// any texture. The first level's corner comes from the layout, a later
// level's from the halved corner of the one before, moved in so the box fits;
// either way the cell is clipped to the level.
bool PlaceCell(double xMin, double yMin, double xMax, double yMax, const ImageData& level, bool first, LevelCell& cell)
{
    const int a = level.width, b = level.height;
    const double x0d = std::floor(xMin), y0d = std::floor(yMin);
    if (!(std::fabs(x0d) < 1e9 && std::fabs(y0d) < 1e9 && std::fabs(xMax) < 1e9 && std::fabs(yMax) < 1e9))
        return false;
    cell.x0 = int(x0d);
    cell.y0 = int(y0d);
    int d = std::min(int(std::ceil(xMax)) - cell.x0, a);
    int h = std::min(int(std::ceil(yMax)) - cell.y0, b);
    if (!first)
    {
        if (cell.px + d > a)
            cell.px = a - d;
        if (cell.py + h > b)
            cell.py = b - h;
    }
    cell.px = std::max(cell.px, 0);
    cell.py = std::max(cell.py, 0);
    cell.d = std::min(d, a - cell.px);
    cell.h = std::min(h, b - cell.py);
    return true;
}

// Renders the segments into the level's cell, row by row from the bottom.
bool RasterizeLevel(SegmentList& list, LGlyphRasterScratch::Buffers& buffers, const LevelCell& cell, ImageData& level)
{
    const int x0 = cell.x0, d = cell.d;
    buffers.coverage.Clear();
    float* const coverage = buffers.coverage.Append(size_t(d));
    if (!coverage)
        return false;
    std::fill(coverage, coverage + d, 0.0f);
    Segment* const segments = list.segments;
    int* const active = buffers.active.Data();
    LineRoots* const roots = buffers.roots.Data();
    Crossing* const crossings = buffers.crossings.Data();
    const double left = double(x0), right = double(x0) + double(d);
    int nextStart = 0, activeCount = 0;
    for (int r = 0; r < cell.h; ++r)
    {
        // The row's crossings reach from lowX to highX; no column outside
        // their pixels (and the cell) has coverage.
        double lowX = right, highX = left - 1;
        for (int k = 0; k < LINES; ++k)
        {
            const double y = double(cell.y0 + r) + 0.25 * k;
            // The lines rise through the cell: segments join the active list
            // when the line reaches their lowest point and leave it once it
            // has passed their highest.
            while (nextStart < list.segmentCount && segments[list.byStart[nextStart]].yMin <= y)
            {
                Prepare(segments[list.byStart[nextStart]]);
                active[activeCount++] = list.byStart[nextStart++];
            }
            for (int i = 0; i < activeCount;)
            {
                const Segment& s = segments[active[i]];
                if (s.yMax < y)
                {
                    active[i] = active[--activeCount];
                    continue;
                }
                // All roots first, then the crossings: the square roots and
                // divisions of one segment need not wait for the branches of
                // the one before.
                roots[i].count = SolvePrepared(s, s.y[0] - y, roots[i].t);
                ++i;
            }
            int n = 0;
            for (int i = 0; i < activeCount; ++i)
                n += LineCrossings(list, segments[active[i]], y, roots[i].t, roots[i].count, crossings + n);
            if (n == 0)
                continue;
            SortCrossings(crossings, n);
            AddCoverage(crossings, n, x0, d, coverage);
            lowX = std::min(lowX, crossings[0].x);
            highX = std::max(highX, crossings[n - 1].x);
        }
        if (!(lowX < right))
            continue;
        // Crossings left of the cell are walked in its first column.
        const int lo = lowX < left + 1 ? 0 : FloorSmall(lowX) - x0;
        const int hi = highX >= right ? d : highX < left + 1 ? 1 : FloorSmall(highX) - x0 + 1;
        EmitRow(coverage, lo, hi, level.pixels.Get() + size_t(cell.py + r) * size_t(level.width) + size_t(cell.px));
    }
    return true;
}

// The outline at the next level's scale (exact: halving is a power of two).
void HalveOutline(SegmentList& list)
{
    for (int i = 0; i < list.segmentCount; ++i)
    {
        Segment& s = list.segments[i];
        for (int j = 0; j <= s.n; ++j)
        {
            s.x[j] *= 0.5;
            s.y[j] *= 0.5;
        }
        s.yMin *= 0.5;
        s.yMax *= 0.5;
    }
}

} // namespace

LGlyphRasterScratch::LGlyphRasterScratch() = default;

LGlyphRasterScratch::~LGlyphRasterScratch() = default;

bool RasterizeGlyph(const GlyphOutline& outline, int px, int py, ImageData& levels)
{
    LGlyphRasterScratch scratch;
    return RasterizeGlyph(outline, px, py, levels, scratch);
}

bool RasterizeGlyph(const GlyphOutline& outline, int px, int py, ImageData& levels, LGlyphRasterScratch& scratch)
{
    if (!scratch.m_buffers)
    {
        scratch.m_buffers.reset(new (std::nothrow) LGlyphRasterScratch::Buffers);
        if (!scratch.m_buffers)
            return false;
    }
    LGlyphRasterScratch::Buffers& buffers = *scratch.m_buffers;
    SegmentList list;
    if (!CollectSegments(outline, buffers, list))
        return false;
    double xMin = outline.xMin, yMin = outline.yMin, xMax = outline.xMax, yMax = outline.yMax;
    LevelCell cell;
    cell.px = px;
    cell.py = py;
    bool first = true;
    for (ImageData* level = &levels; level && level->width > 0 && level->height > 0 && level->pixels;
         level = level->nextLevel)
    {
        if (!PlaceCell(xMin, yMin, xMax, yMax, *level, first, cell))
            return true; // nothing to draw
        if (cell.d > 0 && cell.h > 0 && !RasterizeLevel(list, buffers, cell, *level))
            return false;
        HalveOutline(list);
        xMin *= 0.5;
        yMin *= 0.5;
        xMax *= 0.5;
        yMax *= 0.5;
        first = false;
        cell.px /= 2;
        cell.py /= 2;
    }
    return true;
}

} // namespace rez
