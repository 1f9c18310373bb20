// Shared by the JPEG and JNG fuzz targets: the pixel count a JPEG stream
// announces, so a tiny input claiming a 65500 x 65500 image is skipped
// instead of making the fuzzer report an allocation as a crash.
#pragma once

#include <cstddef>

#include "kor/Utils/ErrorDescription.h"
#include "rez/Image/LLoader_Image_JPG_Base.h"

namespace fuzzsupport {

// Images above this many pixels are not decoded (16 MB of RGBA): bigger ones
// only slow the campaign down without reaching new code.
const unsigned long long kMaxPixels = 1ull << 22;

// True when the stream's header fits the limit or cannot be read at all
// (then the loader fails on it the same way, cheaply).
inline bool JpegWithinLimit(const unsigned char* data, size_t size)
{
    try
    {
        rez::LData_Image image("");
        rez::UJpegDecompressor codec;
        rez::LLoader_Image_JPG_Base::ReadJpegHeader(data, size, codec, image);
        return !image.imageData ||
               (unsigned long long)image.imageData->width * (unsigned long long)image.imageData->height <= kMaxPixels;
    }
    catch (const kor::ErrorDescription&)
    {
        return true;
    }
}

} // namespace fuzzsupport
