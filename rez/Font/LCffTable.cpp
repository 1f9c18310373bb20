// Loading of the CFF table: the header and the four INDEXes that follow it
// back to back, the Top DICT's offsets, the Font DICTs and their Private
// DICTs with local subroutines, and FDSelect; then the per-glyph charstring
// fetch. Offsets inside the table are checked against the table's end.
#include "rez/Font/LCffTable.h"

#include <algorithm>
#include <cmath>

namespace rez {

double ParseCffReal(const unsigned char* data, size_t size, size_t& used)
{
    float value = 0;
    int fraction = 0, exponent = 0;
    bool point = false, negative = false, inExponent = false, negativeExponent = false;
    used = size;
    for (size_t j = 0; j < size; ++j)
    {
        for (int half = 0; half < 2; ++half)
        {
            const unsigned nibble = half == 0 ? data[j] >> 4 : data[j] & 15;
            if (nibble == 0xF)
            {
                used = j + 1;
                goto done;
            }
            if (nibble <= 9)
            {
                if (inExponent)
                {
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
    value *= std::pow(10.0f, float(negativeExponent ? -exponent : exponent));
    return negative ? -double(value) : double(value);
}

namespace {

// An operand as an integer: truncated, and held to the 32-bit range (a real
// can be anything, even infinite).
int32_t ToInt(double v)
{
    if (!(v > -2147483648.0))
        return v != v ? 0 : INT32_MIN;
    if (v > 2147483647.0)
        return INT32_MAX;
    return int32_t(v);
}

struct TopDict
{
    int32_t charStrings = -1;
    int32_t privateSize = 0, privateOffset = 0;
    bool hasPrivate = false;
    int32_t fdArray = -1, fdSelect = -1;
    bool cid = false, synthetic = false;
};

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

bool LCffTable::ReadIndex(uint64_t& position, LCffIndex& index, bool keepData)
{
    index.count = 0;
    index.offsets = nullptr;
    index.m_data.Clear();
    unsigned char head[3];
    if (position > m_end || m_end - position < 2)
        return false;
    kor::MoveTo(*m_stream, position);
    if (m_stream->Serialize(head, 2) != 2)
        return false;
    const unsigned count = kor::LoadBE16(head);
    if (count == 0)
    {
        position += 2;
        return true;
    }
    if (m_end - position < 3 || m_stream->Serialize(head + 2, 1) != 1)
        return false;
    const unsigned offSize = head[2];
    if (offSize < 1 || offSize > 4)
        return false;
    const uint64_t offsetBytes = uint64_t(count + 1) * offSize;
    if (m_end - position - 3 < offsetBytes)
        return false;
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

    // The Name INDEX follows the 4-byte header directly (hdrSize is not used).
    uint64_t at = m_start + 4;
    LCffIndex names, topDicts, strings;
    if (!ReadIndex(at, names, false) || !ReadIndex(at, topDicts, true) || !ReadIndex(at, strings, false) ||
        !ReadIndex(at, m_globalSubrs, true))
        return false;

    TopDict top;
    ParseCffDict(topDicts.m_data.Data(), topDicts.dataSize, [&top](int op, const LCffOperand* v, int n, bool first) {
        switch (op)
        {
        case 17:
            if (n >= 1)
                top.charStrings = ToInt(v[n - 1].value);
            break;
        case 18:
            if (n >= 2)
            {
                top.privateSize = ToInt(v[n - 2].value);
                top.privateOffset = ToInt(v[n - 1].value);
                top.hasPrivate = true;
            }
            break;
        case 1230:
            if (n >= 3 && first)
                top.cid = true;
            break;
        case 1220:
            if (n >= 1 && first)
                top.synthetic = true;
            break;
        case 1236:
            if (n >= 1)
                top.fdArray = ToInt(v[n - 1].value);
            break;
        case 1237:
            if (n >= 1)
                top.fdSelect = ToInt(v[n - 1].value);
            break;
        default:
            break;
        }
    });
    if (top.synthetic)
        return false;
    const uint64_t tableLength = m_end - m_start;

    // CharStrings: the INDEX header and its last offset now, entries per glyph.
    if (top.charStrings < 0 || uint64_t(top.charStrings) >= tableLength)
        return false;
    {
        const uint64_t cs = m_start + uint64_t(top.charStrings);
        unsigned char head[3];
        kor::MoveTo(stream, cs);
        if (m_end - cs < 3 || stream.Serialize(head, 3) != 3)
            return false;
        LFontReader h(head, 3);
        const unsigned count = h.U16();
        const unsigned offSize = h.U8();
        if (count == 0 || offSize < 1 || offSize > 4)
            return false;
        const uint64_t offsetBytes = uint64_t(count + 1) * offSize;
        if (m_end - cs - 3 < offsetBytes)
            return false;
        unsigned char last[4];
        kor::MoveTo(stream, cs + 3 + uint64_t(count) * offSize);
        if (stream.Serialize(last, offSize) != offSize)
            return false;
        const uint32_t end = LFontReader(last, offSize).UN(int(offSize));
        if (end < 1 || m_end - (cs + 3 + offsetBytes) < uint64_t(end - 1))
            return false;
        m_charStringNum = int(count);
        m_charStringOffSize = uint8_t(offSize);
        m_charStringOffsets = cs + 3;
        m_charStringData = cs + 3 + offsetBytes - 1;
        m_charStringEnd = end;
    }

    // Font DICTs: the FDArray entries of a CID-keyed font, else the Top DICT.
    LCffIndex fdArray;
    int fdNum = 1;
    if (top.cid)
    {
        if (top.fdArray < 0 || uint64_t(top.fdArray) >= tableLength)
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
    if (top.cid)
    {
        for (int i = 0; i < fdNum; ++i)
        {
            const unsigned char* data = nullptr;
            size_t n = 0;
            fdArray.Item(i, data, n);
            LCffFontDict& fd = fds[i];
            ParseCffDict(data, n, [&fd](int op, const LCffOperand* v, int count, bool) {
                if (op == 18 && count >= 2)
                {
                    fd.privateSize = ToInt(v[count - 2].value);
                    fd.privateOffset = ToInt(v[count - 1].value);
                    fd.hasPrivate = true;
                }
            });
        }
    }
    else
    {
        fds[0].privateSize = top.privateSize;
        fds[0].privateOffset = top.privateOffset;
        fds[0].hasPrivate = top.hasPrivate;
    }

    // Private DICTs: widths, and local subroutines where the Subrs offset is
    // at least the Top DICT's Private size.
    const int64_t topPrivateSize = top.hasPrivate ? top.privateSize : 0;
    for (int i = 0; i < fdNum; ++i)
    {
        LCffFontDict& fd = fds[i];
        if (!fd.hasPrivate || fd.privateOffset < 0 || fd.privateSize < 0 || uint64_t(fd.privateOffset) > tableLength)
            continue;
        kor::UStream_Block priv;
        if (!priv.ReadAt(stream, m_start + uint64_t(fd.privateOffset),
                         std::min<uint64_t>(uint64_t(fd.privateSize), tableLength - uint64_t(fd.privateOffset))))
            return false;
        int64_t subrs = -1;
        ParseCffDict(priv.Data(), priv.Size(), [&fd, &subrs](int op, const LCffOperand* v, int n, bool) {
            if (n < 1)
                return;
            if (op == 19)
                subrs = ToInt(v[n - 1].value);
            else if (op == 20)
                fd.defaultWidthX = v[n - 1].value;
            else if (op == 21)
                fd.nominalWidthX = v[n - 1].value;
        });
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

    // FDSelect, kept in memory: format 0 holds one byte per glyph, format 3
    // its ranges and the sentinel.
    if (top.cid && top.fdSelect >= 0 && uint64_t(top.fdSelect) < tableLength)
    {
        const uint64_t fs = m_start + uint64_t(top.fdSelect);
        unsigned char head[3] = { 0, 0, 0 };
        kor::MoveTo(stream, fs);
        const uint64_t got = stream.Serialize(head, std::min<uint64_t>(3, m_end - fs));
        uint64_t need = 1;
        if (got >= 1 && head[0] == 0)
            need = 1 + uint64_t(m_charStringNum);
        else if (got >= 3 && head[0] == 3)
            need = 3 + uint64_t(kor::LoadBE16(head + 1)) * 3 + 2;
        if (!m_fdSelect.ReadAt(stream, fs, std::min<uint64_t>(need, m_end - fs)))
            return false;
    }
    m_cid = top.cid;
    return true;
}

int LCffTable::FDOfGlyph(unsigned g) const
{
    return m_cid ? LookupFDSelect(LFontReader(m_fdSelect), g) : 0;
}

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
