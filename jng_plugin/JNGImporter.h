// The JNG import module: decodes a stream with the first registered image
// loader that recognises it (so any supported format loads) and hands the
// reader translator a pixel buffer in one of the translator formats.
#pragma once

#include "kiln/Platform/3dsmax/HPluginModule_ImageTranslator.h"

class JNGImporter : public kiln::platform_3dsmax::HPluginModule_ImageTranslator_Reader
{
public:
    enum
    {
        UNIQUE_ID = 10
    };

    kor::UString GetExtension() override;
    kiln::HStatus ReadInfo(kiln::HImageInfo& info, kor::IStream_Input& stream) override;
    kiln::HStatus Read(kiln::HImageInfo& info, kor::UArray<unsigned char>& pixels, kor::IStream_Input& stream) override;

    // The module's create and destroy functions.
    static void* Create();
    static void Destroy(void* object);
};
