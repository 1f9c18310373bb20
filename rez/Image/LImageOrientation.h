// Row order and row direction of decoded pixels, shared by the TGA, BMP and
// ICO loaders: their files store rows bottom-up or right-to-left, the record
// holds them top-down and left-to-right. Decoders that know the order up
// front write each stored row straight to its place (StoredRow); the others
// decode in stored order and turn the image afterwards.
#pragma once

#include <cstddef>

#include "rez/Image/LData_Image.h"

namespace rez {

class LImageOrientation
{
public:
    // Bytes a pixel takes in the formats these loaders produce: 1 for the
    // grey formats, 4 for the colour ones.
    static size_t PixelBytes(int format) { return format == PF_A8 || format == PF_L8 ? 1 : 4; }

    // Where the stored row number 'storedRow' goes in the record.
    static unsigned char* StoredRow(ImageData& part, size_t pixelBytes, int storedRow, bool bottomUp)
    {
        const int row = bottomUp ? part.height - 1 - storedRow : storedRow;
        return part.pixels + size_t(row) * size_t(part.width) * pixelBytes;
    }

    // Exchanges the first row with the last, the second with the one before, ...
    static void ReverseRows(ImageData& part, int format);
    // Reverses the pixels within every row.
    static void MirrorRows(ImageData& part, int format);
};

} // namespace rez
