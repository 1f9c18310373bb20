// BMP loading from one block holding the file: file header, info header,
// palette (at 14 + header size, entries up to the pixel data), then the
// pixels at the data offset. Saving writes the headers (for 32 bits a
// 108-byte header whose masks include alpha, so other readers see it), the
// text and the rows in blocks.
#include "rez/Image/LLoader_Image_BMP.h"

#include <cstring>
#include <new>

#include "kor/Utils/UBytes.h"
#include "kor/Utils/USize.h"
#include "kor/Utils/UStream_Block.h"
#include "kor/Utils/UStream_Steps.h"
#include "rez/LWarning.h"

namespace rez {

namespace {

const char* const CORRUPT = "\". It may be corrupt.";
const char* const OS2 = "\". Perhaps it is an unsupported OS/2 bitmap or just a corrupt one.";

// Bytes LoadInfo reads: the file header, the largest info header and masks.
const size_t INFO_PREFIX = 14 + 124 + 16;

// The header a 32-bit file gets: the 40-byte fields, the red, green, blue
// and alpha masks, the colour space and its (unused) end points and gammas.
const size_t ALPHA_HEADER_SIZE = 108;
const uint32_t COLOUR_SPACE_SRGB = 0x73524742; // 'sRGB'

} // namespace

bool LLoader_Image_BMP::ParseHeaders(const unsigned char* data, size_t size, const kor::UString& name,
                                     LData_Image& image, BmpInfoHeader& header)
{
    if (size < FILE_HEADER_SIZE)
    {
        ReportWarning("Can't handle file \"", name, CORRUPT);
        return false;
    }
    if (data[0] != 'B' || data[1] != 'M' || kor::LoadLE32(data + 2) == 0)
    {
        ReportWarning("Can't handle file \"", name, OS2);
        return false;
    }
    switch (ParseInfoHeader(data + FILE_HEADER_SIZE, size - FILE_HEADER_SIZE, header))
    {
    case HEADER_SHORT:
        ReportWarning("Can't handle file \"", name, CORRUPT);
        return false;
    case HEADER_OS2:
        ReportWarning("Can't handle file \"", name, OS2);
        return false;
    default:
        break;
    }
    if (!BitCountIsSupported(header.bitCount))
    {
        ReportWarning("Can't handle file \"", name, "\". This bitmap specifies an unsupported color depth");
        return false;
    }
    // A width of 0 or less, no rows, or more than one pixel array can hold.
    const int64_t rows = header.height < 0 ? -int64_t(header.height) : int64_t(header.height);
    uint64_t bytes = 0;
    if (!kor::ImageByteCount(header.width, rows, 4, bytes))
    {
        ReportWarning("Can't handle file \"", name, CORRUPT);
        return false;
    }
    ImageData* part = new (std::nothrow) ImageData(int(header.width), int(rows));
    image.imageData = part;
    if (!part)
        return false;
    image.format = header.bitCount == 32 ? PF_RGBA8 : PF_RGBX8;
    return true;
}

bool LLoader_Image_BMP::LoadInfo(kor::IStream_Input& stream, LData_Image& image, uintptr_t)
{
    unsigned char prefix[INFO_PREFIX];
    const size_t got = size_t(stream.Serialize(prefix, INFO_PREFIX));
    BmpInfoHeader header;
    return ParseHeaders(prefix, got, stream.GetName(), image, header);
}

bool LLoader_Image_BMP::Load(kor::IStream_Input& stream, LData_Image& image, uintptr_t)
{
    kor::UStream_Block file;
    if (!file.ReadRest(stream, { .limit = kor::CONTAINER_LIMIT }))
        return false;
    BmpInfoHeader header;
    if (!ParseHeaders(file.Data(), file.Size(), stream.GetName(), image, header))
        return false;

    // Everything up to the pixels: the headers and the masks after a
    // 40-byte header. Pixel data that would start inside them is corrupt.
    const size_t paletteStart = FILE_HEADER_SIZE + header.headerSize;
    const uint64_t readPosition = uint64_t(paletteStart) + MaskBytesAfterHeader(header);
    const uint32_t dataOffset = kor::LoadLE32(file.Data() + 10);
    if (dataOffset < readPosition)
    {
        ReportWarning("Can't handle file \"", stream.GetName(), CORRUPT);
        return false;
    }

    // The palette holds the colours the header counts, as far as they lie
    // before the pixel data and inside the file.
    uint32_t palette[256];
    size_t entries = 0;
    if (header.bitCount <= 8)
    {
        const size_t room = (dataOffset - paletteStart) / PaletteEntryBytes(header);
        entries = header.colorsUsed < room ? header.colorsUsed : room;
    }
    ReadPalette(header, file.At(paletteStart), file.Left(paletteStart), entries, palette);
    if (!DataIsInProportion(header, uint64_t(image.imageData->height), file.Left(dataOffset)))
    {
        ReportWarning("Can't handle file \"", stream.GetName(), CORRUPT);
        return false;
    }

    return DecodePixels(header, palette, file.At(dataOffset), file.Left(dataOffset), image, header.height > 0, true);
}

bool LLoader_Image_BMP::Save(kor::IStream_Output& stream, LData_Image& image, const LOptions_Image& options)
{
    // Refused before the first byte: nothing to write, a format without a
    // layout here, or a file larger than its 32-bit size field.
    const ImageData* part = image.imageData;
    if (!part || !part->pixels || !CanSave(image.format) || part->width <= 0 || part->height <= 0)
        return false;
    const bool alpha = image.format == PF_RGBA8;
    const uint64_t pixelBytes = alpha ? 4 : 3;
    const uint64_t rowBytes = (uint64_t(part->width) * pixelBytes + 3) & ~uint64_t(3);

    kor::UArray<unsigned char> text;
    for (int i = 0; i < LOptions_Image::TEXT_FIELD_COUNT; ++i)
    {
        const kor::UString& field = options.GetTextField(i);
        const int n = field.Length();
        if (n <= 0)
            continue;
        const int at = text.AddUninitialized(n + 1);
        memcpy(text.GetData() + at, field.GetText(), size_t(n));
        text.GetData()[at + n] = 0;
    }
    const size_t infoBytes = alpha ? ALPHA_HEADER_SIZE : INFO_HEADER_SIZE;
    const uint64_t headers = FILE_HEADER_SIZE + infoBytes + uint64_t(text.Num());
    uint64_t imageBytes = 0, fileBytes = 0;
    if (!kor::CheckedMul(rowBytes, uint64_t(part->height), imageBytes) ||
        !kor::CheckedAdd(imageBytes, headers, fileBytes) || fileBytes > 0xFFFFFFFFu)
        return false;

    unsigned char head[FILE_HEADER_SIZE + ALPHA_HEADER_SIZE] = {};
    head[0] = 'B';
    head[1] = 'M';
    kor::StoreLE32(head + 2, uint32_t(fileBytes));
    kor::StoreLE32(head + 10, uint32_t(headers));
    unsigned char* info = head + FILE_HEADER_SIZE;
    kor::StoreLE32(info, uint32_t(infoBytes));
    kor::StoreLE32(info + 4, uint32_t(part->width));
    kor::StoreLE32(info + 8, uint32_t(-part->height)); // negative: rows top-down
    kor::StoreLE16(info + 12, 1);
    kor::StoreLE16(info + 14, alpha ? 32 : 24);
    kor::StoreLE32(info + 16, alpha ? 3 : 0);
    kor::StoreLE32(info + 20, uint32_t(imageBytes));
    if (alpha)
    {
        // The record's own word layout, alpha in the lowest byte, named by
        // its own mask (readers of the 40-byte form take a 32-bit file as
        // opaque whatever its spare bits hold).
        kor::StoreLE32(info + 40, 0xFF000000u);
        kor::StoreLE32(info + 44, 0x00FF0000u);
        kor::StoreLE32(info + 48, 0x0000FF00u);
        kor::StoreLE32(info + 52, 0x000000FFu);
        kor::StoreLE32(info + 56, COLOUR_SPACE_SRGB);
    }
    const size_t headBytes = FILE_HEADER_SIZE + infoBytes;
    if (stream.Serialize(head, headBytes) != headBytes)
        return false;
    if (text.Num() > 0 &&
        stream.Serialize(text.GetData(), (unsigned long long)text.Num()) != (unsigned long long)text.Num())
        return false;

    const size_t width = size_t(part->width);
    const size_t height = size_t(part->height);
    if (alpha)
        return stream.Serialize(part->pixels, imageBytes) == imageBytes;

    // 24-bit rows of B, G, R, padded with zeros, written in blocks of rows.
    unsigned char block[64 * 1024];
    const unsigned char* src = part->pixels;
    size_t used = 0;
    unsigned char* row = nullptr;
    LOwnedArray<unsigned char> bigRow;
    if (rowBytes > sizeof(block))
    {
        bigRow = new (std::nothrow) unsigned char[size_t(rowBytes)];
        if (!bigRow)
            return false;
    }
    for (size_t y = 0; y < height; ++y)
    {
        if (bigRow)
            row = bigRow;
        else
        {
            if (used + rowBytes > sizeof(block))
            {
                if (stream.Serialize(block, used) != used)
                    return false;
                used = 0;
            }
            row = block + used;
        }
        for (size_t x = 0; x < width; ++x, src += 4)
        {
            const uint32_t w = kor::Load32(src);
            row[3 * x] = (unsigned char)(w >> 8);
            row[3 * x + 1] = (unsigned char)(w >> 16);
            row[3 * x + 2] = (unsigned char)(w >> 24);
        }
        memset(row + 3 * width, 0, size_t(rowBytes) - 3 * width);
        if (bigRow)
        {
            if (stream.Serialize(row, rowBytes) != rowBytes)
                return false;
        }
        else
            used += size_t(rowBytes);
    }
    return used == 0 || stream.Serialize(block, used) == used;
}

bool LLoader_Image_BMP::CanLoad(kor::IStream_Input& stream)
{
    unsigned char bytes[FILE_HEADER_SIZE];
    const uint64_t got = kor::PeekBytes(stream, bytes, FILE_HEADER_SIZE);
    if (got != FILE_HEADER_SIZE)
        return false;
    static const char pairs[6][2] = {
        { 'B', 'M' }, { 'B', 'A' }, { 'C', 'I' }, { 'C', 'P' }, { 'I', 'C' }, { 'P', 'T' }
    };
    bool known = false;
    for (const auto& pair : pairs)
        known = known || (bytes[0] == (unsigned char)pair[0] && bytes[1] == (unsigned char)pair[1]);
    return known && kor::LoadLE32(bytes + 2) != 0 && kor::LoadLE32(bytes + 6) == 0;
}

bool LLoader_Image_BMP::CanSave(int format)
{
    return format == PF_RGBA8 || format == PF_RGBX8;
}

} // namespace rez
