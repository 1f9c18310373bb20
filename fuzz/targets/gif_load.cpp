// Fuzz target: the GIF loader's CanLoad, LoadInfo and Load on arbitrary bytes
// through the shared image driver; a loaded record is read end to end.
#include "FuzzLoader.h"
#include "rez/Image/LLoader_Image_GIF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::FuzzImageLoader<rez::LLoader_Image_GIF>(data, size);
    return 0;
}
