// Fuzz target: the JNG loader's LoadInfo and Load on arbitrary bytes, then a
// save of whatever loaded. The JPEG error exception is the one expected escape.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzJpegLimit.h"
#include "FuzzTouchPixels.h"
#include "kor/Utils/UStream_Memory.h"
#include "rez/Image/LLoader_Image_JNG.h"

namespace {

// Both JPEG streams a JNG may carry must announce a decodable size.
bool StreamsWithinLimit(const uint8_t* data, size_t size)
{
    if (size < 8 + 28)
        return true;
    std::vector<unsigned char> colour, alpha;
    rez::PngChunkWalker walker(data + 8 + 28, size - 8 - 28);  // after the signature and JHDR
    rez::PngChunk chunk;
    while (walker.Next(chunk))
    {
        if (chunk.type == rez::LLoader_Image_PNG_Base::CHUNK_JDAT)
            colour.insert(colour.end(), chunk.data, chunk.data + chunk.length);
        else if (chunk.type == rez::LLoader_Image_PNG_Base::CHUNK_JDAA)
            alpha.insert(alpha.end(), chunk.data, chunk.data + chunk.length);
        else if (chunk.type == rez::LLoader_Image_PNG_Base::CHUNK_IEND ||
                 chunk.type == rez::LLoader_Image_PNG_Base::CHUNK_JSEP)
            break;
    }
    return fuzzsupport::JpegWithinLimit(colour.data(), colour.size()) &&
           fuzzsupport::JpegWithinLimit(alpha.data(), alpha.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static rez::LLoader_Image_JNG loader;
    if (!StreamsWithinLimit(data, size))
        return 0;
    try
    {
        kor::UStream_MemoryInput info(data, size);
        rez::LData_Image header("");
        loader.LoadInfo(info, header, 0);

        kor::UStream_MemoryInput stream(data, size);
        rez::LData_Image image("");
        if (loader.Load(stream, image, 0))
        {
            fuzzsupport::TouchPixels(image);
            if (loader.CanSave(image.format))
            {
                kor::UStream_MemoryOutput out;
                rez::LOptions_Image options;
                options.alphaAsJpeg = (size & 1) != 0;
                loader.Save(out, image, options);
            }
        }
    }
    catch (const kor::ErrorDescription&)
    {
    }
    return 0;
}
