// GIF87a and GIF89a files as images: the first image of the file, placed on
// a record of the logical screen's size in PF_RGBX8, the rest of the screen in
// the background colour. There is no writer.
#pragma once

#include "rez/Image/LLoader_Image.h"

namespace rez {

class LLoader_Image_GIF : public LLoader_Image
{
public:
    bool LoadInfo(kor::IStream_Input& stream, LData_Image& image, uintptr_t selector) override;
    bool Load(kor::IStream_Input& stream, LData_Image& image, uintptr_t selector) override;
    bool Save(kor::IStream_Output& stream, LData_Image& image, const LOptions_Image& options) override;
    bool CanLoad(kor::IStream_Input& stream) override;
    bool CanSave(int format) override;
};

} // namespace rez
