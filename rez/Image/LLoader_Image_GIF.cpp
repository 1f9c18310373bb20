// GIF reader: the file is read in one block, the blocks before the first image
// are walked in memory, its code sub-blocks are joined in place and decoded
// into palette indices, which are then placed on the screen-sized record
// through a colour lookup table (interlaced rows re-ordered, clipped).
#include "rez/Image/LLoader_Image_GIF.h"

#include <cstring>
#include <memory>
#include <new>

#include "kor/Utils/UBytes.h"
#include "kor/Utils/USize.h"
#include "kor/Utils/UStream_Block.h"
#include "kor/Utils/UStream_Steps.h"
#include "rez/LWarning.h"

namespace rez {

namespace {

// The LZW table of GIF holds at most 2^12 codes.
const unsigned MAX_CODES = 4096;
const unsigned MAX_CODE_BITS = 12;
// A minimum code size above 11 leaves no room in the 12-bit table for the
// clear and end codes.
const unsigned MAX_MIN_CODE_SIZE = 11;
// Longest string one code can stand for: one root index plus one index for
// every table entry made since the last clear (fewer than 4096).
const uint64_t MAX_STRING = MAX_CODES;
// Zero bytes behind the joined code data, so the bit reader can always load
// eight bytes at the byte holding its next code.
const size_t CODE_PADDING = 8;
// Room behind the index buffer for the eight-byte copies of the last string.
const size_t INDEX_SLACK = 16;
// Colour of an index that no colour table covers, as PF_RGBX8 (X lowest).
const uint32_t BLACK = 0x000000ffu;

struct Screen
{
    int width;
    int height;
    unsigned char flags;      // bit 7: global colour table, bits 0-2: its size exponent
    unsigned char background; // global colour table entry shown where the image is not
};

struct ImageDescriptor
{
    int left;
    int top;
    int width;
    int height;
    bool interlaced;
    const unsigned char* colourTable; // local table, or null
    unsigned colourCount;
};

bool IsSignature(const unsigned char* b)
{
    return b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8' && (b[4] == '7' || b[4] == '9') && b[5] == 'a';
}

bool ReadHeader(kor::IStream_Input& stream, LData_Image& image, Screen& screen)
{
    unsigned char bytes[7];
    if (stream.Serialize(bytes, 6) != 6 || !IsSignature(bytes))
    {
        ReportWarning("\"", stream.GetName(), "\"  is not a valid gif file");
        return false;
    }
    if (stream.Serialize(bytes, 7) != 7)
        return false;
    screen.width = kor::LoadLE16(bytes);
    screen.height = kor::LoadLE16(bytes + 2);
    screen.flags = bytes[4];
    screen.background = bytes[5];
    // An empty screen has nothing to show; a huge one is refused before any
    // allocation is made for it.
    uint64_t pixelBytes = 0;
    if (!kor::ImageByteCount(screen.width, screen.height, 4, pixelBytes))
        return false;
    ImageData* part = new (std::nothrow) ImageData(screen.width, screen.height);
    image.imageData = part;
    if (!part)
        return false;
    image.format = PF_RGBX8;
    return true;
}

// A bounded walk over the bytes read from the file.
class Cursor
{
public:
    Cursor(unsigned char* begin, unsigned char* end) : m_at(begin), m_end(end) {}

    bool Byte(unsigned& value)
    {
        if (m_at == m_end)
            return false;
        value = *m_at++;
        return true;
    }

    // 'count' bytes at the position, or false when the file ends sooner.
    bool Take(size_t count, unsigned char*& at)
    {
        if (size_t(m_end - m_at) < count)
            return false;
        at = m_at;
        m_at += count;
        return true;
    }

    // Data sub-blocks up to the zero length byte.
    bool SkipSubBlocks()
    {
        unsigned length = 0;
        unsigned char* data = nullptr;
        do
        {
            if (!Byte(length) || !Take(length, data))
                return false;
        } while (length != 0);
        return true;
    }

    // Data sub-blocks joined in place (their length bytes squeezed out), so
    // the code data ends up contiguous at 'begin'; its size goes to 'size'.
    bool JoinSubBlocks(unsigned char*& begin, size_t& size)
    {
        begin = m_at;
        unsigned char* write = m_at;
        unsigned length = 0;
        unsigned char* data = nullptr;
        for (;;)
        {
            if (!Byte(length) || !Take(length, data))
                return false;
            if (length == 0)
                break;
            std::memmove(write, data, length);
            write += length;
        }
        size = size_t(write - begin);
        return true;
    }

private:
    unsigned char* m_at;
    unsigned char* m_end;
};

// Copies a string of 'count' indices that starts 'distance' elements back;
// the source may overlap the destination (a string that repeats itself).
// Byte indices move eight at a time, which may write up to seven past the
// end: the index buffer has slack for that.
KOR_FORCE_INLINE void CopyString(unsigned char* to, size_t distance, unsigned count)
{
    const unsigned char* from = to - distance;
    if (distance >= 8)
    {
        for (unsigned i = 0; i < count; i += 8)
            kor::Store64(to + i, kor::Load64(from + i));
    }
    else
    {
        for (unsigned i = 0; i < count; ++i)
            to[i] = from[i];
    }
}

KOR_FORCE_INLINE void CopyString(uint16_t* to, size_t distance, unsigned count)
{
    const uint16_t* from = to - distance;
    for (unsigned i = 0; i < count; ++i)
        to[i] = from[i];
}

// GIF's variable-length LZW, codes least significant bit first. Every string
// the table knows has already been written once, so an entry is kept as the
// position and length of that earlier copy and decoding a code is one copy
// within the output. Returns the number of indices written (at most 'limit');
// decoding stops at the end code, at an invalid code, when the data runs out
// or when 'limit' is reached.
template <typename Index>
size_t DecodeLzw(const unsigned char* code, size_t codeBytes, unsigned minSize, Index* out, size_t limit)
{
    const unsigned clear = 1u << minSize;
    const unsigned end = clear + 1;
    uint32_t position[MAX_CODES];
    uint16_t length[MAX_CODES];

    unsigned size = minSize + 1;
    unsigned mask = (1u << size) - 1;
    unsigned next = clear + 2;
    bool haveLast = false;
    size_t lastPosition = 0;
    unsigned lastLength = 0;

    const uint64_t totalBits = uint64_t(codeBytes) * 8;
    uint64_t bit = 0;
    size_t written = 0;
    while (written < limit && bit + size <= totalBits)
    {
        const unsigned c = unsigned(kor::LoadLE64(code + (bit >> 3)) >> (bit & 7)) & mask;
        bit += size;
        if (c == clear)
        {
            size = minSize + 1;
            mask = (1u << size) - 1;
            next = clear + 2;
            haveLast = false;
            continue;
        }
        if (c == end)
            break;
        // The entry the previous code started: its string and the first index
        // of this one. Made before this code is looked up, so a code naming
        // the entry being made (a string that repeats itself) finds it.
        if (haveLast && next < MAX_CODES)
        {
            position[next] = uint32_t(lastPosition);
            length[next] = uint16_t(lastLength + 1);
            ++next;
        }
        unsigned count = 1;
        if (c < clear)
            out[written] = Index(c);
        else if (c < next && haveLast)
        {
            count = length[c];
            if (count > limit - written)
                count = unsigned(limit - written);
            CopyString(out + written, written - position[c], count);
        }
        else
            break;
        lastPosition = written;
        lastLength = count;
        haveLast = true;
        written += count;
        // The code size grows once the next free code no longer fits it.
        if (next >= (1u << size) && size < MAX_CODE_BITS)
        {
            ++size;
            mask = (1u << size) - 1;
        }
    }
    return written;
}

// Image rows in the order an interlaced image stores them: four passes
// starting at rows 0, 4, 2, 1 with steps 8, 8, 4, 2.
class RowOrder
{
public:
    RowOrder(int height, bool interlaced) : m_height(height), m_interlaced(interlaced), m_pass(0), m_row(0) {}

    int Row() const { return m_row; }

    void Advance()
    {
        if (!m_interlaced)
        {
            ++m_row;
            return;
        }
        static const int start[4] = { 0, 4, 2, 1 };
        static const int step[4] = { 8, 8, 4, 2 };
        m_row += step[m_pass];
        while (m_row >= m_height && m_pass < 3)
        {
            ++m_pass;
            m_row = start[m_pass];
        }
    }

private:
    int m_height;
    bool m_interlaced;
    int m_pass;
    int m_row;
};

// Places 'count' decoded indices (stored rows of the image in order) on the
// screen at the image's position, clipped to the screen.
template <typename Index>
void PlaceImage(const Index* indices, size_t count, const ImageDescriptor& desc, const uint32_t* colours,
                unsigned char* pixels, const Screen& screen)
{
    if (desc.left >= screen.width || desc.width == 0)
        return;
    const int visible = desc.width < screen.width - desc.left ? desc.width : screen.width - desc.left;
    const size_t fullRows = count / size_t(desc.width);
    const size_t lastRow = count % size_t(desc.width);
    RowOrder order(desc.height, desc.interlaced);
    for (size_t r = 0; r <= fullRows && r < size_t(desc.height); ++r, order.Advance())
    {
        const int columns = r < fullRows ? visible : (int(lastRow) < visible ? int(lastRow) : visible);
        const int y = desc.top + order.Row();
        if (columns == 0 || y >= screen.height)
            continue;
        const Index* from = indices + r * size_t(desc.width);
        unsigned char* to = pixels + (size_t(y) * size_t(screen.width) + size_t(desc.left)) * 4;
        for (int x = 0; x < columns; ++x)
            kor::Store32(to + size_t(x) * 4, colours[from[x]]);
    }
}

void FillScreen(unsigned char* pixels, const Screen& screen, uint32_t colour)
{
    const size_t count = size_t(screen.width) * size_t(screen.height);
    for (size_t i = 0; i < count; ++i)
        kor::Store32(pixels + i * 4, colour);
}

// Lookup of every root index: the table's colours, black beyond it.
void BuildColours(const unsigned char* table, unsigned tableCount, uint32_t* colours, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
    {
        if (table && i < tableCount)
        {
            const unsigned char* rgb = table + i * 3;
            colours[i] = 0xffu | uint32_t(rgb[2]) << 8 | uint32_t(rgb[1]) << 16 | uint32_t(rgb[0]) << 24;
        }
        else
            colours[i] = BLACK;
    }
}

// Decodes the image's codes and places them; the screen was not filled yet.
template <typename Index>
bool DecodeAndPlace(const unsigned char* code, size_t codeBytes, unsigned minSize, const ImageDescriptor& desc,
                    const unsigned char* table, unsigned tableCount, uint32_t background, unsigned char* pixels,
                    const Screen& screen)
{
    // No more indices than the data can stand for: every code takes at least
    // minSize + 1 bits and stands for at most MAX_STRING indices, so a small
    // file that claims a huge image does not get a huge buffer.
    uint64_t limit = uint64_t(desc.width) * uint64_t(desc.height);
    uint64_t possible = 0;
    if (kor::CheckedMul(uint64_t(codeBytes) * 8 / (minSize + 1), MAX_STRING, possible) && possible < limit)
        limit = possible;
    uint64_t bufferBytes = 0;
    if (!kor::CheckedSize(limit + INDEX_SLACK, sizeof(Index), 1, bufferBytes))
        return false;
    const std::unique_ptr<Index[]> indices(new (std::nothrow) Index[size_t(limit + INDEX_SLACK)]);
    if (!indices)
        return false;
    const size_t count = DecodeLzw(code, codeBytes, minSize, indices.get(), size_t(limit));

    // The screen needs its background where the image leaves it uncovered.
    const bool covers = desc.left == 0 && desc.top == 0 && desc.width >= screen.width && desc.height >= screen.height;
    if (!covers || count < uint64_t(desc.width) * uint64_t(desc.height))
        FillScreen(pixels, screen, background);

    uint32_t colours[1u << MAX_MIN_CODE_SIZE];
    BuildColours(table, tableCount, colours, 1u << minSize);
    PlaceImage(indices.get(), count, desc, colours, pixels, screen);
    return true;
}

// A colour table when the flags byte says there is one (bit 7; bits 0-2
// the size exponent); false when the file ends inside it.
bool ReadColourTable(Cursor& cursor, unsigned flags, const unsigned char*& table, unsigned& count)
{
    table = nullptr;
    count = 0;
    if (!(flags & 0x80))
        return true;
    unsigned char* at = nullptr;
    count = 2u << (flags & 7);
    if (!cursor.Take(size_t(count) * 3, at))
        return false;
    table = at;
    return true;
}

// Extensions (graphic control, comments, application data) are passed over
// up to the image separator; any other block fails the file.
bool SkipToImage(Cursor& cursor)
{
    unsigned introducer = 0;
    for (;;)
    {
        if (!cursor.Byte(introducer))
            return false;
        if (introducer == 0x2c)
            return true;
        unsigned label = 0;
        if (introducer != 0x21 || !cursor.Byte(label) || !cursor.SkipSubBlocks())
            return false;
    }
}

// The image descriptor after its separator, with the local colour table.
bool ReadImageDescriptor(Cursor& cursor, ImageDescriptor& desc)
{
    unsigned char* fields = nullptr;
    if (!cursor.Take(9, fields))
        return false;
    desc.left = kor::LoadLE16(fields);
    desc.top = kor::LoadLE16(fields + 2);
    desc.width = kor::LoadLE16(fields + 4);
    desc.height = kor::LoadLE16(fields + 6);
    desc.interlaced = (fields[8] & 0x40) != 0;
    return ReadColourTable(cursor, fields[8], desc.colourTable, desc.colourCount);
}

// The minimum code size and the image's code sub-blocks joined in place,
// with CODE_PADDING zero bytes behind them.
bool ReadCodeData(Cursor& cursor, unsigned& minSize, unsigned char*& code, size_t& codeBytes)
{
    if (!cursor.Byte(minSize) || minSize > MAX_MIN_CODE_SIZE)
        return false;
    if (!cursor.JoinSubBlocks(code, codeBytes))
        return false;
    // Joining freed at least one length byte per block and the buffer has
    // CODE_PADDING bytes more than the file: the padding always fits.
    std::memset(code + codeBytes, 0, CODE_PADDING);
    return true;
}

} // namespace

bool LLoader_Image_GIF::LoadInfo(kor::IStream_Input& stream, LData_Image& image, uintptr_t)
{
    Screen screen;
    return ReadHeader(stream, image, screen);
}

bool LLoader_Image_GIF::Load(kor::IStream_Input& stream, LData_Image& image, uintptr_t)
{
    Screen screen;
    if (!ReadHeader(stream, image, screen))
        return false;

    // The rest of the file in one read; blocks are walked in memory.
    kor::UStream_Block file;
    if (!file.ReadRest(stream, { .padding = CODE_PADDING, .writable = true }))
        return false;
    Cursor cursor(file.Writable(), file.Writable() + file.Size());

    const unsigned char* globalTable = nullptr;
    unsigned globalCount = 0;
    ImageDescriptor desc;
    unsigned minSize = 0;
    unsigned char* code = nullptr;
    size_t codeBytes = 0;
    if (!ReadColourTable(cursor, screen.flags, globalTable, globalCount) || !SkipToImage(cursor) ||
        !ReadImageDescriptor(cursor, desc) || !ReadCodeData(cursor, minSize, code, codeBytes))
        return false;

    // The header check passed this count; without it the array would be empty.
    uint64_t pixelBytes = 0;
    if (!kor::ImageByteCount(screen.width, screen.height, 4, pixelBytes))
        return false;
    unsigned char* pixels = new (std::nothrow) unsigned char[size_t(pixelBytes)];
    image.imageData->pixels = pixels;
    if (!pixels)
        return false;

    // The image's own table is its palette; without one the global table is.
    const unsigned char* table = desc.colourTable ? desc.colourTable : globalTable;
    const unsigned tableCount = desc.colourTable ? desc.colourCount : globalCount;
    uint32_t background = BLACK;
    if (globalTable && screen.background < globalCount)
        BuildColours(globalTable + size_t(screen.background) * 3, 1, &background, 1);
    if (minSize <= 8)
        return DecodeAndPlace<unsigned char>(code, codeBytes, minSize, desc, table, tableCount, background, pixels,
                                             screen);
    // Root codes above 255 do not fit a byte; they are beyond every table.
    return DecodeAndPlace<uint16_t>(code, codeBytes, minSize, desc, table, tableCount, background, pixels, screen);
}

bool LLoader_Image_GIF::Save(kor::IStream_Output&, LData_Image&, const LOptions_Image&)
{
    return false;
}

bool LLoader_Image_GIF::CanLoad(kor::IStream_Input& stream)
{
    unsigned char bytes[6];
    const uint64_t got = kor::PeekBytes(stream, bytes, 6);
    return got == 6 && IsSignature(bytes);
}

bool LLoader_Image_GIF::CanSave(int)
{
    return false;
}

} // namespace rez
