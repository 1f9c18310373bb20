// An input stream on one entry of a ZIP archive. Construction reads the archive's
// central directory from the source stream, finds the entry (also through archives
// stored inside the archive), reads it whole into memory, unpacking Deflate, and
// every stream operation is then served from that copy. Whatever the archive says,
// nothing is read or written outside the buffers: a lying archive gives an empty or
// short entry. The archives opened on the way to a nested entry serve a stored
// entry as a window onto their source instead of a copy, so only the entry asked
// for (and any Deflate level on the way) is ever held in memory, and the search
// through nested archives tries each archive and rest of the path only once.
#pragma once

#include "kor/Utils/IStream.h"
#include "kor/Utils/UArray.h"
#include "kor/Utils/UBaseString.h"
#include "kor/Utils/UStream_Memory.h"
#include "kor/Utils/UTable.h"

namespace kor {

#pragma pack(push, 1)
// The fixed 46 bytes of a central directory record (little-endian on disk),
// followed there by the name, the extra field and the comment.
struct ZIP_CENTRAL_DIRECTORY_FILE_HEADER
{
    unsigned int m_signature;
    unsigned short m_versionMadeBy;
    unsigned short m_versionNeeded;
    unsigned short m_flags;
    unsigned short m_compressionMethod;
    unsigned short m_modificationTime;
    unsigned short m_modificationDate;
    unsigned int m_crc32;
    unsigned int m_compressedSize;
    unsigned int m_uncompressedSize;
    unsigned short m_fileNameLength;
    unsigned short m_extraFieldLength;
    unsigned short m_fileCommentLength;
    unsigned short m_diskNumberStart;
    unsigned short m_internalAttributes;
    unsigned int m_externalAttributes;
    unsigned int m_localHeaderOffset;
};
#pragma pack(pop)

static_assert(sizeof(ZIP_CENTRAL_DIRECTORY_FILE_HEADER) == 46, "central directory header is 46 bytes");

class UStream_Archive : public IStream_Input
{
public:
    // The source is borrowed during construction only; it should stand at the
    // start of the ZIP file.
    UStream_Archive(IStream_Input& source, const UString& entryName);
    ~UStream_Archive() override;

    unsigned __int64 Serialize(void* buffer, unsigned __int64 count) override;
    void Close() override;
    bool IsOpen() override;
    // The entry's name as asked for, so messages about the entry name it.
    UString GetName() override;
    unsigned __int64 GetSize() override;
    unsigned __int64 GetPosition() override;
    void Rewind() override;
    void SeekEnd() override;
    IStream_Input& Skip(__int64 count) override;
    IStream_Input& StepBack(__int64 count) override;
    bool IsEnd() override;

    // Archives nested deeper than this inside one another are not opened.
    enum
    {
        MAX_NESTING = 16
    };

    struct Search;

    // Where the bytes of a stream are, for opening a window into them: a block
    // of memory, or a range of a plain stream. 'id' and 'idBase' name the same
    // bytes independently of where they are held: contents reached on two
    // ways through nested archives have the same name.
    struct View
    {
        const unsigned char* data; // memory, or null
        IStream_Input* stream;     // a plain stream when data is null
        unsigned __int64 base;     // where the bytes start in that stream
        unsigned __int64 size;
        int id;
        unsigned __int64 idBase;
    };

private:
    // The entry stream: a memory stream over the entry data that carries the
    // entry's name, or a window onto a range of a plain stream. Held by value
    // and reset in place, so opening an entry never fails for want of memory
    // for the stream object itself.
    class EntryStream : public UStream_MemoryInput
    {
    public:
        explicit EntryStream(const UString& name) : m_name(name), m_window(nullptr), m_windowBase(0) {}
        void Reset(const void* data, unsigned __int64 size);
        void ResetWindow(IStream_Input* stream, unsigned __int64 base, unsigned __int64 size);
        UString GetName() override { return m_name; }
        unsigned __int64 Serialize(void* buffer, unsigned __int64 count) override;
        void Close() override;
        bool IsOpen() override;
        bool IsWindow() const { return m_window != nullptr; }
        IStream_Input* GetWindowStream() const { return m_window; }
        unsigned __int64 GetWindowBase() const { return m_windowBase; }

    private:
        UString m_name;
        IStream_Input* m_window;
        unsigned __int64 m_windowBase;
    };

    // A nested step: the archive 'entryName' of an archive whose source is
    // 'source', read from the central directory record the caller found.
    UStream_Archive(IStream_Input& source, const View& sourceView, const ZIP_CENTRAL_DIRECTORY_FILE_HEADER& header,
                    const UString& entryName, int nesting, Search& search);
    // A nested step: the entry 'entryName' inside the archive 'source'.
    UStream_Archive(UStream_Archive& source, const UString& entryName, int nesting, Search& search);
    // Passes the entry stream's failures on to this stream's own flag.
    void TakeFailure() { m_failed = m_failed || m_entryStream.m_failed; }

    bool ReadCentralDirectory();
    bool OpenEntry(const UString& name);
    bool ReadEntryData(const ZIP_CENTRAL_DIRECTORY_FILE_HEADER& header, const UString& name);
    bool OpenNested(const UString& name);
    bool TakeEntry(UStream_Archive& found, bool windowsStay);
    void SetEntryStream(unsigned __int64 size);
    // Where this stream's entry lies, for the archives opened inside it.
    View EntryView();

    IStream_Input* m_source;
    View m_sourceView;
    UArray<unsigned char> m_entryData;
    EntryStream m_entryStream;
    UTable<UString, ZIP_CENTRAL_DIRECTORY_FILE_HEADER> m_entries;
    int m_nesting;
    Search* m_search;
    // The name of the entry's bytes (see View): the content's own number when
    // this stream holds them, else that of the content it is a window into.
    int m_entryId;
    unsigned __int64 m_entryIdBase;
    bool m_ownsEntry;
};

} // namespace kor
