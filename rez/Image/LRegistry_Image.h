// The image loader registry and the lookups built on it.
#pragma once

#include "rez/Image/LLoader_Image.h"
#include "rez/LLoader.h"

namespace rez {

// Keys of the image registry; insertion order follows the keys.
enum IMAGE_LOADER_KEY
{
    IMAGE_LOADER_BMP = 0,
    IMAGE_LOADER_GIF = 1,
    IMAGE_LOADER_HDR = 2,
    IMAGE_LOADER_ICO = 3,
    IMAGE_LOADER_JNG = 4,
    IMAGE_LOADER_JPG = 5,
    IMAGE_LOADER_PNG = 6,
    IMAGE_LOADER_TGA = 7
};

extern LRegistry<LLoader_Image> g_imageRegistry;

// The first registered loader whose CanLoad accepts the stream, or null.
LLoader_Image* FindImageLoader(kor::IStream_Input& stream);
// The loader under key 4 when it exists and can save the format, or null.
LLoader_Image* FindImageSaver(int format);
// The loader under a key, or null.
LLoader_Image* FindImageLoaderByKey(int key);

bool LoadImageInfo(kor::IStream_Input& stream, LData_Image& image);
bool LoadImage(kor::IStream_Input& stream, LData_Image& image);
bool SaveImage(kor::IStream_Output& stream, LData_Image& image, const LOptions_Image& options);

// The fill list of the image registry, ended by a null loader. Called once
// at module start; the loaders are made here.
const LRegistryEntry<LLoader_Image>* CreateImageLoaderList();

} // namespace rez
