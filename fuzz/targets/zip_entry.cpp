// Fuzzes the ZIP entry stream: the input is an archive followed by a NUL and the
// name of the entry to open (no NUL: the whole input is the archive and the entry
// is "a"). The entry is opened from a memory source and read and moved about.
#include "kor/Utils/UStream_Archive.h"
#include "kor/Utils/UStream_Memory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t archiveSize = size;
    std::string name = "a";
    for (size_t i = size; i-- > 0;)
        if (data[i] == 0)
        {
            archiveSize = i;
            name.assign(reinterpret_cast<const char*>(data) + i + 1, size - i - 1);
            break;
        }
    kor::UStream_MemoryInput source(archiveSize ? data : nullptr, archiveSize);
    kor::UStream_Archive entry(source, kor::UString(name.c_str()));

    const unsigned long long entrySize = entry.GetSize();
    unsigned long long total = 0;
    unsigned char chunk[4096];
    for (;;)
    {
        const unsigned long long got = entry.Serialize(chunk, sizeof chunk);
        if (got == 0)
            break;
        total += got;
    }
    if (total != entrySize)
        __builtin_trap();
    entry.StepBack(3);
    entry.Skip(1);
    if (entry.Serialize(chunk, 2) > 2)
        __builtin_trap();
    entry.SeekEnd();
    entry.IsEnd();
    entry.Rewind();
    entry.Close();
    return 0;
}
