// Peeking, and 64-bit moves and reads over any input stream, in steps below 2^31.
#include "kor/Utils/UStream_Steps.h"

namespace kor {

namespace {

// Moves 'distance' bytes forwards or backwards in steps of STREAM_STEP at most.
void Move(IStream_Input& stream, uint64_t distance, bool back)
{
    while (distance > 0)
    {
        const uint64_t step = distance < STREAM_STEP ? distance : STREAM_STEP;
        if (back)
            stream.StepBack((__int64)step);
        else
            stream.Skip((__int64)step);
        distance -= step;
    }
}

} // namespace

uint64_t PeekBytes(IStream_Input& stream, void* buffer, uint64_t count)
{
    const uint64_t got = stream.Serialize(buffer, count);
    // The step back is taken even over nothing: a file stream's seek also
    // clears the end-of-file state that the read may have set.
    if (got < STREAM_STEP)
        stream.StepBack((__int64)got);
    else
        Move(stream, got, true);
    return got;
}

uint64_t ReadInSteps(IStream_Input& stream, void* buffer, uint64_t count)
{
    uint64_t done = 0;
    while (done < count)
    {
        const uint64_t step = count - done < STREAM_STEP ? count - done : STREAM_STEP;
        const uint64_t got = stream.Serialize(static_cast<unsigned char*>(buffer) + done, step);
        if (got == 0 || got > step)
            break;
        done += got;
    }
    return done;
}

void SkipBy(IStream_Input& stream, int64_t distance)
{
    if (distance < 0)
        Move(stream, 0 - uint64_t(distance), true);
    else
        Move(stream, uint64_t(distance), false);
}

void MoveTo(IStream_Input& stream, uint64_t offset)
{
    const uint64_t at = stream.GetPosition();
    if (offset > at)
        Move(stream, offset - at, false);
    else if (offset < at)
        Move(stream, at - offset, true);
}

} // namespace kor
