// The JNG reader: JHDR checks, one walk over the chunks gathering the colour
// (JDAT) and alpha (IDAT or JDAA) streams, the alpha decode, then the colour
// decode with the alpha merged into each row as libjpeg delivers it. A stream
// held in a single chunk is decoded where it lies, without a gathering copy.
#include "rez/Image/LLoader_Image_JNG.h"

#include <cstring>
#include <new>

#include "kor/Utils/UStream_Block.h"
#include "kor/Utils/UStream_Steps.h"
#include "rez/LWarning.h"

namespace rez {

namespace {

const char* const kAlphaCorrupt = "\". The embedded alpha channel stream is corrupt.";
const char* const kAlphaUnsupported = "\". The alpha channel type specified is not supported.";

// Where the merge finds the alpha samples of a decoded alpha record.
bool DescribeAlpha(const LData_Image& alpha, JpegAlphaPlane& plane)
{
    const ImageData* part = alpha.imageData;
    if (!part || !part->pixels)
        return false;
    plane.samples = part->pixels;
    plane.width = part->width;
    plane.height = part->height;
    plane.pixelBytes = 1;
    plane.wide = false;
    switch (alpha.format)
    {
    case PF_L8:
    case PF_A8:
        return true;
    case PF_L16:
        plane.pixelBytes = 2;
        plane.wide = true;
        return true;
    case PF_RGBX8:
    case PF_RGBA8:
        // A colour JPEG as alpha: its green channel stands for the grey.
        plane.samples += 2;
        plane.pixelBytes = 4;
        return true;
    default:
        return false;
    }
}

// Reads a JPEG stream's frame size without decoding it (header errors throw,
// as they would from the decode).
void ReadJpegFrame(const unsigned char* data, size_t size, int& width, int& height)
{
    UJpegDecompressor codec;
    LData_Image probe;
    width = height = 0;
    if (LLoader_Image_JPG_Base::ReadJpegHeader(data, size, codec, probe) && probe.imageData)
    {
        width = probe.imageData->width;
        height = probe.imageData->height;
    }
}

} // namespace

JngHeader LLoader_Image_JNG::ParseJngHeader(const unsigned char* data)
{
    JngHeader header;
    header.width = ReadBigEndian32(data);
    header.height = ReadBigEndian32(data + 4);
    header.colorType = data[8];
    header.imageSampleDepth = data[9];
    header.imageCompression = data[10];
    header.imageInterlace = data[11];
    header.alphaSampleDepth = data[12];
    header.alphaCompression = data[13];
    header.alphaFilter = data[14];
    header.alphaInterlace = data[15];
    return header;
}

void LLoader_Image_JNG::FormatJngHeader(const JngHeader& header, unsigned char* data)
{
    WriteBigEndian32(data, header.width);
    WriteBigEndian32(data + 4, header.height);
    data[8] = header.colorType;
    data[9] = header.imageSampleDepth;
    data[10] = header.imageCompression;
    data[11] = header.imageInterlace;
    data[12] = header.alphaSampleDepth;
    data[13] = header.alphaCompression;
    data[14] = header.alphaFilter;
    data[15] = header.alphaInterlace;
}

bool LLoader_Image_JNG::ReadHeader(kor::IStream_Input& stream, LData_Image& image, JngHeader& header)
{
    unsigned char data[16];
    if (!ReadHeaderChunk(stream, JNG_SIGNATURE, "jng", CHUNK_JHDR, data, 16))
        return false;
    header = ParseJngHeader(data);

    const bool wide = header.imageSampleDepth == 12;
    PIXEL_FORMAT format;
    switch (header.colorType)
    {
    case 8:
        format = wide ? PF_L16 : PF_L8;
        break;
    case 10:
        format = wide ? PF_RGBA16 : PF_RGBX8;
        break;
    case 12:
        format = PF_LA8;
        break;
    case 14:
        format = wide ? PF_RGBA16 : PF_RGBA8;
        break;
    default:
        ReportUnknownColorType(stream.GetName());
        return false;
    }
    // The part's sizes are signed and its pixels counted in 32 bits: a side
    // of 2^31 or more would turn negative, a huge area would wrap. A deflate
    // alpha channel arrives as filtered rows of the JHDR size, which must fit
    // as a PNG's do.
    const unsigned int alphaBits = (header.colorType & 4) && header.alphaCompression == 0 ? header.alphaSampleDepth : 0;
    if (!ImageSizeIsUsable(header.width, header.height, (unsigned int)GetBytesPerPixel(format), alphaBits))
    {
        ReportInvalidImageSize(stream.GetName());
        return false;
    }
    image.imageData = new (std::nothrow) ImageData((int)header.width, (int)header.height);
    if (!image.imageData)
        return false;
    image.format = format;
    return true;
}

bool LLoader_Image_JNG::LoadInfo(kor::IStream_Input& stream, LData_Image& image, uintptr_t)
{
    JngHeader header;
    return ReadHeader(stream, image, header);
}

bool LLoader_Image_JNG::Load(kor::IStream_Input& stream, LData_Image& image, uintptr_t)
{
    JngHeader header;
    if (!ReadHeader(stream, image, header))
        return false;

    // A memory stream lends its bytes; other streams are read once.
    kor::UStream_Block file;
    if (!file.ReadRest(stream))
        return false;

    // JSEP ends the image after the first (8-bit) colour stream.
    PngChunkGather colour;
    PngChunkGather alpha;
    PngChunkWalker walker(file.Data(), file.Size());
    PngChunk chunk;
    bool ended = false;
    while (!ended && walker.Next(chunk))
    {
        switch (chunk.type)
        {
        case CHUNK_JDAT:
            if (!colour.Add(chunk))
                return false;
            break;
        case CHUNK_IDAT:
        case CHUNK_JDAA:
            if (!alpha.Add(chunk))
                return false;
            break;
        case CHUNK_IEND:
        case CHUNK_JSEP:
            ended = true;
            break;
        default:
            break;
        }
    }
    if (!ended)
        return false;

    const kor::UString name = stream.GetName();

    // The JHDR size is what LoadInfo reported and what the alpha stream is
    // laid out by: a colour frame of another size, or a JPEG alpha frame
    // larger than it, makes the file corrupt, refused before either stream is
    // decoded (a 16 x 16 JHDR could otherwise carry a frame of gigabytes).
    const bool hasAlpha = (header.colorType & 4) != 0;
    int frameWidth = 0, frameHeight = 0;
    ReadJpegFrame(colour.Data(), colour.Size(), frameWidth, frameHeight);
    bool frameFits = (unsigned int)frameWidth == header.width && (unsigned int)frameHeight == header.height;
    if (frameFits && hasAlpha && header.alphaCompression == 8)
    {
        ReadJpegFrame(alpha.Data(), alpha.Size(), frameWidth, frameHeight);
        frameFits = (unsigned int)frameWidth <= header.width && (unsigned int)frameHeight <= header.height;
    }
    if (!frameFits)
    {
        ReportInvalidImageSize(name);
        return false;
    }

    // The alpha image is decoded first so that the colour decode can merge it
    // row by row. A failed alpha still lets the colour stream decode (its
    // errors throw) before the failure is reported.
    LData_Image alphaImage;
    JpegAlphaPlane plane;
    const char* failure = nullptr;
    if (hasAlpha)
    {
        alphaImage.format = header.alphaSampleDepth == 16 ? PF_L16 : PF_L8;
        if (header.alphaCompression == 8)
        {
            if (!DecodeJpeg(alpha.Data(), alpha.Size(), name, alphaImage))
                failure = kAlphaCorrupt;
        }
        else if (header.alphaCompression == 0)
        {
            // The alpha stream is laid out by the JHDR size; the merge later
            // copes with a colour stream of another size.
            PngHeader png;
            png.width = header.width;
            png.height = header.height;
            png.bitDepth = header.alphaSampleDepth;
            png.colorType = 0;
            png.compressionMethod = 0;
            png.filterMethod = header.alphaFilter;
            png.interlaceMethod = header.alphaInterlace;
            alphaImage.imageData = new (std::nothrow) ImageData((int)header.width, (int)header.height);
            if (!alphaImage.imageData || alpha.Size() > 0xffffffffu ||
                !DecodeImageData(png, alpha.Data(), (unsigned int)alpha.Size(), name, nullptr, 0, alphaImage))
                failure = kAlphaCorrupt;
        }
        else
            failure = kAlphaUnsupported;
        if (!failure && !DescribeAlpha(alphaImage, plane))
            failure = kAlphaCorrupt;
    }

    if (!DecodeJpegWithAlpha(colour.Data(), colour.Size(), name, image, hasAlpha && !failure ? &plane : nullptr))
        return false;
    if (failure)
    {
        ReportWarning("Can't handle file \"", name, failure);
        return false;
    }
    return true;
}

bool LLoader_Image_JNG::CanLoad(kor::IStream_Input& stream)
{
    unsigned char bytes[8];
    const uint64_t read = kor::PeekBytes(stream, bytes, 8);
    return read == 8 && memcmp(bytes, JNG_SIGNATURE, 8) == 0;
}

bool LLoader_Image_JNG::CanSave(int format)
{
    return format == PF_RGBA8 || format == PF_RGBX8 || format == PF_A8 || format == PF_L8 || format == PF_LA8;
}

} // namespace rez
