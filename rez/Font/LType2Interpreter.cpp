// Type 2 operators: operands are pushed until an operator takes them from the
// bottom of the stack (path operators) or from its top (moveto, subroutine
// calls). Widths are never parsed as such: the moveto operators read the top
// of the stack and the stem operators drop the odd operand, so a leading
// width is ignored, as the outline does not need it.
#include "rez/Font/LType2Interpreter.h"

#include <cmath>

#include "kor/Utils/UBytes.h"

namespace rez {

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
    m_budget = MAX_GLYPH_BYTES;
    m_hasWidth = false;
    m_width = 0;
    if (data && size)
        Execute(data, data + size, 0);
    // Whatever ended the charstring, the contour drawn so far is closed.
    CloseContour();
}

bool LType2Interpreter::Line(double dx, double dy)
{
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

LType2Interpreter::Result LType2Interpreter::Execute(const unsigned char* p, const unsigned char* end, int depth)
{
    double* const s = m_stack;
    while (p < end)
    {
        if (m_budget == 0)
            return RESULT_STOP;
        --m_budget;
        const unsigned b = *p;

        // Operands.
        if (b >= 32 || b == 28)
        {
            double v;
            if (b <= 246)
            {
                if (b == 28)
                {
                    if (end - p < 3)
                        return RESULT_STOP;
                    v = int16_t(kor::LoadBE16(p + 1));
                    p += 3;
                }
                else
                {
                    v = int(b) - 139;
                    p += 1;
                }
            }
            else if (b <= 254)
            {
                if (end - p < 2)
                    return RESULT_STOP;
                v = b <= 250 ? (int(b) - 247) * 256 + p[1] + 108 : -(int(b) - 251) * 256 - p[1] - 108;
                p += 2;
            }
            else
            {
                if (end - p < 5)
                    return RESULT_STOP;
                const int32_t fixed = int32_t(kor::LoadBE32(p + 1));
                v = fixed / 65536.0;
                p += 5;
            }
            if (m_sp >= STACK_SIZE)
                return RESULT_STOP;
            s[m_sp++] = v;
            continue;
        }

        ++p;
        const int n = m_sp;
        switch (b)
        {
        case 1:  // hstem
        case 3:  // vstem
        case 18: // hstemhm
        case 23: // vstemhm
            m_stems += n / 2;
            m_sp = 0;
            break;

        case 19: // hintmask
        case 20: // cntrmask
        {
            // Operands before a mask are an implied vstem.
            m_stems += n / 2;
            m_sp = 0;
            const size_t bytes = (size_t(m_stems) + 7) / 8;
            if (size_t(end - p) < bytes)
                return RESULT_STOP;
            p += bytes;
            break;
        }

        case 21: // rmoveto
            if (n < 2)
                return RESULT_STOP;
            CloseContour();
            m_x += s[n - 2];
            m_y += s[n - 1];
            m_sp = 0;
            break;
        case 22: // hmoveto
            if (n < 1)
                return RESULT_STOP;
            CloseContour();
            m_x += s[n - 1];
            m_sp = 0;
            break;
        case 4: // vmoveto
            if (n < 1)
                return RESULT_STOP;
            CloseContour();
            m_y += s[n - 1];
            m_sp = 0;
            break;

        case 5: // rlineto
            for (int i = 0; i + 2 <= n; i += 2)
                if (!Line(s[i], s[i + 1]))
                    return RESULT_STOP;
            m_sp = 0;
            break;
        case 6: // hlineto
        case 7: // vlineto
        {
            bool horizontal = b == 6;
            for (int i = 0; i < n; ++i, horizontal = !horizontal)
                if (!(horizontal ? Line(s[i], 0) : Line(0, s[i])))
                    return RESULT_STOP;
            m_sp = 0;
            break;
        }
        case 8: // rrcurveto
            for (int i = 0; i + 6 <= n; i += 6)
                if (!Curve(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]))
                    return RESULT_STOP;
            m_sp = 0;
            break;
        case 24: // rcurveline
        {
            int i = 0;
            for (; i + 6 <= n - 2; i += 6)
                if (!Curve(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]))
                    return RESULT_STOP;
            if (i + 2 <= n && !Line(s[i], s[i + 1]))
                return RESULT_STOP;
            m_sp = 0;
            break;
        }
        case 25: // rlinecurve
        {
            int i = 0;
            for (; i + 2 <= n - 6; i += 2)
                if (!Line(s[i], s[i + 1]))
                    return RESULT_STOP;
            if (i + 6 <= n && !Curve(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]))
                return RESULT_STOP;
            m_sp = 0;
            break;
        }
        case 26: // vvcurveto
        case 27: // hhcurveto
        {
            int i = 0;
            double lead = 0;
            if (n % 4 != 0)
                lead = s[i++];
            for (; i + 4 <= n; i += 4, lead = 0)
            {
                const bool ok = b == 26 ? Curve(lead, s[i], s[i + 1], s[i + 2], 0, s[i + 3])
                                        : Curve(s[i], lead, s[i + 1], s[i + 2], s[i + 3], 0);
                if (!ok)
                    return RESULT_STOP;
            }
            m_sp = 0;
            break;
        }
        case 30: // vhcurveto
        case 31: // hvcurveto
        {
            bool horizontal = b == 31;
            for (int i = 0; i + 4 <= n; i += 4, horizontal = !horizontal)
            {
                // With exactly five operands left the fifth ends the last curve.
                const double extra = n - i == 5 ? s[i + 4] : 0;
                const bool ok = horizontal ? Curve(s[i], 0, s[i + 1], s[i + 2], extra, s[i + 3])
                                           : Curve(0, s[i], s[i + 1], s[i + 2], s[i + 3], extra);
                if (!ok)
                    return RESULT_STOP;
            }
            m_sp = 0;
            break;
        }

        case 10: // callsubr
        case 29: // callgsubr
        {
            if (n < 1)
                return RESULT_STOP;
            const LCffIndex* subrs = b == 10 ? (m_fd ? &m_fd->localSubrs : nullptr) : &m_cff->GetGlobalSubrs();
            if (!subrs || depth + 1 > MAX_SUBR_DEPTH)
                return RESULT_STOP;
            const double top = s[--m_sp];
            if (!(top > -65536.0 && top < 65536.0))
                return RESULT_STOP;
            const int index = int(top) + Bias(subrs->count);
            const unsigned char* data = nullptr;
            size_t size = 0;
            if (!subrs->Item(index, data, size))
                return RESULT_STOP;
            const Result r = Execute(data, data + size, depth + 1);
            if (r != RESULT_RETURN)
                return r;
            break;
        }
        case 11: // return
            return RESULT_RETURN;

        case 14: // endchar
            if (n == 1)
            {
                m_hasWidth = true;
                m_width = s[0];
            }
            else
                m_sp = 0;
            CloseContour();
            return RESULT_END;

        case 12:
        {
            if (p >= end)
                return RESULT_STOP;
            const unsigned b2 = *p++;
            switch (b2)
            {
            case 34: // hflex
                if (n < 7)
                    return RESULT_STOP;
                if (!Curve(s[0], 0, s[1], s[2], s[3], 0) || !Curve(s[4], 0, s[5], -s[2], s[6], 0))
                    return RESULT_STOP;
                m_sp = 0;
                break;
            case 35: // flex
                if (n < 13)
                    return RESULT_STOP;
                if (!Curve(s[0], s[1], s[2], s[3], s[4], s[5]) || !Curve(s[6], s[7], s[8], s[9], s[10], s[11]))
                    return RESULT_STOP;
                m_sp = 0;
                break;
            case 36: // hflex1
                if (n < 9)
                    return RESULT_STOP;
                if (!Curve(s[0], s[1], s[2], s[3], s[4], 0) || !Curve(s[5], 0, s[6], s[7], s[8], -(s[1] + s[3] + s[7])))
                    return RESULT_STOP;
                m_sp = 0;
                break;
            case 37: // flex1
            {
                if (n < 11)
                    return RESULT_STOP;
                const double dx = s[0] + s[2] + s[4] + s[6] + s[8];
                const double dy = s[1] + s[3] + s[5] + s[7] + s[9];
                const bool horizontal = std::fabs(dx) > std::fabs(dy);
                const double dx6 = horizontal ? s[10] : -dx;
                const double dy6 = horizontal ? -dy : s[10];
                if (!Curve(s[0], s[1], s[2], s[3], s[4], s[5]) || !Curve(s[6], s[7], s[8], s[9], dx6, dy6))
                    return RESULT_STOP;
                m_sp = 0;
                break;
            }
            case 3:
            case 4:
            case 5:
            case 9:
            case 10:
            case 11:
            case 12:
            case 14:
            case 15:
            case 18:
            case 20:
            case 21:
            case 22:
            case 23:
            case 24:
            case 26:
            case 27:
            case 28:
            case 29:
            case 30:
                // Arithmetic, storage and conditionals are not evaluated.
                m_sp = 0;
                break;
            default:
                break;
            }
            break;
        }

        default:
            // Reserved operators (0, 2, 9, 13, 15, 16, 17).
            return RESULT_STOP;
        }
    }
    // Data that ends without return or endchar returns.
    return RESULT_RETURN;
}

} // namespace rez
