// Reading of the OpenType directory and the common tables. Counts from the
// file are checked against the bytes their table holds before anything is
// allocated for them.
#include "rez/Font/LFontTables.h"

#include <cstring>

namespace rez {

LFontDirectory::LFontDirectory()
    : sfntVersion(0), numTables(0), searchRange(0), entrySelector(0), rangeShift(0), recordNum(0)
{}

// Reads the 12-byte header, then in one block as many 16-byte records as both numTables and the
// stream size allow. A directory without records still succeeds.
bool LFontDirectory::Read(kor::IStream_Input& stream)
{
    // Cleared before the first exit, so a failed read leaves no records of an earlier font for
    // Find to search.
    records = nullptr;
    recordNum = 0;
    unsigned char header[12];
    kor::MoveTo(stream, 0);
    if (stream.Serialize(header, 12) != 12)
        return false;
    LFontReader r(header, 12);
    sfntVersion = r.U32();
    numTables = r.U16();
    searchRange = r.U16();
    entrySelector = r.U16();
    rangeShift = r.U16();
    if (sfntVersion != SFNT_TRUETYPE && sfntVersion != SFNT_CFF)
        return false;

    // No more records than the stream can still hold.
    const uint64_t size = stream.GetSize();
    // The size test keeps the unsigned subtraction from wrapping. A 60-byte stream has room for
    // (60 - 12) / 16 = 3 records, so a numTables of 200 is cut to 3.
    const uint64_t room = size > 12 ? (size - 12) / 16 : 0;
    const unsigned count = unsigned(numTables < room ? numTables : room);
    if (count == 0)
        return true;
    kor::UBuffer<unsigned char> bytes;
    if (!bytes.Resize(size_t(count) * 16))
        return false;
    const uint64_t got = stream.Serialize(bytes.Data(), uint64_t(count) * 16);
    LFontTableRecord* list = new (std::nothrow) LFontTableRecord[count];
    if (!list)
        return false;
    records = list;
    // The reader covers the bytes received, not those asked for: if 40 arrive, two records are
    // filled and recordNum ends at 2. Entries past recordNum are never set and must not be read.
    LFontReader rr(bytes.Data(), size_t(got));
    for (unsigned i = 0; i < count && rr.Remaining() >= 16; ++i)
    {
        list[i].tag = rr.U32();
        list[i].checksum = rr.U32();
        list[i].offset = rr.U32();
        list[i].length = rr.U32();
        recordNum = int(i + 1);
    }
    return true;
}

const LFontTableRecord* LFontDirectory::Find(const char* tag) const
{
    if (!tag || strlen(tag) != 4)
        return nullptr;
    // The casts stop characters above 127 from being sign-extended into the higher bytes. "head"
    // becomes 0x68656164, as U32 reads it from a record.
    const uint32_t value = uint32_t((unsigned char)tag[0]) << 24 | uint32_t((unsigned char)tag[1]) << 16 |
                           uint32_t((unsigned char)tag[2]) << 8 | uint32_t((unsigned char)tag[3]);
    for (int i = 0; i < recordNum; ++i)
        if (records[i].tag == value)
            return &records[i];
    return nullptr;
}

uint32_t LFontDirectory::Offset(const char* tag) const
{
    const LFontTableRecord* record = Find(tag);
    return record ? record->offset : 0;
}

bool ReadFontHead(LFontReader r, LFontHead& head)
{
    r.Skip(16); // version, fontRevision, checkSumAdjustment, magicNumber
    r.U16();    // flags
    head.unitsPerEm = r.U16();
    r.Skip(16); // created, modified
    head.xMin = r.S16();
    head.yMin = r.S16();
    head.xMax = r.S16();
    head.yMax = r.S16();
    r.Skip(6); // macStyle, lowestRecPPEM, fontDirectionHint
    head.indexToLocFormat = r.S16();
    // The value is dropped; the read makes the reader short unless all 54 bytes are there.
    r.U16(); // glyphDataFormat
    return !r.IsShort();
}

bool ReadFontMaxp(LFontReader r, uint16_t& numGlyphs)
{
    r.U32();
    numGlyphs = r.U16();
    return !r.IsShort();
}

LCharacterMap::LCharacterMap()
    : format(0), length(0), language(0), segCountX2(0), segCount(0), glyphIdNum(0), m_found(false)
{}

namespace {

// count values from the reader; the caller has checked that they are there.
uint16_t* ReadU16Array(LFontReader& r, int count)
{
    // At least one element is allocated, so null means only that memory ran out, even for a count
    // of 0.
    uint16_t* a = new (std::nothrow) uint16_t[size_t(count > 0 ? count : 1)];
    if (a)
        for (int i = 0; i < count; ++i)
            a[i] = r.U16();
    return a;
}

} // namespace

// m_found is set last, after the arrays are in place, so any earlier return leaves a map for which
// GlyphIndex gives 0.
void LCharacterMap::Read(LFontReader cmap)
{
    m_found = false;
    const uint16_t version = cmap.U16();
    const uint16_t numTables = cmap.U16();
    if (cmap.IsShort() || version != 0)
        return;
    // Every record is read (there may be many before the Windows one).
    uint32_t subtable = 0;
    bool found = false;
    for (unsigned i = 0; i < numTables && cmap.Remaining() >= 8; ++i)
    {
        const uint16_t platform = cmap.U16();
        const uint16_t encoding = cmap.U16();
        const uint32_t offset = cmap.U32();
        if (platform == 3 && encoding == 1)
        {
            subtable = offset;
            found = true;
            break;
        }
    }
    if (!found)
        return;

    // Runs to the end of the cmap, not to the subtable's own length. An offset past the end gives
    // an empty reader, which the IsShort test below rejects.
    LFontReader r = cmap.Sub(subtable, cmap.Size());
    format = r.U16();
    length = r.U16();
    language = r.U16();
    segCountX2 = r.U16();
    r.Skip(6); // searchRange, entrySelector, rangeShift
    if (r.IsShort() || format != 4)
        return;
    segCount = segCountX2 / 2;
    // The four arrays and the reserved word must lie within the table.
    if (r.Remaining() < size_t(segCount) * 8 + 2)
        return;
    m_endCode = ReadU16Array(r, segCount);
    // The reserved word sits between endCode and startCode; without this read the next three
    // arrays would be shifted by one entry.
    r.U16();
    m_startCode = ReadU16Array(r, segCount);
    m_idDelta = ReadU16Array(r, segCount);
    m_idRangeOffset = ReadU16Array(r, segCount);
    if (!m_endCode || !m_startCode || !m_idDelta || !m_idRangeOffset)
        return;
    // A length too short for the arrays would make this negative: no array.
    int count = (int(length) - 16 - 4 * int(segCountX2)) / 2;
    // The 16 stands for the 14-byte header and the reserved word, and each segment takes 8 bytes.
    // With length 40 and segCountX2 4, (40 - 16 - 16) / 2 = 4 entries.
    if (count < 0)
        count = 0;
    if (size_t(count) > r.Remaining() / 2)
        count = int(r.Remaining() / 2);
    glyphIdNum = count;
    if (count > 0)
    {
        m_glyphIdArray = ReadU16Array(r, count);
        if (!m_glyphIdArray)
            glyphIdNum = 0;
    }
    m_found = true;
}

unsigned LCharacterMap::GlyphIndex(unsigned c, unsigned numGlyphs) const
{
    if (!m_found || segCountX2 <= 1)
        return 0;
    int i = 0;
    // Stops at the first segment whose end is not below c, which relies on ascending end codes. A
    // code in a gap is caught by the start test that follows.
    while (i < segCount && m_endCode[i] < c)
        ++i;
    if (i == segCount || c < m_startCode[i])
        return 0;
    unsigned glyph;
    // The delta is added modulo 65536, so a large one acts as negative: 65 + 65508 = 65573, which
    // wraps to glyph 37.
    if (m_idRangeOffset[i] == 0)
        glyph = (c + m_idDelta[i]) & 0xFFFFu;
    else
    {
        unsigned g = c;
        if (glyphIdNum > 0)
        {
            // The format's own indexing, taken relative to glyphIdArray; an
            // index outside the array gives glyph 0.
            const long index = long(i) + long(m_idRangeOffset[i] / 2) + long(c - m_startCode[i]) - long(segCount);
            // With 3 segments, i = 1, a range offset of 4 and c two past the start, the index is 1
            // + 2 + 2 - 3 = 2. It is signed because a small range offset can make it negative.
            if (index < 0 || index >= glyphIdNum)
                return 0;
            g = m_glyphIdArray[index];
        }
        // An entry of 0 means no glyph; adding the delta would turn it into a real one.
        if (g == 0)
            return 0;
        glyph = (g + m_idDelta[i]) & 0xFFFFu;
    }
    return glyph < numGlyphs ? glyph : 0;
}

bool LFontMetrics::Read(LFontReader header, LFontReader table, unsigned numGlyphs)
{
    m_entries = nullptr;
    m_num = 0;
    header.Skip(34);
    const unsigned longNum = header.U16();
    m_longNum = int(longNum);
    if (numGlyphs == 0)
        return true;
    Entry* e = new (std::nothrow) Entry[numGlyphs];
    if (!e)
        return false;
    m_entries = e;
    m_num = numGlyphs;
    uint16_t lastAdvance = 0;
    for (unsigned i = 0; i < numGlyphs; ++i)
    {
        // With 3 long metrics and 5 glyphs, glyphs 3 and 4 repeat the advance of glyph 2 and take
        // only 2 bytes each from the table.
        if (i < longNum)
        {
            lastAdvance = table.U16();
            e[i].advance = lastAdvance;
        }
        else
            e[i].advance = lastAdvance;
        e[i].sideBearing = table.S16();
    }
    return true;
}

bool LFontMetrics::Get(unsigned glyph, int& advance, int& sideBearing) const
{
    if (glyph >= m_num)
    {
        advance = sideBearing = 0;
        return false;
    }
    advance = m_entries[glyph].advance;
    sideBearing = m_entries[glyph].sideBearing;
    return true;
}

bool LFontLoca::Read(LFontReader r, unsigned numGlyphs, bool longFormat)
{
    m_offsets = nullptr;
    m_num = 0;
    const unsigned count = numGlyphs + 1;
    uint32_t* offsets = new (std::nothrow) uint32_t[count];
    if (!offsets)
        return false;
    m_offsets = offsets;
    m_num = count;
    // A stored short value of 100 means byte 200. Offsets missing from a cut table read as 0, so
    // Range finds no outline for the glyphs that end there.
    for (unsigned i = 0; i < count; ++i)
        offsets[i] = longFormat ? r.U32() : uint32_t(r.U16()) * 2;
    return true;
}

} // namespace rez
