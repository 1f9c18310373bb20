// Radiance RGBE files as images: the text header's format and size, then
// flat or run-length scanlines turned into PF_RGBA32F with alpha 1.0. There
// is no writer.
#pragma once

#include "rez/Image/LLoader_Image.h"

namespace rez {

class LLoader_Image_HDR : public LLoader_Image
{
public:
    bool LoadInfo(kor::IStream_Input& stream, LData_Image& image, uintptr_t selector) override;
    bool Load(kor::IStream_Input& stream, LData_Image& image, uintptr_t selector) override;
    bool Save(kor::IStream_Output& stream, LData_Image& image, const LOptions_Image& options) override;
    bool CanLoad(kor::IStream_Input& stream) override;
    bool CanSave(int format) override;
};

} // namespace rez
