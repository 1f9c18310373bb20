// The JNG writer: signature, JHDR, optional tEXt, the alpha channel (one IDAT
// of deflate-coded grey, or one JDAA JPEG stream), one JDAT and IEND.
#include "rez/Image/LLoader_Image_JNG.h"

#include <cstring>
#include <new>

namespace rez {

namespace {

// Sets the record's format for a while and puts the old one back on every
// exit, so a JPEG error cannot leave the record relabelled.
class FormatOverride
{
public:
    FormatOverride(LData_Image& image, PIXEL_FORMAT format) : m_image(image), m_saved(image.format)
    {
        image.format = format;
    }
    ~FormatOverride() { m_image.format = m_saved; }

private:
    LData_Image& m_image;
    PIXEL_FORMAT m_saved;
};

// A one-byte-per-pixel record made of byte 'offset' of every source pixel.
bool ExtractChannel(const ImageData& source, int pixelBytes, int offset, PIXEL_FORMAT format, LData_Image& out)
{
    out.format = format;
    out.imageData = new (std::nothrow) ImageData(source.width, source.height);
    if (!out.imageData)
        return false;
    const size_t count = (size_t)source.width * (size_t)source.height;
    unsigned char* pixels = new (std::nothrow) unsigned char[count ? count : 1];
    if (!pixels)
        return false;
    out.imageData->pixels = pixels;
    const unsigned char* in = source.pixels.Get() + offset;
    for (size_t i = 0; i < count; ++i)
        pixels[i] = in[i * pixelBytes];
    return true;
}

} // namespace

void LLoader_Image_JNG::WriteJpegChunk(kor::IStream_Output& stream, LData_Image& image, unsigned int type,
                                       float compression)
{
    LOptions_Image options;
    options.compression = compression;
    kor::UArray<unsigned char> jpeg;
    EncodeJpeg(image, jpeg, options);
    WriteChunk(stream, type, jpeg.GetData(), (unsigned int)jpeg.Num());
}

bool LLoader_Image_JNG::Save(kor::IStream_Output& stream, LData_Image& image, const LOptions_Image& options)
{
    ImageData* part = image.imageData;
    if (!part)
        return false;
    const PIXEL_FORMAT format = image.format;
    // Only the formats CanSave names, and only a record that has its pixels
    // (one filled by LoadInfo has none to read).
    if (!CanSave(format) || part->width <= 0 || part->height <= 0 || !part->pixels)
        return false;

    if (stream.Serialize(JNG_SIGNATURE, 8) == 0)
        return false;

    const bool withAlpha = format == PF_RGBA8 || format == PF_LA8;
    JngHeader header;
    header.width = (unsigned int)part->width;
    header.height = (unsigned int)part->height;
    header.colorType = format == PF_RGBA8 ? 14 : format == PF_RGBX8 ? 10 : format == PF_LA8 ? 12 : 8;
    header.imageSampleDepth = 8;
    header.imageCompression = 8;
    header.imageInterlace = 0;
    header.alphaSampleDepth = withAlpha ? 8 : 0;
    header.alphaCompression = withAlpha && options.alphaAsJpeg ? 8 : 0;
    header.alphaFilter = 0;
    header.alphaInterlace = 0;
    unsigned char jhdr[16];
    FormatJngHeader(header, jhdr);
    WriteChunk(stream, CHUNK_JHDR, jhdr, 16);

    if (options.GetPresentTextCount() > 0)
        WriteTextChunk(stream, options);

    if (!withAlpha)
    {
        WriteJpegChunk(stream, image, CHUNK_JDAT, options.compression);
        WriteEndChunk(stream);
        return true;
    }

    const int pixelBytes = format == PF_RGBA8 ? 4 : 2;
    {
        LData_Image alpha;
        if (!ExtractChannel(*part, pixelBytes, 0, PF_A8, alpha))
            return false;
        if (options.alphaAsJpeg)
            WriteJpegChunk(stream, alpha, CHUNK_JDAA, options.alphaCompression);
        else
            EncodeImageData(stream, alpha);
    }

    if (format == PF_RGBA8)
    {
        // libjpeg skips byte 0 of each pixel, so the record serves as colour as it is.
        FormatOverride asColour(image, PF_RGBX8);
        WriteJpegChunk(stream, image, CHUNK_JDAT, options.compression);
    }
    else
    {
        LData_Image grey;
        if (!ExtractChannel(*part, 2, 1, PF_L8, grey))
            return false;
        WriteJpegChunk(stream, grey, CHUNK_JDAT, options.compression);
    }
    WriteEndChunk(stream);
    return true;
}

} // namespace rez
