// Reading through the image loader registry and converting the decoded record
// into the translator's pixel layout.
#include "jng_plugin/JNGImporter.h"

#include "kor/Utils/ErrorDescription.h"
#include "kor/Utils/USize.h"
#include "rez/Image/LRegistry_Image.h"
#include "rez/LWarning.h"

using kiln::HImageInfo;
using kiln::HStatus;

namespace {

// The translator format a record format is delivered in.
kiln::HIMAGE_FORMAT TranslatorFormat(int format)
{
    switch (format)
    {
    case rez::PF_RGBA8: return kiln::HIF_RGBA8;
    case rez::PF_RGBX8: return kiln::HIF_RGB8;
    case rez::PF_RGBA16: return kiln::HIF_RGBA16;
    case rez::PF_A8:
    case rez::PF_L8: return kiln::HIF_GRAY8;
    case rez::PF_L16: return kiln::HIF_RGBA16;
    case rez::PF_LA8: return kiln::HIF_RGBA8;
    default: return kiln::HIF_NONE;
    }
}

// Finds the loader and reports a stream that none of them recognises (the
// translator tells the host the error is already reported).
rez::LLoader_Image* FindLoader(kor::IStream_Input& stream)
{
    rez::LLoader_Image* loader = rez::FindImageLoader(stream);
    if (!loader)
        rez::ReportWarning("Can't handle file \"", stream.GetName(), "\": unknown image format");
    return loader;
}

// The host keeps sizes in 16 bits; a larger image would reach it cut and
// garbled, so it is refused.
bool FitsHost(const rez::ImageData& part, kor::IStream_Input& stream)
{
    if (kiln::HImageSizeFits(part.width, part.height))
        return true;
    rez::ReportWarning("Can't handle file \"", stream.GetName(), "\": image larger than 65535 pixels");
    return false;
}

inline void CopyWord(unsigned char* out, const unsigned char* in)
{
    out[0] = in[0];
    out[1] = in[1];
}

} // namespace

kor::UString JNGImporter::GetExtension()
{
    return kor::UString("jng");
}

HStatus JNGImporter::ReadInfo(HImageInfo& info, kor::IStream_Input& stream)
{
    using namespace rez;
    KOR_OPERATION("JNGImporter::ReadInfo");
    LData_Image data("");
    LLoader_Image* loader = FindLoader(stream);
    if (!loader || !loader->LoadInfo(stream, data, 0))
        return HStatus::Failure();
    assure(data.dimension == TEXTURE_DIMENSION_2D);
    assure(data.imageData);
    assure(data.imageData->part == IP_DEFAULT);
    if (!FitsHost(*data.imageData, stream))
        return HStatus::Failure();
    info.width = static_cast<unsigned short>(data.imageData->width);
    info.height = static_cast<unsigned short>(data.imageData->height);
    info.format = TranslatorFormat(data.format);
    return HStatus::Success();
}

HStatus JNGImporter::Read(HImageInfo& info, kor::UArray<unsigned char>& pixels, kor::IStream_Input& stream)
{
    using namespace rez;
    KOR_OPERATION("JNGImporter::Read");
    pixels.Empty();
    LData_Image data("");
    LLoader_Image* loader = FindLoader(stream);
    if (!loader || !loader->Load(stream, data, 0))
        return HStatus::Failure();
    assure(data.dimension == TEXTURE_DIMENSION_2D);
    assure(data.imageData);
    assure(data.imageData->part == IP_DEFAULT);
    const ImageData& part = *data.imageData;
    if (!FitsHost(part, stream))
        return HStatus::Failure();
    info.width = static_cast<unsigned short>(part.width);
    info.height = static_cast<unsigned short>(part.height);
    info.format = TranslatorFormat(data.format);
    if (info.format == kiln::HIF_NONE)
        return HStatus::Failure();

    const size_t n = static_cast<size_t>(part.width) * static_cast<size_t>(part.height);
    const unsigned int outSize = kiln::HImageBytesPerPixel(info.format);
    // A record that claims pixels it does not have is unusable.
    if (n && !part.pixels.Get())
        return HStatus::Failure();
    uint64_t bytes = 0;
    assure(kor::CheckedSize(n, outSize, 1, bytes, kor::INDEX_LIMIT));
    pixels.AddUninitialized(static_cast<int>(bytes));
    const unsigned char* in = part.pixels.Get();
    unsigned char* out = pixels.GetData();

    switch (data.format)
    {
    case PF_RGBA8:
        for (size_t i = 0; i < n; ++i, in += 4, out += 4)
        {
            out[0] = in[3];
            out[1] = in[2];
            out[2] = in[1];
            out[3] = in[0];
        }
        break;
    case PF_RGBX8:
        for (size_t i = 0; i < n; ++i, in += 4, out += 4)
        {
            out[0] = in[3];
            out[1] = in[2];
            out[2] = in[1];
            out[3] = 255; // carries no meaning; filled so no stale memory travels on
        }
        break;
    case PF_RGBA16:
        for (size_t i = 0; i < n; ++i, in += 8, out += 8)
        {
            CopyWord(out, in + 6);
            CopyWord(out + 2, in + 4);
            CopyWord(out + 4, in + 2);
            CopyWord(out + 6, in);
        }
        break;
    case PF_A8:
    case PF_L8:
        for (size_t i = 0; i < n; ++i)
            out[i] = in[i];
        break;
    case PF_L16:
        // Grey in all three colour words; the image has no alpha, so it is
        // delivered opaque rather than with its grey as coverage.
        for (size_t i = 0; i < n; ++i, in += 2, out += 8)
        {
            CopyWord(out, in);
            CopyWord(out + 2, in);
            CopyWord(out + 4, in);
            out[6] = out[7] = 255;
        }
        break;
    case PF_LA8:
        for (size_t i = 0; i < n; ++i, in += 2, out += 4)
        {
            out[0] = out[1] = out[2] = in[1];
            out[3] = in[0];
        }
        break;
    default:
        return HStatus::Failure();
    }
    return HStatus::Success();
}

void* JNGImporter::Create()
{
    return kiln::platform_3dsmax::CreateImageTranslator<JNGImporter>(UNIQUE_ID);
}

void JNGImporter::Destroy(void* object)
{
    kiln::platform_3dsmax::DestroyImageTranslator(object);
}
