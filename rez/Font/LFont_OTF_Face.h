// One opened OpenType font: the entry that the loader, the rez tool, the tests
// and the fuzz targets share. Opening reads the directory and the tables every
// font needs (writing the loader's messages); then a character's glyph index,
// a glyph's metrics, its pixel box and its outline at a pixel size can be
// asked for. The face keeps a reference to the stream, which must outlive it;
// one face serves one caller at a time (it keeps decoding scratch space).
#pragma once

#include "kor/Utils/IStream.h"
#include "rez/Font/LCffTable.h"
#include "rez/Font/LData_Font.h"
#include "rez/Font/LFontTables.h"
#include "rez/Font/LGlyphDecoder_TrueType.h"
#include "rez/Font/LType2Interpreter.h"

namespace rez {

enum FONT_OUTLINE_KIND
{
    FONT_OUTLINES_TRUETYPE = 0,
    FONT_OUTLINES_CFF = 1
};

class LFont_OTF_Face
{
public:
    LFont_OTF_Face();

    // The directory, head, cmap and maxp, in this order; false with the
    // loader's message on channel 7 when one is missing or unusable.
    bool Open(kor::IStream_Input& stream);
    // The outline data: the CFF table for "OTTO" fonts, loca and glyf for the
    // others. False when it is missing (with the outline-format message when
    // 'report' is set) or when the CFF table cannot be loaded (no message).
    bool ReadOutlines(bool report);
    // hhea and hmtx (required, with messages), vhea and vmtx (optional).
    bool ReadMetrics();
    // Open, ReadOutlines(true) and ReadMetrics: a face ready for every query.
    bool OpenAll(kor::IStream_Input& stream);

    FONT_OUTLINE_KIND GetOutlineKind() const { return m_kind; }
    bool IsCID() const { return m_kind == FONT_OUTLINES_CFF && m_cff.IsCID(); }
    int GetFDNum() const { return m_kind == FONT_OUTLINES_CFF ? m_cff.GetFDNum() : 0; }
    unsigned GetGlyphNum() const { return m_numGlyphs; }
    unsigned GetUnitsPerEm() const { return m_head.unitsPerEm; }
    const LFontHead& GetHead() const { return m_head; }
    const LFontDirectory& GetDirectory() const { return m_directory; }
    // True when a (3,1) format-4 subtable was found.
    bool HasCharacterMap() const { return !m_cmap.IsEmpty(); }
    bool HasVerticalMetrics() const { return m_hasVertical; }

    // The glyph of a UTF-16 code unit; 0 for unmapped codes and for indices
    // the map gives at or beyond the glyph count.
    unsigned GetGlyphIndex(unsigned code) const { return m_cmap.GlyphIndex(code, m_numGlyphs); }
    // Advance and side bearing in font units; false (zeros) for glyphs the
    // metrics do not cover or before ReadMetrics.
    bool GetHorizontalMetrics(unsigned glyph, int& advance, int& leftBearing) const;
    bool GetVerticalMetrics(unsigned glyph, int& advance, int& topBearing) const;

    // The glyph's box in whole pixels at the pixel size (TrueType: from the
    // glyph header; CFF: from the decoded outline); never of zero size.
    void MeasureGlyph(unsigned glyph, double size, int box[4]);
    // The glyph's outline at the pixel size (font units times size /
    // unitsPerEm); glyphs at or beyond the glyph count decode as glyph 0.
    bool GetGlyphOutline(unsigned glyph, double size, GlyphOutline& outline);

private:
    void Report(const char* suffix);
    bool ReadTable(const char* tag, kor::UStream_Block& buffer);
    void DecodeCFF(unsigned glyph, double scale, GlyphOutline& outline);

    kor::IStream_Input* m_stream;
    LFontDirectory m_directory;
    LFontHead m_head;
    unsigned m_numGlyphs;
    FONT_OUTLINE_KIND m_kind;
    LCharacterMap m_cmap;
    LFontMetrics m_horizontal, m_vertical;
    bool m_hasVertical;
    bool m_outlinesRead;
    LFontLoca m_loca;
    LGlyphDecoder_TrueType m_trueType;
    LCffTable m_cff;
    LType2Interpreter m_type2;
    kor::UBuffer<unsigned char> m_charString;
};

} // namespace rez
