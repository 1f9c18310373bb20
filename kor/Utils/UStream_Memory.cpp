// Memory streams: reading a borrowed block with clamped moves, and appending to an
// owned array that may refuse to grow.
#include "kor/Utils/UStream_Memory.h"

#include "kor/Utils/USize.h"

#include <cstring>

namespace kor {

// Input tracks a borrowed block by pointer, size and position; reads and Lend advance the position
// and the moves clamp it to 0..m_size, so m_size - m_position cannot wrap. The block must outlive
// the stream's use of it. Output has no position: each accepted write lands at the end of m_array.
// Reading at the end or writing more than fits returns 0 and sets m_failed, which nothing here
// clears.
UStream_MemoryInput::UStream_MemoryInput() : m_data(nullptr), m_size(0), m_position(0)
{}

UStream_MemoryInput::UStream_MemoryInput(const void* data, unsigned __int64 size)
    : m_data(static_cast<const unsigned char*>(data)), m_size(data ? size : 0), m_position(0)
{}

UStream_MemoryInput::~UStream_MemoryInput()
{}

unsigned __int64 UStream_MemoryInput::Serialize(void* buffer, unsigned __int64 count)
{
    // Tested before the count, so even a zero-byte read fails at the end.
    if (!m_data || m_position >= m_size)
    {
        m_failed = true;
        return 0;
    }
    if (!buffer || count == 0)
        return 0;
    const unsigned __int64 left = m_size - m_position;
    // A short read is no failure: at position 8 of 10, a request for 5 copies 2, and only the next
    // read sets m_failed.
    const unsigned __int64 n = count < left ? count : left;
    memcpy(buffer, m_data + m_position, size_t(n));
    m_position += n;
    return n;
}

const unsigned char* UStream_MemoryInput::Lend(unsigned __int64 count)
{
    // Comparing with the remainder avoids the wrap that m_position + count could suffer. Unlike
    // Serialize, a refusal leaves m_failed alone.
    if (!m_data || m_position > m_size || count > m_size - m_position)
        return nullptr;
    const unsigned char* lent = m_data + m_position;
    m_position += count;
    return lent;
}

void UStream_MemoryInput::Close()
{
    m_data = nullptr;
    m_size = 0;
    m_position = 0;
}

bool UStream_MemoryInput::IsOpen()
{
    return m_data && m_size != 0;
}

UString UStream_MemoryInput::GetName()
{
    return UString("");
}

unsigned __int64 UStream_MemoryInput::GetSize()
{
    return m_size;
}

unsigned __int64 UStream_MemoryInput::GetPosition()
{
    return m_position;
}

void UStream_MemoryInput::Rewind()
{
    m_position = 0;
}

void UStream_MemoryInput::SeekEnd()
{
    m_position = m_size;
}

IStream_Input& UStream_MemoryInput::Skip(__int64 count)
{
    // Negating as unsigned keeps even the lowest __int64 defined; Skip(-3) becomes MoveBack(3).
    if (count < 0)
        MoveBack(0 - (unsigned __int64)count);
    else
        MoveForward((unsigned __int64)count);
    return *this;
}

IStream_Input& UStream_MemoryInput::StepBack(__int64 count)
{
    if (count < 0)
        MoveForward(0 - (unsigned __int64)count);
    else
        MoveBack((unsigned __int64)count);
    return *this;
}

void UStream_MemoryInput::MoveForward(unsigned __int64 n)
{
    // Reaching the end counts as running out, as a further read would.
    if (n >= m_size - m_position)
    {
        m_failed = true;
        m_position = m_size;
    }
    else
        m_position += n;
}

void UStream_MemoryInput::MoveBack(unsigned __int64 n)
{
    // Landing exactly on 0 is no failure, unlike landing on the end in MoveForward.
    if (n > m_position)
    {
        m_failed = true;
        m_position = 0;
    }
    else
        m_position -= n;
}

bool UStream_MemoryInput::IsEnd()
{
    return m_position >= m_size;
}

UStream_MemoryOutput::UStream_MemoryOutput(bool growable) : m_growable(growable)
{}

UStream_MemoryOutput::~UStream_MemoryOutput()
{}

unsigned __int64 UStream_MemoryOutput::Serialize(const void* buffer, unsigned __int64 count)
{
    if (!buffer)
        return 0;
    if (count == 0)
        return 0;
    const unsigned __int64 used = (unsigned __int64)m_array.Num();
    // The array counts in signed 32 bits; a write it cannot hold is refused.
    const bool fits = count <= INDEX_LIMIT - used;
    // All or nothing: with Max() 16 and 10 bytes used, a fixed array refuses 7 bytes whole.
    if (!fits || (!m_growable && used + count > (unsigned __int64)m_array.Max()))
    {
        m_failed = true;
        return 0;
    }
    // GetData is called only after this, as growing may move the storage.
    const int index = m_array.AddUninitialized(int(count));
    memcpy(m_array.GetData() + index, buffer, size_t(count));
    return count;
}

void UStream_MemoryOutput::Close()
{
    m_array.Empty();
}

bool UStream_MemoryOutput::IsOpen()
{
    return m_array.GetData() != nullptr;
}

UString UStream_MemoryOutput::GetName()
{
    return UString("");
}

void UStream_MemoryOutput::Flush()
{}

void UStream_MemoryOutput::Reset()
{
    // m_failed and m_growable keep their values.
    m_array.Empty();
}

} // namespace kor
