// Fuzz target: the PNG loader's CanLoad and LoadInfo (signature and IHDR) on
// arbitrary bytes, with the shared driver's checks of the header record.
#include <cstddef>
#include <cstdint>

#include "FuzzLoader.h"
#include "rez/Image/LLoader_Image_PNG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static rez::LLoader_Image_PNG loader;
    unsigned long long bytes = 0;
    fuzzsupport::FuzzImageHeader(loader, data, size, 0, bytes);
    return 0;
}
