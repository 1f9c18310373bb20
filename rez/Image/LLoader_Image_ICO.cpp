// ICO loading: the directory, the chosen entry, then that entry's data from
// one block: a PNG stream (decoded by the PNG loader and turned into
// PF_RGBA8) or an info header, palette, colour bitmap and AND mask, the
// header's height counting both bitmaps.
#include "rez/Image/LLoader_Image_ICO.h"

#include <cstring>
#include <new>

#include "kor/Utils/UBytes.h"
#include "kor/Utils/USize.h"
#include "kor/Utils/UStream_Memory.h"
#include "rez/Image/LImageOrientation.h"
#include "rez/Image/LLoader_Image_PNG.h"
#include "rez/Image/LLoader_Image_PNG_Base.h"
#include "rez/Image/LPixelWords.h"
#include "kor/Utils/UStream_Block.h"
#include "kor/Utils/UStream_Steps.h"
#include "rez/LWarning.h"

namespace rez {

namespace {

// Three little-endian 16-bit words: a zero, a 1 for icons, and the number of entries.
const size_t DIRECTORY_SIZE = 6;
// Four single bytes, two 16-bit words, then the 32-bit size and offset of the entry's data.
const size_t ENTRY_SIZE = 16;
const char* const IS_CORRUPT = "\" is corrupt.";
const char* const UNSUPPORTED_DEPTH = "\". This bitmap specifies an unsupported color depth";

// The entry's bytes as a stream that carries the file's name, so the PNG
// loader's messages name the icon file.
class EntryStream : public kor::UStream_MemoryInput
{
public:
    EntryStream(const void* data, unsigned long long size, const kor::UString& name)
        : kor::UStream_MemoryInput(data, size), m_name(name)
    {}
    kor::UString GetName() override { return m_name; }

private:
    kor::UString m_name;
};

// The length is tested before the compare, because LoadInfo may pass a buffer the stream filled
// only in part.
bool IsPng(const unsigned char* data, size_t size)
{
    return data && size >= 8 && memcmp(data, LLoader_Image_PNG_Base::PNG_SIGNATURE, 8) == 0;
}

// The bit count an entry states: its own, or one implied by its colour
// count; 0 when only the info header can tell.
unsigned int EntryBitCount(const LLoader_Image_ICO::Entry& entry)
{
    if (entry.bitCount != 0)
        return entry.bitCount;
    // Two colours need 1 bit and sixteen need 4. Any other colour count gives 0, and the callers
    // then turn to the entry's data.
    return entry.colorCount == 2 ? 1 : entry.colorCount == 16 ? 4 : 0;
}

// A decoded PNG record of any format as PF_RGBA8 words.
bool ToRgba8(const LData_Image& png, LData_Image& image)
{
    const ImageData* src = png.imageData;
    if (!src || !src->pixels)
        return false;
    ImageData* part = new (std::nothrow) ImageData(src->width, src->height);
    // The part is attached to the record before the checks that follow, so an early return still
    // leaves it reachable through image.
    image.imageData = part;
    if (!part)
        return false;
    image.format = PF_RGBA8;
    const size_t total = size_t(src->width) * size_t(src->height);
    unsigned char* out = new (std::nothrow) unsigned char[total * 4];
    part->pixels = out;
    if (!out)
        return false;
    const unsigned char* p = src->pixels;
    // The output pointer moves on 4 bytes a pixel, while part->pixels keeps the start of the
    // array.
    for (size_t i = 0; i < total; ++i, out += 4)
    {
        uint32_t r, g, b, a;
        switch (png.format)
        {
        // Pixels lie in memory with alpha first, then blue, green and red.
        case PF_RGBA8:
            a = p[4 * i];
            b = p[4 * i + 1];
            g = p[4 * i + 2];
            r = p[4 * i + 3];
            break;
        case PF_RGBX8:
            a = 255;
            b = p[4 * i + 1];
            g = p[4 * i + 2];
            r = p[4 * i + 3];
            break;
        // Each 16-bit channel is cut to its high byte, the second of its pair, so 0x12FF becomes
        // 0x12; no rounding is done.
        case PF_RGBA16:
            a = p[8 * i + 1];
            b = p[8 * i + 3];
            g = p[8 * i + 5];
            r = p[8 * i + 7];
            break;
        case PF_L16:
            a = 255;
            r = g = b = p[2 * i + 1];
            break;
        case PF_LA8:
            a = p[2 * i];
            r = g = b = p[2 * i + 1];
            break;
        case PF_L8:
        // A lone 8-bit channel becomes an opaque grey, even when the format calls it alpha.
        case PF_A8:
            a = 255;
            r = g = b = p[i];
            break;
        default:
            return false;
        }
        kor::Store32(out, LPixelWords::Make(r, g, b, a));
    }
    return true;
}

} // namespace

// Reads the directory and the one entry asked for, from the stream's current position. On success
// the stream stands right behind that entry, 6 + 16 * (selector + 1) bytes from where it began: 54
// for selector 2. SkipToEntryData measures from there, so it has to come after this call.
bool LLoader_Image_ICO::ReadEntry(kor::IStream_Input& stream, uintptr_t selector, Entry& entry)
{
    unsigned char directory[DIRECTORY_SIZE];
    if (stream.Serialize(directory, DIRECTORY_SIZE) != DIRECTORY_SIZE)
    {
        ReportWarning("File \"", stream.GetName(), IS_CORRUPT);
        return false;
    }
    if (kor::LoadLE16(directory) != 0 || kor::LoadLE16(directory + 2) != 1)
    {
        ReportWarning("Can't handle file \"", stream.GetName(),
                      "\". Perhaps it is an unsupported icon format or just a corrupt one.");
        return false;
    }
    const unsigned int count = kor::LoadLE16(directory + 4);
    if (count == 0)
    {
        ReportWarning("Warning,  \"", stream.GetName(),
                      "\" seems to be a valid icon file, but does not contain any images.");
        return false;
    }
    // The entry asked for must be one the directory lists.
    unsigned char bytes[ENTRY_SIZE];
    // This test also bounds the skip below: count comes from 16 bits, so ENTRY_SIZE * selector
    // stays under 1 MiB and the cast cannot overflow.
    if (selector >= count)
    {
        ReportWarning("File \"", stream.GetName(), IS_CORRUPT);
        return false;
    }
    stream.Skip((__int64)(ENTRY_SIZE * selector));
    if (stream.Serialize(bytes, ENTRY_SIZE) != ENTRY_SIZE)
    {
        ReportWarning("File \"", stream.GetName(), IS_CORRUPT);
        return false;
    }
    // A byte cannot hold 256, so a stored 0 stands for it, in the width and in the height.
    entry.width = bytes[0] ? bytes[0] : 256;
    entry.height = bytes[1] ? bytes[1] : 256;
    entry.colorCount = bytes[2];
    entry.reserved = bytes[3];
    entry.planes = kor::LoadLE16(bytes + 4);
    entry.bitCount = kor::LoadLE16(bytes + 6);
    entry.size = kor::LoadLE32(bytes + 8);
    entry.offset = kor::LoadLE32(bytes + 12);
    if (entry.reserved != 0)
    {
        ReportWarning("Can't handle file \"", stream.GetName(), "\". The file seems to be corrupt.");
        return false;
    }
    return true;
}

// Describes the image with the entry's own width and height bytes, without decoding anything. Load
// takes its size from the PNG stream or the info header instead, so the two agree only as far as
// the file does.
bool LLoader_Image_ICO::LoadInfo(kor::IStream_Input& stream, LData_Image& image, uintptr_t selector)
{
    // Entry offsets count from the start of the icon data, which need not be position 0 of the
    // stream, so the start is noted before anything is read.
    const uint64_t start = stream.GetPosition();
    Entry entry;
    if (!ReadEntry(stream, selector, entry))
        return false;

    // With neither a bit count nor a colour count, the entry's own data says
    // what it is: a PNG stream or an info header with the bit count.
    unsigned int bitCount = EntryBitCount(entry);
    if (bitCount == 0)
    {
        if (!SkipToEntryData(stream, start, entry))
            return false;
        // Sixteen bytes cover both cases: the 8-byte PNG signature, and an info header up to its
        // bit count at bytes 14 and 15. With fewer bytes and no signature, bitCount stays 0.
        unsigned char head[16] = {};
        const size_t got = size_t(stream.Serialize(head, sizeof(head)));
        if (IsPng(head, got))
            bitCount = 32;
        else if (got >= 16)
            bitCount = kor::LoadLE16(head + 14);
    }
    ImageData* part = new (std::nothrow) ImageData(entry.width, entry.height);
    image.imageData = part;
    if (!part)
        return false;
    image.format = PF_RGBA8;
    if (!BitCountIsSupported(bitCount))
    {
        ReportWarning("Can't handle file \"", stream.GetName(), UNSUPPORTED_DEPTH);
        return false;
    }
    return true;
}

// Moves from the end of the entry just read to that entry's data. For selector 0, 22 bytes have
// been read, so an offset of 22 skips nothing, while an offset of 10 would point back into the
// directory and is refused. That test also keeps the unsigned subtraction below from wrapping.
bool LLoader_Image_ICO::SkipToEntryData(kor::IStream_Input& stream, uint64_t start, const Entry& entry)
{
    const uint64_t readPosition = stream.GetPosition() - start;
    if (entry.offset < readPosition)
    {
        ReportWarning("File \"", stream.GetName(), IS_CORRUPT);
        return false;
    }
    kor::SkipBy(stream, int64_t(entry.offset - readPosition));
    return true;
}

bool LLoader_Image_ICO::LoadPngEntry(kor::IStream_Input& stream, const kor::UStream_Block& data, const Entry& entry,
                                     LData_Image& image)
{
    // The PNG stream is the entry's data, as long as the file holds it.
    const size_t size = entry.size && entry.size < data.Size() ? entry.size : data.Size();
    EntryStream png(data.Data(), size, stream.GetName());
    LLoader_Image_PNG loader;
    // The PNG loader fills a record of its own, so image gets a part only once the decoding has
    // succeeded and ToRgba8 starts converting.
    LData_Image decoded("");
    return loader.Load(png, decoded, 0) && ToRgba8(decoded, image);
}

// Parses the info header and settles the values LoadBitmapEntry works with: header.height becomes
// the signed height of the colour bitmap alone, and rows its absolute value. May also fill in
// entry.bitCount.
bool LLoader_Image_ICO::ReadBitmapHeader(kor::IStream_Input& stream, const kor::UStream_Block& data, Entry& entry,
                                         BmpInfoHeader& header, int64_t& rows)
{
    const HEADER_RESULT result = ParseInfoHeader(data.Data(), data.Size(), header);
    if (result != HEADER_OK)
    {
        ReportWarning("File \"", stream.GetName(), IS_CORRUPT);
        return false;
    }
    // Without a bit count of its own, the entry takes the header's.
    if (EntryBitCount(entry) == 0)
        entry.bitCount = header.bitCount;
    // The entry's depth and the header's are tested separately, since they can differ; the
    // decoding goes by the header's.
    if (!BitCountIsSupported(EntryBitCount(entry)))
    {
        ReportWarning("Can't handle file \"", stream.GetName(), UNSUPPORTED_DEPTH);
        return false;
    }

    // The header's height counts the colour bitmap and the mask.
    const int32_t height = header.height / 2;
    // A stored height of 64 gives 32 rows, and -64 gives height -32 with 32 rows. The sign
    // survives in header.height, where LoadBitmapEntry reads the row order from it. Negating in 64
    // bits holds for every 32-bit height.
    rows = height < 0 ? -int64_t(height) : int64_t(height);
    header.height = height;
    if (!BitCountIsSupported(header.bitCount))
    {
        ReportWarning("Can't handle file \"", stream.GetName(), "\". This icon specifies an unsupported color depth");
        return false;
    }
    // The byte count itself is not used; the call is there to reject dimensions unfit for a
    // 4-byte-a-pixel array before LoadBitmapEntry narrows them to int.
    uint64_t bytes = 0;
    if (!kor::ImageByteCount(header.width, rows, 4, bytes))
    {
        ReportWarning("File \"", stream.GetName(), IS_CORRUPT);
        return false;
    }
    return true;
}

bool LLoader_Image_ICO::LoadBitmapEntry(kor::IStream_Input& stream, const kor::UStream_Block& data, Entry& entry,
                                        LData_Image& image)
{
    BmpInfoHeader header;
    int64_t rows = 0;
    if (!ReadBitmapHeader(stream, data, entry, header, rows))
        return false;
    ImageData* part = new (std::nothrow) ImageData(int(header.width), int(rows));
    image.imageData = part;
    if (!part)
        return false;
    image.format = PF_RGBA8;

    // Palette right after the header (and masks), the colour bitmap after it.
    const size_t paletteStart = size_t(header.headerSize) + MaskBytesAfterHeader(header);
    // Above 8 bits a pixel no palette entries are counted, whatever colorsUsed says, so the pixels
    // follow the header and masks directly.
    const size_t entries = header.bitCount <= 8 ? header.colorsUsed : 0;
    uint32_t palette[256];
    ReadPalette(header, data.At(paletteStart), data.Left(paletteStart), entries, palette);
    uint64_t pixelStart = 0;
    // With a 40-byte header and 16 palette entries of 4 bytes, the pixels start at 40 + 64 = 104.
    if (!kor::CheckedAdd(paletteStart, uint64_t(entries) * PaletteEntryBytes(header), pixelStart))
    {
        ReportWarning("File \"", stream.GetName(), IS_CORRUPT);
        return false;
    }
    const bool bottomUp = header.height > 0;
    // Clamped to the block's end for the reads below; pixelStart keeps its full value for placing
    // the mask.
    const size_t pixelAt = pixelStart < data.Size() ? size_t(pixelStart) : data.Size();
    if (!DataIsInProportion(header, uint64_t(rows), data.Left(pixelAt)))
    {
        ReportWarning("File \"", stream.GetName(), IS_CORRUPT);
        return false;
    }
    if (!DecodePixels(header, palette, data.At(pixelAt), data.Left(pixelAt), image, bottomUp, false))
        return false;
    // Entries of 32 bits keep their own alpha.
    if (header.bitCount < 32)
        ApplyAndMask(header, data, pixelStart + StoredRowBytes(header) * uint64_t(rows), rows, bottomUp, *part);
    return true;
}

// One bit a pixel, most significant first, rows padded to 4 bytes; 1 is
// transparent. Rows the file does not hold stay opaque.
void LLoader_Image_ICO::ApplyAndMask(const BmpInfoHeader& header, const kor::UStream_Block& data, uint64_t maskStart,
                                     int64_t rows, bool bottomUp, ImageData& part)
{
    // Rounds up to whole 32-bit words: 32 pixels take 4 bytes, 33 take 8.
    const size_t maskStride = (size_t(header.width) + 31) / 32 * 4;
    const size_t width = size_t(header.width);
    for (int y = 0; y < int(rows); ++y)
    {
        const uint64_t rowStart = maskStart + uint64_t(y) * maskStride;
        if (rowStart >= data.Size())
            break;
        const unsigned char* mask = data.Data() + rowStart;
        const size_t have = data.Size() - size_t(rowStart);
        // A row cut short by the end of the data covers 8 pixels for each byte left: with 2 bytes,
        // at most 16 pixels are changed.
        const size_t n = have * 8 < width ? have * 8 : width;
        // Takes the same bottomUp as DecodePixels, so mask row y lands on colour row y.
        unsigned char* dst = LImageOrientation::StoredRow(part, 4, y, bottomUp);
        // Byte 0 of a pixel is its alpha. Pixel 10 is tested in mask byte 1, shifted right by 5.
        for (size_t x = 0; x < n; ++x)
            dst[4 * x] = (mask[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
    }
}

bool LLoader_Image_ICO::Load(kor::IStream_Input& stream, LData_Image& image, uintptr_t selector)
{
    const uint64_t start = stream.GetPosition();
    Entry entry;
    if (!ReadEntry(stream, selector, entry) || !SkipToEntryData(stream, start, entry))
        return false;
    kor::UStream_Block data;
    // The block begins at the entry's data, so every later offset counts from there. It is not cut
    // at entry.size, so data of other entries may follow in it.
    if (!data.ReadRest(stream, { .limit = kor::CONTAINER_LIMIT }))
        return false;
    if (IsPng(data.Data(), data.Size()))
        return LoadPngEntry(stream, data, entry, image);
    return LoadBitmapEntry(stream, data, entry, image);
}

bool LLoader_Image_ICO::Save(kor::IStream_Output&, LData_Image&, const LOptions_Image&)
{
    return false;
}

// Applies the same directory tests as ReadEntry, an entry count of zero included, but without a
// warning, since a mismatch here just means another kind of file.
bool LLoader_Image_ICO::CanLoad(kor::IStream_Input& stream)
{
    unsigned char bytes[DIRECTORY_SIZE];
    const uint64_t got = kor::PeekBytes(stream, bytes, DIRECTORY_SIZE);
    return got == DIRECTORY_SIZE && kor::LoadLE16(bytes) == 0 && kor::LoadLE16(bytes + 2) == 1 &&
           kor::LoadLE16(bytes + 4) != 0;
}

bool LLoader_Image_ICO::CanSave(int)
{
    return false;
}

} // namespace rez
