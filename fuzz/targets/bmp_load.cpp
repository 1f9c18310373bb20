// Fuzz target: the BMP loader's LoadInfo and Load on arbitrary bytes through
// the shared driver.
#include "FuzzLoader.h"
#include "rez/Image/LLoader_Image_BMP.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::FuzzImageLoader<rez::LLoader_Image_BMP>(data, size);
    return 0;
}
