// The interface of font loaders; their formats and registry are in
// LRegistry_Font.h. The registered instance serves one font load at a time.
#pragma once

#include "kor/Utils/IStream.h"
#include "rez/LLoader.h"

namespace rez {

class LData_Font;
class LOptions_Font;

class LLoader_Font
{
public:
    virtual ~LLoader_Font() {}

    virtual bool LoadInfo(kor::IStream_Input& stream, float size, const unsigned short* characters,
                          LData_Font& font) = 0;
    virtual bool Load(kor::IStream_Input& stream, float size, const unsigned short* characters, LData_Font& font) = 0;
    virtual bool Save(kor::IStream_Output& stream, LData_Font& data, const LOptions_Font& options) = 0;
    // Looks at the first bytes and leaves the stream position unchanged.
    virtual bool CanLoad(kor::IStream_Input& stream) = 0;
    virtual bool CanSave(int kind) = 0;
};

} // namespace rez
