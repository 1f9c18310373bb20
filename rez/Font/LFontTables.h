// The OpenType tables every font needs, read into plain records: the offset
// table and table directory, head, maxp, the Windows Unicode BMP character
// map (format 4), horizontal and vertical metrics and loca. Each table is
// parsed from a bounded reader over its own bytes, so a lying count or
// offset can only read zeros, never past the table.
#pragma once

#include <cstdint>

#include "rez/Font/LFontReader.h"
#include "rez/LOwned.h"

namespace rez {

// Four characters as the big-endian value they have in a table record.
constexpr uint32_t FontTag(const char (&t)[5])
{
    return uint32_t((unsigned char)t[0]) << 24 | uint32_t((unsigned char)t[1]) << 16 |
           uint32_t((unsigned char)t[2]) << 8 | uint32_t((unsigned char)t[3]);
}

const uint32_t SFNT_TRUETYPE = 0x00010000u;
const uint32_t SFNT_CFF = FontTag("OTTO");

struct LFontTableRecord
{
    uint32_t tag;
    uint32_t checksum;
    uint32_t offset;
    uint32_t length;
};

class LFontDirectory
{
public:
    LFontDirectory();

    // The offset table and numTables records from the start of the stream;
    // false for an sfnt version other than TrueType's or "OTTO".
    bool Read(kor::IStream_Input& stream);

    // The first record with the tag, or null; a tag that is not exactly four
    // characters long is never found.
    const LFontTableRecord* Find(const char* tag) const;
    // The table's offset, 0 when it is absent.
    uint32_t Offset(const char* tag) const;

    uint32_t sfntVersion;
    uint16_t numTables;
    uint16_t searchRange, entrySelector, rangeShift;
    LOwnedArray<LFontTableRecord> records;
    int recordNum; // records actually read (fewer when the stream ends)
};

struct LFontHead
{
    uint16_t unitsPerEm;
    int16_t xMin, yMin, xMax, yMax;
    int16_t indexToLocFormat;
};

// head from its bytes; false when fewer than the 54 bytes are there.
bool ReadFontHead(LFontReader reader, LFontHead& head);
// numGlyphs from maxp (its first 6 bytes, common to both versions); false
// when they are not there.
bool ReadFontMaxp(LFontReader reader, uint16_t& numGlyphs);

// The (3,1) format-4 character map, or an empty map that gives glyph 0.
class LCharacterMap
{
public:
    LCharacterMap();

    // Fills the map from the cmap table's bytes; a cmap without a usable
    // subtable leaves it empty (not an error).
    void Read(LFontReader cmap);
    bool IsEmpty() const { return !m_found; }

    // The glyph of a character code; indices at or beyond numGlyphs are 0.
    unsigned GlyphIndex(unsigned code, unsigned numGlyphs) const;

    uint16_t format, length, language, segCountX2;
    int segCount;
    int glyphIdNum; // 0 when the subtable has no glyphIdArray

private:
    bool m_found;
    LOwnedArray<uint16_t> m_endCode, m_startCode, m_idDelta, m_idRangeOffset, m_glyphIdArray;
};

// Advance and side bearing per glyph, horizontal or vertical.
class LFontMetrics
{
public:
    LFontMetrics() : m_num(0) {}

    // hhea/vhea and hmtx/vmtx bytes; numGlyphs entries: the long metrics,
    // then the side bearings with the last long advance (0 when there is no
    // long metric). Entries the table does not hold read as 0.
    bool Read(LFontReader header, LFontReader table, unsigned numGlyphs);
    bool IsEmpty() const { return m_num == 0; }
    int LongMetricNum() const { return m_longNum; }

    // False (and zeros) for a glyph outside the array.
    bool Get(unsigned glyph, int& advance, int& sideBearing) const;

private:
    struct Entry
    {
        uint16_t advance;
        int16_t sideBearing;
    };
    LOwnedArray<Entry> m_entries;
    unsigned m_num;
    int m_longNum = 0;
};

// Glyph offsets within glyf, numGlyphs + 1 of them, short ones doubled.
class LFontLoca
{
public:
    LFontLoca() : m_num(0) {}

    bool Read(LFontReader table, unsigned numGlyphs, bool longFormat);
    // The glyph's byte range in glyf; false when the glyph has no outline
    // data (equal offsets, or offsets that run backwards).
    bool Range(unsigned glyph, uint32_t& start, uint32_t& end) const
    {
        if (glyph + 1 >= m_num)
            return false;
        start = m_offsets[glyph];
        end = m_offsets[glyph + 1];
        return end > start;
    }

private:
    LOwnedArray<uint32_t> m_offsets;
    unsigned m_num;
};

} // namespace rez
