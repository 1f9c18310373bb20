// Fill list of the image loader registry. Its order is the probe order of
// FindImageLoader, so the entries stay in key order 0 to 7; each loader takes
// its place in the list when it is written.
#include "rez/Image/LLoader_Image_BMP.h"
#include "rez/Image/LLoader_Image_GIF.h"
#include "rez/Image/LLoader_Image_HDR.h"
#include "rez/Image/LLoader_Image_ICO.h"
#include "rez/Image/LLoader_Image_JNG.h"
#include "rez/Image/LLoader_Image_JPG.h"
#include "rez/Image/LLoader_Image_PNG.h"
#include "rez/Image/LLoader_Image_TGA.h"
#include "rez/Image/LRegistry_Image.h"
#include <new>

namespace rez {

const LRegistryEntry<LLoader_Image>* CreateImageLoaderList()
{
    static LRegistryEntry<LLoader_Image> list[] = { // ---- image loaders, in key order ----
                                                    { new (std::nothrow) LLoader_Image_BMP, IMAGE_LOADER_BMP },
                                                    { new (std::nothrow) LLoader_Image_GIF, IMAGE_LOADER_GIF },
                                                    { new (std::nothrow) LLoader_Image_HDR, IMAGE_LOADER_HDR },
                                                    { new (std::nothrow) LLoader_Image_ICO, IMAGE_LOADER_ICO },
                                                    { new (std::nothrow) LLoader_Image_JNG, IMAGE_LOADER_JNG },
                                                    { new (std::nothrow) LLoader_Image_JPG, IMAGE_LOADER_JPG },
                                                    { new (std::nothrow) LLoader_Image_PNG, IMAGE_LOADER_PNG },
                                                    { new (std::nothrow) LLoader_Image_TGA, IMAGE_LOADER_TGA },
                                                    { nullptr, 0 }
    };
    return list;
}

} // namespace rez
