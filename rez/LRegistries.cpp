// The five loader registries and the one place that fills and empties them:
// filling runs at module start in the order images, sounds, fonts, models,
// maps, each from its kind's format table; emptying runs at module unload.
// Keeping the registries and the start-up object in this one file fixes their
// relative order of construction.
#include "rez/Font/LRegistry_Font.h"
#include "rez/Image/LRegistry_Image.h"
#include "rez/Map/LRegistry_Map.h"
#include "rez/Model/LRegistry_Model.h"
#include "rez/Sound/LRegistry_Sound.h"

namespace rez {

LRegistry<LLoader_Image> g_imageRegistry;
LRegistry<LLoader_Sound> g_soundRegistry;
LRegistry<LLoader_Font> g_fontRegistry;
LRegistry<LLoader_Model> g_modelRegistry;
LRegistry<LLoader_Map> g_mapRegistry;

namespace {

// Built after the registries above (same file, later definition), so its
// destructor runs before theirs. The format tables are constants, complete
// before any of this runs.
struct RegistryLifetime
{
    RegistryLifetime()
    {
        FillRegistry(g_imageRegistry, g_imageFormats);
        FillRegistry(g_soundRegistry, g_soundFormats);
        FillRegistry(g_fontRegistry, g_fontFormats);
        FillRegistry(g_modelRegistry, g_modelFormats);
        FillRegistry(g_mapRegistry, g_mapFormats);
    }
    ~RegistryLifetime()
    {
        EmptyRegistry(g_imageRegistry);
        EmptyRegistry(g_soundRegistry);
        EmptyRegistry(g_fontRegistry);
        EmptyRegistry(g_modelRegistry);
        EmptyRegistry(g_mapRegistry);
    }
};

RegistryLifetime g_registryLifetime;

} // namespace

bool FormatHasExtension(const char* extensions, const char* extension)
{
    if (!extensions || !extension || !*extension)
        return false;
    for (const char* word = extensions; *word;)
    {
        const char* a = word;
        const char* b = extension;
        while (*a && *a != ' ' && *b && *b == *a)
            ++a, ++b;
        if (!*b && (!*a || *a == ' '))
            return true;
        while (*a && *a != ' ')
            ++a;
        word = *a ? a + 1 : a;
    }
    return false;
}

LLoader_Image* FindImageLoader(kor::IStream_Input& stream)
{
    return FindLoader(g_imageRegistry, stream);
}

LLoader_Image* FindImageSaver(int format)
{
    LLoader_Image* loader = FindInRegistry(g_imageRegistry, IMAGE_LOADER_JNG);
    return loader && loader->CanSave(format) ? loader : nullptr;
}

LLoader_Image* FindImageLoaderByKey(int key)
{
    return FindInRegistry(g_imageRegistry, key);
}

bool LoadImageInfo(kor::IStream_Input& stream, LData_Image& image)
{
    LLoader_Image* loader = FindImageLoader(stream);
    return loader && loader->LoadInfo(stream, image, 0);
}

bool LoadImage(kor::IStream_Input& stream, LData_Image& image)
{
    LLoader_Image* loader = FindImageLoader(stream);
    return loader && loader->Load(stream, image, 0);
}

bool SaveImage(kor::IStream_Output& stream, LData_Image& image, const LOptions_Image& options)
{
    LLoader_Image* loader = FindImageSaver(image.format);
    return loader && loader->Save(stream, image, options);
}

} // namespace rez
