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
