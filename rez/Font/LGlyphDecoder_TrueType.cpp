// TrueType decoding: flags with repeats, coordinate deltas, the contour
// construction with its implied midpoints, and composites whose component
// transforms are composed with the caller's. Faulty data ends a glyph early
// instead of reading outside it: contours whose end points do not increase,
// coordinates cut short by the end of the data, nesting past a fixed depth.
#include "rez/Font/LGlyphDecoder_TrueType.h"

#include <cmath>

#include "rez/Font/LGlyphBuild.h"

namespace rez {

namespace {

// F2Dot14: a signed 2.14 fixed-point value.
inline double F2Dot14(int16_t v)
{
    // The raw range -32768 to 32767 becomes -2.0 to just under 2.0: 16384 gives 1.0 and -8192
    // gives -0.5.
    return double(v) / 16384.0;
}

void SetUnitBox(GlyphOutline& outline)
{
    outline.xMin = 0;
    outline.yMin = 0;
    outline.xMax = 1;
    outline.yMax = 1;
}

} // namespace

// With no stream and no loca, PushGlyphData refuses every glyph, so before Init Measure gives the
// unit box and Decode an empty outline.
LGlyphDecoder_TrueType::LGlyphDecoder_TrueType()
    : m_stream(nullptr),
      m_glyfOffset(0),
      m_glyfLength(0),
      m_loca(nullptr),
      m_numGlyphs(0),
      m_dataTop(0),
      m_pointTotal(0),
      m_visits(0),
      m_stop(false)
{}

void LGlyphDecoder_TrueType::Init(kor::IStream_Input& stream, uint64_t glyfOffset, uint64_t glyfLength,
                                  const LFontLoca& loca, unsigned numGlyphs)
{
    m_stream = &stream;
    m_glyfOffset = glyfOffset;
    const uint64_t size = stream.GetSize();
    // The table is cut to what the stream holds, by subtraction so that a huge length cannot wrap
    // the sum. With size 1000, offset 900 and length 500, 100 bytes remain; an offset at or past
    // the end leaves 0.
    m_glyfLength = glyfOffset >= size ? 0 : (glyfLength < size - glyfOffset ? glyfLength : size - glyfOffset);
    m_loca = &loca;
    m_numGlyphs = numGlyphs;
}

bool LGlyphDecoder_TrueType::PushGlyphData(unsigned glyph, size_t& base, size_t& length)
{
    uint32_t start = 0, end = 0;
    if (!m_stream || !m_loca || glyph >= m_numGlyphs || !m_loca->Range(glyph, start, end))
        return false;
    if (start >= m_glyfLength)
        return false;
    const uint64_t stop = end < m_glyfLength ? end : m_glyfLength;
    length = size_t(stop - start);
    base = m_dataTop;
    if (!m_data.Resize(base + length))
        return false;
    kor::MoveTo(*m_stream, m_glyfOffset + start);
    length = size_t(m_stream->Serialize(m_data.Data() + base, length));
    m_dataTop = base + length;
    return length > 0;
}

void LGlyphDecoder_TrueType::Measure(unsigned glyph, double scale, int box[4])
{
    box[0] = 0;
    box[1] = 0;
    box[2] = 1;
    box[3] = 1;
    size_t base = 0, length = 0;
    m_dataTop = 0;
    if (!PushGlyphData(glyph, base, length))
        return;
    LFontReader r(m_data.Data() + base, length);
    // The contour count comes before the box and is not needed here.
    r.S16();
    int xMin = r.S16(), yMin = r.S16(), xMax = r.S16(), yMax = r.S16();
    if (r.IsShort())
    {
        // The header defaults of an unreadable header: an inverted box.
        xMin = yMin = 32767;
        xMax = yMax = -32767;
    }
    // Rounding outward keeps the whole scaled box inside. At scale 1/64, an xMin of 100 (1.5625)
    // gives 1 and an xMax of 1130 (17.65625) gives 18.
    const int x0 = FloorToInt(xMin * scale), y0 = FloorToInt(yMin * scale);
    const int x1 = CeilToInt(xMax * scale), y1 = CeilToInt(yMax * scale);
    if (x1 > x0 && y1 > y0)
    {
        box[0] = x0;
        box[1] = y0;
        box[2] = x1;
        box[3] = y1;
    }
}

bool LGlyphDecoder_TrueType::Decode(unsigned glyph, const LGlyphTransform& t, GlyphOutline& outline)
{
    outline.Clear();
    // Set before anything is read, so each early return below leaves an empty outline with a valid
    // box.
    SetUnitBox(outline);
    m_segments.Clear();
    m_marks.Clear();
    m_dataTop = 0;
    // The point and visit counts and the stop flag cover the whole glyph with all its components,
    // so they are reset here and not in DecodeInto.
    m_pointTotal = 0;
    m_visits = 0;
    m_stop = false;

    size_t base = 0, length = 0;
    if (!PushGlyphData(glyph, base, length))
        return true;
    LFontReader r(m_data.Data() + base, length);
    const int contourNum = r.S16();
    const int xMin = r.S16(), yMin = r.S16(), xMax = r.S16(), yMax = r.S16();
    if (r.IsShort())
        return true;
    // Unlike in Measure, the box is not rounded to whole pixels.
    const double bx0 = xMin * t.a, by0 = yMin * t.a, bx1 = xMax * t.a, by1 = yMax * t.a;
    if (bx1 > bx0 && by1 > by0)
    {
        outline.xMin = bx0;
        outline.yMin = by0;
        outline.xMax = bx1;
        outline.yMax = by1;
    }
    if (contourNum > 0)
        DecodeSimple(r, contourNum, t);
    else if (contourNum < 0)
        DecodeComposite(base, length, r.Position(), t, 0);
    // The scale is 1.0 because DecodeSimple has already put the points through the transform.
    return BuildGlyphContours(m_segments, m_marks, 1.0, outline);
}

// Decodes one component, adding its contours to the same m_segments and m_marks as its siblings. A
// component that cannot be read adds nothing, and the composite goes on with the next.
void LGlyphDecoder_TrueType::DecodeInto(unsigned glyph, const LGlyphTransform& t, int depth)
{
    const size_t top = m_dataTop;
    size_t base = 0, length = 0;
    if (PushGlyphData(glyph, base, length))
    {
        LFontReader r(m_data.Data() + base, length);
        const int contourNum = r.S16();
        // The component's own box is passed over; the outline keeps the top glyph's.
        r.Skip(8);
        if (!r.IsShort())
        {
            if (contourNum > 0)
                DecodeSimple(r, contourNum, t);
            else if (contourNum < 0)
                DecodeComposite(base, length, r.Position(), t, depth);
        }
    }
    // Pops the description, so siblings reuse the same space and the stack grows with nesting
    // depth, not with the number of components.
    m_dataTop = top;
}

void LGlyphDecoder_TrueType::DecodeComposite(size_t base, size_t length, size_t position, const LGlyphTransform& t,
                                             int depth)
{
    for (;;)
    {
        // Once a limit is hit anywhere below, this test ends every enclosing composite in turn;
        // contours already built are kept.
        if (m_stop)
            return;
        // The data may have moved while a component was read: a fresh reader.
        LFontReader r(m_data.Data() + base, length);
        r.Seek(position);
        const uint16_t flags = r.U16();
        const uint16_t glyph = r.U16();
        double dx, dy;
        if (flags & 0x0001)
        {
            dx = r.S16();
            dy = r.S16();
        }
        else
        {
            dx = int8_t(r.U8());
            dy = int8_t(r.U8());
        }
        // Without a scale flag the component keeps the identity matrix.
        double xs = 1, s01 = 0, s10 = 0, ys = 1;
        if (flags & 0x0008)
            xs = ys = F2Dot14(r.S16());
        else if (flags & 0x0040)
        {
            xs = F2Dot14(r.S16());
            ys = F2Dot14(r.S16());
        }
        else if (flags & 0x0080)
        {
            xs = F2Dot14(r.S16());
            s01 = F2Dot14(r.S16());
            s10 = F2Dot14(r.S16());
            ys = F2Dot14(r.S16());
        }
        if (r.IsShort())
            return; // a record cut short ends the composite
        // Saved before the recursion, since the next round builds a new reader and resumes at this
        // record's end.
        position = r.Position();

        // Skipped components count too, so the loop is bounded whatever the references are.
        if (++m_visits > MAX_COMPONENT_VISITS)
        {
            m_stop = true;
            return;
        }
        // Components past the glyph count and nesting past the limit are skipped.
        if (glyph < m_numGlyphs && depth + 1 <= MAX_COMPONENT_DEPTH)
        {
            // The component's matrix applies first, then the caller's; the offset goes through the
            // caller's matrix but not the component's own. With component scale 0.5, offset (100,
            // 0) and caller scale 0.02, n.a is 0.01 and n.tx is 2.
            LGlyphTransform n;
            n.a = xs * t.a + s01 * t.c;
            n.b = xs * t.b + s01 * t.d;
            n.c = s10 * t.a + ys * t.c;
            n.d = s10 * t.b + ys * t.d;
            n.tx = dx * t.a + dy * t.c + t.tx;
            n.ty = dx * t.b + dy * t.d + t.ty;
            DecodeInto(glyph, n, depth + 1);
        }
        // Bit 0x0020 says that another component record follows.
        if (!(flags & 0x0020))
            return;
    }
}

namespace {

// Point flags of a simple glyph.
enum : uint8_t
{
    FLAG_ON_CURVE = 0x01,
    FLAG_X_SHORT = 0x02, // a one-byte x delta, its sign from FLAG_X_SAME
    FLAG_Y_SHORT = 0x04,
    FLAG_REPEAT = 0x08, // the next byte counts further points with these flags
    FLAG_X_SAME = 0x10, // without FLAG_X_SHORT: x as the point before
    FLAG_Y_SAME = 0x20
};

// The n flags with their repeats; a repeat never runs past the count. False
// when the data ends first.
bool ReadFlags(LFontReader& r, size_t n, uint8_t* flags)
{
    size_t i = 0;
    while (i < n)
    {
        const uint8_t f = r.U8();
        if (r.IsShort())
            return false;
        flags[i++] = f;
        if (f & FLAG_REPEAT)
        {
            size_t repeat = r.U8();
            if (r.IsShort())
                return false;
            while (repeat-- > 0 && i < n)
                flags[i++] = f;
        }
    }
    return true;
}

// One coordinate of the n points (x with FLAG_X_SHORT and FLAG_X_SAME, y with
// the y pair): deltas from the previous point, the first from 0, summed in 64
// bits (65536 word deltas pass the 32-bit range). Returns how many values the
// data holds, n unless it ends first.
template <uint8_t SHORT, uint8_t SAME>
size_t ReadCoordinates(LFontReader& r, const uint8_t* flags, size_t n, int64_t* out)
{
    int64_t v = 0;
    size_t complete = 0;
    for (; complete < n; ++complete)
    {
        const uint8_t f = flags[complete];
        if (f & SHORT)
        {
            const int64_t b = r.U8();
            v += (f & SAME) ? b : -b;
        }
        else if (!(f & SAME))
            v += r.S16();
        if (r.IsShort())
            break;
        out[complete] = v;
    }
    return complete;
}

} // namespace

void LGlyphDecoder_TrueType::DecodeSimple(LFontReader& r, int contourNum, const LGlyphTransform& t)
{
    // End points: the usable contours are the prefix whose end points
    // increase; the data itself is laid out for the last entry's count.
    const size_t endsAt = r.Position();
    r.Skip(size_t(contourNum) * 2);
    if (r.IsShort())
        return;
    LFontReader ends(r.Data() + endsAt, size_t(contourNum) * 2);
    const size_t pointNum = size_t(kor::LoadBE16(r.Data() + endsAt + size_t(contourNum - 1) * 2)) + 1;

    const uint16_t instructionLength = r.U16();
    r.Skip(instructionLength);
    if (r.IsShort())
        return;

    m_flags.Clear();
    m_xs.Clear();
    m_ys.Clear();
    m_points.Clear();
    if (!m_flags.Reserve(pointNum) || !m_xs.Reserve(pointNum) || !m_ys.Reserve(pointNum) || !m_points.Reserve(pointNum))
        return;
    uint8_t* flags = m_flags.Data();
    int64_t* xs = m_xs.Data();
    int64_t* ys = m_ys.Data();
    Point* points = m_points.Data();

    if (!ReadFlags(r, pointNum, flags))
        return;
    // Without every x no y can be found; the points up to the first missing y
    // are kept.
    if (ReadCoordinates<FLAG_X_SHORT, FLAG_X_SAME>(r, flags, pointNum, xs) < pointNum)
        return;
    const size_t complete = ReadCoordinates<FLAG_Y_SHORT, FLAG_Y_SAME>(r, flags, pointNum, ys);

    for (size_t i = 0; i < complete; ++i)
    {
        const double x = double(xs[i]), y = double(ys[i]);
        points[i].x = t.a * x + t.c * y + t.tx;
        points[i].y = t.b * x + t.d * y + t.ty;
        points[i].on = (flags[i] & FLAG_ON_CURVE) != 0;
    }

    size_t first = 0;
    for (int k = 0; k < contourNum; ++k)
    {
        const size_t end = ends.U16();
        // Not increasing, beyond the points, or cut short: the glyph ends here.
        if (end < first || end >= complete)
            return;
        const size_t count = end + 1 - first;
        if (m_pointTotal + count > MAX_GLYPH_POINTS)
        {
            m_stop = true;
            return;
        }
        m_pointTotal += count;
        BuildContour(points + first, count);
        first = end + 1;
    }
}

void LGlyphDecoder_TrueType::BuildContour(const Point* p, size_t n)
{
    // One segment per on-curve point after the first, one per pair of
    // consecutive off-curve points, and the closing one.
    size_t count = 1;
    for (size_t k = 1; k < n; ++k)
        if (p[k].on || !p[k - 1].on)
            ++count;
    const size_t first = m_segments.Num();
    GlyphQuadratic* s = m_segments.Append(count);
    if (!s)
    {
        m_stop = true;
        return;
    }
    double p0x, p0y, p1x = 0, p1y = 0;
    bool hasP1;
    if (p[0].on)
    {
        p0x = p[0].x;
        p0y = p[0].y;
        hasP1 = false;
    }
    else
    {
        const Point& last = p[n - 1];
        if (last.on)
        {
            p0x = last.x;
            p0y = last.y;
        }
        else
        {
            p0x = (last.x + p[0].x) * 0.5;
            p0y = (last.y + p[0].y) * 0.5;
        }
        p1x = p[0].x;
        p1y = p[0].y;
        hasP1 = true;
    }
    const double startX = p0x, startY = p0y;
    size_t out = 0;
    for (size_t k = 1; k < n; ++k)
    {
        const Point& q = p[k];
        if (q.on)
        {
            if (!hasP1)
            {
                p1x = p0x;
                p1y = p0y;
            }
            s[out].p[0][0] = p0x;
            s[out].p[0][1] = p0y;
            s[out].p[1][0] = p1x;
            s[out].p[1][1] = p1y;
            s[out].p[2][0] = q.x;
            s[out].p[2][1] = q.y;
            ++out;
            p0x = q.x;
            p0y = q.y;
            hasP1 = false;
        }
        else if (!hasP1)
        {
            p1x = q.x;
            p1y = q.y;
            hasP1 = true;
        }
        else
        {
            const double mx = (p1x + q.x) * 0.5, my = (p1y + q.y) * 0.5;
            s[out].p[0][0] = p0x;
            s[out].p[0][1] = p0y;
            s[out].p[1][0] = p1x;
            s[out].p[1][1] = p1y;
            s[out].p[2][0] = mx;
            s[out].p[2][1] = my;
            ++out;
            p0x = mx;
            p0y = my;
            p1x = q.x;
            p1y = q.y;
        }
    }
    if (!hasP1)
    {
        p1x = p0x;
        p1y = p0y;
    }
    s[out].p[0][0] = p0x;
    s[out].p[0][1] = p0y;
    s[out].p[1][0] = p1x;
    s[out].p[1][1] = p1y;
    s[out].p[2][0] = startX;
    s[out].p[2][1] = startY;
    ++out;
    // Without room for its mark the contour is left out of the outline.
    static_cast<void>(m_marks.Push(LContourMark{ first, out }));
}

} // namespace rez
