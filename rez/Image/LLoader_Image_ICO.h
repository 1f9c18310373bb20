// ICO reader: one image of a Windows icon file, chosen by the selector (the
// zero-based entry number), into PF_RGBA8. Bitmap entries are decoded with
// the BMP pixel decoding and take their transparency from the AND mask
// (32-bit entries keep their own alpha); PNG-coded entries are decoded by
// the PNG loader.
#pragma once

#include "rez/Image/LLoader_Image.h"
#include "rez/Image/LLoader_Image_BMP_Base.h"

namespace rez {

class LLoader_Image_ICO : public LLoader_Image, public virtual LLoader_Image_BMP_Base
{
public:
    bool LoadInfo(kor::IStream_Input& stream, LData_Image& image, uintptr_t selector) override;
    bool Load(kor::IStream_Input& stream, LData_Image& image, uintptr_t selector) override;
    bool Save(kor::IStream_Output& stream, LData_Image& image, const LOptions_Image& options) override;
    bool CanLoad(kor::IStream_Input& stream) override;
    bool CanSave(int format) override;

    // One 16-byte directory entry; a width or height byte of 0 means 256.
    struct Entry
    {
        int width;
        int height;
        unsigned int colorCount;
        unsigned int reserved;
        unsigned int planes;
        unsigned int bitCount;
        uint32_t size;
        uint32_t offset;
    };

private:
    // The directory and entry 'selector' with their messages; the stream is
    // left after the entry.
    bool ReadEntry(kor::IStream_Input& stream, uintptr_t selector, Entry& entry);
};

} // namespace rez
