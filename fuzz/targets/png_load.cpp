// Fuzz target: the PNG loader through the shared image driver, once on the
// bytes as given and once with every chunk CRC repaired, so mutations reach
// the decoder instead of stopping at the checksum.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzLoader.h"
#include "kor/Utils/UBytes.h"
#include "kor/Utils/UCompressor.h"
#include "rez/Image/LLoader_Image_PNG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::FuzzImageLoader<rez::LLoader_Image_PNG>(data, size);

    std::vector<uint8_t> fixed(data, data + size);
    size_t at = 8;
    while (at + 12 <= fixed.size())
    {
        const uint32_t length = kor::LoadBE32(fixed.data() + at);
        if (length > fixed.size() - at - 12)
            break;
        kor::StoreBE32(fixed.data() + at + 8 + length, kor::Crc32(0, length + 4, fixed.data() + at + 4));
        at += 12 + size_t(length);
    }
    fuzzsupport::FuzzImageLoader<rez::LLoader_Image_PNG>(fixed.data(), fixed.size());
    return 0;
}
