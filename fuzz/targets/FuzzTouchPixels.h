// Shared by the image fuzz targets: reading every byte of a loaded record, so
// the sanitizer sees a pixel array shorter than the record says.
#pragma once

#include <cstddef>

#include "rez/Image/LData_Image.h"

namespace fuzzsupport {

// Traps on a loaded record without pixels; otherwise touches all of them.
inline void TouchPixels(const rez::LData_Image& image)
{
    const rez::ImageData* part = image.imageData;
    if (!part || !part->pixels)
        __builtin_trap();
    const size_t n = size_t(part->width) * size_t(part->height) * size_t(rez::GetBytesPerPixel(image.format));
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += part->pixels[i];
    volatile unsigned sink = sum;
    (void)sink;
}

} // namespace fuzzsupport
