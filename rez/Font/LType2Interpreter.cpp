// Type 2 operators: operands are pushed until an operator takes them from the
// bottom of the stack (path operators) or from its top (moveto, subroutine
// calls). Widths are never parsed as such: the moveto operators read the top
// of the stack and the stem operators drop the odd operand, so a leading
// width is ignored, as the outline does not need it.
#include "rez/Font/LType2Interpreter.h"

#include <cmath>

#include "kor/Utils/UBytes.h"

namespace rez {

// m_stack is left uninitialised. Operators read only slots below m_sp, and each of those was
// filled by a push first. m_cff is null until Run sets it, so Execute must only be entered through
// Run.
LType2Interpreter::LType2Interpreter()
    : m_cff(nullptr),
      m_fd(nullptr),
      m_sp(0),
      m_stems(0),
      m_x(0),
      m_y(0),
      m_contourStart(0),
      m_budget(0),
      m_hasWidth(false),
      m_width(0)
{}

// Resets all per-glyph state first, so one interpreter can serve glyph after glyph; each run
// discards the contours of the previous one. The pen, operand stack, stem count and budget are
// members because the charstring and its subroutines share them.
void LType2Interpreter::Run(const unsigned char* data, size_t size, const LCffTable& cff, const LCffFontDict* fd)
{
    m_cff = &cff;
    m_fd = fd;
    m_sp = 0;
    m_stems = 0;
    m_x = m_y = 0;
    m_segments.Clear();
    m_marks.Clear();
    m_contourStart = 0;
    // One unit is spent per operand or operator, not per byte of a long operand or a mask. The
    // budget is shared by all nested calls, so subroutines that call others many times over still
    // come to an end.
    m_budget = MAX_GLYPH_BYTES;
    m_hasWidth = false;
    m_width = 0;
    if (data && size)
        Execute(data, data + size, 0);
    // Whatever ended the charstring, the contour drawn so far is closed.
    CloseContour();
}

// Stores the line as a cubic whose first three points coincide at the pen, so that consumers
// handle one segment type. The curve is start + t^3 * delta, which stays on the straight line. On
// failure the pen has not moved.
bool LType2Interpreter::Line(double dx, double dy)
{
    // The closing segment that CloseContour adds is not held to this limit, so a glyph can end
    // with 65536 segments.
    if (m_segments.Num() >= MAX_GLYPH_SEGMENTS)
        return false;
    GlyphCubic* s = m_segments.Append(1);
    if (!s)
        return false;
    s->p[0][0] = s->p[1][0] = s->p[2][0] = m_x;
    s->p[0][1] = s->p[1][1] = s->p[2][1] = m_y;
    m_x += dx;
    m_y += dy;
    s->p[3][0] = m_x;
    s->p[3][1] = m_y;
    return true;
}

// Each pair is relative to the point before it, not to the start of the curve. From (0,0),
// Curve(10, 0, 10, 10, 0, 10) gives the points (0,0), (10,0), (20,10) and (20,20).
bool LType2Interpreter::Curve(double dxa, double dya, double dxb, double dyb, double dxc, double dyc)
{
    if (m_segments.Num() >= MAX_GLYPH_SEGMENTS)
        return false;
    GlyphCubic* s = m_segments.Append(1);
    if (!s)
        return false;
    s->p[0][0] = m_x;
    s->p[0][1] = m_y;
    m_x += dxa;
    m_y += dya;
    s->p[1][0] = m_x;
    s->p[1][1] = m_y;
    m_x += dxb;
    m_y += dyb;
    s->p[2][0] = m_x;
    s->p[2][1] = m_y;
    m_x += dxc;
    m_y += dyc;
    s->p[3][0] = m_x;
    s->p[3][1] = m_y;
    return true;
}

void LType2Interpreter::CloseContour()
{
    const size_t num = m_segments.Num() - m_contourStart;
    if (num == 0)
        return;
    const GlyphCubic& first = m_segments[m_contourStart];
    const GlyphCubic last = m_segments[m_segments.Num() - 1];
    if (last.p[3][0] != first.p[0][0] || last.p[3][1] != first.p[0][1])
    {
        GlyphCubic close;
        close.p[0][0] = close.p[1][0] = close.p[2][0] = last.p[3][0];
        close.p[0][1] = close.p[1][1] = close.p[2][1] = last.p[3][1];
        close.p[3][0] = m_segments[m_contourStart].p[0][0];
        close.p[3][1] = m_segments[m_contourStart].p[0][1];
        if (!m_segments.Push(close))
        {
            m_segments.Truncate(m_contourStart);
            return;
        }
    }
    // Without room for its mark the contour is left out of the outline.
    static_cast<void>(m_marks.Push(LContourMark{ m_contourStart, m_segments.Num() - m_contourStart }));
    m_contourStart = m_segments.Num();
}

// The steps of Execute are forced inline: each has one caller, and the
// interpreter loop is the hot path of CFF outline decoding.

// An operand byte and what follows it onto the stack.
KOR_FORCE_INLINE bool LType2Interpreter::PushOperand(const unsigned char*& p, const unsigned char* end)
{
    double v;
    if (*p < TYPE2_FIXED)
    {
        int value = 0;
        const size_t used = DecodeCffInteger(p, size_t(end - p), value);
        if (used == 0)
            return false;
        v = value;
        p += used;
    }
    else
    {
        if (end - p < 5)
            return false;
        const int32_t fixed = int32_t(kor::LoadBE32(p + 1));
        v = fixed / 65536.0;
        p += 5;
    }
    if (m_sp >= STACK_SIZE)
        return false;
    m_stack[m_sp++] = v;
    return true;
}

// hintmask and cntrmask: operands before a mask are an implied vstem; the
// mask holds one bit per stem.
KOR_FORCE_INLINE bool LType2Interpreter::SkipMask(const unsigned char*& p, const unsigned char* end)
{
    m_stems += m_sp / 2;
    m_sp = 0;
    const size_t bytes = (size_t(m_stems) + 7) / 8;
    if (size_t(end - p) < bytes)
        return false;
    p += bytes;
    return true;
}

// The moveto operators read the top of the stack, so a width below it is
// ignored.
template <unsigned op>
KOR_FORCE_INLINE bool LType2Interpreter::MoveTo()
{
    const double* s = m_stack;
    const int n = m_sp;
    if (n < (op == TYPE2_RMOVETO ? 2 : 1))
        return false;
    CloseContour();
    if constexpr (op == TYPE2_RMOVETO)
    {
        m_x += s[n - 2];
        m_y += s[n - 1];
    }
    else if constexpr (op == TYPE2_HMOVETO)
        m_x += s[n - 1];
    else
        m_y += s[n - 1];
    m_sp = 0;
    return true;
}

// rlineto, and hlineto and vlineto, whose lines alternate direction.
template <unsigned op>
KOR_FORCE_INLINE bool LType2Interpreter::DrawLines()
{
    const double* s = m_stack;
    const int n = m_sp;
    if constexpr (op == TYPE2_RLINETO)
    {
        for (int i = 0; i + 2 <= n; i += 2)
            if (!Line(s[i], s[i + 1]))
                return false;
    }
    else
    {
        bool horizontal = op == TYPE2_HLINETO;
        for (int i = 0; i < n; ++i, horizontal = !horizontal)
            if (!(horizontal ? Line(s[i], 0) : Line(0, s[i])))
                return false;
    }
    m_sp = 0;
    return true;
}

// The curve operators: general curves with an optional line before or
// after, and the families that leave some deltas zero.
template <unsigned op>
KOR_FORCE_INLINE bool LType2Interpreter::DrawCurves()
{
    const double* s = m_stack;
    const int n = m_sp;
    switch (op)
    {
    case TYPE2_RRCURVETO:
        for (int i = 0; i + 6 <= n; i += 6)
            if (!Curve(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]))
                return false;
        break;
    case TYPE2_RCURVELINE:
    {
        int i = 0;
        for (; i + 6 <= n - 2; i += 6)
            if (!Curve(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]))
                return false;
        if (i + 2 <= n && !Line(s[i], s[i + 1]))
            return false;
        break;
    }
    case TYPE2_RLINECURVE:
    {
        int i = 0;
        for (; i + 2 <= n - 6; i += 2)
            if (!Line(s[i], s[i + 1]))
                return false;
        if (i + 6 <= n && !Curve(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]))
            return false;
        break;
    }
    case TYPE2_VVCURVETO:
    case TYPE2_HHCURVETO:
    {
        int i = 0;
        double lead = 0;
        if (n % 4 != 0)
            lead = s[i++];
        for (; i + 4 <= n; i += 4, lead = 0)
        {
            const bool ok = op == TYPE2_VVCURVETO ? Curve(lead, s[i], s[i + 1], s[i + 2], 0, s[i + 3])
                                                  : Curve(s[i], lead, s[i + 1], s[i + 2], s[i + 3], 0);
            if (!ok)
                return false;
        }
        break;
    }
    default: // vhcurveto, hvcurveto
    {
        bool horizontal = op == TYPE2_HVCURVETO;
        for (int i = 0; i + 4 <= n; i += 4, horizontal = !horizontal)
        {
            // With exactly five operands left the fifth ends the last curve.
            const double extra = n - i == 5 ? s[i + 4] : 0;
            const bool ok = horizontal ? Curve(s[i], 0, s[i + 1], s[i + 2], extra, s[i + 3])
                                       : Curve(0, s[i], s[i + 1], s[i + 2], s[i + 3], extra);
            if (!ok)
                return false;
        }
        break;
    }
    }
    m_sp = 0;
    return true;
}

// callsubr and callgsubr: the biased index on top of the stack, the nesting
// held to MAX_SUBR_DEPTH.
template <unsigned op>
KOR_FORCE_INLINE LType2Interpreter::Result LType2Interpreter::CallSubroutine(int depth)
{
    if (m_sp < 1)
        return RESULT_STOP;
    const LCffIndex* subrs = op == TYPE2_CALLSUBR ? (m_fd ? &m_fd->localSubrs : nullptr) : &m_cff->GetGlobalSubrs();
    if (!subrs || depth + 1 > MAX_SUBR_DEPTH)
        return RESULT_STOP;
    const double top = m_stack[--m_sp];
    if (!(top > -65536.0 && top < 65536.0))
        return RESULT_STOP;
    const int index = int(top) + Bias(subrs->count);
    const unsigned char* data = nullptr;
    size_t size = 0;
    if (!subrs->Item(index, data, size))
        return RESULT_STOP;
    return Execute(data, data + size, depth + 1);
}

// endchar: one operand left alone is the width of an empty glyph.
KOR_FORCE_INLINE void LType2Interpreter::EndChar()
{
    if (m_sp == 1)
    {
        m_hasWidth = true;
        m_width = m_stack[0];
    }
    else
        m_sp = 0;
    CloseContour();
}

// The flex family draws two curves; arithmetic, storage and conditionals are
// not evaluated and clear the stack; other escapes are passed over.
KOR_FORCE_INLINE bool LType2Interpreter::Escaped(unsigned op)
{
    const double* s = m_stack;
    const int n = m_sp;
    switch (op)
    {
    case TYPE2_ESC_HFLEX:
        if (n < 7 || !Curve(s[0], 0, s[1], s[2], s[3], 0) || !Curve(s[4], 0, s[5], -s[2], s[6], 0))
            return false;
        m_sp = 0;
        break;
    case TYPE2_ESC_FLEX:
        if (n < 13 || !Curve(s[0], s[1], s[2], s[3], s[4], s[5]) || !Curve(s[6], s[7], s[8], s[9], s[10], s[11]))
            return false;
        m_sp = 0;
        break;
    case TYPE2_ESC_HFLEX1:
        if (n < 9 || !Curve(s[0], s[1], s[2], s[3], s[4], 0) ||
            !Curve(s[5], 0, s[6], s[7], s[8], -(s[1] + s[3] + s[7])))
            return false;
        m_sp = 0;
        break;
    case TYPE2_ESC_FLEX1:
    {
        if (n < 11)
            return false;
        const double dx = s[0] + s[2] + s[4] + s[6] + s[8];
        const double dy = s[1] + s[3] + s[5] + s[7] + s[9];
        const bool horizontal = std::fabs(dx) > std::fabs(dy);
        const double dx6 = horizontal ? s[10] : -dx;
        const double dy6 = horizontal ? -dy : s[10];
        if (!Curve(s[0], s[1], s[2], s[3], s[4], s[5]) || !Curve(s[6], s[7], s[8], s[9], dx6, dy6))
            return false;
        m_sp = 0;
        break;
    }
    case TYPE2_ESC_AND:
    case TYPE2_ESC_OR:
    case TYPE2_ESC_NOT:
    case TYPE2_ESC_ABS:
    case TYPE2_ESC_ADD:
    case TYPE2_ESC_SUB:
    case TYPE2_ESC_DIV:
    case TYPE2_ESC_NEG:
    case TYPE2_ESC_EQ:
    case TYPE2_ESC_DROP:
    case TYPE2_ESC_PUT:
    case TYPE2_ESC_GET:
    case TYPE2_ESC_IFELSE:
    case TYPE2_ESC_RANDOM:
    case TYPE2_ESC_MUL:
    case TYPE2_ESC_SQRT:
    case TYPE2_ESC_DUP:
    case TYPE2_ESC_EXCH:
    case TYPE2_ESC_INDEX:
    case TYPE2_ESC_ROLL:
        m_sp = 0;
        break;
    default:
        break;
    }
    return true;
}

LType2Interpreter::Result LType2Interpreter::Execute(const unsigned char* p, const unsigned char* end, int depth)
{
    while (p < end)
    {
        if (m_budget == 0)
            return RESULT_STOP;
        --m_budget;
        const unsigned b = *p;
        if (b >= TYPE2_FIRST_OPERAND || b == TYPE2_SHORTINT)
        {
            if (!PushOperand(p, end))
                return RESULT_STOP;
            continue;
        }
        ++p;
        switch (b)
        {
        case TYPE2_HSTEM:
        case TYPE2_VSTEM:
        case TYPE2_HSTEMHM:
        case TYPE2_VSTEMHM:
            // Hints are only counted, for the mask sizes; an odd operand is
            // the width.
            m_stems += m_sp / 2;
            m_sp = 0;
            break;
        case TYPE2_HINTMASK:
        case TYPE2_CNTRMASK:
            if (!SkipMask(p, end))
                return RESULT_STOP;
            break;
        case TYPE2_RMOVETO:
            if (!MoveTo<TYPE2_RMOVETO>())
                return RESULT_STOP;
            break;
        case TYPE2_HMOVETO:
            if (!MoveTo<TYPE2_HMOVETO>())
                return RESULT_STOP;
            break;
        case TYPE2_VMOVETO:
            if (!MoveTo<TYPE2_VMOVETO>())
                return RESULT_STOP;
            break;
        case TYPE2_RLINETO:
            if (!DrawLines<TYPE2_RLINETO>())
                return RESULT_STOP;
            break;
        case TYPE2_HLINETO:
            if (!DrawLines<TYPE2_HLINETO>())
                return RESULT_STOP;
            break;
        case TYPE2_VLINETO:
            if (!DrawLines<TYPE2_VLINETO>())
                return RESULT_STOP;
            break;
        case TYPE2_RRCURVETO:
            if (!DrawCurves<TYPE2_RRCURVETO>())
                return RESULT_STOP;
            break;
        case TYPE2_RCURVELINE:
            if (!DrawCurves<TYPE2_RCURVELINE>())
                return RESULT_STOP;
            break;
        case TYPE2_RLINECURVE:
            if (!DrawCurves<TYPE2_RLINECURVE>())
                return RESULT_STOP;
            break;
        case TYPE2_VVCURVETO:
            if (!DrawCurves<TYPE2_VVCURVETO>())
                return RESULT_STOP;
            break;
        case TYPE2_HHCURVETO:
            if (!DrawCurves<TYPE2_HHCURVETO>())
                return RESULT_STOP;
            break;
        case TYPE2_VHCURVETO:
            if (!DrawCurves<TYPE2_VHCURVETO>())
                return RESULT_STOP;
            break;
        case TYPE2_HVCURVETO:
            if (!DrawCurves<TYPE2_HVCURVETO>())
                return RESULT_STOP;
            break;
        case TYPE2_CALLSUBR:
        {
            const Result r = CallSubroutine<TYPE2_CALLSUBR>(depth);
            if (r != RESULT_RETURN)
                return r;
            break;
        }
        case TYPE2_CALLGSUBR:
        {
            const Result r = CallSubroutine<TYPE2_CALLGSUBR>(depth);
            if (r != RESULT_RETURN)
                return r;
            break;
        }
        case TYPE2_RETURN:
            return RESULT_RETURN;
        case TYPE2_ENDCHAR:
            EndChar();
            return RESULT_END;
        case TYPE2_ESCAPE:
            if (p >= end || !Escaped(*p++))
                return RESULT_STOP;
            break;
        default:
            // Reserved operators (0, 2, 9, 13, 15, 16, 17).
            return RESULT_STOP;
        }
    }
    // Data that ends without return or endchar returns.
    return RESULT_RETURN;
}

} // namespace rez
