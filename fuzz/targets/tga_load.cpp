// Fuzz target: the TGA loader's LoadInfo and Load on arbitrary bytes through
// the shared driver; a file without image data loads without pixels.
#include "FuzzLoader.h"
#include "rez/Image/LLoader_Image_TGA.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::FuzzImageLoader<rez::LLoader_Image_TGA>(data, size, fuzzsupport::FUZZ_ALLOW_NO_PIXELS);
    return 0;
}
