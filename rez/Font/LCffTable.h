// The CFF table of an "OTTO" font as the outline decoder needs it: INDEX and
// DICT reading, the Top DICT, the Font DICTs of CID-keyed fonts with FDSelect,
// each FD's Private DICT (widths, local subroutines), the global subroutines,
// and the fetch of one glyph's charstring. Every INDEX is checked whole when
// it is read: a bad one fails the table.
#pragma once

#include <cstdint>

#include "kor/Portability.h"
#include "kor/Utils/IStream.h"
#include "kor/Utils/UBytes.h"
#include "rez/Font/LFontReader.h"
#include "rez/LOwned.h"

namespace rez {

// One INDEX in memory: count items, item i at data[offsets[i], offsets[i + 1]).
class LCffIndex
{
public:
    LCffIndex() : count(0), offSize(0), dataSize(0) {}

    // The item's bytes; false for an index outside the INDEX.
    bool Item(int i, const unsigned char*& data, size_t& size) const
    {
        if (i < 0 || i >= int(count))
            return false;
        data = m_data.Data() + offsets[i];
        size = offsets[i + 1] - offsets[i];
        return true;
    }

    uint16_t count;
    uint8_t offSize;
    uint32_t dataSize;
    LOwnedArray<uint32_t> offsets; // count + 1 start positions, 0-based

private:
    friend class LCffTable;
    kor::UBuffer<unsigned char> m_data;
};

// The integer operand encodings that DICT data and Type 2 charstrings share:
// b0 28 (a 16-bit integer follows) and b0 32 to 254 (the value is in b0, or
// in b0 and one more byte). Returns the bytes the operand takes and sets its
// value; 0 when the data ends inside the operand. Only for those b0 values.
KOR_FORCE_INLINE size_t DecodeCffInteger(const unsigned char* p, size_t available, int& value)
{
    const unsigned b0 = p[0];
    if (b0 <= 246)
    {
        if (b0 != 28)
        {
            value = int(b0) - 139;
            return 1;
        }
        if (available < 3)
            return 0;
        value = int16_t(kor::LoadBE16(p + 1));
        return 3;
    }
    if (available < 2)
        return 0;
    value = b0 <= 250 ? (int(b0) - 247) * 256 + p[1] + 108 : -(int(b0) - 251) * 256 - p[1] - 108;
    return 2;
}

// The real number whose nibbles start at data[0]; 'used' receives its bytes.
double ParseCffReal(const unsigned char* data, size_t size, size_t& used);

struct LCffFontDict
{
    int32_t privateSize = 0;
    int32_t privateOffset = 0;
    bool hasPrivate = false;
    double defaultWidthX = 0;
    double nominalWidthX = 0;
    LCffIndex localSubrs;
};

// What a Top, Font or Private DICT says (defined with the parser).
struct LCffDictValues;

class LCffTable
{
public:
    LCffTable();

    // Reads the table at 'offset' (its bytes cut at the stream's end); false
    // for a synthetic font, a bad INDEX, or no CharStrings INDEX.
    bool Load(kor::IStream_Input& stream, uint64_t offset, uint64_t length);

    bool IsCID() const { return m_cid; }
    int GetFDNum() const { return m_fdNum; }
    int GetGlyphNum() const { return m_charStringNum; }
    const LCffFontDict* GetFD(int fd) const { return fd >= 0 && fd < m_fdNum ? &m_fds[fd] : nullptr; }
    const LCffIndex& GetGlobalSubrs() const { return m_globalSubrs; }

    // The Font DICT of a glyph: 0 for ordinary fonts, -1 when none is found.
    int FDOfGlyph(unsigned glyph) const;
    // The FD that FDSelect data (format 0 or 3) gives a glyph, or -1.
    static int LookupFDSelect(LFontReader fdSelect, unsigned glyph);

    // Reads the glyph's charstring into the buffer; false for a glyph outside
    // the CharStrings INDEX or an entry whose offsets are bad.
    bool FetchCharString(unsigned glyph, kor::UBuffer<unsigned char>& out) const;

private:
    // The count and entry size of the INDEX at a position, its offset array
    // checked to fit in the table; offSize stays 0 for an empty INDEX.
    struct IndexHeader
    {
        unsigned count = 0;
        unsigned offSize = 0;
        uint64_t offsetBytes = 0;
    };

    bool ReadIndexHeader(uint64_t position, IndexHeader& header);
    bool ReadIndex(uint64_t& position, LCffIndex& index, bool keepData);
    // The steps of Load, in file order.
    bool ReadHeaderIndexes(LCffIndex& topDicts);
    bool LocateCharStrings(int32_t offset);
    bool ReadFontDicts(const LCffDictValues& top);
    bool ReadPrivateDicts(int64_t topPrivateSize);
    bool ReadFDSelect(int32_t offset);

    kor::IStream_Input* m_stream;
    uint64_t m_start, m_end;
    bool m_cid;
    int m_fdNum;
    LOwnedArray<LCffFontDict> m_fds;
    LCffIndex m_globalSubrs;
    kor::UStream_Block m_fdSelect;
    int m_charStringNum;
    uint8_t m_charStringOffSize;
    uint64_t m_charStringOffsets; // stream position of the offset array
    uint64_t m_charStringData;    // stream position of the data minus 1
    uint32_t m_charStringEnd;     // the last offset
};

} // namespace rez
