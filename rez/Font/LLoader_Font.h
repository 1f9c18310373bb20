// The interface of font loaders and their registry. The registered instance
// serves one font load at a time.
#pragma once

#include "kor/Utils/IStream.h"
#include "rez/LLoader.h"

namespace rez {

// Keys of the font registry.
enum FONT_LOADER_KEY
{
    FONT_LOADER_OTF = 0
};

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

extern LRegistry<LLoader_Font> g_fontRegistry;

// The first registered font loader whose CanLoad accepts the stream, or null.
inline LLoader_Font* FindFontLoader(kor::IStream_Input& stream)
{
    return FindLoader(g_fontRegistry, stream);
}

// The fill list of the registry, ended by a null loader; called once at
// module start, the loaders are made here.
const LRegistryEntry<LLoader_Font>* CreateFontLoaderList();

} // namespace rez
