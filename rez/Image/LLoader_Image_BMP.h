// BMP reader and writer: Windows bitmaps with any info header (and OS/2 1.x
// core headers) at 1, 4, 8, 16, 24 and 32 bits, uncompressed, run-length
// coded or with bit fields, into PF_RGBX8 (PF_RGBA8 for 32 bits); writes
// 24-bit and 32-bit (bit fields) top-down files with the options' text
// between the headers and the pixels.
#pragma once

#include "rez/Image/LLoader_Image.h"
#include "rez/Image/LLoader_Image_BMP_Base.h"

namespace rez {

class LLoader_Image_BMP : public LLoader_Image, public virtual LLoader_Image_BMP_Base
{
public:
    bool LoadInfo(kor::IStream_Input& stream, LData_Image& image, uintptr_t selector) override;
    bool Load(kor::IStream_Input& stream, LData_Image& image, uintptr_t selector) override;
    bool Save(kor::IStream_Output& stream, LData_Image& image, const LOptions_Image& options) override;
    bool CanLoad(kor::IStream_Input& stream) override;
    bool CanSave(int format) override;

    static const size_t FILE_HEADER_SIZE = 14;

private:
    // The file and info headers at the start of 'data', their checks with
    // their messages, a new part and the format.
    bool ParseHeaders(const unsigned char* data, size_t size, const kor::UString& name, LData_Image& image,
                      BmpInfoHeader& header);
};

} // namespace rez
