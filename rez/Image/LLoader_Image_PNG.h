// PNG reader and writer: reads every colour type and bit depth, interlaced
// or not, without ancillary chunks; writes 8- and 16-bit non-interlaced files
// with one IDAT and, when the options carry text, one tEXt chunk.
#pragma once

#include "rez/Image/LLoader_Image.h"
#include "rez/Image/LLoader_Image_PNG_Base.h"

namespace rez {

class LLoader_Image_PNG : public LLoader_Image, public virtual LLoader_Image_PNG_Base
{
public:
    bool LoadInfo(kor::IStream_Input& stream, LData_Image& image, uintptr_t selector) override;
    bool Load(kor::IStream_Input& stream, LData_Image& image, uintptr_t selector) override;
    bool Save(kor::IStream_Output& stream, LData_Image& image, const LOptions_Image& options) override;
    bool CanLoad(kor::IStream_Input& stream) override;
    bool CanSave(int format) override;

private:
    // Signature and IHDR, checks, then a new part and the format.
    bool ReadHeader(kor::IStream_Input& stream, LData_Image& image, PngHeader& header);
};

} // namespace rez
