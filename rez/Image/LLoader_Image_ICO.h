// ICO reader: one image of a Windows icon file, chosen by the selector (the
// zero-based entry number), into PF_RGBA8. Bitmap entries are decoded with
// the BMP pixel decoding and take their transparency from the AND mask
// (32-bit entries keep their own alpha); PNG-coded entries are decoded by
// the PNG loader.
#pragma once

#include "rez/Image/LLoader_Image.h"
#include "rez/Image/LLoader_Image_BMP_Base.h"

namespace kor {
class UStream_Block;
}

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
    // Moves the stream from after the entry (read from 'start') to the
    // entry's data; false, with the message, when that lies behind it.
    static bool SkipToEntryData(kor::IStream_Input& stream, uint64_t start, const Entry& entry);
    // The steps of Load for the two kinds of entry data.
    static bool LoadPngEntry(kor::IStream_Input& stream, const kor::UStream_Block& data, const Entry& entry,
                             LData_Image& image);
    bool LoadBitmapEntry(kor::IStream_Input& stream, const kor::UStream_Block& data, Entry& entry, LData_Image& image);
    // The info header of a bitmap entry and its depth checks; the height is
    // halved to the colour bitmap's, 'rows' is its row count.
    bool ReadBitmapHeader(kor::IStream_Input& stream, const kor::UStream_Block& data, Entry& entry,
                          BmpInfoHeader& header, int64_t& rows);
    // The AND mask after the colour rows, as alpha of the colour pixels.
    static void ApplyAndMask(const BmpInfoHeader& header, const kor::UStream_Block& data, uint64_t maskStart,
                             int64_t rows, bool bottomUp, ImageData& part);
};

} // namespace rez
