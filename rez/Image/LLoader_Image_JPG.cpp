// The JPEG loader: reads the rest of the stream into memory and hands it to
// libjpeg through the shared glue. Decoding errors leave as ErrorDescription.
#include "rez/Image/LLoader_Image_JPG.h"

#include "kor/Utils/USize.h"
#include "kor/Utils/UStream_Steps.h"

namespace rez {

namespace {

// Everything from the stream's position to its end; false when the stream
// delivers less than it claims or the size does not fit in memory.
bool ReadWholeStream(kor::IStream_Input& stream, kor::UArray<unsigned char>& buffer)
{
    const unsigned __int64 size = stream.GetSize();
    const unsigned __int64 position = stream.GetPosition();
    if (position > size || !kor::FitsContainer(size - position))
        return false;
    const int count = (int)(size - position);
    buffer.Empty();
    if (count == 0)
        return true;
    buffer.AddUninitialized(count);
    return stream.Serialize(buffer.GetData(), (unsigned __int64)count) == (unsigned __int64)count;
}

} // namespace

bool LLoader_Image_JPG::LoadInfo(kor::IStream_Input& stream, LData_Image& image, uintptr_t)
{
    kor::UArray<unsigned char> data;
    if (!ReadWholeStream(stream, data))
        return false;
    UJpegDecompressor codec;
    return ReadJpegHeader(data.GetData(), (size_t)data.Num(), codec, image);
}

bool LLoader_Image_JPG::Load(kor::IStream_Input& stream, LData_Image& image, uintptr_t)
{
    kor::UArray<unsigned char> data;
    if (!ReadWholeStream(stream, data))
        return false;
    return DecodeJpeg(data.GetData(), (size_t)data.Num(), stream.GetName(), image);
}

bool LLoader_Image_JPG::Save(kor::IStream_Output&, LData_Image&, const LOptions_Image&)
{
    return false;
}

bool LLoader_Image_JPG::CanLoad(kor::IStream_Input& stream)
{
    unsigned char bytes[3] = { 0, 0, 0 };
    const uint64_t read = kor::PeekBytes(stream, bytes, 3);
    return read == 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

bool LLoader_Image_JPG::CanSave(int format)
{
    return format == PF_RGBX8 || format == PF_A8 || format == PF_L8;
}

} // namespace rez
