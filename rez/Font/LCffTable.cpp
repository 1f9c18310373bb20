// Loading of the CFF table: the header and the four INDEXes that follow it
// back to back, the Top DICT's offsets, the Font DICTs and their Private
// DICTs with local subroutines, and FDSelect; then the per-glyph charstring
// fetch. Every DICT is read through one table of operator to field. Offsets
// inside the table are checked against the table's end.
#include "rez/Font/LCffTable.h"

#include <algorithm>
#include <cmath>

namespace rez {

// Decodes a real number packed as 4-bit digits. Bytes E1 A7 5F read as minus, 1, point, 7, 5, end:
// value reaches 175 with fraction 2, giving -1.75, and used is 3.
double ParseCffReal(const unsigned char* data, size_t size, size_t& used)
{
    float value = 0;
    int fraction = 0, exponent = 0;
    bool point = false, negative = false, inExponent = false, negativeExponent = false;
    // Stands when no end nibble is found: the whole input then counts as consumed.
    used = size;
    for (size_t j = 0; j < size; ++j)
    {
        for (int half = 0; half < 2; ++half)
        {
            const unsigned nibble = half == 0 ? data[j] >> 4 : data[j] & 15;
            if (nibble == 0xF)
            {
                // The byte holding the end nibble is consumed whole, whichever half it sits in.
                used = j + 1;
                goto done;
            }
            if (nibble <= 9)
            {
                if (inExponent)
                {
                    // Stops growing once it reaches 1000, so it peaks at 9999 and a long digit run
                    // cannot overflow the int.
                    if (exponent < 1000)
                        exponent = exponent * 10 + int(nibble);
                }
                else
                {
                    value = value * 10.0f + float(nibble);
                    if (point)
                        ++fraction;
                }
            }
            else if (nibble == 0xA)
                point = true;
            else if (nibble == 0xB)
                inExponent = true;
            else if (nibble == 0xC)
                inExponent = negativeExponent = true;
            else if (nibble == 0xE && half == 0)
                negative = true;
        }
    }
done:
    value /= std::pow(10.0f, float(fraction));
    // A large exponent makes this infinite, and zero times infinity is NaN; ToInt copes with both.
    value *= std::pow(10.0f, float(negativeExponent ? -exponent : exponent));
    return negative ? -double(value) : double(value);
}

namespace {

// A DICT operand: CFF keeps integers and reals apart.
struct DictOperand
{
    double value;
    bool real;
};

// Operands a DICT operator can take; more are dropped.
const int MAX_DICT_OPERANDS = 48;

// The DICT operators the outline decoder reads; an escaped operator 12 x is
// numbered 1200 + x.
enum CFF_DICT_OPERATOR
{
    CFF_DICT_CHARSTRINGS = 17,
    CFF_DICT_PRIVATE = 18,
    CFF_DICT_SUBRS = 19,
    CFF_DICT_DEFAULT_WIDTH_X = 20,
    CFF_DICT_NOMINAL_WIDTH_X = 21,
    CFF_DICT_ESCAPE = 12,
    CFF_DICT_SYNTHETIC_BASE = 1220,
    CFF_DICT_ROS = 1230,
    CFF_DICT_FD_ARRAY = 1236,
    CFF_DICT_FD_SELECT = 1237
};

// Operand bytes that only DICTs have.
enum CFF_DICT_OPERAND
{
    CFF_DICT_INT32 = 29,
    CFF_DICT_REAL = 30
};

// Calls op(operator, operands, count, first) for every operator of a DICT.
// Operands beyond MAX_DICT_OPERANDS are dropped, reserved operand bytes are
// skipped, a real stops at the end of the data, and an operand or escape cut
// by the end of the data ends the walk.
template <class Op>
void ParseCffDict(const unsigned char* data, size_t size, Op op)
{
    DictOperand operands[MAX_DICT_OPERANDS];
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
            if (b0 == CFF_DICT_ESCAPE)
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
        DictOperand v{ 0, false };
        bool have = true;
        if (b0 == 28 || (b0 >= 32 && b0 <= 254))
        {
            int value = 0;
            const size_t used = DecodeCffInteger(data + i, size - i, value);
            if (used == 0)
                return;
            v.value = value;
            i += used;
        }
        else if (b0 == CFF_DICT_INT32)
        {
            if (size - i < 5)
                return;
            v.value = int32_t(kor::LoadBE32(data + i + 1));
            i += 5;
        }
        else if (b0 == CFF_DICT_REAL)
        {
            size_t used = 0;
            v.value = ParseCffReal(data + i + 1, size - i - 1, used);
            v.real = true;
            i += 1 + used;
        }
        else
        {
            // Reserved operand bytes (22-27, 31, 255) carry no value.
            have = false;
            ++i;
        }
        if (have && count < MAX_DICT_OPERANDS)
            operands[count++] = v;
    }
}

// An operand as an integer: truncated, and held to the 32-bit range (a real
// can be anything, even infinite).
int32_t ToInt(double v)
{
    // Written as a negated test so that NaN lands here too and becomes 0. Other values that get
    // here are at or below the minimum. In-range values drop their fraction: 3.9 gives 3 and -3.9
    // gives -3.
    if (!(v > -2147483648.0))
        return v != v ? 0 : INT32_MIN;
    if (v > 2147483647.0)
        return INT32_MAX;
    return int32_t(v);
}

} // namespace

// What the Top, Font and Private DICTs say, each parsed into one of these
// through the one field table below; every DICT reads only its own fields.
struct LCffDictValues
{
    int32_t charStrings = -1;
    int32_t privateSize = 0, privateOffset = 0;
    bool hasPrivate = false;
    int32_t fdArray = -1, fdSelect = -1;
    bool cid = false, synthetic = false;
    int32_t subrs = -1;
    double defaultWidthX = 0, nominalWidthX = 0;
};

namespace {

using DictValues = LCffDictValues;

enum DICT_FIELD_KIND
{
    DICT_FIELD_INT,     // the last operand, truncated to 32 bits
    DICT_FIELD_NUMBER,  // the last operand as it is
    DICT_FIELD_PRIVATE, // the last two operands: size and offset
    DICT_FIELD_LEADING  // a flag, set when the operator comes first
};

// One row per operator: at least 'operands' operands, or the row is ignored.
struct DictField
{
    int op;
    DICT_FIELD_KIND kind;
    int operands;
    int32_t DictValues::*integer = nullptr;
    double DictValues::*number = nullptr;
    bool DictValues::*flag = nullptr;
};

const DictField kDictFields[] = {
    { .op = CFF_DICT_CHARSTRINGS, .kind = DICT_FIELD_INT, .operands = 1, .integer = &DictValues::charStrings },
    { .op = CFF_DICT_PRIVATE, .kind = DICT_FIELD_PRIVATE, .operands = 2 },
    { .op = CFF_DICT_SUBRS, .kind = DICT_FIELD_INT, .operands = 1, .integer = &DictValues::subrs },
    { .op = CFF_DICT_DEFAULT_WIDTH_X, .kind = DICT_FIELD_NUMBER, .operands = 1, .number = &DictValues::defaultWidthX },
    { .op = CFF_DICT_NOMINAL_WIDTH_X, .kind = DICT_FIELD_NUMBER, .operands = 1, .number = &DictValues::nominalWidthX },
    { .op = CFF_DICT_SYNTHETIC_BASE, .kind = DICT_FIELD_LEADING, .operands = 1, .flag = &DictValues::synthetic },
    { .op = CFF_DICT_ROS, .kind = DICT_FIELD_LEADING, .operands = 3, .flag = &DictValues::cid },
    { .op = CFF_DICT_FD_ARRAY, .kind = DICT_FIELD_INT, .operands = 1, .integer = &DictValues::fdArray },
    { .op = CFF_DICT_FD_SELECT, .kind = DICT_FIELD_INT, .operands = 1, .integer = &DictValues::fdSelect },
};

void ParseDictValues(const unsigned char* data, size_t size, DictValues& values)
{
    ParseCffDict(data, size, [&values](int op, const DictOperand* v, int n, bool first) {
        for (const DictField& field : kDictFields)
        {
            if (field.op != op)
                continue;
            if (n < field.operands)
                return;
            switch (field.kind)
            {
            case DICT_FIELD_INT:
                values.*field.integer = ToInt(v[n - 1].value);
                break;
            case DICT_FIELD_NUMBER:
                values.*field.number = v[n - 1].value;
                break;
            case DICT_FIELD_PRIVATE:
                values.privateSize = ToInt(v[n - 2].value);
                values.privateOffset = ToInt(v[n - 1].value);
                values.hasPrivate = true;
                break;
            case DICT_FIELD_LEADING:
                if (first)
                    values.*field.flag = true;
                break;
            }
            return;
        }
    });
}

} // namespace

LCffTable::LCffTable()
    : m_stream(nullptr),
      m_start(0),
      m_end(0),
      m_cid(false),
      m_fdNum(0),
      m_charStringNum(0),
      m_charStringOffSize(0),
      m_charStringOffsets(0),
      m_charStringData(0),
      m_charStringEnd(0)
{}

KOR_FORCE_INLINE bool LCffTable::ReadIndexHeader(uint64_t position, IndexHeader& header)
{
    header = IndexHeader();
    unsigned char head[3];
    if (position > m_end || m_end - position < 2)
        return false;
    kor::MoveTo(*m_stream, position);
    if (m_stream->Serialize(head, 2) != 2)
        return false;
    header.count = kor::LoadBE16(head);
    if (header.count == 0)
        return true;
    if (m_end - position < 3 || m_stream->Serialize(head + 2, 1) != 1)
        return false;
    header.offSize = head[2];
    if (header.offSize < 1 || header.offSize > 4)
        return false;
    header.offsetBytes = uint64_t(header.count + 1) * header.offSize;
    return m_end - position - 3 >= header.offsetBytes;
}

bool LCffTable::ReadIndex(uint64_t& position, LCffIndex& index, bool keepData)
{
    index.count = 0;
    index.offsets = nullptr;
    index.m_data.Clear();
    IndexHeader header;
    if (!ReadIndexHeader(position, header))
        return false;
    const unsigned count = header.count;
    if (count == 0)
    {
        position += 2;
        return true;
    }
    const unsigned offSize = header.offSize;
    const uint64_t offsetBytes = header.offsetBytes;
    kor::UBuffer<unsigned char> raw;
    if (!raw.Resize(size_t(offsetBytes)) || m_stream->Serialize(raw.Data(), offsetBytes) != offsetBytes)
        return false;
    uint32_t* offsets = new (std::nothrow) uint32_t[count + 1];
    if (!offsets)
        return false;
    index.offsets = offsets;
    LFontReader r(raw);
    uint32_t previous = 1;
    for (unsigned i = 0; i <= count; ++i)
    {
        const uint32_t o = r.UN(int(offSize));
        // Offsets start at 1 and never run backwards.
        if (o < 1 || o < previous)
            return false;
        offsets[i] = o - 1;
        previous = o;
    }
    const uint64_t dataAt = position + 3 + offsetBytes;
    const uint32_t dataSize = offsets[count];
    if (m_end - dataAt < dataSize)
        return false;
    if (keepData)
    {
        if (!index.m_data.Resize(dataSize) || m_stream->Serialize(index.m_data.Data(), dataSize) != dataSize)
            return false;
    }
    index.count = uint16_t(count);
    index.offSize = uint8_t(offSize);
    index.dataSize = dataSize;
    position = dataAt + dataSize;
    return true;
}

// The Name, Top DICT, String and Global Subr INDEXes, back to back after the
// 4-byte header (hdrSize is not used). Only the Top DICTs and the global
// subroutines are kept.
bool LCffTable::ReadHeaderIndexes(LCffIndex& topDicts)
{
    uint64_t at = m_start + 4;
    LCffIndex names, strings;
    return ReadIndex(at, names, false) && ReadIndex(at, topDicts, true) && ReadIndex(at, strings, false) &&
           ReadIndex(at, m_globalSubrs, true);
}

// The CharStrings INDEX: its header and last offset now, the entries per
// glyph when FetchCharString asks for them.
bool LCffTable::LocateCharStrings(int32_t offset)
{
    if (offset < 0 || uint64_t(offset) >= m_end - m_start)
        return false;
    const uint64_t cs = m_start + uint64_t(offset);
    IndexHeader header;
    if (!ReadIndexHeader(cs, header) || header.count == 0)
        return false;
    const unsigned offSize = header.offSize;
    unsigned char last[4];
    kor::MoveTo(*m_stream, cs + 3 + uint64_t(header.count) * offSize);
    if (m_stream->Serialize(last, offSize) != offSize)
        return false;
    const uint32_t end = LFontReader(last, offSize).UN(int(offSize));
    if (end < 1 || m_end - (cs + 3 + header.offsetBytes) < uint64_t(end - 1))
        return false;
    m_charStringNum = int(header.count);
    m_charStringOffSize = uint8_t(offSize);
    m_charStringOffsets = cs + 3;
    m_charStringData = cs + 3 + header.offsetBytes - 1;
    m_charStringEnd = end;
    return true;
}

// Font DICTs: the FDArray entries of a CID-keyed font, else the Top DICT's
// Private entry as the one FD.
bool LCffTable::ReadFontDicts(const LCffDictValues& top)
{
    LCffIndex fdArray;
    int fdNum = 1;
    if (top.cid)
    {
        if (top.fdArray < 0 || uint64_t(top.fdArray) >= m_end - m_start)
            return false;
        uint64_t fa = m_start + uint64_t(top.fdArray);
        if (!ReadIndex(fa, fdArray, true) || fdArray.count == 0)
            return false;
        fdNum = fdArray.count;
    }
    LCffFontDict* fds = new (std::nothrow) LCffFontDict[size_t(fdNum)];
    if (!fds)
        return false;
    m_fds = fds;
    m_fdNum = fdNum;
    for (int i = 0; i < fdNum; ++i)
    {
        DictValues values = top;
        if (top.cid)
        {
            const unsigned char* data = nullptr;
            size_t n = 0;
            fdArray.Item(i, data, n);
            values = DictValues();
            ParseDictValues(data, n, values);
        }
        fds[i].privateSize = values.privateSize;
        fds[i].privateOffset = values.privateOffset;
        fds[i].hasPrivate = values.hasPrivate;
    }
    return true;
}

// Private DICTs: widths, and local subroutines where the Subrs offset is at
// least the Top DICT's Private size.
bool LCffTable::ReadPrivateDicts(int64_t topPrivateSize)
{
    const uint64_t tableLength = m_end - m_start;
    for (int i = 0; i < m_fdNum; ++i)
    {
        LCffFontDict& fd = m_fds[i];
        if (!fd.hasPrivate || fd.privateOffset < 0 || fd.privateSize < 0 || uint64_t(fd.privateOffset) > tableLength)
            continue;
        kor::UStream_Block priv;
        if (!priv.ReadAt(*m_stream, m_start + uint64_t(fd.privateOffset),
                         std::min<uint64_t>(uint64_t(fd.privateSize), tableLength - uint64_t(fd.privateOffset))))
            return false;
        DictValues values;
        ParseDictValues(priv.Data(), priv.Size(), values);
        fd.defaultWidthX = values.defaultWidthX;
        fd.nominalWidthX = values.nominalWidthX;
        const int64_t subrs = values.subrs;
        if (subrs >= 0 && subrs >= topPrivateSize)
        {
            const uint64_t rel = uint64_t(fd.privateOffset) + uint64_t(subrs);
            if (rel >= tableLength)
                return false;
            uint64_t sa = m_start + rel;
            if (!ReadIndex(sa, fd.localSubrs, true))
                return false;
        }
    }
    return true;
}

// FDSelect, kept in memory: format 0 holds one byte per glyph, format 3 its
// ranges and the sentinel. An offset outside the table leaves it empty.
bool LCffTable::ReadFDSelect(int32_t offset)
{
    if (offset < 0 || uint64_t(offset) >= m_end - m_start)
        return true;
    const uint64_t fs = m_start + uint64_t(offset);
    unsigned char head[3] = { 0, 0, 0 };
    kor::MoveTo(*m_stream, fs);
    const uint64_t got = m_stream->Serialize(head, std::min<uint64_t>(3, m_end - fs));
    uint64_t need = 1;
    if (got >= 1 && head[0] == 0)
        need = 1 + uint64_t(m_charStringNum);
    else if (got >= 3 && head[0] == 3)
        need = 3 + uint64_t(kor::LoadBE16(head + 1)) * 3 + 2;
    return m_fdSelect.ReadAt(*m_stream, fs, std::min<uint64_t>(need, m_end - fs));
}

bool LCffTable::Load(kor::IStream_Input& stream, uint64_t offset, uint64_t length)
{
    m_stream = &stream;
    m_fds = nullptr;
    m_fdNum = 0;
    m_charStringNum = 0;
    m_cid = false;
    const uint64_t size = stream.GetSize();
    m_start = offset;
    m_end = offset >= size ? offset : (length < size - offset ? offset + length : size);
    if (m_end - m_start < 4)
        return false;

    LCffIndex topDicts;
    if (!ReadHeaderIndexes(topDicts))
        return false;
    DictValues top;
    ParseDictValues(topDicts.m_data.Data(), topDicts.dataSize, top);
    if (top.synthetic)
        return false;
    if (!LocateCharStrings(top.charStrings) || !ReadFontDicts(top) ||
        !ReadPrivateDicts(top.hasPrivate ? top.privateSize : 0) || (top.cid && !ReadFDSelect(top.fdSelect)))
        return false;
    m_cid = top.cid;
    return true;
}

int LCffTable::FDOfGlyph(unsigned g) const
{
    return m_cid ? LookupFDSelect(LFontReader(m_fdSelect), g) : 0;
}

// Finds the Font DICT index of glyph g, or -1 for short data, an unknown format or a glyph not
// covered. In format 3, with ranges starting at 0 (index 1) and 10 (index 2) and sentinel 20,
// glyph 5 gives 1, glyph 10 gives 2 and glyph 20 gives -1.
int LCffTable::LookupFDSelect(LFontReader r, unsigned g)
{
    const uint8_t format = r.U8();
    if (r.IsShort())
        return -1;
    if (format == 0)
    {
        r.Skip(g);
        const int fd = r.U8();
        return r.IsShort() ? -1 : fd;
    }
    if (format != 3)
        return -1;
    const unsigned ranges = r.U16();
    if (ranges == 0 || r.IsShort())
        return -1;
    // A range stores only its first glyph; its end is the next range's start. The loop therefore
    // holds one range back until the following one has been read.
    unsigned first = r.U16();
    int fd = r.U8();
    for (unsigned i = 1; i < ranges; ++i)
    {
        const unsigned next = r.U16();
        const int nextFd = r.U8();
        if (r.IsShort())
            return -1;
        if (g >= first && g < next)
            return fd;
        first = next;
        fd = nextFd;
    }
    // The last range has no successor, so the sentinel closes it.
    const unsigned sentinel = r.U16();
    if (r.IsShort())
        return -1;
    return g < sentinel ? fd : -1;
}

bool LCffTable::FetchCharString(unsigned glyph, kor::UBuffer<unsigned char>& out) const
{
    out.Clear();
    if (!m_stream || glyph >= unsigned(m_charStringNum))
        return false;
    unsigned char bytes[8];
    const unsigned offSize = m_charStringOffSize;
    kor::MoveTo(*m_stream, m_charStringOffsets + uint64_t(glyph) * offSize);
    if (m_stream->Serialize(bytes, 2 * offSize) != 2 * offSize)
        return false;
    LFontReader r(bytes, 2 * offSize);
    const uint32_t from = r.UN(int(offSize));
    const uint32_t to = r.UN(int(offSize));
    // A bad entry: below 1, running backwards, or past the INDEX's data.
    if (from < 1 || to < from || to > m_charStringEnd)
        return false;
    const uint32_t length = to - from;
    if (!out.Resize(length))
        return false;
    if (length == 0)
        return true;
    kor::MoveTo(*m_stream, m_charStringData + from);
    out.Truncate(size_t(m_stream->Serialize(out.Data(), length)));
    return true;
}

} // namespace rez
