// Fuzz target: the ICO loader's LoadInfo and Load on arbitrary bytes through
// the shared driver, for the first entry and, when the directory lists more,
// the second (so entries after the first are reached too).
#include "FuzzLoader.h"
#include "rez/Image/LLoader_Image_ICO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::FuzzImageLoader<rez::LLoader_Image_ICO>(data, size);
    if (size >= 6 && (data[4] > 1 || data[5] != 0))
        fuzzsupport::FuzzImageLoader<rez::LLoader_Image_ICO>(data, size, fuzzsupport::FUZZ_DEFAULT, 1);
    return 0;
}
