// Fuzz target: the PNG loader's LoadInfo (signature and IHDR) on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "kor/Utils/UStream_Memory.h"
#include "rez/Image/LLoader_Image_PNG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static rez::LLoader_Image_PNG loader;
    kor::UStream_MemoryInput stream(data, size);
    rez::LData_Image image("");
    if (loader.LoadInfo(stream, image, 0))
    {
        const rez::ImageData* part = image.imageData;
        if (!part || part->pixels || part->width <= 0 || part->height <= 0 || image.format == rez::PF_NONE)
            __builtin_trap();
    }
    loader.CanLoad(stream);
    return 0;
}
