// Shared by the JPEG and JNG fuzz targets: what a JPEG stream's frame header
// announces decides how an input is run. Frames the loaders must refuse for
// their size are run, and their refusal is checked (the frame check itself is
// fuzzed); frames that would decode but are large are skipped, since they only
// slow a campaign down without reaching new code.
#pragma once

#include <cstddef>

#include "kor/Utils/ErrorDescription.h"
#include "kor/Utils/USize.h"
#include "rez/Image/LLoader_Image_JPG_Base.h"

namespace fuzzsupport {

// Images above this many pixels are not decoded (16 MB of RGBA).
const unsigned long long kMaxPixels = 1ull << 22;

enum JpegFrameRun
{
    JPEG_DECODE, // small, or no readable header: decode (failing cheaply)
    JPEG_SKIP,   // decodable but large: not run
    JPEG_REFUSED // past the image limit: the loader must refuse it
};

struct JpegFrame
{
    JpegFrameRun run = JPEG_DECODE;
    bool known = false; // a header was read
    unsigned long long width = 0, height = 0;
};

inline JpegFrame ReadJpegFrame(const unsigned char* data, size_t size)
{
    JpegFrame frame;
    try
    {
        rez::LData_Image image("");
        rez::UJpegDecompressor codec;
        rez::LLoader_Image_JPG_Base::ReadJpegHeader(data, size, codec, image);
        if (!image.imageData)
            return frame;
        frame.known = true;
        frame.width = (unsigned long long)image.imageData->width;
        frame.height = (unsigned long long)image.imageData->height;
        const unsigned long long bytesPerPixel = image.format == rez::PF_L8 ? 1 : 4;
        if (frame.width * frame.height * bytesPerPixel > kor::CONTAINER_LIMIT)
            frame.run = JPEG_REFUSED;
        else if (frame.width * frame.height > kMaxPixels)
            frame.run = JPEG_SKIP;
    }
    catch (const kor::ErrorDescription&)
    {}
    return frame;
}

} // namespace fuzzsupport
