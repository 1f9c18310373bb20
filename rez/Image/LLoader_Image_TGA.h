// TGA reader and writer: uncompressed and run-length coded true-colour,
// colour-mapped and grey files into PF_RGBA8, PF_RGBX8 or PF_L8; writes
// 32-bit, 24-bit and 8-bit grey files top-down, with the options' text as the
// image ID.
#pragma once

#include "rez/Image/LLoader_Image.h"

namespace rez {

class LLoader_Image_TGA : public LLoader_Image
{
public:
    bool LoadInfo(kor::IStream_Input& stream, LData_Image& image, uintptr_t selector) override;
    bool Load(kor::IStream_Input& stream, LData_Image& image, uintptr_t selector) override;
    bool Save(kor::IStream_Output& stream, LData_Image& image, const LOptions_Image& options) override;
    bool CanLoad(kor::IStream_Input& stream) override;
    bool CanSave(int format) override;

    // The 18-byte file header.
    struct Header
    {
        unsigned int idLength;
        unsigned int colorMapType;
        unsigned int imageType; // 0 none, 1 mapped, 2 true-colour, 3 grey; +8 run-length coded
        unsigned int colorMapFirst;
        unsigned int colorMapLength;
        unsigned int colorMapEntrySize;
        unsigned int width;
        unsigned int height;
        unsigned int pixelDepth;
        unsigned int descriptor; // bits 0-3 attribute bits, 4 right-to-left, 5 top-to-bottom
    };

    static const unsigned int HEADER_SIZE = 18;

    static Header ParseHeader(const unsigned char* bytes);
    // The record format a header decodes into.
    static PIXEL_FORMAT GetFormat(const Header& header);

private:
    // Header, a new part and the format, then the checks of LoadInfo.
    bool ReadHeader(kor::IStream_Input& stream, LData_Image& image, Header& header);
};

} // namespace rez
