// The stream steps every reader takes and none should write again: looking at
// the first bytes and stepping back, and moving and reading by 64-bit counts
// through streams whose own moves take 32-bit counts.
#pragma once

#include <cstdint>

#include "kor/Utils/IStream.h"

namespace kor {

// The longest single Skip or StepBack asked of a stream: file streams move by
// the low 32 bits of a count, and the Windows ones refuse requests of 2^31
// bytes or more, so longer moves go in steps of 1 GiB.
constexpr uint64_t STREAM_STEP = 1ull << 30;

// Reads up to 'count' bytes at the position into 'buffer' and moves back to
// where it was; answers how many were read (fewer near the end). One read,
// as a format test asks for its signature.
uint64_t PeekBytes(IStream_Input& stream, void* buffer, uint64_t count);

// Reads 'count' bytes in reads of STREAM_STEP at most, going on after a
// short read until the stream delivers nothing; answers how many came.
uint64_t ReadInSteps(IStream_Input& stream, void* buffer, uint64_t count);

// Moves the stream by a signed distance from its position, in steps it accepts.
void SkipBy(IStream_Input& stream, int64_t distance);

// Puts the stream at an absolute offset, moving from where it is.
void MoveTo(IStream_Input& stream, uint64_t offset);

} // namespace kor
