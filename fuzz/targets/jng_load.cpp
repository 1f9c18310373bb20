// Fuzz target: the JNG loader's LoadInfo and Load on arbitrary bytes, then a
// save of whatever loaded. The JPEG error exception is the one expected escape.
// A load must fail when a JPEG frame disagrees with the JHDR (a colour frame of
// another size, a JDAA frame larger than it) or passes the image limit.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzJpegLimit.h"
#include "FuzzTouchPixels.h"
#include "kor/Utils/UStream_Memory.h"
#include "rez/Image/LLoader_Image_JNG.h"

namespace {

unsigned int BigEndian32(const uint8_t* p)
{
    return (unsigned int)p[0] << 24 | (unsigned int)p[1] << 16 | (unsigned int)p[2] << 8 | p[3];
}

// How to run a JNG input, from its JHDR and its two JPEG streams' frames.
fuzzsupport::JpegFrameRun ClassifyStreams(const uint8_t* data, size_t size)
{
    if (size < 8 + 28)
        return fuzzsupport::JPEG_DECODE;
    const unsigned long long width = BigEndian32(data + 16), height = BigEndian32(data + 20);
    const bool jpegAlpha = (data[24] & 4) != 0 && data[29] == 8;
    std::vector<unsigned char> colour, alpha;
    rez::PngChunkWalker walker(data + 8 + 28, size - 8 - 28);  // after the signature and JHDR
    rez::PngChunk chunk;
    while (walker.Next(chunk))
    {
        if (chunk.type == rez::LLoader_Image_PNG_Base::CHUNK_JDAT)
            colour.insert(colour.end(), chunk.data, chunk.data + chunk.length);
        else if (chunk.type == rez::LLoader_Image_PNG_Base::CHUNK_JDAA ||
                 chunk.type == rez::LLoader_Image_PNG_Base::CHUNK_IDAT)
            alpha.insert(alpha.end(), chunk.data, chunk.data + chunk.length);
        else if (chunk.type == rez::LLoader_Image_PNG_Base::CHUNK_IEND ||
                 chunk.type == rez::LLoader_Image_PNG_Base::CHUNK_JSEP)
            break;
    }
    const fuzzsupport::JpegFrame c = fuzzsupport::ReadJpegFrame(colour.data(), colour.size());
    if (c.known && (c.width != width || c.height != height))
        return fuzzsupport::JPEG_REFUSED;
    if (jpegAlpha)
    {
        const fuzzsupport::JpegFrame a = fuzzsupport::ReadJpegFrame(alpha.data(), alpha.size());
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static rez::LLoader_Image_JNG loader;
    const fuzzsupport::JpegFrameRun run = ClassifyStreams(data, size);
    if (run == fuzzsupport::JPEG_SKIP)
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
            if (run == fuzzsupport::JPEG_REFUSED)
                __builtin_trap();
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
