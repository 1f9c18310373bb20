// PNG loader and writer on the shared chunk layer: the IHDR with its checks,
// the chunk walk gathering IDAT and PLTE, and the writer's chunk sequence
// signature, IHDR, optional tEXt, one IDAT, IEND.
#include "rez/Image/LLoader_Image_PNG.h"
#include "kor/Utils/UStream_Block.h"
#include "kor/Utils/UStream_Steps.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "rez/LWarning.h"

namespace rez {

namespace {

void WriteHeaderChunk(kor::IStream_Output& stream, const ImageData& part, int format)
{
    unsigned char colorType = 0;
    unsigned char bitDepth = 8;
    switch (format)
    {
    case PF_RGBA8:
        colorType = 6;
        break;
    case PF_RGBX8:
        colorType = 2;
        break;
    case PF_RGBA16:
        colorType = 6;
        bitDepth = 16;
        break;
    case PF_L16:
        bitDepth = 16;
        break;
    case PF_LA8:
        colorType = 4;
        break;
    default:
        break; // PF_A8, PF_L8: grey 8
    }
    unsigned char data[13];
    LLoader_Image_PNG_Base::WriteBigEndian32(data, (unsigned int)part.width);
    LLoader_Image_PNG_Base::WriteBigEndian32(data + 4, (unsigned int)part.height);
    data[8] = bitDepth;
    data[9] = colorType;
    data[10] = 0;
    data[11] = 0;
    data[12] = 0;
    LLoader_Image_PNG_Base::WriteChunk(stream, LLoader_Image_PNG_Base::CHUNK_IHDR, data, 13);
}

} // namespace

bool LLoader_Image_PNG::ReadHeader(kor::IStream_Input& stream, LData_Image& image, PngHeader& header)
{
    unsigned char data[13];
    if (!ReadHeaderChunk(stream, PNG_SIGNATURE, "png", CHUNK_IHDR, data, 13))
        return false;
    header = ParseHeader(data);

    // Combinations PNG does not allow count as an unknown colour type.
    const PIXEL_FORMAT format = GetDecodedFormat(header.colorType, header.bitDepth);
    if (format == PF_NONE)
    {
        ReportUnknownColorType(stream.GetName());
        return false;
    }
    if (!ImageSizeIsUsable(header.width, header.height, (unsigned int)GetBytesPerPixel(format),
                           GetCodedBitsPerPixel(header.colorType, header.bitDepth)))
    {
        ReportInvalidImageSize(stream.GetName());
        return false;
    }
    ImageData* part = new (std::nothrow) ImageData((int)header.width, (int)header.height);
    image.imageData = part;
    if (!part)
        return false;
    image.format = format;
    return true;
}

bool LLoader_Image_PNG::LoadInfo(kor::IStream_Input& stream, LData_Image& image, uintptr_t)
{
    PngHeader header;
    return ReadHeader(stream, image, header);
}

bool LLoader_Image_PNG::Load(kor::IStream_Input& stream, LData_Image& image, uintptr_t)
{
    PngHeader header;
    if (!ReadHeader(stream, image, header))
        return false;

    // A memory stream lends its bytes; other streams are read once.
    kor::UStream_Block file;
    if (!file.ReadRest(stream))
        return false;

    // A single IDAT is decoded where it lies; several are gathered in order,
    // into room for all of them taken at once.
    PngChunkGather idat;
    idat.Reserve(file.Data(), file.Size(), CHUNK_IDAT, CHUNK_IEND);
    const unsigned char* palette = nullptr;
    unsigned int paletteSize = 0;

    PngChunkWalker walker(file.Data(), file.Size());
    PngChunk chunk;
    while (walker.Next(chunk))
    {
        // The chunks whose contents become pixels are checked, so damaged
        // image data or palettes are refused rather than shown.
        if ((chunk.type == CHUNK_IDAT || chunk.type == CHUNK_PLTE) && !ChunkCrcMatches(chunk))
        {
            ReportWarning("File \"", stream.GetName(),
                          chunk.type == CHUNK_IDAT ? "\" is corrupt. CRC failed in IDAT chunk"
                                                   : "\" is corrupt. CRC failed in PLTE chunk");
            return false;
        }
        switch (chunk.type)
        {
        case CHUNK_IDAT:
            if (!idat.Add(chunk))
                return false;
            break;
        case CHUNK_PLTE:
            palette = chunk.data;
            paletteSize = chunk.length;
            break;
        case CHUNK_IEND:
            return DecodeImageData(header, idat.Data(), (unsigned int)idat.Size(), stream.GetName(), palette,
                                   paletteSize, image);
        default:
            break;
        }
    }
    return false;
}

bool LLoader_Image_PNG::Save(kor::IStream_Output& stream, LData_Image& image, const LOptions_Image& options)
{
    // A record this writer cannot encode completely is refused before the
    // first byte, rather than leaving a file without image data behind.
    const ImageData* part = image.imageData;
    if (!part || !CanSave(image.format) || !part->pixels || part->width <= 0 || part->height <= 0)
        return false;
    if (stream.Serialize(PNG_SIGNATURE, 8) == 0)
        return false;
    WriteHeaderChunk(stream, *part, image.format);
    if (options.GetPresentTextCount() > 0)
        WriteTextChunk(stream, options);
    EncodeImageData(stream, image);
    WriteEndChunk(stream);
    return true;
}

bool LLoader_Image_PNG::CanLoad(kor::IStream_Input& stream)
{
    unsigned char bytes[8];
    const uint64_t got = kor::PeekBytes(stream, bytes, 8);
    return got == 8 && memcmp(bytes, PNG_SIGNATURE, 8) == 0;
}

bool LLoader_Image_PNG::CanSave(int format)
{
    switch (format)
    {
    case PF_RGBA8:
    case PF_RGBX8:
    case PF_RGBA16:
    case PF_A8:
    case PF_L8:
    case PF_L16:
    case PF_LA8:
        return true;
    default:
        return false;
    }
}

} // namespace rez
