// Encoding of PNG-family image data: each record row is brought into PNG
// sample order, Paeth-filtered against the previous row, the whole image is
// deflated in one call and written as one IDAT with the zlib wrapper.
#include "rez/Image/LLoader_Image_PNG_Base.h"

#include <cstdint>
#include <cstring>

#include "kor/Utils/UBytes.h"
#include "kor/Utils/UCompressor.h"
#include "kor/Utils/USize.h"

namespace rez {

namespace {

// Bytes per PNG pixel for the record formats the encoder takes, else 0.
int EncodedPixelBytes(int format)
{
    switch (format)
    {
    case PF_RGBA8:
        return 4;
    case PF_RGBX8:
        return 3;
    case PF_RGBA16:
        return 8;
    case PF_A8:
    case PF_L8:
        return 1;
    case PF_L16:
        return 2;
    case PF_LA8:
        return 2;
    default:
        return 0;
    }
}

void ToPngOrder(int format, const unsigned char* src, unsigned char* dst, size_t width)
{
    switch (format)
    {
    case PF_RGBA8: // A B G R -> R G B A
        for (size_t i = 0; i < width; ++i)
        {
            kor::StoreBE32(dst + 4 * i, kor::LoadLE32(src + 4 * i));
        }
        break;
    case PF_RGBX8: // X B G R -> R G B
        for (size_t i = 0; i < width; ++i)
        {
            dst[3 * i] = src[4 * i + 3];
            dst[3 * i + 1] = src[4 * i + 2];
            dst[3 * i + 2] = src[4 * i + 1];
        }
        break;
    case PF_RGBA16: // words A B G R little-endian -> R G B A big-endian
        for (size_t i = 0; i < width; ++i)
        {
            kor::StoreBE64(dst + 8 * i, kor::LoadLE64(src + 8 * i));
        }
        break;
    case PF_L16: // little-endian grey -> big-endian
    case PF_LA8: // A grey -> grey A
        for (size_t i = 0; i < width; ++i)
        {
            dst[2 * i] = src[2 * i + 1];
            dst[2 * i + 1] = src[2 * i];
        }
        break;
    default: // PF_A8, PF_L8
        memcpy(dst, src, width);
        break;
    }
}

inline int PaethPredict(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p;
    const int pb = p > b ? p - b : b - p;
    const int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// out[i] = cur[i] - Paeth(left, up, upper left); prev is null for the first row.
void PaethFilter(const unsigned char* cur, const unsigned char* prev, unsigned char* out, size_t n, size_t unit)
{
    for (size_t i = 0; i < n; ++i)
    {
        const int a = i >= unit ? cur[i - unit] : 0;
        const int b = prev ? prev[i] : 0;
        const int c = prev && i >= unit ? prev[i - unit] : 0;
        out[i] = (unsigned char)(cur[i] - PaethPredict(a, b, c));
    }
}

} // namespace

bool LLoader_Image_PNG_Base::EncodeImageData(kor::IStream_Output& stream, LData_Image& image)
{
    const int unit = EncodedPixelBytes(image.format);
    const ImageData* part = image.imageData;
    if (!unit || !part || !part->pixels || part->width <= 0 || part->height <= 0)
        return false;

    const size_t width = size_t(part->width);
    const size_t height = size_t(part->height);
    // The filtered rows and the two working rows must each fit one container.
    uint64_t rowBytes = 0, total = 0, working = 0;
    if (!kor::CheckedSize(width, uint64_t(unit), 1, rowBytes) || !kor::CheckedSize(1 + rowBytes, height, 1, total) ||
        !kor::CheckedSize(rowBytes, 2, 1, working))
        return false;

    kor::UArray<unsigned char> filtered;
    filtered.AddUninitialized(int(total));
    kor::UArray<unsigned char> rows; // two converted rows: current and previous
    rows.AddUninitialized(int(working));

    const int inBytes = GetBytesPerPixel(image.format);
    unsigned char* cur = rows.GetData();
    unsigned char* prev = cur + rowBytes;
    unsigned char* out = filtered.GetData();
    for (size_t y = 0; y < height; ++y)
    {
        ToPngOrder(image.format, part->pixels + y * width * inBytes, cur, width);
        out[0] = 4;
        PaethFilter(cur, y ? prev : nullptr, out + 1, size_t(rowBytes), size_t(unit));
        out += 1 + rowBytes;
        unsigned char* t = cur;
        cur = prev;
        prev = t;
    }

    kor::UCompressor compressor;
    kor::UArray<unsigned char> compressed;
    if (!kor::Compress(filtered.GetData(), (unsigned int)total, compressor, compressed))
        return false;
    const unsigned int adler = kor::Adler32(filtered.GetData(), (unsigned int)total);

    // 0x78 0xDA: Deflate with a 32 KiB window, level flag 3, no dictionary.
    const unsigned long long dataLength = 2ull + (unsigned long long)compressed.Num() + 4;
    if (dataLength > kor::INDEX_LIMIT)
        return false;
    unsigned char head[10];
    WriteBigEndian32(head, (unsigned int)dataLength);
    WriteBigEndian32(head + 4, CHUNK_IDAT);
    head[8] = 0x78;
    head[9] = 0xDA;
    unsigned char tail[8];
    WriteBigEndian32(tail, adler);

    unsigned int crc = kor::Crc32(0, 6, head + 4);
    if (compressed.Num())
        crc = kor::Crc32(crc, (unsigned int)compressed.Num(), compressed.GetData());
    crc = kor::Crc32(crc, 4, tail);
    WriteBigEndian32(tail + 4, crc);

    stream.Serialize(head, 8);
    stream.Serialize(head + 8, 2);
    if (compressed.Num())
        stream.Serialize(compressed.GetData(), (unsigned long long)compressed.Num());
    stream.Serialize(tail, 8);
    return true;
}

} // namespace rez
