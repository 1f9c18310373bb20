// Turning a decoded image in place: rows are swapped pairwise through a small
// block of scratch space on the stack (so turning cannot fail for want of
// memory), pixels within a row swapped from both ends.
#include "rez/Image/LImageOrientation.h"

#include <cstring>

namespace rez {

void LImageOrientation::ReverseRows(ImageData& part, int format)
{
    if (!part.pixels || part.width <= 0 || part.height < 2)
        return;
    const size_t rowBytes = size_t(part.width) * PixelBytes(format);
    unsigned char scratch[4096];
    unsigned char* top = part.pixels;
    unsigned char* bottom = part.pixels + (size_t(part.height) - 1) * rowBytes;
    for (; top < bottom; top += rowBytes, bottom -= rowBytes)
        for (size_t at = 0; at < rowBytes; at += sizeof(scratch))
        {
            const size_t n = rowBytes - at < sizeof(scratch) ? rowBytes - at : sizeof(scratch);
            memcpy(scratch, top + at, n);
            memcpy(top + at, bottom + at, n);
            memcpy(bottom + at, scratch, n);
        }
}

void LImageOrientation::MirrorRows(ImageData& part, int format)
{
    if (!part.pixels || part.width < 2 || part.height <= 0)
        return;
    const size_t pixelBytes = PixelBytes(format);
    const size_t rowBytes = size_t(part.width) * pixelBytes;
    for (int y = 0; y < part.height; ++y)
    {
        unsigned char* left = part.pixels + size_t(y) * rowBytes;
        unsigned char* right = left + rowBytes - pixelBytes;
        for (; left < right; left += pixelBytes, right -= pixelBytes)
            for (size_t i = 0; i < pixelBytes; ++i)
            {
                const unsigned char t = left[i];
                left[i] = right[i];
                right[i] = t;
            }
    }
}

} // namespace rez
