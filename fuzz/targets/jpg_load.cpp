// Fuzz target: the JPEG loader through the shared image driver. The JPEG
// error exception is the one expected escape; a stream whose header claims
// more pixels than the campaign decodes is skipped.
#include <cstddef>
#include <cstdint>

#include "FuzzJpegLimit.h"
#include "FuzzLoader.h"
#include "rez/Image/LLoader_Image_JPG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (fuzzsupport::JpegWithinLimit(data, size))
        fuzzsupport::FuzzImageLoader<rez::LLoader_Image_JPG>(data, size, fuzzsupport::FUZZ_ALLOW_THROW);
    return 0;
}
