// Shared by the font texture fuzz targets: the input's first bytes choose the
// pixel size and the characters, the rest is the font. Byte 0 gives the size
// (1 to 64.75 in quarter pixels, so the small levels and odd alignments are
// reached without huge textures), byte 1 a character count of up to 31, then
// that many little-endian UTF-16 code units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzsupport {

struct FontRequest
{
    float size = 0;
    std::vector<unsigned short> characters; // NUL-terminated
    const uint8_t* font = nullptr;
    size_t fontSize = 0;
};

inline bool SplitFontRequest(const uint8_t* data, size_t size, FontRequest& request)
{
    if (size < 2)
        return false;
    request.size = 1.0f + float(data[0]) / 4.0f;
    const size_t count = data[1] & 31u;
    if (size < 2 + 2 * count)
        return false;
    for (size_t i = 0; i < count; ++i)
        request.characters.push_back((unsigned short)(data[2 + 2 * i] | data[3 + 2 * i] << 8));
    request.characters.push_back(0);
    request.font = data + 2 + 2 * count;
    request.fontSize = size - 2 - 2 * count;
    return true;
}

} // namespace fuzzsupport
