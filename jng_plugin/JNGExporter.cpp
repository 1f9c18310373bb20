// Writing a translator pixel buffer as JNG through the registry's JNG saver,
// with default options: JPEG quality 100 and a deflated alpha channel.
#include "jng_plugin/JNGExporter.h"

#include "kor/Utils/ErrorDescription.h"
#include "rez/Image/LRegistry_Image.h"
#include <new>

using kiln::HImageInfo;
using kiln::HStatus;

kor::UString JNGExporter::GetExtension()
{
    return kor::UString("jng");
}

HStatus JNGExporter::Write(const HImageInfo& info, const kor::UArray<unsigned char>& pixels,
                           kor::IStream_Output& stream)
{
    using namespace rez;
    KOR_OPERATION("JNGExporter::Write");
    LData_Image data("");
    data.imageData = new (std::nothrow) ImageData(info.width, info.height);
    if (!data.imageData)
        return HStatus::Failure();

    const size_t n = static_cast<size_t>(info.width) * info.height;
    // The buffer must hold what the size says, or we would read past it.
    const unsigned int inSize = kiln::HImageBytesPerPixel(info.format);
    if (static_cast<size_t>(pixels.Num()) < n * inSize)
        return HStatus::Failure();
    const unsigned char* in = pixels.GetData();

    size_t outSize = 0;
    switch (info.format)
    {
    case kiln::HIF_RGBA8:
    case kiln::HIF_RGBA16:
        data.format = PF_RGBA8;
        outSize = 4;
        break;
    case kiln::HIF_RGB8:
        data.format = PF_RGBX8;
        outSize = 4;
        break;
    case kiln::HIF_GRAY8:
        data.format = PF_A8;
        outSize = 1;
        break;
    default:
        return HStatus::Failure(); // nothing is written
    }
    // One byte at least, so an empty image still gets a pixel array.
    unsigned char* out = new (std::nothrow) unsigned char[n * outSize > 0 ? n * outSize : 1];
    if (!out)
        return HStatus::Failure();
    data.imageData->pixels = out;

    switch (info.format)
    {
    case kiln::HIF_RGBA8:
        for (size_t i = 0; i < n; ++i, in += 4, out += 4)
        {
            out[3] = in[0];
            out[2] = in[1];
            out[1] = in[2];
            out[0] = in[3];
        }
        break;
    case kiln::HIF_RGB8:
        for (size_t i = 0; i < n; ++i, in += 4, out += 4)
        {
            out[3] = in[0];
            out[2] = in[1];
            out[1] = in[2];
            out[0] = 255; // X: no reader looks at it
        }
        break;
    case kiln::HIF_RGBA16:
        // Record byte j takes input word 3 - j, reduced by 257 (65535 -> 255).
        for (size_t i = 0; i < n; ++i, in += 8, out += 4)
            for (int j = 0; j < 4; ++j)
            {
                const unsigned int word = in[2 * (3 - j)] | (in[2 * (3 - j) + 1] << 8);
                out[j] = static_cast<unsigned char>(word / 257);
            }
        break;
    default: // HIF_GRAY8
        for (size_t i = 0; i < n; ++i)
            out[i] = in[i];
        break;
    }

    assure(data.dimension == TEXTURE_DIMENSION_2D);
    assure(data.imageData);
    assure(data.imageData->part == IP_DEFAULT);

    LOptions_Image options;
    LLoader_Image* saver = FindImageSaver(data.format);
    if (!saver)
        return HStatus::Failure();
    return saver->Save(stream, data, options) ? HStatus::Success() : HStatus::Failure();
}

void* JNGExporter::Create()
{
    return kiln::platform_3dsmax::CreateImageTranslator<JNGExporter>(UNIQUE_ID);
}

void JNGExporter::Destroy(void* object)
{
    kiln::platform_3dsmax::DestroyImageTranslator(object);
}
