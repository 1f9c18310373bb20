// Fuzz target: the PNG loader's full Load on arbitrary bytes, once as given
// and once with every chunk CRC repaired (so mutations reach the decoder
// instead of stopping at the checksum). A decoded record must be complete
// and its pixels readable end to end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzTouchPixels.h"
#include "kor/Utils/UCompressor.h"
#include "kor/Utils/UStream_Memory.h"
#include "rez/Image/LLoader_Image_PNG.h"

namespace {

void LoadOnce(const uint8_t* data, size_t size)
{
    static rez::LLoader_Image_PNG loader;
    kor::UStream_MemoryInput stream(data, size);
    rez::LData_Image image("");
    if (loader.Load(stream, image, 0))
        fuzzsupport::TouchPixels(image);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LoadOnce(data, size);

    std::vector<uint8_t> fixed(data, data + size);
    size_t at = 8;
    while (at + 12 <= fixed.size())
    {
        const uint32_t length = uint32_t(fixed[at]) << 24 | uint32_t(fixed[at + 1]) << 16 |
                                uint32_t(fixed[at + 2]) << 8 | fixed[at + 3];
        if (length > fixed.size() - at - 12)
            break;
        const uint32_t crc = kor::Crc32(0, length + 4, fixed.data() + at + 4);
        uint8_t* c = fixed.data() + at + 8 + length;
        c[0] = uint8_t(crc >> 24);
        c[1] = uint8_t(crc >> 16);
        c[2] = uint8_t(crc >> 8);
        c[3] = uint8_t(crc);
        at += 12 + size_t(length);
    }
    LoadOnce(fixed.data(), fixed.size());
    return 0;
}
