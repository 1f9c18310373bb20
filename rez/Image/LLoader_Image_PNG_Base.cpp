// Chunk framing shared by PNG and JNG: the header-chunk procedure with its
// three messages, the bounded chunk walk, and the chunk writers.
#include "rez/Image/LLoader_Image_PNG_Base.h"

#include <cstring>

#include "kor/Utils/UCompressor.h"
#include "kor/Utils/USize.h"
#include "rez/LWarning.h"

namespace rez {

// Turns a byte stream into chunks and chunks back into bytes. On reading, ReadHeaderChunk consumes
// the signature and the first chunk from the stream, ParseHeader splits that chunk's data into
// fields, and the format and size helpers decide whether the image can be held. PngChunkWalker
// then steps through the remaining bytes in memory, and PngChunkGather collects the data of chosen
// chunks. Both hand out pointers into the caller's buffer, so it must outlive them. The walker
// does not check CRCs; a caller such as Load does that itself. On writing, WriteChunk adds the
// length, type and CRC around the data.
const unsigned char LLoader_Image_PNG_Base::PNG_SIGNATURE[8] = { 137, 80, 78, 71, 13, 10, 26, 10 };
const unsigned char LLoader_Image_PNG_Base::JNG_SIGNATURE[8] = { 139, 74, 78, 71, 13, 10, 26, 10 };

// On false, neither the offset nor the chunk has changed. The offset test comes before the
// subtraction because the unsigned difference would wrap.
bool PngChunkWalker::Next(PngChunk& chunk)
{
    // Header (8) + data + CRC (4) must lie inside the buffer; sizes are
    // compared in 64 bits so a length near 2^32 cannot wrap.
    if (m_offset > m_size || m_size - m_offset < 12)
        return false;
    const unsigned char* p = m_data + m_offset;
    const unsigned long long length = LLoader_Image_PNG_Base::ReadBigEndian32(p);
    if ((unsigned long long)(m_size - m_offset) < 12 + length)
        return false;
    chunk.length = (unsigned int)length;
    chunk.type = LLoader_Image_PNG_Base::ReadBigEndian32(p + 4);
    chunk.data = p + 8;
    // The length counts only the data, so 13 data bytes move the offset by 25.
    m_offset += size_t(12 + length);
    return true;
}

// The first chunk is only remembered by pointer. The second makes both be copied into m_joined,
// and later ones are appended there.
bool PngChunkGather::Add(const PngChunk& chunk)
{
    if (m_count == 0)
    {
        m_first = chunk.data;
        m_firstSize = chunk.length;
    }
    else
    {
        if (m_count == 1 && !Append(m_first, m_firstSize))
            return false;
        if (!Append(chunk.data, chunk.length))
        {
            // Drops the copy of the first chunk made just above. The count is still 1, so the
            // gather again stands for that one chunk, and another Add would not store it twice.
            if (m_count == 1)
                m_joined.Empty();
            return false;
        }
    }
    ++m_count;
    return true;
}

// Walks the chunks once before any Add, summing lengths up to the end chunk. A single match needs
// no room because it is used in place. A total that does not fit reserves nothing and leaves the
// refusal to Append.
void PngChunkGather::Reserve(const unsigned char* data, size_t size, unsigned int type, unsigned int endType)
{
    uint64_t total = 0;
    int count = 0;
    PngChunkWalker walker(data, size);
    PngChunk chunk;
    while (walker.Next(chunk) && chunk.type != endType)
        if (chunk.type == type)
        {
            total += chunk.length;
            ++count;
        }
    if (count > 1 && kor::FitsContainer(total) && total > uint64_t(m_joined.Max()))
        m_joined.SetMax(int(total));
}

bool PngChunkGather::Append(const unsigned char* data, size_t size)
{
    if (size == 0)
        return true;
    // Tested before the array grows, so a refusal leaves m_joined as it was and the casts to int
    // below keep their value.
    if (!kor::FitsContainer(uint64_t(m_joined.Num()) + size))
        return false;
    const int at = m_joined.AddUninitialized(int(size));
    memcpy(m_joined.GetData() + at, data, size);
    return true;
}

bool LLoader_Image_PNG_Base::ImageSizeIsUsable(unsigned int width, unsigned int height, unsigned int bytesPerPixel,
                                               unsigned int codedBitsPerPixel)
{
    uint64_t bytes = 0;
    if (width > kor::INDEX_LIMIT || height > kor::INDEX_LIMIT ||
        !kor::ImageByteCount(width, height, bytesPerPixel, bytes))
        return false;
    // Zero coded bits skips the check on the filtered rows and leaves only the decoded size to be
    // judged.
    return codedBitsPerPixel == 0 || FilteredRowsFit(width, height, codedBitsPerPixel);
}

bool LLoader_Image_PNG_Base::FilteredRowsFit(unsigned int width, unsigned int height, unsigned int bitsPerPixel)
{
    uint64_t bits = 0, rows = 0;
    if (!kor::CheckedMul(width, bitsPerPixel, bits))
        return false;
    // Rounds up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes. The 8 added below
    // covers the filter byte before each row, with some to spare, making 10 for that row.
    const uint64_t rowBytes = (bits + 7) / 8;
    return kor::CheckedSize(rowBytes + 8, height, 1, rows);
}

void LLoader_Image_PNG_Base::ReportInvalidImageSize(const kor::UString& streamName)
{
    ReportWarning("File \"", streamName, "\" is corrupt. It uses an invalid image size");
}

void LLoader_Image_PNG_Base::ReportUnknownColorType(const kor::UString& streamName)
{
    ReportWarning("File \"", streamName, "\" is corrupt. It uses an unknown color type");
}

// The CRC covers the type and the data but not the length. The type goes back to big-endian bytes
// first, so the sum runs over the bytes as they lie in the file.
unsigned int LLoader_Image_PNG_Base::ChunkCrc(unsigned int type, const unsigned char* data, unsigned int length)
{
    unsigned char typeBytes[4];
    WriteBigEndian32(typeBytes, type);
    unsigned int crc = kor::Crc32(0, 4, typeBytes);
    if (length)
        crc = kor::Crc32(crc, length, data);
    return crc;
}

// Success leaves the stream just past the header's CRC, 33 bytes on for a 13-byte IHDR, and only
// then is data written.
bool LLoader_Image_PNG_Base::ReadHeaderChunk(kor::IStream_Input& stream, const unsigned char signature[8],
                                             const char* formatName, unsigned int headerType, unsigned char* data,
                                             unsigned int dataSize)
{
    char typeText[5];
    unsigned char typeBytes[4];
    WriteBigEndian32(typeBytes, headerType);
    memcpy(typeText, typeBytes, 4);
    typeText[4] = 0;

    unsigned char bytes[8];
    if (stream.Serialize(bytes, 8) != 8 || memcmp(bytes, signature, 8) != 0)
    {
        kor::UString suffix = "\". This is not a ";
        suffix.Append(formatName);
        suffix.Append(" file");
        ReportWarning("Can't handle \"", stream.GetName(), suffix.GetText());
        return false;
    }

    if (stream.Serialize(bytes, 8) != 8 || ReadBigEndian32(bytes + 4) != headerType)
    {
        kor::UString suffix = "\" is corrupt. The first chunk in a ";
        suffix.Append(formatName);
        suffix.Append(" file must be the ");
        suffix.Append(typeText);
        suffix.Append(" chunk");
        ReportWarning("File \"", stream.GetName(), suffix.GetText());
        return false;
    }

    // Data and CRC in one read; a short read cannot match the CRC.
    unsigned char record[64];
    // The record also holds the 4 CRC bytes, so at most 60 data bytes fit. A larger request fails
    // without a warning.
    if (dataSize > sizeof(record) - 4)
        return false;
    const unsigned long long got = stream.Serialize(record, dataSize + 4);
    if (got != dataSize + 4ull || ChunkCrc(headerType, record, dataSize) != ReadBigEndian32(record + dataSize))
    {
        kor::UString suffix = "\" is corrupt. CRC failed in ";
        suffix.Append(typeText);
        suffix.Append(" chunk");
        ReportWarning("File \"", stream.GetName(), suffix.GetText());
        return false;
    }
    memcpy(data, record, dataSize);
    return true;
}

PngHeader LLoader_Image_PNG_Base::ParseHeader(const unsigned char* data)
{
    PngHeader header;
    header.width = ReadBigEndian32(data);
    header.height = ReadBigEndian32(data + 4);
    header.bitDepth = data[8];
    header.colorType = data[9];
    header.compressionMethod = data[10];
    header.filterMethod = data[11];
    header.interlaceMethod = data[12];
    return header;
}

// Palette images decode to colour, grey below 8 bits widens to PF_L8, 16-bit grey with alpha drops
// to PF_LA8, and 16-bit colour gains an alpha channel. PF_NONE marks a pair that is not accepted.
PIXEL_FORMAT LLoader_Image_PNG_Base::GetDecodedFormat(unsigned int colorType, unsigned int bitDepth)
{
    switch (colorType)
    {
    case 0:
        if (bitDepth == 16)
            return PF_L16;
        return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 ? PF_L8 : PF_NONE;
    case 2:
        return bitDepth == 16 ? PF_RGBA16 : bitDepth == 8 ? PF_RGBX8 : PF_NONE;
    case 3:
        return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 ? PF_RGBX8 : PF_NONE;
    case 4:
        return bitDepth == 8 || bitDepth == 16 ? PF_LA8 : PF_NONE;
    case 6:
        return bitDepth == 16 ? PF_RGBA16 : bitDepth == 8 ? PF_RGBA8 : PF_NONE;
    default:
        return PF_NONE;
    }
}

// Measures the pixel as stored in the file, not as decoded: type 2 at 16 bits gives 48, a 4-bit
// palette index gives 4.
unsigned int LLoader_Image_PNG_Base::GetCodedBitsPerPixel(unsigned int colorType, unsigned int bitDepth)
{
    const unsigned int samples = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
    return bitDepth * samples;
}

void LLoader_Image_PNG_Base::WriteChunk(kor::IStream_Output& stream, unsigned int type, const unsigned char* data,
                                        unsigned int length)
{
    unsigned char head[8];
    WriteBigEndian32(head, length);
    WriteBigEndian32(head + 4, type);
    stream.Serialize(head, 8);
    if (length)
        stream.Serialize(data, length);
    unsigned char crc[4];
    WriteBigEndian32(crc, ChunkCrc(type, data, length));
    stream.Serialize(crc, 4);
}

// With no field set this would still write an empty chunk, so Save calls it only when text is
// present.
void LLoader_Image_PNG_Base::WriteTextChunk(kor::IStream_Output& stream, const LOptions_Image& options)
{
    // keyword, 0, text, 0 for every present field, in field order.
    kor::UArray<unsigned char> block;
    for (int i = 0; i < LOptions_Image::TEXT_FIELD_COUNT; ++i)
    {
        const kor::UString& text = options.GetTextField(i);
        if (text.Length() <= 0)
            continue;
        const char* keyword = LOptions_Image::GetTextKeyword(i);
        const int keywordLength = int(strlen(keyword));
        // The 2 extra bytes are the zeros: a 5-byte keyword with 3 bytes of text adds 10. The
        // pointer is taken after growing, since growth may move the block.
        const int at = block.AddUninitialized(keywordLength + text.Length() + 2);
        unsigned char* p = block.GetData() + at;
        memcpy(p, keyword, size_t(keywordLength));
        p[keywordLength] = 0;
        memcpy(p + keywordLength + 1, text.GetText(), size_t(text.Length()));
        p[keywordLength + 1 + text.Length()] = 0;
    }
    WriteChunk(stream, CHUNK_tEXt, block.GetData(), (unsigned int)block.Num());
}

// Load decodes only on reaching this chunk, so it has to follow the image data.
void LLoader_Image_PNG_Base::WriteEndChunk(kor::IStream_Output& stream)
{
    WriteChunk(stream, CHUNK_IEND, nullptr, 0);
}

} // namespace rez
