// Reading the rest of a stream in one call: the size the stream announces
// bounds the allocation, and a stream that delivers less keeps what it gave.
// A memory stream already holds its bytes, so they are lent instead of
// copied (a large image then costs no second block of its file's size).
#include "rez/Image/LStreamBytes.h"

#include <new>

#include "kor/Utils/USize.h"
#include "kor/Utils/UStream_Memory.h"

namespace rez {

bool LStreamBytes::ReadRest(kor::IStream_Input& stream, uint64_t limit)
{
    m_data = nullptr;
    m_size = 0;
    m_owned = nullptr;
    const uint64_t size = stream.GetSize();
    const uint64_t position = stream.GetPosition();
    uint64_t count = position < size ? size - position : 0;
    if (count > limit)
        count = limit;
    if (count > kor::CONTAINER_LIMIT)
        count = kor::CONTAINER_LIMIT;
    if (count == 0)
        return true;
    if (kor::UStream_MemoryInput* memory = dynamic_cast<kor::UStream_MemoryInput*>(&stream))
        if (memory->GetData())
        {
            m_data = memory->GetData() + position;
            m_size = size_t(count);
            stream.Skip((__int64)count);
            return true;
        }
    unsigned char* block = new (std::nothrow) unsigned char[size_t(count)];
    if (!block)
        return false;
    m_owned = block;
    const uint64_t got = stream.Serialize(block, count);
    m_data = block;
    m_size = size_t(got < count ? got : count);
    return true;
}

} // namespace rez
