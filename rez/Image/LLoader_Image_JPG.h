// JPEG files as images: a thin reader over the libjpeg glue. It has no
// writer; JPEG streams are written only inside JNG files.
#pragma once

#include "rez/Image/LLoader_Image.h"
#include "rez/Image/LLoader_Image_JPG_Base.h"

namespace rez {

class LLoader_Image_JPG : public LLoader_Image, public virtual LLoader_Image_JPG_Base
{
public:
    bool LoadInfo(kor::IStream_Input& stream, LData_Image& image, uintptr_t selector) override;
    bool Load(kor::IStream_Input& stream, LData_Image& image, uintptr_t selector) override;
    bool Save(kor::IStream_Output& stream, LData_Image& image, const LOptions_Image& options) override;
    bool CanLoad(kor::IStream_Input& stream) override;
    bool CanSave(int format) override;
};

} // namespace rez
