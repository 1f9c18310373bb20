// What PNG and JNG share: the chunk framing with its CRCs, the header-chunk
// procedure, the walk over the chunks after it, and the coding of the
// zlib-wrapped, filtered image data (decoding with Adam7 and conversion into
// the record's pixel formats; encoding with Paeth filtering into one IDAT).
// The base holds no data; its routines are shared by the PNG and JNG loaders.
#pragma once

#include <cstddef>

#include "kor/Utils/IStream.h"
#include "kor/Utils/UArray.h"
#include "kor/Utils/UBaseString.h"
#include "rez/Image/LData_Image.h"

namespace rez {

// The decoded contents of an IHDR chunk (or the alpha fields of a JHDR).
struct PngHeader
{
    unsigned int width;
    unsigned int height;
    unsigned char bitDepth;
    unsigned char colorType; // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    unsigned char compressionMethod;
    unsigned char filterMethod;
    unsigned char interlaceMethod; // 0 none, 1 Adam7
};

// One chunk inside a buffer; data points at the chunk's data bytes.
struct PngChunk
{
    unsigned int length;
    unsigned int type;
    const unsigned char* data;
};

// Walks the chunks of a buffer. Next fails (without a message) when the next
// chunk's header, data or CRC would run past the end of the buffer.
class PngChunkWalker
{
public:
    PngChunkWalker(const unsigned char* data, size_t size) : m_data(data), m_size(size), m_offset(0) {}

    bool Next(PngChunk& chunk);

private:
    const unsigned char* m_data;
    size_t m_size;
    size_t m_offset;
};

// The data of the chunks of one kind (IDAT, JDAT, JDAA) in file order, as the
// decoders want it in one piece: a pointer into the walked buffer while there
// is one chunk, a joined copy once there are more. Add fails (and the gather
// keeps what it had) when the joined data would outgrow one container.
class PngChunkGather
{
public:
    PngChunkGather() : m_first(nullptr), m_firstSize(0), m_count(0) {}

    bool Add(const PngChunk& chunk);

    // Room for the joined data of every chunk of 'type' before the first
    // 'endType' chunk of a buffer, taken once when there are several (a
    // walk over the chunk headers alone). Data that would pass one
    // container reserves nothing (Add then refuses it).
    void Reserve(const unsigned char* data, size_t size, unsigned int type, unsigned int endType);

    // Null and 0 while nothing was gathered.
    const unsigned char* Data() const { return m_count > 1 ? m_joined.GetData() : m_first; }
    size_t Size() const { return m_count > 1 ? size_t(m_joined.Num()) : m_firstSize; }

private:
    bool Append(const unsigned char* data, size_t size);

    const unsigned char* m_first;
    size_t m_firstSize;
    int m_count;
    kor::UArray<unsigned char> m_joined;
};

class LLoader_Image_PNG_Base
{
public:
    virtual ~LLoader_Image_PNG_Base() {}

    // Chunk types as big-endian values of their four ASCII bytes.
    enum CHUNK_TYPE : unsigned int
    {
        CHUNK_IHDR = 0x49484452,
        CHUNK_PLTE = 0x504C5445,
        CHUNK_IDAT = 0x49444154,
        CHUNK_IEND = 0x49454E44,
        CHUNK_tEXt = 0x74455874,
        CHUNK_JHDR = 0x4A484452,
        CHUNK_JDAT = 0x4A444154,
        CHUNK_JDAA = 0x4A444141,
        CHUNK_JSEP = 0x4A534550
    };

    static const unsigned char PNG_SIGNATURE[8];
    static const unsigned char JNG_SIGNATURE[8];

    static unsigned int ReadBigEndian32(const unsigned char* p)
    {
        return (unsigned int)p[0] << 24 | (unsigned int)p[1] << 16 | (unsigned int)p[2] << 8 | p[3];
    }
    static void WriteBigEndian32(unsigned char* p, unsigned int v)
    {
        p[0] = (unsigned char)(v >> 24);
        p[1] = (unsigned char)(v >> 16);
        p[2] = (unsigned char)(v >> 8);
        p[3] = (unsigned char)v;
    }

    // CRC-32 of a chunk: over the four type bytes, then the data.
    static unsigned int ChunkCrc(unsigned int type, const unsigned char* data, unsigned int length);

    // True when the CRC stored after a chunk's data matches its type and data.
    static bool ChunkCrcMatches(const PngChunk& chunk)
    {
        return ChunkCrc(chunk.type, chunk.data, chunk.length) == ReadBigEndian32(chunk.data + chunk.length);
    }

    // The header-chunk procedure: signature (8 bytes), chunk header whose type
    // must be headerType, then dataSize data bytes and the CRC in one read,
    // checked against the CRC over type and data. formatName ("png", "jng")
    // and the type's letters make the messages, e.g. "Can't handle \"NAME\".
    // This is not a png file". On success data holds the raw header bytes.
    static bool ReadHeaderChunk(kor::IStream_Input& stream, const unsigned char signature[8], const char* formatName,
                                unsigned int headerType, unsigned char* data, unsigned int dataSize);

    // The one image-size rule of PNG and JNG: neither side 0 nor above
    // 2^31 - 1 (the record's sizes are signed), the pixel array of
    // bytesPerPixel a pixel within one container, and, for an image that
    // arrives as filtered rows of codedBitsPerPixel (0: none, a JPEG stream),
    // those rows with their margin within one container too.
    static bool ImageSizeIsUsable(unsigned int width, unsigned int height, unsigned int bytesPerPixel,
                                  unsigned int codedBitsPerPixel);

    // True when the inflated rows of a width x height image of bitsPerPixel
    // fit one container with a margin of 8 bytes a row: the filter byte, and
    // the extra filter bytes and partial bytes of Adam7's pass rows (fewer
    // than 7 a row on average), so no interlaced layout can pass the limit.
    static bool FilteredRowsFit(unsigned int width, unsigned int height, unsigned int bitsPerPixel);

    // "File \"NAME\" is corrupt. It uses an invalid image size".
    static void ReportInvalidImageSize(const kor::UString& streamName);

    // "File \"NAME\" is corrupt. It uses an unknown color type".
    static void ReportUnknownColorType(const kor::UString& streamName);

    // Decodes 13 IHDR bytes (big-endian fields).
    static PngHeader ParseHeader(const unsigned char* data);

    // The record format the decoder produces for a colour type and bit depth,
    // or PF_NONE for a combination PNG does not allow.
    static PIXEL_FORMAT GetDecodedFormat(unsigned int colorType, unsigned int bitDepth);

    // Bits of one pixel in the filtered rows: bit depth x samples (grey and
    // palette 1, grey with alpha 2, RGB 3, RGB with alpha 4).
    static unsigned int GetCodedBitsPerPixel(unsigned int colorType, unsigned int bitDepth);

    // Decodes the gathered image data (zlib header, Deflate, unfiltering,
    // Adam7, conversion) into a new pixel array of the record's part, in the
    // record's format. palette points at the PLTE data (3 bytes per entry)
    // or is null; palette indices beyond it read as black.
    static bool DecodeImageData(const PngHeader& header, const unsigned char* data, unsigned int size,
                                const kor::UString& streamName, const unsigned char* palette, unsigned int paletteSize,
                                LData_Image& image);

    // Undoes one row's filter in place: filter is the row's filter byte,
    // filterUnit the distance to the "left" byte (1, 2, 3, 4, 6 or 8), prev
    // the unfiltered previous row of the same pass (zeros for the first row),
    // n the row's bytes. Filter types above 4 leave the row unchanged.
    static void UnfilterRow(unsigned int filterUnit, unsigned int filter, unsigned char* row, const unsigned char* prev,
                            size_t n);

    // Undoes the filters of two consecutive rows of one pass in place: row0
    // (filter0) against prev, then row1 (filter1) against row0, both n
    // bytes. Two Paeth rows of wider pixels are undone side by side.
    static void UnfilterRowPair(unsigned int filterUnit, unsigned int filter0, unsigned int filter1,
                                unsigned char* row0, unsigned char* row1, const unsigned char* prev, size_t n);

    // Writes one chunk: length and type in one write, the data, the CRC.
    static void WriteChunk(kor::IStream_Output& stream, unsigned int type, const unsigned char* data,
                           unsigned int length);

    // One IDAT chunk with the whole image (Paeth filter, zlib wrapper).
    // False for a pixel format it does not handle.
    static bool EncodeImageData(kor::IStream_Output& stream, LData_Image& image);

    // One tEXt chunk holding the text block of the present text fields.
    static void WriteTextChunk(kor::IStream_Output& stream, const LOptions_Image& options);

    static void WriteEndChunk(kor::IStream_Output& stream);
};

} // namespace rez
