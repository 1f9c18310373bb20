// The one reader every OpenType and CFF structure goes through: big-endian
// fields from a block of bytes that it can never run past. A read beyond the
// end yields 0, leaves the position at the end and marks the reader short,
// so callers check once after a group of reads instead of before each.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kor/Portability.h"
#include "kor/Utils/UBuffer.h"
#include "kor/Utils/UBytes.h"
#include "kor/Utils/USize.h"
#include "kor/Utils/UStream_Block.h"
#include "kor/Utils/UStream_Steps.h"

#include <cstring>

namespace rez {

class LFontReader
{
public:
    LFontReader() : m_data(nullptr), m_size(0), m_pos(0), m_short(false) {}
    LFontReader(const unsigned char* data, size_t size)
        : m_data(data), m_size(data ? size : 0), m_pos(0), m_short(false)
    {}
    explicit LFontReader(const kor::UStream_Block& block) : LFontReader(block.Data(), block.Size()) {}
    explicit LFontReader(const kor::UBuffer<unsigned char>& bytes) : LFontReader(bytes.Data(), bytes.Num()) {}

    size_t Size() const { return m_size; }
    size_t Position() const { return m_pos; }
    size_t Remaining() const { return m_size - m_pos; }
    bool IsShort() const { return m_short; }
    const unsigned char* Data() const { return m_data; }

    void Seek(size_t pos)
    {
        if (pos > m_size)
        {
            m_pos = m_size;
            m_short = true;
        }
        else
            m_pos = pos;
    }
    void Skip(size_t n) { Seek(n > Remaining() ? m_size + 1 : m_pos + n); }

    KOR_FORCE_INLINE uint8_t U8()
    {
        if (KOR_UNLIKELY(m_pos >= m_size))
            return Fail();
        return m_data[m_pos++];
    }
    KOR_FORCE_INLINE uint16_t U16()
    {
        if (KOR_UNLIKELY(Remaining() < 2))
            return Fail();
        const uint16_t v = kor::LoadBE16(m_data + m_pos);
        m_pos += 2;
        return v;
    }
    KOR_FORCE_INLINE int16_t S16() { return int16_t(U16()); }
    KOR_FORCE_INLINE uint32_t U32()
    {
        if (KOR_UNLIKELY(Remaining() < 4))
            return Fail();
        const uint32_t v = kor::LoadBE32(m_data + m_pos);
        m_pos += 4;
        return v;
    }
    KOR_FORCE_INLINE int32_t S32() { return int32_t(U32()); }
    // An unsigned value of 1 to 4 bytes (CFF offsets); other widths read nothing.
    uint32_t UN(int bytes)
    {
        if (bytes < 1 || bytes > 4 || Remaining() < size_t(bytes))
            return Fail();
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | m_data[m_pos + size_t(i)];
        m_pos += size_t(bytes);
        return v;
    }
    // The next n bytes, or null (and the reader short) when fewer remain.
    const unsigned char* Bytes(size_t n)
    {
        if (n > Remaining())
        {
            Fail();
            return nullptr;
        }
        const unsigned char* p = m_data + m_pos;
        m_pos += n;
        return p;
    }

    // A reader over [offset, offset + length) of this block, cut at its end.
    LFontReader Sub(size_t offset, size_t length) const
    {
        if (offset > m_size)
            return LFontReader(m_data + m_size, 0);
        if (length > m_size - offset)
            length = m_size - offset;
        return LFontReader(m_data + offset, length);
    }

private:
    uint8_t Fail()
    {
        m_pos = m_size;
        m_short = true;
        return 0;
    }

    const unsigned char* m_data;
    size_t m_size;
    size_t m_pos;
    bool m_short;
};

} // namespace rez
