// The OpenType font loader (TrueType and CFF outlines), key 0 of the font
// registry. It recognises "OTTO" and 0x00010000 files; the glyph texture that
// LoadInfo and Load produce is not built yet, so both answer false after
// checking the font's tables (with the loader's messages).
#pragma once

#include "rez/Font/LData_Font.h"
#include "rez/Font/LLoader_Font.h"

namespace rez {

class LLoader_Font_OTF : public LLoader_Font
{
public:
    bool LoadInfo(kor::IStream_Input& stream, float size, const unsigned short* characters, LData_Font& font) override;
    bool Load(kor::IStream_Input& stream, float size, const unsigned short* characters, LData_Font& font) override;
    bool Save(kor::IStream_Output& stream, LData_Font& data, const LOptions_Font& options) override;
    bool CanLoad(kor::IStream_Input& stream) override;
    bool CanSave(int kind) override;
};

} // namespace rez
