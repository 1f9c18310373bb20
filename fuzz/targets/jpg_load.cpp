// Fuzz target: the JPEG loader's LoadInfo and Load on arbitrary bytes. The
// JPEG error exception is the one expected escape; anything else is a fault,
// and so is a load that succeeds for a frame past the image limit.
#include <cstddef>
#include <cstdint>

#include "FuzzJpegLimit.h"
#include "FuzzTouchPixels.h"
#include "kor/Utils/UStream_Memory.h"
#include "rez/Image/LLoader_Image_JPG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static rez::LLoader_Image_JPG loader;
    const fuzzsupport::JpegFrame frame = fuzzsupport::ReadJpegFrame(data, size);
    if (frame.run == fuzzsupport::JPEG_SKIP)
        return 0;
    try
    {
        kor::UStream_MemoryInput info(data, size);
        rez::LData_Image header("");
        if (loader.CanLoad(info))
            loader.LoadInfo(info, header, 0);

        kor::UStream_MemoryInput stream(data, size);
        rez::LData_Image image("");
        if (loader.Load(stream, image, 0))
        {
            if (frame.run == fuzzsupport::JPEG_REFUSED)
                __builtin_trap();
            fuzzsupport::TouchPixels(image);
        }
    }
    catch (const kor::ErrorDescription&)
    {
    }
    return 0;
}
