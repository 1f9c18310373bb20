// Fuzz target: the JPEG loader through the shared image driver. The JPEG
// error exception is the one expected escape; a frame past the image limit
// must be refused, and a decodable but large one is skipped.
#include <cstddef>
#include <cstdint>

#include "FuzzJpegLimit.h"
#include "FuzzLoader.h"
#include "rez/Image/LLoader_Image_JPG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    switch (fuzzsupport::ReadJpegFrame(data, size).run)
    {
    case fuzzsupport::JPEG_SKIP:
        break;
    case fuzzsupport::JPEG_REFUSED:
        fuzzsupport::FuzzImageRefused<rez::LLoader_Image_JPG>(data, size, fuzzsupport::FUZZ_ALLOW_THROW);
        break;
    default:
        fuzzsupport::FuzzImageLoader<rez::LLoader_Image_JPG>(data, size, fuzzsupport::FUZZ_ALLOW_THROW);
        break;
    }
    return 0;
}
