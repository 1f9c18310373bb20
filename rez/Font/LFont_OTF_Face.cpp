// Opening an OpenType font and answering glyph queries: table reading in the
// loader's order with its messages, and the dispatch to the TrueType decoder
// or to the CFF table and Type 2 interpreter.
#include "rez/Font/LFont_OTF_Face.h"

#include <cmath>

#include "rez/Font/LGlyphBuild.h"
#include "rez/LWarning.h"

namespace rez {

namespace {

const char* const PREFIX = "Can't handle file \"";

// Written as a negated test so that NaN coordinates also end in the unit box.
void SetBox(GlyphOutline& o, double x0, double y0, double x1, double y1)
{
    // A box without positive width or height becomes the unit box.
    if (!(x1 > x0 && y1 > y0))
    {
        x0 = y0 = 0;
        x1 = y1 = 1;
    }
    o.xMin = x0;
    o.yMin = y0;
    o.xMax = x1;
    o.yMax = y1;
}

} // namespace

LFont_OTF_Face::LFont_OTF_Face()
    : m_stream(nullptr),
      m_head(),
      m_numGlyphs(0),
      m_kind(FONT_OUTLINES_TRUETYPE),
      m_hasVertical(false),
      m_outlinesRead(false)
{}

// Uses m_stream for the name, so Open sets the stream before anything can fail. Each suffix starts
// with the quote that closes the name.
void LFont_OTF_Face::Report(const char* suffix)
{
    ReportWarning(PREFIX, m_stream->GetName(), suffix);
}

// Gives no message itself; the caller decides whether a missing table is an error. An offset of 0
// counts as missing.
bool LFont_OTF_Face::ReadTable(const char* tag, kor::UStream_Block& buffer)
{
    const LFontTableRecord* record = m_directory.Find(tag);
    if (!record || record->offset == 0)
        return false;
    return buffer.ReadAt(*m_stream, record->offset, record->length);
}

// Reads the directory first, since ReadTable searches it, then head, maxp and cmap. The face keeps
// only a pointer to the stream, which must stay valid for the later table reads.
bool LFont_OTF_Face::Open(kor::IStream_Input& stream)
{
    m_stream = &stream;
    m_numGlyphs = 0;
    m_hasVertical = false;
    m_outlinesRead = false;
    if (!m_directory.Read(stream))
    {
        Report("\". The offset table data is corrupt or missing.");
        return false;
    }
    m_kind = m_directory.sfntVersion == SFNT_CFF ? FONT_OUTLINES_CFF : FONT_OUTLINES_TRUETYPE;

    kor::UStream_Block table;
    if (!ReadTable("head", table))
    {
        Report("\". The required table \"head\" is missing.");
        return false;
    }
    // A unitsPerEm of 0 would make every scale infinite.
    if (!ReadFontHead(LFontReader(table), m_head) || m_head.unitsPerEm == 0)
    {
        Report("\". The table \"head\" is corrupt.");
        return false;
    }
    if (!ReadTable("maxp", table))
    {
        Report("\". The required table \"maxp\" is missing.");
        return false;
    }
    uint16_t numGlyphs = 0;
    // The result is not tested: a maxp that is too short leaves numGlyphs at 0 and Open goes on.
    ReadFontMaxp(LFontReader(table), numGlyphs);
    m_numGlyphs = numGlyphs;
    if (!ReadTable("cmap", table))
    {
        Report("\". The required table \"cmap\" is missing.");
        return false;
    }
    m_cmap.Read(LFontReader(table));
    return true;
}

// Needs a successful Open, whose directory, head and glyph count it uses. 'report' governs only
// the messages for a missing outline table; other failures return false without one from here.
// m_outlinesRead turns true only at the end, and glyph queries depend on it.
bool LFont_OTF_Face::ReadOutlines(bool report)
{
    m_outlinesRead = false;
    if (m_kind == FONT_OUTLINES_CFF)
    {
        // The trailing space is part of the tag: Find rejects tags that are not four characters
        // long.
        const LFontTableRecord* cff = m_directory.Find("CFF ");
        if (!cff || cff->offset == 0)
        {
            if (report)
                Report("\". The font seems to be in \"Adobe (TM) Type 2\" format, but there is no \"CFF\" table.");
            return false;
        }
        if (!m_cff.Load(*m_stream, cff->offset, cff->length))
            return false;
    }
    else
    {
        const LFontTableRecord* glyf = m_directory.Find("glyf");
        if (!glyf || glyf->offset == 0)
        {
            if (report)
                Report("\". The font seems to be in \"TrueType Outline\" format, but there is no \"glyf\" table.");
            return false;
        }
        kor::UStream_Block loca;
        // loca comes before Init, which is given the offsets to locate glyphs within glyf. A
        // format of 0 selects the short, doubled offsets.
        if (!ReadTable("loca", loca) || !m_loca.Read(LFontReader(loca), m_numGlyphs, m_head.indexToLocFormat != 0))
            return false;
        m_trueType.Init(*m_stream, glyf->offset, glyf->length, m_loca, m_numGlyphs);
    }
    m_outlinesRead = true;
    return true;
}

bool LFont_OTF_Face::ReadMetrics()
{
    kor::UStream_Block header, table;
    if (!ReadTable("hhea", header))
    {
        Report("\". The required table \"hhea\" is missing.");
        return false;
    }
    if (!ReadTable("hmtx", table))
    {
        Report("\". The required table \"hmtx\" is missing.");
        return false;
    }
    // The metrics are copied into their own entries, so both blocks can be reused for the vertical
    // tables.
    if (!m_horizontal.Read(LFontReader(header), LFontReader(table), m_numGlyphs))
        return false;
    m_hasVertical = false;
    // Vertical metrics are optional: unless both tables are there, m_hasVertical stays false and
    // the call still succeeds.
    if (ReadTable("vhea", header) && ReadTable("vmtx", table))
        m_hasVertical = m_vertical.Read(LFontReader(header), LFontReader(table), m_numGlyphs);
    return true;
}

bool LFont_OTF_Face::OpenAll(kor::IStream_Input& stream)
{
    // The order matters, as the later steps use what Open read; the first failure ends the chain.
    return Open(stream) && ReadOutlines(true) && ReadMetrics();
}

bool LFont_OTF_Face::GetHorizontalMetrics(unsigned glyph, int& advance, int& leftBearing) const
{
    return m_horizontal.Get(glyph, advance, leftBearing);
}

bool LFont_OTF_Face::GetVerticalMetrics(unsigned glyph, int& advance, int& topBearing) const
{
    if (!m_hasVertical)
    {
        advance = topBearing = 0;
        return false;
    }
    return m_vertical.Get(glyph, advance, topBearing);
}

void LFont_OTF_Face::DecodeCFF(unsigned glyph, double scale, GlyphOutline& outline)
{
    outline.Clear();
    const int fdIndex = m_cff.FDOfGlyph(glyph);
    const LCffFontDict* fd = m_cff.GetFD(fdIndex);
    // The width only matters for a glyph without contours, where it sets the box. It stays at the
    // default unless the charstring's endchar carries one.
    double width = fd ? fd->defaultWidthX : 0;
    // No Font DICT, or a bad CharStrings entry: the glyph is empty.
    if (fd && m_cff.FetchCharString(glyph, m_charString))
    {
        // Run comes first, because the segments, marks and endchar width read below are its
        // results.
        m_type2.Run(m_charString.Data(), m_charString.Num(), m_cff, fd);
        BuildGlyphContours(m_type2.Segments(), m_type2.Marks(), scale, outline);
        // The charstring stores a difference from the nominal width: 500 nominal and 20 in the
        // charstring give 520.
        if (m_type2.HasEndcharWidth())
            width = fd->nominalWidthX + m_type2.EndcharWidth();
    }
    if (outline.contourNum > 0)
    {
        // Starts from the first contour, not from 0, so a glyph away from the origin gets a tight
        // box.
        double x0 = outline.contours[0].xMin, y0 = outline.contours[0].yMin;
        double x1 = outline.contours[0].xMax, y1 = outline.contours[0].yMax;
        for (int i = 1; i < outline.contourNum; ++i)
        {
            const GlyphContour& c = outline.contours[i];
            x0 = c.xMin < x0 ? c.xMin : x0;
            y0 = c.yMin < y0 ? c.yMin : y0;
            x1 = c.xMax > x1 ? c.xMax : x1;
            y1 = c.yMax > y1 ? c.yMax : y1;
        }
        SetBox(outline, x0, y0, x1, y1);
    }
    else
        SetBox(outline, 0, 0, scale * width, 1);
}

bool LFont_OTF_Face::GetGlyphOutline(unsigned glyph, double size, GlyphOutline& outline)
{
    outline.Clear();
    // Clear keeps the old box, so it is reset here for the early return below.
    SetBox(outline, 0, 0, 1, 1);
    if (!m_stream || !m_outlinesRead)
        return false;
    if (glyph >= m_numGlyphs)
        glyph = 0;
    // Open has refused a unitsPerEm of 0. Size 32 with 2048 units per em gives 0.015625 pixels per
    // unit.
    const double scale = size / double(m_head.unitsPerEm);
    if (m_kind == FONT_OUTLINES_CFF)
    {
        // An empty or unreadable CFF glyph still counts as success; its box then comes from the
        // width.
        DecodeCFF(glyph, scale, outline);
        return true;
    }
    return m_trueType.Decode(glyph, LGlyphTransform::Scale(scale), outline);
}

void LFont_OTF_Face::MeasureGlyph(unsigned glyph, double size, int box[4])
{
    // The unit box is the answer whenever nothing better is found, including before the outlines
    // are read.
    box[0] = box[1] = 0;
    box[2] = box[3] = 1;
    if (!m_stream || !m_outlinesRead)
        return;
    if (glyph >= m_numGlyphs)
        glyph = 0;
    const double scale = size / double(m_head.unitsPerEm);
    if (m_kind == FONT_OUTLINES_TRUETYPE)
    {
        m_trueType.Measure(glyph, scale, box);
        return;
    }
    // CFF glyphs are measured by decoding them in full, into an outline that is then dropped.
    GlyphOutline outline;
    DecodeCFF(glyph, scale, outline);
    // Rounded outwards so that the whole glyph fits: 0.4 to 7.2 becomes 0 to 8.
    const int x0 = FloorToInt(outline.xMin), y0 = FloorToInt(outline.yMin);
    const int x1 = CeilToInt(outline.xMax), y1 = CeilToInt(outline.yMax);
    if (x1 > x0 && y1 > y0)
    {
        box[0] = x0;
        box[1] = y0;
        box[2] = x1;
        box[3] = y1;
    }
}

} // namespace rez
