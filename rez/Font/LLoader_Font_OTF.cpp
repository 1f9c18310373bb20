// The OpenType loader's identification; LoadInfo and Load, which build the
// glyph texture, live beside it (LLoader_Font_OTF_Texture.cpp).
#include "rez/Font/LLoader_Font_OTF.h"

#include "rez/Font/LFont_OTF_Face.h"
#include "rez/Font/LFontTables.h"
#include "kor/Utils/UBytes.h"
#include "kor/Utils/UStream_Steps.h"

namespace rez {

bool LLoader_Font_OTF::Save(kor::IStream_Output&, LData_Font&, const LOptions_Font&)
{
    return false;
}

bool LLoader_Font_OTF::CanLoad(kor::IStream_Input& stream)
{
    unsigned char bytes[4];
    const uint64_t got = kor::PeekBytes(stream, bytes, 4);
    if (got != 4)
        return false;
    const uint32_t v = kor::LoadBE32(bytes);
    return v == SFNT_TRUETYPE || v == SFNT_CFF;
}

bool LLoader_Font_OTF::CanSave(int)
{
    return false;
}

} // namespace rez
