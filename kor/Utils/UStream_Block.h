// A stream's bytes as one block of memory, for the readers that parse by
// offsets or walk their data in memory: one large read instead of a stream
// call per field, every later access checked against the block's true size.
// A memory stream already holds its bytes, so they are lent, not copied,
// unless the reader will change them or needs room behind them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kor/Utils/IStream.h"
#include "kor/Utils/UBuffer.h"

namespace kor {

// What a reader asks of its block.
struct UBlockOptions
{
    // The most bytes taken from the stream.
    uint64_t limit = UINT64_MAX;
    // Zero bytes kept behind the ones read (not counted in Size()), for
    // readers that terminate or over-read their data.
    size_t padding = 0;
    // The reader changes the bytes in place: they are always copied.
    bool writable = false;
};

class UStream_Block
{
public:
    UStream_Block() : m_data(nullptr), m_size(0) {}

    // The bytes from the stream's position to its end, at most 'limit' of
    // them, the stream left after them. False when the bytes and their
    // padding would not fit one container or cannot be allocated. A stream
    // that delivers less than it announces keeps what it gave. Lent bytes
    // belong to the stream's block, which must outlive this object.
    [[nodiscard]] bool ReadRest(IStream_Input& stream, const UBlockOptions& options = UBlockOptions());
    // Up to 'length' bytes at 'offset', cut at the end of the stream (never
    // more than the stream holds is allocated); the stream moves only when
    // there is something to read.
    [[nodiscard]] bool ReadAt(IStream_Input& stream, uint64_t offset, uint64_t length,
                              const UBlockOptions& options = UBlockOptions());

    const unsigned char* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    // The bytes when they are this block's own copy (writable or padded
    // reads, and every stream that cannot lend), else null.
    unsigned char* Writable() { return m_data && m_data == m_owned.Data() ? m_owned.Data() : nullptr; }

    // The bytes from 'offset' on, or null when the block ends before it.
    const unsigned char* At(size_t offset) const { return offset <= m_size ? m_data + offset : nullptr; }
    // How many bytes the block holds from 'offset' on (0 past its end).
    size_t Left(size_t offset) const { return offset < m_size ? m_size - offset : 0; }

    // Empty again; a copy's storage is kept for the next read.
    void Clear();

private:
    UStream_Block(const UStream_Block&) = delete;
    UStream_Block& operator=(const UStream_Block&) = delete;

    // Takes 'count' bytes at the stream's position (already cut to what it holds).
    bool Take(IStream_Input& stream, uint64_t count, const UBlockOptions& options);

    const unsigned char* m_data;
    size_t m_size;
    UBuffer<unsigned char> m_owned;
};

} // namespace kor
