// TGA loading: the header and its checks, then the colour map and the pixels
// from one block holding the rest of the file. Each stored row is written
// straight to its place in the record, so bottom-up files need no second
// pass; right-to-left files are mirrored afterwards. A file that ends early
// keeps what it delivered and the rest of the image reads 0 (X bytes 255).
#include "rez/Image/LLoader_Image_TGA.h"

#include <cstring>
#include <new>

#include "kor/Utils/UBytes.h"
#include "kor/Utils/USize.h"
#include "rez/Image/LImageOrientation.h"
#include "rez/Image/LPixelWords.h"
#include "kor/Utils/UStream_Block.h"
#include "kor/Utils/UStream_Steps.h"
#include "rez/LWarning.h"

namespace rez {

namespace {

const char* const UNSUPPORTED_FORMAT = "\". This tga file uses an unsupported image format (it may be corrupt).";

// The largest side a TGA header can state and the writer can store.
const int MAX_SIDE = 65535;

// Pixels one run-length packet can stand for.
const uint64_t MAX_PACKET_PIXELS = 128;

// The pixel depths a header may state: 8 (indices or grey), 15 and 16
// (5-5-5 colour), 24 and 32.
bool DepthIsSupported(unsigned int depth)
{
    return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

// Writes the stored pixels in stored order: row by row, each row to its
// place in the record.
class RowWriter
{
public:
    RowWriter(ImageData& part, size_t pixelBytes, bool bottomUp)
        : m_part(part), m_pixelBytes(pixelBytes), m_bottomUp(bottomUp), m_row(0), m_x(0)
    {
        m_dst = LImageOrientation::StoredRow(part, pixelBytes, 0, bottomUp);
    }

    bool Done() const { return m_row >= m_part.height; }

    // Pixels of the current row still to be written (0 once done).
    int RowLeft() const { return Done() ? 0 : m_part.width - m_x; }

    unsigned char* Cursor() const { return m_dst + size_t(m_x) * m_pixelBytes; }

    // Marks n pixels of the current row as written (n <= RowLeft()).
    void Advance(int n)
    {
        m_x += n;
        if (m_x == m_part.width)
        {
            m_x = 0;
            if (++m_row < m_part.height)
                m_dst = LImageOrientation::StoredRow(m_part, m_pixelBytes, m_row, m_bottomUp);
        }
    }

    // The same word (or byte, for grey) n times, across rows as needed.
    void Repeat(uint32_t word, int n)
    {
        while (n > 0 && !Done())
        {
            const int k = n < RowLeft() ? n : RowLeft();
            unsigned char* p = Cursor();
            if (m_pixelBytes == 1)
                memset(p, int(word & 0xFF), size_t(k));
            else
                for (int i = 0; i < k; ++i)
                    kor::Store32(p + 4 * size_t(i), word);
            Advance(k);
            n -= k;
        }
    }

    // What the file did not deliver: 0, with X bytes 255 in PF_RGBX8.
    void FillRest(int format) { Repeat(format == PF_RGBX8 ? LPixelWords::OPAQUE_BLACK : 0u, 0x7fffffff); }

private:
    ImageData& m_part;
    size_t m_pixelBytes;
    bool m_bottomUp;
    int m_row;
    int m_x;
    unsigned char* m_dst;
};

// The colour map in record words; indices it does not hold read black.
struct ColorMap
{
    uint32_t words[256];

    void Read(const unsigned char* data, size_t size, unsigned int length, unsigned int entrySize)
    {
        for (uint32_t& w : words)
            w = LPixelWords::OPAQUE_BLACK;
        const size_t entryBytes = (entrySize + 7) / 8;
        if (entrySize != 15 && entrySize != 16 && entrySize != 24 && entrySize != 32)
            return;
        size_t count = length < 256 ? length : 256;
        if (count > size / entryBytes)
            count = size / entryBytes;
        for (size_t i = 0; i < count; ++i)
        {
            const unsigned char* p = data + i * entryBytes;
            words[i] = entryBytes == 2   ? LPixelWords::From555(kor::LoadLE16(p))
                       : entryBytes == 3 ? LPixelWords::FromBGR(p)
                                         : LPixelWords::FromBGRA(p);
        }
    }
};

// One stored pixel of a true-colour or mapped image as a record word.
KOR_FORCE_INLINE uint32_t PixelWord(const unsigned char* p, unsigned int pixelBytes, const ColorMap* map)
{
    switch (pixelBytes)
    {
    case 1:
        return map ? map->words[*p] : *p;
    case 2:
        return LPixelWords::From555(kor::LoadLE16(p));
    case 3:
        return LPixelWords::FromBGR(p);
    default:
        return LPixelWords::FromBGRA(p);
    }
}

// n stored pixels into record words (grey bytes are copied).
void ConvertRun(const unsigned char* src, unsigned char* dst, int n, unsigned int pixelBytes, const ColorMap* map)
{
    if (!map && pixelBytes == 1)
    {
        memcpy(dst, src, size_t(n));
        return;
    }
    int i = 0;
    switch (pixelBytes)
    {
    case 1:
        for (; i < n; ++i)
            kor::Store32(dst + 4 * size_t(i), map->words[src[i]]);
        break;
    case 2:
        for (; i < n; ++i)
            kor::Store32(dst + 4 * size_t(i), LPixelWords::From555(kor::LoadLE16(src + 2 * size_t(i))));
        break;
    case 3:
        // Four-byte loads for all but the last pixel, which may end the block.
        for (; i + 1 < n; ++i)
            kor::Store32(dst + 4 * size_t(i), kor::LoadLE32(src + 3 * size_t(i)) << 8 | 0xFF);
        for (; i < n; ++i)
            kor::Store32(dst + 4 * size_t(i), LPixelWords::FromBGR(src + 3 * size_t(i)));
        break;
    default:
        for (; i < n; ++i)
        {
            const uint32_t v = kor::LoadLE32(src + 4 * size_t(i));
            kor::Store32(dst + 4 * size_t(i), v << 8 | v >> 24);
        }
        break;
    }
}

// Up to n stored pixels from data[at] to the writer, across rows as needed;
// false when the data or the image ends first.
bool CopyStored(const unsigned char* data, size_t size, size_t& at, uint64_t n, unsigned int pixelBytes,
                const ColorMap* map, RowWriter& out)
{
    while (n > 0 && !out.Done())
    {
        const size_t fit = (size - at) / pixelBytes;
        uint64_t k = uint64_t(out.RowLeft()) < n ? uint64_t(out.RowLeft()) : n;
        if (k > fit)
            k = fit;
        if (k == 0)
            return false;
        ConvertRun(data + at, out.Cursor(), int(k), pixelBytes, map);
        at += size_t(k) * pixelBytes;
        out.Advance(int(k));
        n -= k;
    }
    return n == 0;
}

// Every pixel stored as it is, as far as the data goes.
void DecodeRaw(const unsigned char* data, size_t size, unsigned int pixelBytes, const ColorMap* map, RowWriter& out)
{
    size_t at = 0;
    CopyStored(data, size, at, ~uint64_t(0), pixelBytes, map, out);
}

// Packets until every pixel is written: a header byte h, then for h >= 128
// one value repeated (h & 127) + 1 times, otherwise that many values. A
// packet that passes the last pixel is cut there.
void DecodeRle(const unsigned char* data, size_t size, unsigned int pixelBytes, const ColorMap* map, RowWriter& out)
{
    size_t at = 0;
    while (!out.Done() && at < size)
    {
        const unsigned int h = data[at++];
        const int n = int(h & 0x7F) + 1;
        if (h & 0x80)
        {
            if (size - at < pixelBytes)
                return;
            out.Repeat(PixelWord(data + at, pixelBytes, map), n);
            at += pixelBytes;
        }
        else if (!CopyStored(data, size, at, uint64_t(n), pixelBytes, map, out) && !out.Done())
            return;
    }
}

} // namespace

LLoader_Image_TGA::Header LLoader_Image_TGA::ParseHeader(const unsigned char* b)
{
    Header h;
    h.idLength = b[0];
    h.colorMapType = b[1];
    h.imageType = b[2];
    h.colorMapFirst = kor::LoadLE16(b + 3);
    h.colorMapLength = kor::LoadLE16(b + 5);
    h.colorMapEntrySize = b[7];
    h.width = kor::LoadLE16(b + 12);
    h.height = kor::LoadLE16(b + 14);
    h.pixelDepth = b[16];
    h.descriptor = b[17];
    return h;
}

PIXEL_FORMAT LLoader_Image_TGA::GetFormat(const Header& h)
{
    if (h.imageType == TGA_TYPE_GREY || h.imageType == TGA_TYPE_RLE_GREY)
        return PF_L8;
    const unsigned int bits =
        (h.imageType == TGA_TYPE_MAPPED || h.imageType == TGA_TYPE_RLE_MAPPED) ? h.colorMapEntrySize : h.pixelDepth;
    switch (bits)
    {
    case 15:
    case 16:
        return (h.descriptor & TGA_DESCRIPTOR_ATTRIBUTE_BITS) ? PF_RGBA8 : PF_RGBX8;
    case 32:
        return PF_RGBA8;
    default:
        return PF_RGBX8;
    }
}

bool LLoader_Image_TGA::ReadHeader(kor::IStream_Input& stream, LData_Image& image, Header& header)
{
    unsigned char bytes[HEADER_SIZE];
    if (stream.Serialize(bytes, HEADER_SIZE) != HEADER_SIZE)
    {
        ReportWarning("Can't handle file \"", stream.GetName(), UNSUPPORTED_FORMAT);
        return false;
    }
    header = ParseHeader(bytes);
    ImageData* part = new (std::nothrow) ImageData(int(header.width), int(header.height));
    image.imageData = part;
    if (!part)
        return false;
    image.format = GetFormat(header);
    if (!DepthIsSupported(header.pixelDepth))
    {
        ReportWarning(
            "Can't handle \"", stream.GetName(),
            "\". This tga file uses an unsupported color depth (supported: 8, 15, 16, 24 and 32 bits per pixel).");
        return false;
    }
    // A side of 0 is no image; the size must also fit one pixel array.
    uint64_t bytesNeeded = 0;
    if (!kor::ImageByteCount(header.width, header.height, LImageOrientation::PixelBytes(image.format), bytesNeeded))
    {
        ReportWarning("Can't handle file \"", stream.GetName(), UNSUPPORTED_FORMAT);
        return false;
    }
    return true;
}

bool LLoader_Image_TGA::LoadInfo(kor::IStream_Input& stream, LData_Image& image, uintptr_t)
{
    Header header;
    return ReadHeader(stream, image, header);
}

LLoader_Image_TGA::TypeCheck LLoader_Image_TGA::CheckImageType(kor::IStream_Input& stream, const Header& header)
{
    const unsigned int type = header.imageType;
    if (type == TGA_TYPE_NONE)
    {
        ReportWarning("File \"", stream.GetName(),
                      "\" doesn't contain any image data. There are tga files without image data, but that is usually "
                      "not intended to be like that.");
        return TYPE_NO_IMAGE;
    }
    if (type == TGA_TYPE_RLE_GREY)
    {
        ReportWarning("File \"", stream.GetName(),
                      "\" is a RLE encoded grayscale tga file, which is not supported yet. Please send in the file "
                      "which caused this message to get full mind-blowing support of realistic RLE encoded grayscale "
                      "'TrueVision Graphics Adapter (TM)' files.");
        return TYPE_REFUSED;
    }
    // Indices and grey values are single bytes; true colour has 2 to 4.
    const bool mapped = type == TGA_TYPE_MAPPED || type == TGA_TYPE_RLE_MAPPED;
    const bool grey = type == TGA_TYPE_GREY;
    const bool trueColor = type == TGA_TYPE_TRUE_COLOR || type == TGA_TYPE_RLE_TRUE_COLOR;
    if (!(mapped || grey || trueColor) || ((mapped || grey) && header.pixelDepth != 8) ||
        (trueColor && header.pixelDepth == 8))
    {
        ReportWarning("Can't handle file \"", stream.GetName(), UNSUPPORTED_FORMAT);
        return TYPE_REFUSED;
    }
    return TYPE_DECODE;
}

namespace {

// Bytes per stored pixel: 15-bit colour takes two.
unsigned int StoredPixelBytes(const LLoader_Image_TGA::Header& header)
{
    return header.pixelDepth == 15 ? 2 : header.pixelDepth / 8;
}

// The densest coding is a run-length packet: 128 pixels from one header byte
// and one value. A file that cannot hold even that many packets claims
// memory out of all proportion to itself; shorter cuts of a real file pass.
bool ClaimFitsFile(const LLoader_Image_TGA::Header& header, uint64_t fileBytes)
{
    const uint64_t packets = fileBytes / (1 + StoredPixelBytes(header)) + 1;
    return uint64_t(header.width) * header.height <= packets * MAX_PACKET_PIXELS;
}

// The image ID, then the colour map: read for mapped images (black for every
// index when there is none), skipped and never taken for pixels by the
// others. Returns where the pixels start; 'map' is null for unmapped images.
size_t ReadColorMap(const LLoader_Image_TGA::Header& header, const kor::UStream_Block& file, ColorMap& colorMap,
                    const ColorMap*& map)
{
    const bool mapped = header.imageType == LLoader_Image_TGA::TGA_TYPE_MAPPED ||
                        header.imageType == LLoader_Image_TGA::TGA_TYPE_RLE_MAPPED;
    size_t at = header.idLength;
    map = nullptr;
    if (header.colorMapType == LLoader_Image_TGA::TGA_COLOR_MAP_PRESENT)
    {
        const size_t mapBytes = size_t(header.colorMapLength) * ((header.colorMapEntrySize + 7) / 8);
        if (mapped)
        {
            colorMap.Read(file.At(at) ? file.At(at) : file.Data(), file.Left(at), header.colorMapLength,
                          header.colorMapEntrySize);
            map = &colorMap;
        }
        at += mapBytes;
    }
    if (mapped && !map)
    {
        for (uint32_t& w : colorMap.words)
            w = LPixelWords::OPAQUE_BLACK;
        map = &colorMap;
    }
    return at;
}

} // namespace

bool LLoader_Image_TGA::DecodePixels(const Header& header, const kor::UStream_Block& file, LData_Image& image)
{
    ImageData& part = *image.imageData;
    const size_t pixelBytes = LImageOrientation::PixelBytes(image.format);
    unsigned char* pixels = new (std::nothrow) unsigned char[size_t(part.width) * size_t(part.height) * pixelBytes];
    part.pixels = pixels;
    if (!pixels)
        return false;

    ColorMap colorMap;
    const ColorMap* map = nullptr;
    const size_t at = ReadColorMap(header, file, colorMap, map);
    RowWriter out(part, pixelBytes, (header.descriptor & TGA_DESCRIPTOR_TOP_TO_BOTTOM) == 0);
    const unsigned char* data = file.At(at);
    const size_t size = file.Left(at);
    if (data && size > 0)
    {
        if (header.imageType & TGA_TYPE_RLE)
            DecodeRle(data, size, StoredPixelBytes(header), map, out);
        else
            DecodeRaw(data, size, StoredPixelBytes(header), map, out);
    }
    out.FillRest(image.format);

    if (header.descriptor & TGA_DESCRIPTOR_RIGHT_TO_LEFT)
        LImageOrientation::MirrorRows(part, image.format);
    return true;
}

bool LLoader_Image_TGA::Load(kor::IStream_Input& stream, LData_Image& image, uintptr_t)
{
    Header header;
    if (!ReadHeader(stream, image, header))
        return false;
    const TypeCheck check = CheckImageType(stream, header);
    if (check != TYPE_DECODE)
        return check == TYPE_NO_IMAGE;

    kor::UStream_Block file;
    if (!file.ReadRest(stream, { .limit = kor::CONTAINER_LIMIT }))
        return false;
    if (!ClaimFitsFile(header, file.Size()))
    {
        ReportWarning("Can't handle file \"", stream.GetName(), UNSUPPORTED_FORMAT);
        return false;
    }
    return DecodePixels(header, file, image);
}

bool LLoader_Image_TGA::Save(kor::IStream_Output& stream, LData_Image& image, const LOptions_Image& options)
{
    // Refused before the first byte: nothing to write, a format this writer
    // has no layout for, or a side the 16-bit header fields cannot hold.
    const ImageData* part = image.imageData;
    if (!part || !part->pixels || !CanSave(image.format) || part->width <= 0 || part->height <= 0 ||
        part->width > MAX_SIDE || part->height > MAX_SIDE)
        return false;
    const int format = image.format;

    // The image ID: every present text field followed by a zero byte,
    // cut to the 255 bytes its length byte can count.
    unsigned char id[255];
    size_t idLength = 0;
    for (int i = 0; i < LOptions_Image::TEXT_FIELD_COUNT && idLength < sizeof(id); ++i)
    {
        const kor::UString& text = options.GetTextField(i);
        const int n = text.Length();
        if (n <= 0)
            continue;
        const char* chars = text.GetText();
        for (int k = 0; k <= n && idLength < sizeof(id); ++k)
            id[idLength++] = k < n ? (unsigned char)chars[k] : 0;
    }

    unsigned char header[HEADER_SIZE] = {};
    header[0] = (unsigned char)idLength;
    header[2] = (format == PF_RGBA8 || format == PF_RGBX8) ? TGA_TYPE_TRUE_COLOR : TGA_TYPE_GREY;
    kor::StoreLE16(header + 12, (uint16_t)part->width);
    kor::StoreLE16(header + 14, (uint16_t)part->height);
    header[16] = format == PF_RGBA8 ? 32 : format == PF_RGBX8 ? 24 : 8;
    // Rows top-down; 32-bit pixels carry 8 alpha bits.
    header[17] = format == PF_RGBA8 ? TGA_DESCRIPTOR_TOP_TO_BOTTOM | 8 : TGA_DESCRIPTOR_TOP_TO_BOTTOM;
    if (stream.Serialize(header, HEADER_SIZE) != HEADER_SIZE)
        return false;
    if (idLength && stream.Serialize(id, idLength) != idLength)
        return false;

    const size_t width = size_t(part->width);
    const size_t pixelBytes = LImageOrientation::PixelBytes(format);
    const size_t storedBytes = format == PF_RGBA8 ? 4 : format == PF_RGBX8 ? 3 : 1;
    const size_t total = width * size_t(part->height);
    const unsigned char* src = part->pixels;
    if (storedBytes == 1)
        return stream.Serialize(src, total) == total;

    // Converted in blocks of pixels, each written with one call.
    unsigned char block[3 * 4096 * 4];
    const size_t blockPixels = sizeof(block) / storedBytes;
    for (size_t done = 0; done < total;)
    {
        const size_t n = total - done < blockPixels ? total - done : blockPixels;
        unsigned char* o = block;
        for (size_t i = 0; i < n; ++i, src += pixelBytes)
        {
            const uint32_t w = kor::Load32(src); // R G B A from high to low
            if (storedBytes == 4)
            {
                kor::Store32(o, w >> 8 | w << 24); // bytes B, G, R, A
                o += 4;
            }
            else
            {
                o[0] = (unsigned char)(w >> 8);
                o[1] = (unsigned char)(w >> 16);
                o[2] = (unsigned char)(w >> 24);
                o += 3;
            }
        }
        const size_t bytes = size_t(o - block);
        if (stream.Serialize(block, bytes) != bytes)
            return false;
        done += n;
    }
    return true;
}

bool LLoader_Image_TGA::CanLoad(kor::IStream_Input& stream)
{
    unsigned char bytes[HEADER_SIZE];
    const uint64_t got = kor::PeekBytes(stream, bytes, HEADER_SIZE);
    if (got != HEADER_SIZE)
        return false;
    const Header h = ParseHeader(bytes);
    if (h.colorMapType > TGA_COLOR_MAP_PRESENT || (h.descriptor & TGA_DESCRIPTOR_INTERLEAVE) != 0)
        return false;
    if (!DepthIsSupported(h.pixelDepth))
        return false;
    switch (h.imageType)
    {
    case TGA_TYPE_NONE:
    case TGA_TYPE_MAPPED:
    case TGA_TYPE_TRUE_COLOR:
    case TGA_TYPE_GREY:
    case TGA_TYPE_RLE_MAPPED:
    case TGA_TYPE_RLE_TRUE_COLOR:
    case TGA_TYPE_RLE_GREY:
    case TGA_TYPE_HUFFMAN_MAPPED:
    case TGA_TYPE_HUFFMAN_QUADTREE_MAPPED:
        return true;
    default:
        return false;
    }
}

bool LLoader_Image_TGA::CanSave(int format)
{
    return format == PF_RGBA8 || format == PF_RGBX8 || format == PF_A8 || format == PF_L8;
}

} // namespace rez
