// Fuzz target: the JNG loader through the shared image driver, then a save of
// whatever loaded. The JPEG error exception is the one expected escape. A load
// must fail when a JPEG frame disagrees with the JHDR (a colour frame of
// another size, a JDAA frame larger than it) or passes the image limit.
#include <cstddef>
#include <cstdint>

#include "FuzzJpegLimit.h"
#include "FuzzLoader.h"
#include "kor/Utils/UBytes.h"
#include "rez/Image/LLoader_Image_JNG.h"

namespace {

// How to run a JNG input, from its JHDR and its two JPEG streams' frames.
fuzzsupport::JpegFrameRun ClassifyStreams(const uint8_t* data, size_t size)
{
    if (size < 8 + 28)
        return fuzzsupport::JPEG_DECODE;
    const unsigned long long width = kor::LoadBE32(data + 16), height = kor::LoadBE32(data + 20);
    const bool jpegAlpha = (data[24] & 4) != 0 && data[29] == 8;
    rez::PngChunkGather colour, alpha;
    rez::PngChunkWalker walker(data + 8 + 28, size - 8 - 28); // after the signature and JHDR
    rez::PngChunk chunk;
    while (walker.Next(chunk))
    {
        if (chunk.type == rez::LLoader_Image_PNG_Base::CHUNK_JDAT)
            colour.Add(chunk);
        else if (chunk.type == rez::LLoader_Image_PNG_Base::CHUNK_JDAA ||
                 chunk.type == rez::LLoader_Image_PNG_Base::CHUNK_IDAT)
            alpha.Add(chunk);
        else if (chunk.type == rez::LLoader_Image_PNG_Base::CHUNK_IEND ||
                 chunk.type == rez::LLoader_Image_PNG_Base::CHUNK_JSEP)
            break;
    }
    const fuzzsupport::JpegFrame c = fuzzsupport::ReadJpegFrame(colour.Data(), colour.Size());
    if (c.known && (c.width != width || c.height != height))
        return fuzzsupport::JPEG_REFUSED;
    if (jpegAlpha)
    {
        const fuzzsupport::JpegFrame a = fuzzsupport::ReadJpegFrame(alpha.Data(), alpha.Size());
        if (c.known && a.known && (a.width > width || a.height > height))
            return fuzzsupport::JPEG_REFUSED;
        if (a.run == fuzzsupport::JPEG_SKIP)
            return fuzzsupport::JPEG_SKIP;
    }
    // A colour frame past the limit is refused only after the alpha stream
    // (laid out by the same large JHDR) has been decoded: not worth running.
    if (c.run == fuzzsupport::JPEG_REFUSED && (data[24] & 4) != 0)
        return fuzzsupport::JPEG_SKIP;
    return c.run;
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
    switch (ClassifyStreams(data, size))
    {
    case fuzzsupport::JPEG_SKIP:
        break;
    case fuzzsupport::JPEG_REFUSED:
        fuzzsupport::FuzzImageRefused<rez::LLoader_Image_JNG>(data, size, fuzzsupport::FUZZ_ALLOW_THROW);
        break;
    default:
        fuzzsupport::FuzzImageLoader<rez::LLoader_Image_JNG>(data, size, fuzzsupport::FUZZ_ALLOW_THROW, 0, SaveAgain());
        break;
    }
    return 0;
}
