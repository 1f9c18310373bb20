// The interface every image format loader implements: identify a stream,
// read its size and format, read its pixels, and (for some formats) write.
// Loaders hold no data, so the one registered instance serves every call.
#pragma once

#include <cstdint>

#include "kor/Utils/IStream.h"
#include "rez/Image/LData_Image.h"

namespace rez {

class LLoader_Image
{
public:
    virtual ~LLoader_Image() {}

    // Size and format only: replaces the record's part by one without pixels.
    virtual bool LoadInfo(kor::IStream_Input& stream, LData_Image& image, uintptr_t selector) = 0;
    // The whole image into a new part with pixels.
    virtual bool Load(kor::IStream_Input& stream, LData_Image& image, uintptr_t selector) = 0;
    // Writes the record in this loader's format; false without touching the
    // stream for loaders that have no writer.
    virtual bool Save(kor::IStream_Output& stream, LData_Image& image, const LOptions_Image& options) = 0;
    // Looks at the first bytes and leaves the stream position unchanged.
    virtual bool CanLoad(kor::IStream_Input& stream) = 0;
    virtual bool CanSave(int format) = 0;
};

} // namespace rez
