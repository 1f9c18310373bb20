// Fuzz target: the Ogg Vorbis loader's LoadInfo and Load on arbitrary bytes,
// once as given and once with every page CRC repaired, so mutations reach
// libvorbis and the loader's page handling instead of the checksum.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSoundLoader.h"
#include "rez/Sound/LLoader_Sound_OGG.h"

namespace {

// Ogg's CRC-32: polynomial 0x04C11DB7, not reflected, initial value 0.
uint32_t OggCrc(const uint8_t* p, size_t n)
{
    static uint32_t table[256];
    if (!table[1])
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k)
                r = r & 0x80000000u ? (r << 1) ^ 0x04C11DB7u : r << 1;
            table[i] = r;
        }
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ p[i]) & 0xFF];
    return crc;
}

// Walks the pages from the start (skipping to the next "OggS" after
// anything else) and writes each complete page's CRC.
void RepairCrcs(std::vector<uint8_t>& b)
{
    size_t at = 0;
    while (at + 27 <= b.size())
    {
        if (memcmp(b.data() + at, "OggS", 4) != 0)
        {
            ++at;
            continue;
        }
        const size_t segments = b[at + 26];
        if (at + 27 + segments > b.size())
            return;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += b[at + 27 + i];
        const size_t length = 27 + segments + body;
        if (at + length > b.size())
            return;
        memset(b.data() + at + 22, 0, 4);
        const uint32_t crc = OggCrc(b.data() + at, length);
        for (int i = 0; i < 4; ++i)
            b[at + 22 + size_t(i)] = uint8_t(crc >> (8 * i));
        at += length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::FuzzSoundLoader<rez::LLoader_Sound_OGG>(data, size, fuzzsupport::FUZZ_SOUND_GROWS);
    std::vector<uint8_t> fixed(data, data + size);
    RepairCrcs(fixed);
    fuzzsupport::FuzzSoundLoader<rez::LLoader_Sound_OGG>(fixed.data(), fixed.size(), fuzzsupport::FUZZ_SOUND_GROWS);
    return 0;
}
