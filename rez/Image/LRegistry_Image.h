// The image formats (keys, names, extensions and loaders in one table), the
// image loader registry filled from it and the lookups built on it.
#pragma once

#include "rez/Image/LLoader_Image.h"
#include "rez/LLoader.h"

namespace rez {

// Keys of the image registry; the table lists the formats in key order.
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

// The image formats in probe order: when several loaders accept a stream,
// the one listed first wins.
extern const LFormatTable<LLoader_Image> g_imageFormats;

extern LRegistry<LLoader_Image> g_imageRegistry;

// The first registered loader whose CanLoad accepts the stream, or null.
LLoader_Image* FindImageLoader(kor::IStream_Input& stream);
// The JNG loader when it is registered and can save the format, or null.
LLoader_Image* FindImageSaver(int format);
// The loader under a key, or null.
LLoader_Image* FindImageLoaderByKey(int key);

bool LoadImageInfo(kor::IStream_Input& stream, LData_Image& image);
bool LoadImage(kor::IStream_Input& stream, LData_Image& image);
bool SaveImage(kor::IStream_Output& stream, LData_Image& image, const LOptions_Image& options);

} // namespace rez
