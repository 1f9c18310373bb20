// Reading a stream's bytes in one block: the size the stream announces bounds
// the allocation, and a memory stream lends its bytes where the reader only
// looks at them (a large file then costs no second block of its size).
#include "kor/Utils/UStream_Block.h"

#include <cstring>

#include "kor/Utils/UStream_Memory.h"
#include "kor/Utils/UStream_Steps.h"

namespace kor {

void UStream_Block::Clear()
{
    m_data = nullptr;
    m_size = 0;
    m_owned.Clear();
}

bool UStream_Block::ReadRest(IStream_Input& stream, const UBlockOptions& options)
{
    Clear();
    const uint64_t size = stream.GetSize();
    const uint64_t position = stream.GetPosition();
    const uint64_t left = position < size ? size - position : 0;
    return Take(stream, left < options.limit ? left : options.limit, options);
}

bool UStream_Block::ReadAt(IStream_Input& stream, uint64_t offset, uint64_t length, const UBlockOptions& options)
{
    Clear();
    const uint64_t size = stream.GetSize();
    uint64_t count = offset < size ? size - offset : 0;
    if (count > length)
        count = length;
    if (count > options.limit)
        count = options.limit;
    if (count != 0 && FitsContainer(count))
        MoveTo(stream, offset);
    return Take(stream, count, options);
}

bool UStream_Block::Take(IStream_Input& stream, uint64_t count, const UBlockOptions& options)
{
    uint64_t total = 0;
    if (!CheckedAdd(count, options.padding, total) || !FitsContainer(total))
        return false;
    if (!options.writable && options.padding == 0)
    {
        if (count == 0)
            return true;
        if (UStream_MemoryInput* memory = dynamic_cast<UStream_MemoryInput*>(&stream))
            if (const unsigned char* lent = memory->Lend(count))
            {
                m_data = lent;
                m_size = size_t(count);
                return true;
            }
    }
    if (total == 0)
        return true;
    if (!m_owned.Resize(total))
        return false;
    uint64_t got = count ? stream.Serialize(m_owned.Data(), count) : 0;
    if (got > count)
        got = count;
    memset(m_owned.Data() + got, 0, options.padding);
    m_data = m_owned.Data();
    m_size = size_t(got);
    return true;
}

} // namespace kor
