// The rest of a reader stream as one block of memory, for the loaders whose
// formats are parsed by offsets (TGA, BMP, ICO): one large read instead of a
// stream call per pixel, and every later access checked against the block's
// true size, so a file that ends early is noticed wherever it ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kor/Utils/IStream.h"
#include "rez/LOwned.h"

namespace rez {

class LStreamBytes
{
public:
    LStreamBytes() : m_data(nullptr), m_size(0) {}

    // Reads from the stream's position to its end, at most 'limit' bytes.
    // False when the block cannot be allocated. The stream is left after the
    // bytes read. The bytes of a memory stream are lent, not copied: the
    // stream's block must outlive this object.
    bool ReadRest(kor::IStream_Input& stream, uint64_t limit);

    const unsigned char* Data() const { return m_data; }
    size_t Size() const { return m_size; }

    // The bytes from 'offset' on, or null when the block ends before it.
    const unsigned char* At(size_t offset) const { return offset <= m_size ? m_data + offset : nullptr; }
    // How many bytes the block holds from 'offset' on (0 past its end).
    size_t Left(size_t offset) const { return offset < m_size ? m_size - offset : 0; }

private:
    LStreamBytes(const LStreamBytes&) = delete;
    LStreamBytes& operator=(const LStreamBytes&) = delete;

    const unsigned char* m_data;
    size_t m_size;
    LOwnedArray<unsigned char> m_owned;
};

} // namespace rez
