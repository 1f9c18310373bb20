// The image formats, one row each. The row order is the probe order of
// FindImageLoader and follows the keys; a new format is one row here and
// its loader.
#include "rez/Image/LRegistry_Image.h"

#include "rez/Image/LLoader_Image_BMP.h"
#include "rez/Image/LLoader_Image_GIF.h"
#include "rez/Image/LLoader_Image_HDR.h"
#include "rez/Image/LLoader_Image_ICO.h"
#include "rez/Image/LLoader_Image_JNG.h"
#include "rez/Image/LLoader_Image_JPG.h"
#include "rez/Image/LLoader_Image_PNG.h"
#include "rez/Image/LLoader_Image_TGA.h"

namespace rez {

namespace {

constexpr LFormatRow<LLoader_Image> kImageRows[] = {
    { IMAGE_LOADER_BMP, "BMP", "bmp", CreateLoader<LLoader_Image, LLoader_Image_BMP> },
    { IMAGE_LOADER_GIF, "GIF", "gif", CreateLoader<LLoader_Image, LLoader_Image_GIF> },
    { IMAGE_LOADER_HDR, "HDR", "hdr", CreateLoader<LLoader_Image, LLoader_Image_HDR> },
    { IMAGE_LOADER_ICO, "ICO", "ico", CreateLoader<LLoader_Image, LLoader_Image_ICO> },
    { IMAGE_LOADER_JNG, "JNG", "jng", CreateLoader<LLoader_Image, LLoader_Image_JNG> },
    { IMAGE_LOADER_JPG, "JPEG", "jpg jpeg", CreateLoader<LLoader_Image, LLoader_Image_JPG> },
    { IMAGE_LOADER_PNG, "PNG", "png", CreateLoader<LLoader_Image, LLoader_Image_PNG> },
    { IMAGE_LOADER_TGA, "TGA", "tga", CreateLoader<LLoader_Image, LLoader_Image_TGA> },
};

} // namespace

constinit const LFormatTable<LLoader_Image> g_imageFormats = { kImageRows,
                                                               int(sizeof kImageRows / sizeof *kImageRows) };

} // namespace rez
