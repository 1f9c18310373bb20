// Fuzzes the search for entries through nested ZIP archives: the first input
// byte gives the number of path segments, one byte each then chooses a segment
// name (from names the seed archives use) and its separator, and the rest is
// the archive. The entry found is read whole, must be as long as it says, and
// is handed to the shared image driver as a PNG.
#include "FuzzLoader.h"
#include "kor/Utils/UStream_Archive.h"
#include "kor/Utils/UStream_Memory.h"
#include "rez/Image/LLoader_Image_PNG.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const char* const kSegments[8] = { "a", "b", "a.zip", "x.png", "l.zip", "", "a/a", "c\\d" };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t segments = size_t(data[0] % 24) + 1;
    if (size < 1 + segments)
        return 0;
    std::string path;
    for (size_t i = 0; i < segments; ++i)
    {
        const uint8_t choice = data[1 + i];
        if (i)
            path += (choice & 8) ? '\\' : '/';
        path += kSegments[choice & 7];
    }
    const uint8_t* archive = data + 1 + segments;
    const size_t archiveSize = size - 1 - segments;

    kor::UStream_MemoryInput source(archiveSize ? archive : nullptr, archiveSize);
    kor::UStream_Archive entry(source, kor::UString(path.c_str()));
    const unsigned long long entrySize = entry.GetSize();
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    for (;;)
    {
        const unsigned long long got = entry.Serialize(chunk, sizeof chunk);
        if (got == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    if (bytes.size() != entrySize)
        __builtin_trap();
    if (!bytes.empty())
        fuzzsupport::FuzzImageLoader<rez::LLoader_Image_PNG>(bytes.data(), bytes.size());
    return 0;
}
