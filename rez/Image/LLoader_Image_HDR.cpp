// Radiance reader: the header is found by its resolution line and only that
// text is cut into tokens (the text parser's header syntax); the pixel data
// that follows is read in one block and decoded scanline by scanline,
// run-length coded where a scanline says so and flat otherwise, through a
// table of the 256 exponent scales.
#include "rez/Image/LLoader_Image_HDR.h"

#include <cmath>
#include <cstring>
#include <new>

#include "kor/Portability.h"
#include "kor/Utils/USize.h"
#include "kor/Utils/UStream_Block.h"
#include "kor/Utils/UStream_Steps.h"
#include "kor/Utils/UTextParser.h"
#include "rez/LWarning.h"

namespace rez {

namespace {

const char SIGNATURE[] = "#?RADIANCE";
const size_t SIGNATURE_LENGTH = 10;
// The header is looked for in a first block of this size, which holds every
// real header; LoadInfo reads no more unless the header is longer.
const size_t HEADER_BLOCK = 64 * 1024;
// Run-length scanlines exist for widths the 15-bit length field can carry
// and that are long enough to be worth coding.
const int RLE_MIN_WIDTH = 8;
const int RLE_MAX_WIDTH = 32767;

struct Header
{
    int width;
    int height;
    float gamma;
    float exposure;
    size_t pixelStart; // offset of the pixel data from the start of the header
};

// ---- header ----------------------------------------------------------------------

// The end of the header: the byte after the newline that ends the resolution
// line, the first line after the first that begins with a sign and X or Y.
// Without a newline the header runs to the end of the data; 0 when there is
// no resolution line at all.
size_t FindHeaderEnd(const unsigned char* data, size_t size)
{
    const unsigned char* line = static_cast<const unsigned char*>(memchr(data, '\n', size));
    while (line)
    {
        ++line;
        const size_t left = size - size_t(line - data);
        const bool resolution = left >= 2 && (line[0] == '-' || line[0] == '+') && (line[1] == 'X' || line[1] == 'Y');
        const unsigned char* next = static_cast<const unsigned char*>(memchr(line, '\n', left));
        if (resolution)
            return next ? size_t(next - data) + 1 : size;
        line = next;
    }
    return 0;
}

// Reads the header's values from its text with the header syntax; false
// after the one message. Tokens the parser cannot give (an engine failure)
// count as missing, so the message says what the header lacks.
bool ParseHeader(const char* text, size_t length, const kor::UString& name, Header& header)
{
    kor::UTextParser tokens(kor::UTextSpan(text, int(length)), kor::UTextSyntax::Header());
    if (!tokens.PeekIs("RADIANCE"))
    {
        ReportWarning("File \"", name, "\" doesn't seem to be a \"Radiance RGBE\" file.");
        return false;
    }
    tokens.Skip();
    bool haveFormat = false, haveHeight = false, haveWidth = false;
    header.width = header.height = 0;
    header.gamma = header.exposure = 1.0f;
    while (!(haveFormat && haveHeight && haveWidth) && !tokens.AtEnd())
    {
        if (tokens.PeekIs("FORMAT"))
        {
            tokens.Skip();
            kor::UString value;
            tokens.NextText(value);
            if (value != "32-bit_rle_rgbe")
            {
                kor::UString suffix(". It uses the unsupported format \"");
                suffix += value;
                suffix += "\".";
                ReportWarning("Can't handle file \"", name, suffix.GetTextOrEmpty());
                return false;
            }
            haveFormat = true;
        }
        else if (tokens.PeekIs("GAMMA"))
        {
            tokens.Skip();
            header.gamma = tokens.NextFloat();
        }
        else if (tokens.PeekIs("EXPOSURE"))
        {
            tokens.Skip();
            header.exposure = tokens.NextFloat();
        }
        else if (tokens.PeekIs("-Y"))
        {
            tokens.Skip();
            header.height = tokens.NextInteger();
            haveHeight = true;
        }
        else if (tokens.PeekIs("+X"))
        {
            tokens.Skip();
            header.width = tokens.NextInteger();
            haveWidth = true;
        }
        else
            tokens.Skip();
    }
    if (!haveFormat)
    {
        ReportWarning("Can't handle file \"", name, ". Can't determine the image format.");
        return false;
    }
    // A size that is not positive, or whose pixels would not fit one array,
    // is no usable dimension either.
    uint64_t bytes = 0;
    if (!haveHeight || !haveWidth || !kor::ImageByteCount(header.width, header.height, 16, bytes))
    {
        ReportWarning("Can't handle file \"", name, ". Can't determine the image dimensions.");
        return false;
    }
    return true;
}

// The bytes of the stream from its position, at most 'limit' of them, are
// read with a NUL behind them, so the header text can be read as a C string.
kor::UBlockOptions TextBlock(uint64_t limit)
{
    return { .limit = limit, .padding = 1, .writable = true };
}

// Header, checks and a new part. 'whole' reads the stream to its end (Load);
// otherwise only as much as the header needs. The data read stays in 'data'.
bool ReadHeader(kor::IStream_Input& stream, LData_Image& image, bool whole, Header& header, kor::UStream_Block& data)
{
    const kor::UString name = stream.GetName();
    const uint64_t start = stream.GetPosition();
    if (!data.ReadRest(stream, TextBlock(whole ? ~0ull : HEADER_BLOCK)))
        return false;
    size_t end = FindHeaderEnd(data.Data(), data.Size());
    if (end == 0 && !whole && stream.GetPosition() < stream.GetSize())
    {
        // A header longer than the first block: the whole rest is read instead.
        kor::MoveTo(stream, start);
        if (!data.ReadRest(stream, TextBlock(~0ull)))
            return false;
        end = FindHeaderEnd(data.Data(), data.Size());
    }
    // Without a resolution line the whole text is the header; the messages
    // then say what it lacks.
    const size_t headerLength = end ? end : data.Size();
    unsigned char* text = data.Writable();
    const unsigned char saved = text[headerLength];
    text[headerLength] = 0;
    const bool ok = ParseHeader(reinterpret_cast<const char*>(text), headerLength, name, header);
    text[headerLength] = saved;
    if (!ok)
        return false;
    header.pixelStart = headerLength;

    ImageData* part = new (std::nothrow) ImageData(header.width, header.height);
    image.imageData = part;
    if (!part)
        return false;
    image.format = PF_RGBA32F;
    return true;
}

// ---- pixels ----------------------------------------------------------------------

// 2^(e - 136) for every exponent byte, 0 for e = 0: a mantissa byte times its
// scale is exact in a float (subnormal scales included), so the products
// equal a direct ldexp computation bit for bit.
const float* ExponentScales()
{
    static float scales[256];
    static const bool made = [] {
        scales[0] = 0.0f;
        for (int e = 1; e < 256; ++e)
            scales[e] = std::ldexp(1.0f, e - 136);
        return true;
    }();
    (void)made;
    return scales;
}

// Stores one pixel as the floats A, B, G, R.
KOR_FORCE_INLINE void StorePixel(float* to, unsigned r, unsigned g, unsigned b, unsigned e, const float* scales)
{
    const float f = scales[e];
    to[0] = 1.0f;
    to[1] = float(b) * f;
    to[2] = float(g) * f;
    to[3] = float(r) * f;
}

void FillBlack(float* to, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i)
    {
        to[i * 4] = 1.0f;
        to[i * 4 + 1] = to[i * 4 + 2] = to[i * 4 + 3] = 0.0f;
    }
}

// One run-length scanline: four component planes, each a sequence of runs
// (a count above 128, then the byte to repeat count - 128 times) and literal
// stretches (a count of 1 to 128, then that many bytes). Returns false when
// the data ends or breaks off inside it; the planes then hold zeros from
// there on (an exponent of 0 is black).
bool DecodeRunLengthLine(const unsigned char*& at, const unsigned char* end, unsigned char* planes, int width)
{
    const size_t w = size_t(width);
    for (size_t c = 0; c < 4; ++c)
    {
        unsigned char* plane = planes + c * w;
        size_t x = 0;
        while (x < w)
        {
            if (at == end)
                break;
            const unsigned count = *at++;
            if (count > 128)
            {
                const size_t n = count - 128;
                if (n > w - x || at == end)
                    break;
                memset(plane + x, *at++, n);
                x += n;
            }
            else
            {
                const size_t n = count;
                if (n == 0 || n > w - x || size_t(end - at) < n)
                    break;
                memcpy(plane + x, at, n);
                at += n;
                x += n;
            }
        }
        if (x < w)
        {
            memset(plane + x, 0, (4 - c) * w - x);
            at = end;
            return false;
        }
    }
    return true;
}

// Decodes every scanline from 'at'; pixels the data does not reach are black
// with alpha 1.0.
bool DecodePixels(const unsigned char* at, const unsigned char* end, int width, int height, float* pixels)
{
    const float* scales = ExponentScales();
    const size_t w = size_t(width);
    LOwnedArray<unsigned char> planes;
    if (width >= RLE_MIN_WIDTH && width <= RLE_MAX_WIDTH)
    {
        planes = new (std::nothrow) unsigned char[w * 4];
        if (!planes)
            return false;
    }
    for (int y = 0; y < height; ++y)
    {
        float* row = pixels + size_t(y) * w * 4;
        if (planes && end - at >= 4 && at[0] == 2 && at[1] == 2 && (size_t(at[2]) << 8 | at[3]) == w)
        {
            at += 4;
            const bool complete = DecodeRunLengthLine(at, end, planes, width);
            const unsigned char* r = planes;
            const unsigned char* g = r + w;
            const unsigned char* b = g + w;
            const unsigned char* e = b + w;
            for (size_t x = 0; x < w; ++x)
                StorePixel(row + x * 4, r[x], g[x], b[x], e[x], scales);
            if (!complete)
            {
                FillBlack(row + w * 4, (size_t(height) - size_t(y) - 1) * w);
                return true;
            }
            continue;
        }
        // A flat scanline: R, G, B, E for every pixel.
        const size_t available = size_t(end - at) / 4;
        const size_t n = available < w ? available : w;
        for (size_t x = 0; x < n; ++x, at += 4)
            StorePixel(row + x * 4, at[0], at[1], at[2], at[3], scales);
        if (n < w)
        {
            FillBlack(row + n * 4, (size_t(height) - size_t(y)) * w - n);
            return true;
        }
    }
    return true;
}

} // namespace

bool LLoader_Image_HDR::LoadInfo(kor::IStream_Input& stream, LData_Image& image, uintptr_t)
{
    Header header;
    kor::UStream_Block data;
    return ReadHeader(stream, image, false, header, data);
}

bool LLoader_Image_HDR::Load(kor::IStream_Input& stream, LData_Image& image, uintptr_t)
{
    Header header;
    kor::UStream_Block data;
    if (!ReadHeader(stream, image, true, header, data))
        return false;
    // The header check passed this count; without it the array would be empty.
    uint64_t bytes = 0;
    if (!kor::ImageByteCount(header.width, header.height, 16, bytes))
        return false;
    unsigned char* pixels = new (std::nothrow) unsigned char[size_t(bytes)];
    image.imageData->pixels = pixels;
    if (!pixels)
        return false;
    return DecodePixels(data.Data() + header.pixelStart, data.Data() + data.Size(), header.width, header.height,
                        reinterpret_cast<float*>(pixels));
}

bool LLoader_Image_HDR::Save(kor::IStream_Output&, LData_Image&, const LOptions_Image&)
{
    return false;
}

bool LLoader_Image_HDR::CanLoad(kor::IStream_Input& stream)
{
    unsigned char bytes[SIGNATURE_LENGTH];
    const uint64_t got = kor::PeekBytes(stream, bytes, SIGNATURE_LENGTH);
    return got == SIGNATURE_LENGTH && memcmp(bytes, SIGNATURE, SIGNATURE_LENGTH) == 0;
}

bool LLoader_Image_HDR::CanSave(int)
{
    return false;
}

} // namespace rez
