// JNG images: a JPEG colour or grey stream in JDAT chunks with an optional
// alpha channel, deflate-coded (IDAT) or JPEG-coded (JDAA), framed like PNG. Reads every variant and writes 8-bit colour, grey and
// either kind of alpha.
#pragma once

#include "rez/Image/LLoader_Image.h"
#include "rez/Image/LLoader_Image_JPG_Base.h"
#include "rez/Image/LLoader_Image_PNG_Base.h"

namespace rez {

// The decoded JHDR fields.
struct JngHeader
{
    unsigned int width;
    unsigned int height;
    unsigned char colorType;        // 8 grey, 10 colour, 12 grey+alpha, 14 colour+alpha
    unsigned char imageSampleDepth; // 8, 12 or 20
    unsigned char imageCompression;
    unsigned char imageInterlace;
    unsigned char alphaSampleDepth; // 1, 2, 4, 8, 16 (0 without alpha)
    unsigned char alphaCompression; // 0 deflate (IDAT), 8 JPEG (JDAA)
    unsigned char alphaFilter;
    unsigned char alphaInterlace;
};

class LLoader_Image_JNG : public LLoader_Image,
                          public virtual LLoader_Image_PNG_Base,
                          public virtual LLoader_Image_JPG_Base
{
public:
    bool LoadInfo(kor::IStream_Input& stream, LData_Image& image, uintptr_t selector) override;
    bool Load(kor::IStream_Input& stream, LData_Image& image, uintptr_t selector) override;
    bool Save(kor::IStream_Output& stream, LData_Image& image, const LOptions_Image& options) override;
    bool CanLoad(kor::IStream_Input& stream) override;
    bool CanSave(int format) override;

    // JHDR fields from its 16 data bytes, and back.
    static JngHeader ParseJngHeader(const unsigned char* data);
    static void FormatJngHeader(const JngHeader& header, unsigned char* data);

private:
    // Signature and JHDR with their checks; a new part and the format.
    bool ReadHeader(kor::IStream_Input& stream, LData_Image& image, JngHeader& header);
    // One JDAT or JDAA chunk holding the record's image as a JPEG stream.
    static void WriteJpegChunk(kor::IStream_Output& stream, LData_Image& image, unsigned int type, float compression);
};

} // namespace rez
