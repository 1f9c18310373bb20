// Reading one ZIP entry into memory. The central directory is found by a backward
// search for the end record (no limit on the comment, offset 0 never accepted),
// loaded into a table keyed by the stored names, and the entry is read stored or
// inflated. Every size, offset and count from the archive is checked against the
// source before it is used; a stored entry cut short by the end of the file reads
// as zeros up to its recorded size. Archives met on the way to a nested entry are
// temporaries: their stored entries are windows onto the bytes they lie in, and
// only the entry finally asked for is copied out (once) for the returned stream.
#include "kor/Utils/UStream_Archive.h"

#include "kor/CoreServices/Interfaces/ICoreServices.h"
#include "kor/CoreServices/Interfaces/ULogMessage.h"
#include "kor/Utils/UBytes.h"
#include "kor/Utils/UCompressor.h"
#include "kor/Utils/USize.h"
#include "kor/Utils/UStream_Steps.h"

#include <cstring>
#include <memory>
#include <new>

namespace kor {

namespace {

const unsigned int kEndRecordSize = 22;
const unsigned int kCentralHeaderSize = 46;
const unsigned int kLocalHeaderSize = 30;
// Sources are moved and read in steps below 2^31 (MoveTo, ReadInSteps): the
// Windows file streams refuse single requests of 2^31 bytes or more.
// The window of the buffered reader; the end record search reads blocks of it.
const unsigned int kWindow = 64 * 1024;

unsigned int ReadLE16(const unsigned char* p)
{
    return LoadLE16(p);
}

unsigned int ReadLE32(const unsigned char* p)
{
    return LoadLE32(p);
}

// Reads the source at absolute offsets. Small reads go through a window so the
// directory walk does not seek for every record.
class SourceReader
{
public:
    explicit SourceReader(IStream_Input& source)
        : m_source(source), m_size(source.GetSize()), m_windowStart(0), m_windowLength(0)
    {}

    unsigned __int64 GetSize() const { return m_size; }

    // Bytes available from offset to the end of the source.
    unsigned __int64 Available(unsigned __int64 offset) const { return offset < m_size ? m_size - offset : 0; }

    // Copies up to 'count' bytes at 'offset' into 'buffer'; returns how many.
    unsigned __int64 Read(unsigned __int64 offset, void* buffer, unsigned __int64 count)
    {
        if (count > Available(offset))
            count = Available(offset);
        if (count == 0)
            return 0;
        if (count <= kWindow)
        {
            if (offset < m_windowStart || offset + count > m_windowStart + m_windowLength)
                Fill(offset);
            const unsigned __int64 inside = offset - m_windowStart;
            const unsigned __int64 n = count < m_windowLength - inside ? count : m_windowLength - inside;
            memcpy(buffer, m_window + inside, size_t(n));
            return n;
        }
        return Direct(offset, buffer, count);
    }

private:
    void Fill(unsigned __int64 offset)
    {
        const unsigned __int64 available = Available(offset);
        m_windowStart = offset;
        m_windowLength = Direct(offset, m_window, available < kWindow ? available : kWindow);
    }

    unsigned __int64 Direct(unsigned __int64 offset, void* buffer, unsigned __int64 count)
    {
        MoveTo(m_source, offset);
        return ReadInSteps(m_source, buffer, count);
    }

    IStream_Input& m_source;
    unsigned __int64 m_size;
    unsigned __int64 m_windowStart;
    unsigned __int64 m_windowLength;
    unsigned char m_window[kWindow];
};

// The stream position is put back when a reading step ends, whatever happens.
class PositionKeeper
{
public:
    explicit PositionKeeper(IStream_Input& source) : m_source(source), m_position(source.GetPosition()) {}
    ~PositionKeeper() { MoveTo(m_source, m_position); }
    PositionKeeper(const PositionKeeper&) = delete;
    PositionKeeper& operator=(const PositionKeeper&) = delete;

private:
    IStream_Input& m_source;
    unsigned __int64 m_position;
};

ZIP_CENTRAL_DIRECTORY_FILE_HEADER DecodeCentralHeader(const unsigned char* p)
{
    ZIP_CENTRAL_DIRECTORY_FILE_HEADER h;
    h.m_signature = ReadLE32(p + 0);
    h.m_versionMadeBy = (unsigned short)ReadLE16(p + 4);
    h.m_versionNeeded = (unsigned short)ReadLE16(p + 6);
    h.m_flags = (unsigned short)ReadLE16(p + 8);
    h.m_compressionMethod = (unsigned short)ReadLE16(p + 10);
    h.m_modificationTime = (unsigned short)ReadLE16(p + 12);
    h.m_modificationDate = (unsigned short)ReadLE16(p + 14);
    h.m_crc32 = ReadLE32(p + 16);
    h.m_compressedSize = ReadLE32(p + 20);
    h.m_uncompressedSize = ReadLE32(p + 24);
    h.m_fileNameLength = (unsigned short)ReadLE16(p + 28);
    h.m_extraFieldLength = (unsigned short)ReadLE16(p + 30);
    h.m_fileCommentLength = (unsigned short)ReadLE16(p + 32);
    h.m_diskNumberStart = (unsigned short)ReadLE16(p + 34);
    h.m_internalAttributes = (unsigned short)ReadLE16(p + 36);
    h.m_externalAttributes = ReadLE32(p + 38);
    h.m_localHeaderOffset = ReadLE32(p + 42);
    return h;
}

void SwapArrays(UArray<unsigned char>& a, UArray<unsigned char>& b)
{
    unsigned char* data = a.m_array;
    const int num = a.m_arrayNum;
    const int max = a.m_arrayMax;
    a.m_array = b.m_array;
    a.m_arrayNum = b.m_arrayNum;
    a.m_arrayMax = b.m_arrayMax;
    b.m_array = data;
    b.m_arrayNum = num;
    b.m_arrayMax = max;
}

// The last backslash before 'cut', or if there is none the last slash; -1 if neither.
int FindSeparator(const UString& text, int cut)
{
    const char* p = text.GetTextOrEmpty();
    for (int i = cut - 1; i >= 0; --i)
        if (p[i] == '\\')
            return i;
    for (int i = cut - 1; i >= 0; --i)
        if (p[i] == '/')
            return i;
    return -1;
}

} // namespace

// What one open shares with every archive it opens on the way to a nested
// entry: a number for each content met (named by where its bytes come from),
// and the tries that found nothing, so that no archive is searched twice for
// the same rest of the path at the same depth. Without it, a path of k
// segments through entries a, a/a, a/a/a, ... that all lead to one archive
// is tried in every way of cutting it: 2^k tries.
struct UStream_Archive::Search
{
    UTable<UString, int> contents;
    UTable<UString, int> failed;

    int NameOf(const UString& key)
    {
        if (const int* known = contents.Find(key))
            return *known;
        const int id = contents.Num() + 1; // 0 is the outermost source
        contents.Insert(key, id);
        return id;
    }

    static UString TryKey(int content, unsigned __int64 base, unsigned __int64 size, int nesting, const UString& rest)
    {
        UString key = UString::FromNumber(content);
        key += ":";
        key += UString::FromNumber(base);
        key += ":";
        key += UString::FromNumber(size);
        key += ":";
        key += UString::FromNumber(nesting);
        key += ":";
        key += rest;
        return key;
    }
};

void UStream_Archive::EntryStream::Reset(const void* data, unsigned __int64 size)
{
    m_data = static_cast<const unsigned char*>(data);
    m_size = data ? size : 0;
    m_position = 0;
    m_failed = false;
    m_window = nullptr;
    m_windowBase = 0;
}

void UStream_Archive::EntryStream::ResetWindow(IStream_Input* stream, unsigned __int64 base, unsigned __int64 size)
{
    m_data = nullptr;
    m_size = stream ? size : 0;
    m_position = 0;
    m_failed = false;
    m_window = stream;
    m_windowBase = base;
}

unsigned __int64 UStream_Archive::EntryStream::Serialize(void* buffer, unsigned __int64 count)
{
    if (!m_window)
        return UStream_MemoryInput::Serialize(buffer, count);
    if (m_position >= m_size)
    {
        m_failed = true;
        return 0;
    }
    if (!buffer || count == 0)
        return 0;
    const unsigned __int64 left = m_size - m_position;
    const unsigned __int64 wanted = count < left ? count : left;
    MoveTo(*m_window, m_windowBase + m_position);
    const unsigned __int64 done = ReadInSteps(*m_window, buffer, wanted);
    // The range was checked against the source when the window was made; bytes
    // it does not deliver read as zeros, as a short stored entry does.
    memset(static_cast<unsigned char*>(buffer) + done, 0, size_t(wanted - done));
    m_position += wanted;
    return wanted;
}

void UStream_Archive::EntryStream::Close()
{
    UStream_MemoryInput::Close();
    m_window = nullptr;
    m_windowBase = 0;
}

bool UStream_Archive::EntryStream::IsOpen()
{
    return m_window ? m_size != 0 : UStream_MemoryInput::IsOpen();
}

UStream_Archive::UStream_Archive(IStream_Input& source, const UString& entryName)
    : m_source(&source),
      m_entryStream(entryName),
      m_nesting(0),
      m_search(nullptr),
      m_entryId(0),
      m_entryIdBase(0),
      m_ownsEntry(true)
{
    m_sourceView.data = nullptr;
    m_sourceView.stream = &source;
    m_sourceView.base = 0;
    m_sourceView.size = source.GetSize();
    m_sourceView.id = 0;
    m_sourceView.idBase = 0;
    Search* search = new (std::nothrow) Search;
    if (!search)
        return;
    const std::unique_ptr<Search> searchOwner(search);
    m_search = search;
    ReadCentralDirectory();
    OpenEntry(entryName);
    m_search = nullptr;
}

UStream_Archive::UStream_Archive(IStream_Input& source, const View& sourceView,
                                 const ZIP_CENTRAL_DIRECTORY_FILE_HEADER& header, const UString& entryName, int nesting,
                                 Search& search)
    : m_source(&source),
      m_sourceView(sourceView),
      m_entryStream(entryName),
      m_nesting(nesting),
      m_search(&search),
      m_entryId(0),
      m_entryIdBase(0),
      m_ownsEntry(true)
{
    ReadEntryData(header, entryName);
}

UStream_Archive::UStream_Archive(UStream_Archive& source, const UString& entryName, int nesting, Search& search)
    : m_source(&source),
      m_sourceView(source.EntryView()),
      m_entryStream(entryName),
      m_nesting(nesting),
      m_search(&search),
      m_entryId(0),
      m_entryIdBase(0),
      m_ownsEntry(true)
{
    ReadCentralDirectory();
    OpenEntry(entryName);
}

UStream_Archive::View UStream_Archive::EntryView()
{
    View view;
    view.data = m_entryStream.IsWindow() ? nullptr : m_entryStream.GetData();
    view.stream = m_entryStream.GetWindowStream();
    view.base = m_entryStream.GetWindowBase();
    view.size = m_entryStream.IsOpen() ? m_entryStream.GetSize() : 0;
    view.id = m_entryId;
    view.idBase = m_entryIdBase;
    return view;
}

UStream_Archive::~UStream_Archive()
{}

bool UStream_Archive::ReadCentralDirectory()
{
    IStream_Input& source = *m_source;
    PositionKeeper keeper(source);
    SourceReader* reader = new (std::nothrow) SourceReader(source);
    if (!reader)
        return false;
    const std::unique_ptr<SourceReader> owner(reader);

    // Candidates run from 22 bytes before the end down to offset 1.
    const unsigned __int64 size = reader->GetSize();
    unsigned __int64 found = 0;
    if (size > kEndRecordSize)
    {
        unsigned char block[kWindow + 3];
        unsigned __int64 high = size - kEndRecordSize;
        while (high >= 1 && !found)
        {
            const unsigned __int64 low = high >= kWindow ? high - kWindow + 1 : 1;
            const unsigned __int64 length = high - low + 4;
            const unsigned __int64 got = reader->Read(low, block, length);
            for (unsigned __int64 candidate = high + 1; candidate-- > low;)
            {
                const unsigned __int64 at = candidate - low;
                if (at + 4 <= got && block[at] == 0x50 && block[at + 1] == 0x4B && block[at + 2] == 0x05 &&
                    block[at + 3] == 0x06)
                {
                    found = candidate;
                    break;
                }
            }
            high = low - 1;
        }
    }
    if (!found)
    {
        ULogMessage message(g_getCoreServices().GetLog(7), "Can't handle file \"");
        message << source.GetName() << "\". No central directory found.";
        return false;
    }

    unsigned char end[kEndRecordSize] = {};
    reader->Read(found, end, kEndRecordSize);
    const unsigned int records = ReadLE16(end + 10);
    unsigned __int64 offset = ReadLE32(end + 16);

    UArray<unsigned char> name;
    for (unsigned int i = 0; i < records; ++i)
    {
        unsigned char bytes[kCentralHeaderSize];
        if (reader->Read(offset, bytes, kCentralHeaderSize) != kCentralHeaderSize)
            break; // the count runs beyond the file
        const ZIP_CENTRAL_DIRECTORY_FILE_HEADER header = DecodeCentralHeader(bytes);
        offset += kCentralHeaderSize;
        const unsigned int nameLength = header.m_fileNameLength;
        name.Empty();
        name.AddUninitialized(int(nameLength) + 1);
        if (reader->Read(offset, name.GetData(), nameLength) != nameLength)
            break;
        name[int(nameLength)] = 0;
        offset += nameLength + header.m_extraFieldLength + header.m_fileCommentLength;

        // Of two records with the same name the later one wins.
        const UString key(reinterpret_cast<const char*>(name.GetData()));
        *m_entries.FindOrInsert(key) = header;
    }
    return true;
}

bool UStream_Archive::OpenEntry(const UString& name)
{
    if (const ZIP_CENTRAL_DIRECTORY_FILE_HEADER* header = m_entries.Find(name))
        return ReadEntryData(*header, name);
    return OpenNested(name);
}

bool UStream_Archive::ReadEntryData(const ZIP_CENTRAL_DIRECTORY_FILE_HEADER& header, const UString& name)
{
    IStream_Input& source = *m_source;
    if (header.m_compressionMethod != 0 && header.m_compressionMethod != 8)
    {
        ULogMessage message(g_getCoreServices().GetLog(7), "Can't handle file \"");
        message << name << "\" in archive \"" << source.GetName() << "\". Unsupported compression method used.";
        return false;
    }

    PositionKeeper keeper(source);
    SourceReader* reader = new (std::nothrow) SourceReader(source);
    if (!reader)
        return false;
    const std::unique_ptr<SourceReader> owner(reader);

    unsigned char local[kLocalHeaderSize];
    if (reader->Read(header.m_localHeaderOffset, local, kLocalHeaderSize) != kLocalHeaderSize)
        return false; // no local header inside the file: the entry stays empty
    const unsigned __int64 dataOffset =
        (unsigned __int64)header.m_localHeaderOffset + kLocalHeaderSize + ReadLE16(local + 26) + ReadLE16(local + 28);
    const unsigned __int64 available = reader->Available(dataOffset);
    // The entry array counts in signed 32 bits.
    const unsigned __int64 arrayLimit = INDEX_LIMIT;

    m_entryData.Empty();
    m_ownsEntry = true;
    if (header.m_compressionMethod == 0)
    {
        // A stored entry cut short by the end of the file keeps its recorded size
        // and reads as zeros after the bytes that exist; a size beyond the whole
        // source cannot be genuine, and only the bytes that exist are served.
        unsigned __int64 length = header.m_uncompressedSize;
        if (length > reader->GetSize())
            length = available < length ? available : length;
        if (length > arrayLimit)
            return false;
        m_entryId = m_sourceView.id;
        m_entryIdBase = m_sourceView.idBase + dataOffset;
        // An archive opened on the way to a nested entry lives only while its
        // source does: its stored entry is a window, not a copy.
        if (m_nesting > 0 && m_sourceView.data && length <= available)
        {
            m_ownsEntry = false;
            m_entryStream.Reset(m_sourceView.data + dataOffset, length);
            return true;
        }
        if (m_nesting > 0 && !m_sourceView.data && m_sourceView.stream)
        {
            m_ownsEntry = false;
            m_entryStream.ResetWindow(m_sourceView.stream, m_sourceView.base + dataOffset, length);
            return true;
        }
        if (length)
        {
            m_entryData.AddUninitialized(int(length));
            const unsigned __int64 got = reader->Read(dataOffset, m_entryData.GetData(), length);
            memset(m_entryData.GetData() + got, 0, size_t(length - got));
        }
    }
    else
    {
        unsigned __int64 length = header.m_compressedSize;
        if (length > available)
            length = available;
        if (length > arrayLimit)
            return false;
        // Packed bytes already in memory are decoded where they lie.
        UArray<unsigned char> packed;
        const unsigned char* packedData = m_sourceView.data ? m_sourceView.data + dataOffset : nullptr;
        if (length && !packedData)
        {
            packed.AddUninitialized(int(length));
            length = reader->Read(dataOffset, packed.GetData(), length);
            packedData = packed.GetData();
        }
        UCompressor* compressor = new (std::nothrow) UCompressor;
        if (!compressor)
            return false;
        const std::unique_ptr<UCompressor> compressorOwner(compressor);
        // Decoding faults are not examined: what was decoded is served, up to
        // the recorded size. Decoding stops one longest match past that size,
        // which serves the same bytes while bounding what a hostile entry can
        // make the decoder claim.
        const unsigned long long bound = (unsigned long long)header.m_uncompressedSize + 258;
        Decompress(packedData, (unsigned int)length, *compressor, m_entryData,
                   bound < 0xffffffffull ? (unsigned int)bound : 0xffffffffu);
        // The decoded bytes are named by where their packed form lies.
        if (m_search)
        {
            UString key("D");
            key += Search::TryKey(m_sourceView.id, m_sourceView.idBase + dataOffset, length, 0, UString(""));
            key += UString::FromNumber(header.m_uncompressedSize);
            m_entryId = m_search->NameOf(key);
        }
        m_entryIdBase = 0;
    }
    SetEntryStream(header.m_uncompressedSize);
    return true;
}

bool UStream_Archive::OpenNested(const UString& name)
{
    int cut = name.Length();
    for (;;)
    {
        const int separator = FindSeparator(name, cut);
        if (separator < 0)
        {
            ULogMessage message(g_getCoreServices().GetLog(7), "The file \"");
            message << name << "\" can't be found inside the archive \"" << m_source->GetName() << "\".";
            return false;
        }
        const UString prefix = name.Substring(0, separator);
        const ZIP_CENTRAL_DIRECTORY_FILE_HEADER* found =
            m_nesting < MAX_NESTING && m_search ? m_entries.Find(prefix) : nullptr;
        if (found)
        {
            const ZIP_CENTRAL_DIRECTORY_FILE_HEADER header = *found;
            UStream_Archive* inner =
                new (std::nothrow) UStream_Archive(*m_source, m_sourceView, header, prefix, m_nesting + 1, *m_search);
            if (!inner)
                return false;
            const std::unique_ptr<UStream_Archive> innerOwner(inner);
            const UString rest = name.Substring(separator + 1, -1);
            // The same content searched for the same rest at the same depth
            // gives the same answer: a try that failed once is not repeated.
            const View view = inner->EntryView();
            const UString tried = Search::TryKey(view.id, view.idBase, view.size, m_nesting + 1, rest);
            if (!m_search->failed.Find(tried))
            {
                UStream_Archive* second = new (std::nothrow) UStream_Archive(*inner, rest, m_nesting + 1, *m_search);
                if (!second)
                    return false;
                const std::unique_ptr<UStream_Archive> secondOwner(second);
                if (second->m_entryStream.IsOpen())
                    return TakeEntry(*second, m_nesting > 0 && !inner->m_ownsEntry);
                m_search->failed.Insert(tried, 0);
            }
        }
        if (separator == 0)
            return true;
        cut = separator;
    }
}

// Makes the entry found inside a temporary archive this stream's entry. Bytes
// it holds are taken over; a window into bytes that outlive this stream (its
// own source's, when the archive between was itself a window) stays a window;
// anything else is copied, once.
bool UStream_Archive::TakeEntry(UStream_Archive& found, bool windowsStay)
{
    const unsigned __int64 size = found.m_entryStream.GetSize();
    m_entryId = found.m_entryId;
    m_entryIdBase = found.m_entryIdBase;
    if (found.m_ownsEntry)
    {
        SwapArrays(m_entryData, found.m_entryData);
        m_ownsEntry = true;
        SetEntryStream(size);
        return true;
    }
    if (windowsStay)
    {
        m_ownsEntry = false;
        if (found.m_entryStream.IsWindow())
            m_entryStream.ResetWindow(found.m_entryStream.GetWindowStream(), found.m_entryStream.GetWindowBase(), size);
        else
            m_entryStream.Reset(found.m_entryStream.GetData(), size);
        return true;
    }
    m_ownsEntry = true;
    m_entryData.Empty();
    if (size > INDEX_LIMIT)
        return false;
    if (size)
    {
        m_entryData.AddUninitialized(int(size));
        found.m_entryStream.Rewind();
        const unsigned __int64 got = found.m_entryStream.Serialize(m_entryData.GetData(), size);
        if (got < size)
            memset(m_entryData.GetData() + got, 0, size_t(size - got));
    }
    SetEntryStream(size);
    return true;
}

void UStream_Archive::SetEntryStream(unsigned __int64 size)
{
    const unsigned __int64 held = (unsigned __int64)m_entryData.Num();
    m_entryStream.Reset(m_entryData.GetData(), size < held ? size : held);
}

unsigned __int64 UStream_Archive::Serialize(void* buffer, unsigned __int64 count)
{
    const unsigned __int64 n = m_entryStream.Serialize(buffer, count);
    TakeFailure();
    return n;
}

void UStream_Archive::Close()
{
    m_entryStream.Close();
}

bool UStream_Archive::IsOpen()
{
    return m_entryStream.IsOpen();
}

UString UStream_Archive::GetName()
{
    return m_entryStream.GetName();
}

unsigned __int64 UStream_Archive::GetSize()
{
    return m_entryStream.GetSize();
}

unsigned __int64 UStream_Archive::GetPosition()
{
    return m_entryStream.GetPosition();
}

void UStream_Archive::Rewind()
{
    m_entryStream.Rewind();
}

void UStream_Archive::SeekEnd()
{
    m_entryStream.SeekEnd();
}

IStream_Input& UStream_Archive::Skip(__int64 count)
{
    m_entryStream.Skip(count);
    TakeFailure();
    return *this;
}

IStream_Input& UStream_Archive::StepBack(__int64 count)
{
    m_entryStream.StepBack(count);
    TakeFailure();
    return *this;
}

bool UStream_Archive::IsEnd()
{
    return m_entryStream.IsEnd();
}

} // namespace kor
