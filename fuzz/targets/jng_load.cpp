// Fuzz target: the JNG loader through the shared image driver, then a save of
// whatever loaded. The JPEG error exception is the one expected escape; both
// JPEG streams a file may carry must announce a size the campaign decodes.
#include <cstddef>
#include <cstdint>

#include "FuzzJpegLimit.h"
#include "FuzzLoader.h"
#include "rez/Image/LLoader_Image_JNG.h"

namespace {

bool StreamsWithinLimit(const uint8_t* data, size_t size)
{
    if (size < 8 + 28)
        return true;
    rez::PngChunkGather colour, alpha;
    rez::PngChunkWalker walker(data + 8 + 28, size - 8 - 28);  // after the signature and JHDR
    rez::PngChunk chunk;
    while (walker.Next(chunk))
    {
        if (chunk.type == rez::LLoader_Image_PNG_Base::CHUNK_JDAT)
            colour.Add(chunk);
        else if (chunk.type == rez::LLoader_Image_PNG_Base::CHUNK_JDAA)
            alpha.Add(chunk);
        else if (chunk.type == rez::LLoader_Image_PNG_Base::CHUNK_IEND ||
                 chunk.type == rez::LLoader_Image_PNG_Base::CHUNK_JSEP)
            break;
    }
    return fuzzsupport::JpegWithinLimit(colour.Data(), colour.Size()) &&
           fuzzsupport::JpegWithinLimit(alpha.Data(), alpha.Size());
}

// The writer on every record the reader produced, alpha as JPEG or deflate.
struct SaveAgain
{
    void operator()(rez::LLoader_Image_JNG& loader, rez::LData_Image& image, const uint8_t*, size_t size) const
    {
        if (!loader.CanSave(image.format))
            return;
        kor::UStream_MemoryOutput out;
        rez::LOptions_Image options;
        options.alphaAsJpeg = (size & 1) != 0;
        loader.Save(out, image, options);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (StreamsWithinLimit(data, size))
        fuzzsupport::FuzzImageLoader<rez::LLoader_Image_JNG>(data, size, fuzzsupport::FUZZ_ALLOW_THROW, 0, SaveAgain());
    return 0;
}
