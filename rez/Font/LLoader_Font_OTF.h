// The OpenType font loader (TrueType and CFF outlines), the one row of the
// font format table. It recognises "OTTO" and 0x00010000 files; LoadInfo lays the
// requested characters' glyphs out in a texture with its chain of smaller
// levels, Load renders them into it and records where each glyph lies and how
// it is placed. Every table is read through a face local to the call, so
// concurrent loads do not share a directory.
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
