// Streams over memory: UStream_MemoryInput reads a block it does not own (archive
// entries, decoded data); UStream_MemoryOutput appends to an array it owns (files
// built in memory), optionally refusing to grow past the capacity it was given.
#pragma once

#include "kor/Utils/IStream.h"
#include "kor/Utils/UArray.h"

namespace kor {

class UStream_MemoryInput : public IStream_Input
{
public:
    UStream_MemoryInput();
    UStream_MemoryInput(const void* data, unsigned __int64 size);

    unsigned __int64 Serialize(void* buffer, unsigned __int64 count) override;
    ~UStream_MemoryInput() override;
    void Close() override;
    bool IsOpen() override;
    // Memory streams have no name: always the empty text.
    UString GetName() override;
    unsigned __int64 GetSize() override;
    unsigned __int64 GetPosition() override;
    void Rewind() override;
    void SeekEnd() override;
    IStream_Input& Skip(__int64 count) override;
    IStream_Input& StepBack(__int64 count) override;
    bool IsEnd() override;

    const unsigned char* GetData() const { return m_data; }
    // The next 'count' bytes where they lie, the position moved past them as
    // a read would; null (and nothing moved) when fewer remain.
    const unsigned char* Lend(unsigned __int64 count);

protected:
    void MoveForward(unsigned __int64 n);
    void MoveBack(unsigned __int64 n);

    const unsigned char* m_data;
    unsigned __int64 m_size;
    unsigned __int64 m_position;
};

class UStream_MemoryOutput : public IStream_Output
{
public:
    explicit UStream_MemoryOutput(bool growable = true);

    unsigned __int64 Serialize(const void* buffer, unsigned __int64 count) override;
    ~UStream_MemoryOutput() override;
    // Empties the array (its storage stays).
    void Close() override;
    bool IsOpen() override;
    UString GetName() override;
    void Flush() override;
    // Empties the array (its storage stays).
    virtual void Reset();

    UArray<unsigned char>& GetArray() { return m_array; }
    const UArray<unsigned char>& GetArray() const { return m_array; }
    bool IsGrowable() const { return m_growable; }
    void SetGrowable(bool growable) { m_growable = growable; }

protected:
    UArray<unsigned char> m_array;
    bool m_growable;
};

} // namespace kor
