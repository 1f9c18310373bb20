// Scanline coverage of glyph outlines. For each sub-scanline the crossings of
// every segment that spans it are found (roots of y(t) - y, with the vertex
// rule so that a contour passing through a point on the line crosses once),
// sorted by x and turned into covered lengths per pixel; four sub-scanlines
// make a row, whose coverage times 15.9375 (16 x 15.9375 = 255) is added to
// the level. Amounts are clipped to the cell and to the pixel, so outlines
// whose points leave their box cannot write outside it.
#include "rez/Font/LFont_Raster.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <new>

namespace rez {

namespace {

const double EPS = 1e-8;

struct Crossing
{
    double x;
    int direction;
};

// One segment in a degree-independent form: up to four points.
struct Segment
{
    int n;             // degree, 2 or 3
    int contour;       // its contour, and its place there
    int index;
    double x[4], y[4];
    double yMin, yMax;
};

struct Contour
{
    int first, count;  // into the segment list
    double yMin, yMax;
};

// Roots of B t^2 + C t + D with the format's tolerances; returns their count.
int SolveQuadratic(double B, double C, double D, double* t)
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

// Roots of A t^3 + B t^2 + C t + D (Cardano for a true cubic).
int SolveCubic(double A, double B, double C, double D, double* t)
{
    if (std::fabs(A) < EPS)
        return SolveQuadratic(B, C, D, t);
    if (std::fabs(B) < EPS && std::fabs(C) < EPS)
    {
        t[0] = std::cbrt(-D / A);
        return 1;
    }
    const double a = B / A, b = C / A, c = D / A;
    const double p = b - a * a / 3;
    const double q = 2 * a * a * a / 27 - a * b / 3 + c;
    double disc = 4 * p * p * p / 27 + q * q;
    if (std::fabs(disc) < EPS)
        disc = 0;
    double s;
    if (disc >= 0)
    {
        const double r = std::sqrt(disc);
        s = std::cbrt((-q + r) / 2) + std::cbrt((-q - r) / 2);
    }
    else
    {
        const std::complex<double> w = -(std::complex<double>(q, std::sqrt(-disc))) / 2.0;
        const std::complex<double> u = std::pow(w, 1.0 / 3.0);
        s = (u - p / (3.0 * u)).real();
    }
    const double t1 = s - a / 3;
    t[0] = t1;
    // The rest from t^2 + (a + t1) t + (b + t1 (a + t1)).
    const double c1 = a + t1;
    return 1 + SolveQuadratic(1.0, c1, b + t1 * c1, t + 1);
}

double Evaluate(const double* v, int n, double t)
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

// The crossings of one segment with the line y, appended to 'out'.
int SegmentCrossings(const Segment* segments, const Contour& contour, int index, double y, Crossing* out)
{
    const Segment& s = segments[contour.first + index];
    if (y < s.yMin || y > s.yMax)
        return 0;
    const double* Y = s.y;
    double t[3];
    int n;
    if (s.n == 3)
        n = SolveCubic(-Y[0] + 3 * Y[1] - 3 * Y[2] + Y[3], 3 * (Y[0] - 2 * Y[1] + Y[2]), 3 * (Y[1] - Y[0]), Y[0] - y, t);
    else
        n = SolveQuadratic(Y[0] - 2 * Y[1] + Y[2], 2 * (Y[1] - Y[0]), Y[0] - y, t);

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
        if (r == 1 && y == Y[s.n])
        {
            // The segment ends on the line: keep the crossing only where the
            // contour turns back at that point.
            double before = Y[s.n];
            for (int j = s.n - 1; j >= 0; --j)
                if (Y[j] != Y[s.n])
                {
                    before = Y[j];
                    break;
                }
            bool found = false;
            const double after = NextDeparture(segments, contour, index, found);
            if (found && ((before < y && y < after) || (after < y && y < before)))
                continue;
        }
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

// Adds one sub-scanline's covered lengths (x 4 per full pixel) to 'coverage',
// the row of d pixels starting at x0.
void AddCoverage(const Crossing* crossings, int n, int x0, int d, float* coverage)
{
    int winding = 0;
    long long cursor = x0;
    const long long end = (long long)x0 + d;
    int i = 0;
    while (i < n)
    {
        const double fx = std::floor(crossings[i].x);
        // Crossings far outside the cell are only counted for their winding.
        const long long e = fx < double(x0) - 1 ? x0 - 1 : (fx > double(end) + 1 ? end + 1 : (long long)fx);
        if (e > cursor)
        {
            if (winding != 0)
                for (long long p = std::max(cursor, (long long)x0); p < std::min(e, end); ++p)
                    coverage[p - x0] += 4.0f;
            cursor = e;
        }
        double E = double(cursor);
        const double right = double(cursor) + 1;
        while (i < n && crossings[i].x < right)
        {
            const double x = std::min(std::max(crossings[i].x, E), right);
            if (winding != 0 && cursor >= x0 && cursor < end)
                coverage[cursor - x0] += float((x - E) * 4);
            winding += crossings[i].direction;
            E = x;
            ++i;
        }
        if (winding != 0 && cursor >= x0 && cursor < end)
            coverage[cursor - x0] += float((right - E) * 4);
        ++cursor;
    }
}

} // namespace

bool RasterizeGlyph(const GlyphOutline& outline, int px, int py, ImageData& levels)
{
    // The segments of every contour, in one list.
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
    std::unique_ptr<Segment[]> segments(new (std::nothrow) Segment[size_t(segmentCount) + 1]);
    std::unique_ptr<Contour[]> contours(new (std::nothrow) Contour[size_t(outline.contourNum) + 1]);
    std::unique_ptr<Crossing[]> crossings(new (std::nothrow) Crossing[size_t(maxCrossings) + 1]);
    if (!segments || !contours || !crossings)
        return false;
    int contourCount = 0, at = 0;
    for (int c = 0; c < outline.contourNum; ++c)
    {
        const GlyphContour& source = outline.contours[c];
        if (source.segmentNum <= 0)
            continue;
        Contour& contour = contours[contourCount++];
        contour.first = at;
        contour.count = source.segmentNum;
        contour.yMin = source.yMin;
        contour.yMax = source.yMax;
        for (int k = 0; k < source.segmentNum; ++k)
        {
            Segment& s = segments[at++];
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

    // Segments by their lowest point; halving keeps the order.
    std::unique_ptr<int[]> byStart(new (std::nothrow) int[size_t(segmentCount) + 1]);
    std::unique_ptr<int[]> active(new (std::nothrow) int[size_t(segmentCount) + 1]);
    if (!byStart || !active)
        return false;
    for (int i = 0; i < segmentCount; ++i)
        byStart[i] = i;
    std::sort(byStart.get(), byStart.get() + segmentCount,
              [&segments](int l, int r) { return segments[l].yMin < segments[r].yMin; });

    double xMin = outline.xMin, yMin = outline.yMin, xMax = outline.xMax, yMax = outline.yMax;
    std::unique_ptr<float[]> coverage;
    size_t coverageSize = 0;
    bool first = true;
    for (ImageData* level = &levels; level && level->width > 0 && level->height > 0 && level->pixels;
         level = level->nextLevel)
    {
        const int a = level->width, b = level->height;
        const double x0d = std::floor(xMin), y0d = std::floor(yMin);
        // Boxes far outside any texture have nothing to draw.
        if (!(std::fabs(x0d) < 1e9 && std::fabs(y0d) < 1e9 && std::fabs(xMax) < 1e9 && std::fabs(yMax) < 1e9))
            return true;
        const int x0 = int(x0d), y0 = int(y0d);
        int d = std::min(int(std::ceil(xMax)) - x0, a);
        int h = std::min(int(std::ceil(yMax)) - y0, b);
        if (!first)
        {
            while (px + d > a)
                --px;
            while (py + h > b)
                --py;
        }
        // The first level's cell comes from the layout; clip to the level all the same.
        px = std::max(px, 0);
        py = std::max(py, 0);
        d = std::min(d, a - px);
        h = std::min(h, b - py);
        if (d > 0 && h > 0)
        {
            if (size_t(d) > coverageSize)
            {
                coverage.reset(new (std::nothrow) float[size_t(d)]);
                if (!coverage)
                    return false;
                coverageSize = size_t(d);
            }
            std::fill(coverage.get(), coverage.get() + d, 0.0f);
            int nextStart = 0, activeCount = 0;
            for (int r = 0; r < h; ++r)
            {
                for (int k = 0; k < 4; ++k)
                {
                    const double y = double(y0 + r) + 0.25 * k;
                    // The lines rise through the cell: segments join the active
                    // list when the line reaches their lowest point and leave it
                    // once it has passed their highest.
                    while (nextStart < segmentCount && segments[byStart[nextStart]].yMin <= y)
                        active[activeCount++] = byStart[nextStart++];
                    int n = 0;
                    for (int i = 0; i < activeCount;)
                    {
                        const Segment& seg = segments[active[i]];
                        if (seg.yMax < y)
                        {
                            active[i] = active[--activeCount];
                            continue;
                        }
                        n += SegmentCrossings(segments.get(), contours[seg.contour], seg.index, y, crossings.get() + n);
                        ++i;
                    }
                    if (n == 0)
                        continue;
                    std::sort(crossings.get(), crossings.get() + n,
                              [](const Crossing& l, const Crossing& rr) { return l.x < rr.x; });
                    AddCoverage(crossings.get(), n, x0, d, coverage.get());
                }
                unsigned char* row = level->pixels.Get() + size_t(py + r) * size_t(a) + size_t(px);
                for (int c = 0; c < d; ++c)
                {
                    const int add = int(coverage[c] * 15.9375f);
                    row[c] = (unsigned char)std::min(255, row[c] + add);
                    coverage[c] = 0;
                }
            }
        }
        // The next level renders the outline halved (exact: a power of two).
        xMin *= 0.5;
        yMin *= 0.5;
        xMax *= 0.5;
        yMax *= 0.5;
        for (int i = 0; i < segmentCount; ++i)
        {
            Segment& seg = segments[i];
            for (int j = 0; j <= seg.n; ++j)
            {
                seg.x[j] *= 0.5;
                seg.y[j] *= 0.5;
            }
            seg.yMin *= 0.5;
            seg.yMax *= 0.5;
        }
        for (int c = 0; c < contourCount; ++c)
        {
            contours[c].yMin *= 0.5;
            contours[c].yMax *= 0.5;
        }
        first = false;
        px /= 2;
        py /= 2;
    }
    return true;
}

} // namespace rez
