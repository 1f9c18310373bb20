// Reading through the image loader registry and converting the decoded record
// into the translator's pixel layout.
#include "jng_plugin/JNGImporter.h"

#include "kor/Portability.h"
#include "kor/Utils/ErrorDescription.h"
#include "kor/Utils/UBytes.h"
#include "kor/Utils/USize.h"
#include "rez/Image/LRegistry_Image.h"
#include "rez/LWarning.h"

#include <cstdint>

#if KOR_SSE2
#include <emmintrin.h>
#endif

using kiln::HImageInfo;
using kiln::HStatus;

namespace {

// The translator format a record format is delivered in.
kiln::HIMAGE_FORMAT TranslatorFormat(int format)
{
    switch (format)
    {
    case rez::PF_RGBA8:
        return kiln::HIF_RGBA8;
    case rez::PF_RGBX8:
        return kiln::HIF_RGB8;
    case rez::PF_RGBA16:
        return kiln::HIF_RGBA16;
    case rez::PF_A8:
    case rez::PF_L8:
        return kiln::HIF_GRAY8;
    case rez::PF_L16:
        return kiln::HIF_RGBA16;
    case rez::PF_LA8:
        return kiln::HIF_RGBA8;
    default:
        return kiln::HIF_NONE;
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

// Record colour words (A, B, G, R in memory) to translator order (R, G, B, A):
// each 32-bit pixel byte-reversed, then 'fill' ORed in (0xFF000000 makes the
// fourth byte 255 for RGBX). Sixteen bytes at a time where SSE2 is there.
void ReversePixels32(const unsigned char* in, unsigned char* out, size_t n, uint32_t fill)
{
    size_t i = 0;
#if KOR_SSE2
    const __m128i mask = _mm_set1_epi32(int(fill));
    for (; i + 4 <= n; i += 4)
    {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i));
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); // swap the bytes of each word
        v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));          // then the words of each pixel
        v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_or_si128(v, mask));
    }
#endif
    for (; i < n; ++i)
        kor::Store32(out + 4 * i, kor::ByteSwap32(kor::Load32(in + 4 * i)) | fill);
}

// Record 16-bit colour (A, B, G, R words) to translator order (R, G, B, A), in place.
void ReverseWords64(unsigned char* p, size_t n)
{
    for (size_t i = 0; i < n; ++i, p += 8)
    {
        const uint64_t v = kor::Load64(p);
        kor::Store64(p, v >> 48 | (v >> 16 & 0xFFFF0000ull) | (v << 16 & 0xFFFF00000000ull) | v << 48);
    }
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
    ImageData& part = *data.imageData;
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

    // Where a pixel keeps its size, the record's own array is converted where
    // it lies and handed over: no second image-sized buffer, no copy.
    if (static_cast<unsigned int>(GetBytesPerPixel(data.format)) == outSize)
    {
        unsigned char* p = part.pixels.Get();
        switch (data.format)
        {
        case PF_RGBA8:
            ReversePixels32(p, p, n, 0);
            break;
        case PF_RGBX8:
            ReversePixels32(p, p, n, 0xFF000000u);
            break;
        case PF_RGBA16:
            ReverseWords64(p, n);
            break;
        case PF_A8:
        case PF_L8:
            break;
        default:
            return HStatus::Failure();
        }
        pixels.Adopt(part.pixels.Detach(), static_cast<int>(bytes));
        return HStatus::Success();
    }

    pixels.AddUninitialized(static_cast<int>(bytes));
    const unsigned char* in = part.pixels.Get();
    unsigned char* out = pixels.GetData();

    // The formats that change size: grey widened to colour words.
    switch (data.format)
    {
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
