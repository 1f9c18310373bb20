// TGA reader and writer: uncompressed and run-length coded true-colour,
// colour-mapped and grey files into PF_RGBA8, PF_RGBX8 or PF_L8; writes
// 32-bit, 24-bit and 8-bit grey files top-down, with the options' text as the
// image ID.
#pragma once

#include "rez/Image/LLoader_Image.h"

namespace kor {
class UStream_Block;
}

namespace rez {

class LLoader_Image_TGA : public LLoader_Image
{
public:
    bool LoadInfo(kor::IStream_Input& stream, LData_Image& image, uintptr_t selector) override;
    bool Load(kor::IStream_Input& stream, LData_Image& image, uintptr_t selector) override;
    bool Save(kor::IStream_Output& stream, LData_Image& image, const LOptions_Image& options) override;
    bool CanLoad(kor::IStream_Input& stream) override;
    bool CanSave(int format) override;

    // The header's image types; a run-length coded type is its plain type
    // plus TGA_TYPE_RLE. The two compressed mapped types (32, 33) are
    // recognised but not decoded.
    enum IMAGE_TYPE
    {
        TGA_TYPE_NONE = 0,
        TGA_TYPE_MAPPED = 1,
        TGA_TYPE_TRUE_COLOR = 2,
        TGA_TYPE_GREY = 3,
        TGA_TYPE_RLE = 8,
        TGA_TYPE_RLE_MAPPED = 9,
        TGA_TYPE_RLE_TRUE_COLOR = 10,
        TGA_TYPE_RLE_GREY = 11,
        TGA_TYPE_HUFFMAN_MAPPED = 32,
        TGA_TYPE_HUFFMAN_QUADTREE_MAPPED = 33
    };

    // The bits of the header's image descriptor byte.
    enum DESCRIPTOR_BITS
    {
        TGA_DESCRIPTOR_ATTRIBUTE_BITS = 0x0F, // alpha (or overlay) bits per pixel
        TGA_DESCRIPTOR_RIGHT_TO_LEFT = 0x10,
        TGA_DESCRIPTOR_TOP_TO_BOTTOM = 0x20,
        TGA_DESCRIPTOR_INTERLEAVE = 0xC0 // interleaved rows: not read
    };

    // The header's colour map type: a map is present.
    static const unsigned int TGA_COLOR_MAP_PRESENT = 1;

    // The 18-byte file header.
    struct Header
    {
        unsigned int idLength;
        unsigned int colorMapType;
        unsigned int imageType; // an IMAGE_TYPE
        unsigned int colorMapFirst;
        unsigned int colorMapLength;
        unsigned int colorMapEntrySize;
        unsigned int width;
        unsigned int height;
        unsigned int pixelDepth;
        unsigned int descriptor; // DESCRIPTOR_BITS
    };

    static const unsigned int HEADER_SIZE = 18;

    static Header ParseHeader(const unsigned char* bytes);
    // The record format a header decodes into.
    static PIXEL_FORMAT GetFormat(const Header& header);

private:
    // Header, a new part and the format, then the checks of LoadInfo.
    bool ReadHeader(kor::IStream_Input& stream, LData_Image& image, Header& header);
    // The steps of Load after the header: the image type and depth checks
    // (with the image-less file's message), the claim check against the
    // stream, and the pixels with the colour map.
    enum TypeCheck
    {
        TYPE_DECODE,
        TYPE_NO_IMAGE,
        TYPE_REFUSED
    };
    static TypeCheck CheckImageType(kor::IStream_Input& stream, const Header& header);
    static bool DecodePixels(const Header& header, const kor::UStream_Block& file, LData_Image& image);
};

} // namespace rez
