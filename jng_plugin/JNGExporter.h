// The JNG export module: turns a translator pixel buffer into an image record
// and writes it as JNG (colour at JPEG quality 100, alpha deflated).
#pragma once

#include "kiln/Platform/3dsmax/HPluginModule_ImageTranslator.h"

class JNGExporter : public kiln::platform_3dsmax::HPluginModule_ImageTranslator_Writer
{
public:
    // The unique ID the test build registers the writer under (free in the
    // family's class ID table).
    enum
    {
        UNIQUE_ID = 11
    };

    using HPluginModule_ImageTranslator_Writer::Write;

    kor::UString GetExtension() override;
    kiln::HStatus Write(const kiln::HImageInfo& info, const kor::UArray<unsigned char>& pixels,
                        kor::IStream_Output& stream) override;

    static void* Create();
    static void Destroy(void* object);
};
