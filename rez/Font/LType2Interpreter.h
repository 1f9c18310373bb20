// The Type 2 charstring interpreter: runs a glyph's charstring (and the
// subroutines it calls) and collects closed contours of cubic segments in
// font units. Hints are counted only so that mask bytes can be skipped.
// Faults (overflow, underflow, bad subroutine indices, nesting past 10, a
// runaway charstring) end the glyph where it got to, drawn that far.
#pragma once

#include "rez/Font/LCffTable.h"
#include "rez/Font/LData_Font.h"
#include "rez/Font/LFontScratch.h"

namespace rez {

// The Type 2 charstring operators. Bytes 0 to 31 are operators (28 is the
// short integer operand); an escaped operator is 12 followed by the second
// byte, listed here under that byte.
enum TYPE2_OPERATOR
{
    TYPE2_HSTEM = 1,
    TYPE2_VSTEM = 3,
    TYPE2_VMOVETO = 4,
    TYPE2_RLINETO = 5,
    TYPE2_HLINETO = 6,
    TYPE2_VLINETO = 7,
    TYPE2_RRCURVETO = 8,
    TYPE2_CALLSUBR = 10,
    TYPE2_RETURN = 11,
    TYPE2_ESCAPE = 12,
    TYPE2_ENDCHAR = 14,
    TYPE2_HSTEMHM = 18,
    TYPE2_HINTMASK = 19,
    TYPE2_CNTRMASK = 20,
    TYPE2_RMOVETO = 21,
    TYPE2_HMOVETO = 22,
    TYPE2_VSTEMHM = 23,
    TYPE2_RCURVELINE = 24,
    TYPE2_RLINECURVE = 25,
    TYPE2_VVCURVETO = 26,
    TYPE2_HHCURVETO = 27,
    TYPE2_SHORTINT = 28,
    TYPE2_CALLGSUBR = 29,
    TYPE2_VHCURVETO = 30,
    TYPE2_HVCURVETO = 31,
    // The first operand byte; 255 is a 16.16 fixed-point number.
    TYPE2_FIRST_OPERAND = 32,
    TYPE2_FIXED = 255
};

// The second bytes of the escaped operators.
enum TYPE2_ESCAPED_OPERATOR
{
    TYPE2_ESC_AND = 3,
    TYPE2_ESC_OR = 4,
    TYPE2_ESC_NOT = 5,
    TYPE2_ESC_ABS = 9,
    TYPE2_ESC_ADD = 10,
    TYPE2_ESC_SUB = 11,
    TYPE2_ESC_DIV = 12,
    TYPE2_ESC_NEG = 14,
    TYPE2_ESC_EQ = 15,
    TYPE2_ESC_DROP = 18,
    TYPE2_ESC_PUT = 20,
    TYPE2_ESC_GET = 21,
    TYPE2_ESC_IFELSE = 22,
    TYPE2_ESC_RANDOM = 23,
    TYPE2_ESC_MUL = 24,
    TYPE2_ESC_SQRT = 26,
    TYPE2_ESC_DUP = 27,
    TYPE2_ESC_EXCH = 28,
    TYPE2_ESC_INDEX = 29,
    TYPE2_ESC_ROLL = 30,
    TYPE2_ESC_HFLEX = 34,
    TYPE2_ESC_FLEX = 35,
    TYPE2_ESC_HFLEX1 = 36,
    TYPE2_ESC_FLEX1 = 37
};

class LType2Interpreter
{
public:
    enum
    {
        STACK_SIZE = 48,
        MAX_SUBR_DEPTH = 10
    };
    // Bytes interpreted and segments drawn per glyph before it is cut.
    enum
    {
        MAX_GLYPH_BYTES = 1 << 20,
        MAX_GLYPH_SEGMENTS = 65535
    };

    LType2Interpreter();

    // Interprets the charstring with the glyph's Font DICT (which may be null:
    // no local subroutines). The contours land in Segments() and Marks().
    void Run(const unsigned char* data, size_t size, const LCffTable& cff, const LCffFontDict* fd);

    const kor::UBuffer<GlyphCubic>& Segments() const { return m_segments; }
    const kor::UBuffer<LContourMark>& Marks() const { return m_marks; }
    // The operand endchar left alone on the stack (an empty glyph's width).
    bool HasEndcharWidth() const { return m_hasWidth; }
    double EndcharWidth() const { return m_width; }

    // The subroutine bias for an INDEX of that many subroutines.
    static int Bias(unsigned count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

private:
    enum Result
    {
        RESULT_RETURN,
        RESULT_END,
        RESULT_STOP
    };

    Result Execute(const unsigned char* p, const unsigned char* end, int depth);
    // The steps of Execute; each false ends the glyph.
    bool PushOperand(const unsigned char*& p, const unsigned char* end);
    bool SkipMask(const unsigned char*& p, const unsigned char* end);
    // The operator is a template argument, so Execute's switch is the only
    // dispatch on it.
    template <unsigned Op>
    bool MoveTo();
    template <unsigned Op>
    bool DrawLines();
    template <unsigned Op>
    bool DrawCurves();
    template <unsigned Op>
    Result CallSubroutine(int depth);
    void EndChar();
    bool Escaped(unsigned op);
    bool Line(double dx, double dy);
    bool Curve(double dxa, double dya, double dxb, double dyb, double dxc, double dyc);
    void CloseContour();

    const LCffTable* m_cff;
    const LCffFontDict* m_fd;
    double m_stack[STACK_SIZE];
    int m_sp;
    int m_stems;
    double m_x, m_y;
    size_t m_contourStart;
    size_t m_budget;
    bool m_hasWidth;
    double m_width;
    kor::UBuffer<GlyphCubic> m_segments;
    kor::UBuffer<LContourMark> m_marks;
};

} // namespace rez
