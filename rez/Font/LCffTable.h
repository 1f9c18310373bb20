// The CFF table of an "OTTO" font as the outline decoder needs it: INDEX and
// DICT reading, the Top DICT, the Font DICTs of CID-keyed fonts with FDSelect,
// each FD's Private DICT (widths, local subroutines), the global subroutines,
// and the fetch of one glyph's charstring. Every INDEX is checked whole when
// it is read: a bad one fails the table.
#pragma once

#include <cstdint>

#include "kor/Utils/IStream.h"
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

// A DICT operand: CFF keeps integers and reals apart.
struct LCffOperand
{
    double value;
    bool real;
};

// Calls op(operator, operands, count, first) for every operator of a DICT;
// operator 12 x is 1200 + x. Operands beyond 48 are dropped, reserved
// operand bytes are skipped, a real stops at the end of the data.
template <class Op>
void ParseCffDict(const unsigned char* data, size_t size, Op op);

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

class LCffTable
{
public:
    enum
    {
        MAX_OPERANDS = 48
    };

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
    bool ReadIndex(uint64_t& position, LCffIndex& index, bool keepData);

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

template <class Op>
void ParseCffDict(const unsigned char* data, size_t size, Op op)
{
    LCffOperand operands[LCffTable::MAX_OPERANDS];
    int count = 0;
    bool first = true;
    size_t i = 0;
    while (i < size)
    {
        const unsigned b0 = data[i];
        if (b0 <= 21)
        {
            int code = int(b0);
            ++i;
            if (b0 == 12)
            {
                if (i >= size)
                    return;
                code = 1200 + data[i++];
            }
            op(code, operands, count, first);
            first = false;
            count = 0;
            continue;
        }
        LCffOperand v{ 0, false };
        bool have = true;
        if (b0 == 28)
        {
            if (size - i < 3)
                return;
            v.value = int16_t(kor::LoadBE16(data + i + 1));
            i += 3;
        }
        else if (b0 == 29)
        {
            if (size - i < 5)
                return;
            v.value = int32_t(kor::LoadBE32(data + i + 1));
            i += 5;
        }
        else if (b0 == 30)
        {
            size_t used = 0;
            v.value = ParseCffReal(data + i + 1, size - i - 1, used);
            v.real = true;
            i += 1 + used;
        }
        else if (b0 >= 32 && b0 <= 246)
        {
            v.value = int(b0) - 139;
            ++i;
        }
        else if (b0 >= 247 && b0 <= 250)
        {
            if (size - i < 2)
                return;
            v.value = (int(b0) - 247) * 256 + data[i + 1] + 108;
            i += 2;
        }
        else if (b0 >= 251 && b0 <= 254)
        {
            if (size - i < 2)
                return;
            v.value = -(int(b0) - 251) * 256 - data[i + 1] - 108;
            i += 2;
        }
        else
        {
            // Reserved operand bytes (22-27, 31, 255) carry no value.
            have = false;
            ++i;
        }
        if (have && count < LCffTable::MAX_OPERANDS)
            operands[count++] = v;
    }
}

} // namespace rez
