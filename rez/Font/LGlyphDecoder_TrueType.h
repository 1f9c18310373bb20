// TrueType glyph outlines from glyf: the pixel box of a glyph from its header
// alone, and the decoding of simple and composite glyphs into closed contours
// of quadratic segments in pixel space. Glyph data is read from the stream
// one glyph description at a time, bounded by its loca range.
#pragma once

#include <cstdint>

#include "kor/Utils/IStream.h"
#include "rez/Font/LData_Font.h"
#include "rez/Font/LFontReader.h"
#include "rez/Font/LFontScratch.h"
#include "rez/Font/LFontTables.h"

namespace rez {

// Maps a font-unit point (x, y) to (a x + c y + tx, b x + d y + ty).
struct LGlyphTransform
{
    double a, b, c, d, tx, ty;

    static LGlyphTransform Scale(double s) { return LGlyphTransform{ s, 0, 0, s, 0, 0 }; }
};

class LGlyphDecoder_TrueType
{
public:
    // Composite nesting deeper than this is cut (DejaVu nests 4 deep).
    enum
    {
        MAX_COMPONENT_DEPTH = 16
    };
    // Points of one glyph, and component references followed while decoding
    // it: composites that fan out stop here instead of growing exponentially
    // (fan-out over empty glyphs adds no points, so points alone cannot stop
    // it). Real composites reference a few dozen components at most.
    enum
    {
        MAX_GLYPH_POINTS = 65535,
        MAX_COMPONENT_VISITS = 4096
    };

    LGlyphDecoder_TrueType();

    // The glyf table's place in the stream and the glyph ranges; the stream
    // and loca must outlive the decoder's use.
    void Init(kor::IStream_Input& stream, uint64_t glyfOffset, uint64_t glyfLength, const LFontLoca& loca,
              unsigned numGlyphs);

    // The glyph's pixel box from its header: floor of the minima and ceiling
    // of the maxima times scale; (0, 0, 1, 1) for a glyph without outline data
    // or with a box of no positive width or height.
    void Measure(unsigned glyph, double scale, int box[4]);

    // The glyph's outline through the transform. The box is the header box
    // times the transform's a; (0, 0, 1, 1) where Measure gives that box.
    bool Decode(unsigned glyph, const LGlyphTransform& transform, GlyphOutline& outline);

private:
    struct Point
    {
        double x, y;
        bool on;
    };

    // Reads the glyph description onto the data stack; false when it has none.
    bool PushGlyphData(unsigned glyph, size_t& base, size_t& length);
    void DecodeInto(unsigned glyph, const LGlyphTransform& t, int depth);
    void DecodeSimple(LFontReader& r, int contourNum, const LGlyphTransform& t);
    void DecodeComposite(size_t base, size_t length, size_t position, const LGlyphTransform& t, int depth);
    void BuildContour(const Point* p, size_t n);

    kor::IStream_Input* m_stream;
    uint64_t m_glyfOffset;
    uint64_t m_glyfLength;
    const LFontLoca* m_loca;
    unsigned m_numGlyphs;

    kor::UBuffer<unsigned char> m_data; // glyph descriptions of the composite chain being decoded
    size_t m_dataTop;
    kor::UBuffer<uint8_t> m_flags;
    kor::UBuffer<int64_t> m_xs, m_ys;
    kor::UBuffer<Point> m_points;
    kor::UBuffer<GlyphQuadratic> m_segments;
    kor::UBuffer<LContourMark> m_marks;
    size_t m_pointTotal;
    size_t m_visits;
    bool m_stop;
};

} // namespace rez
