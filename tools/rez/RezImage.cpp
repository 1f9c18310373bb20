// The image subcommands of the rez tool: "info" lines for images,
// "convert", which loads with the first loader that recognises the file and
// saves the record unchanged with the writer of the output's extension, and
// "dump", which writes the loaded record's pixel array as it is.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "RezCommon.h"
#include "rez/Image/LLoader_Image_JPG_Base.h"
#include "rez/Image/LRegistry_Image.h"

namespace reztool {

namespace {

using FormatRow = rez::LFormatRow<rez::LLoader_Image>;

// The display name of a registered loader, from the image format table.
const char* NameOfLoader(rez::LLoader_Image* loader)
{
    const FormatRow* row = rez::FindFormatOfLoader(rez::g_imageFormats, rez::g_imageRegistry, loader);
    return row ? row->name : "UNKNOWN";
}

} // namespace

int InfoImage(const char* path, kor::IStream_Input& stream)
{
    rez::LLoader_Image* loader = rez::FindImageLoader(stream);
    if (!loader)
        return NOT_THIS_KIND;
    rez::LData_Image image("");
    if (!loader->LoadInfo(stream, image, 0) || !image.imageData)
    {
        fprintf(stderr, "%s: cannot read the %s header\n", path, NameOfLoader(loader));
        return EXIT_FAILED;
    }
    printf("%s: %s %dx%d %s\n", path, NameOfLoader(loader), image.imageData->width, image.imageData->height,
           rez::GetPixelFormatName(image.format));
    return EXIT_OK;
}

namespace {

bool ParsePercent(const char* text, int& value)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    const long v = strtol(text, &end, 10);
    if (*end || v < 0 || v > 100)
        return false;
    value = int(v);
    return true;
}

// The compression factor whose truncated JPEG quality is exactly the percent:
// 1 - p / 100 in float often lands a hair below, which would lose one step.
float CompressionForQuality(int percent)
{
    float compression = float(100 - percent) / 100.0f;
    while (compression > 0.0f && rez::LLoader_Image_JPG_Base::QualityFromCompression(compression) < percent)
        compression = nextafterf(compression, 0.0f);
    return compression;
}

// The format whose extensions include the path's, from the image format table.
const FormatRow* FormatOfPath(const char* path)
{
    const char* dot = strrchr(path, '.');
    const char* slash = strrchr(path, '/');
    if (!dot || (slash && dot < slash))
        return nullptr;
    return rez::FindFormatOfExtension(rez::g_imageFormats, dot + 1);
}

} // namespace

int ConvertImage(int argc, char** argv)
{
    const char* in = nullptr;
    const char* out = nullptr;
    rez::LOptions_Image options;
    for (int i = 0; i < argc; ++i)
    {
        int percent = 0;
        if (strcmp(argv[i], "--quality") == 0)
        {
            if (i + 1 >= argc || !ParsePercent(argv[++i], percent))
                return Usage();
            options.compression = CompressionForQuality(percent);
        }
        else if (strcmp(argv[i], "--alpha-quality") == 0)
        {
            if (i + 1 >= argc || !ParsePercent(argv[++i], percent))
                return Usage();
            options.alphaCompression = CompressionForQuality(percent);
        }
        else if (strcmp(argv[i], "--alpha-jpeg") == 0)
            options.alphaAsJpeg = true;
        else if (!TakeInOut(argv[i], in, out))
            return Usage();
    }
    if (!in || !out)
        return Usage();
    const FormatRow* format = FormatOfPath(out);
    if (!format)
    {
        fprintf(stderr, "%s: unknown output extension (png, jng, tga, bmp)\n", out);
        return 2;
    }

    std::unique_ptr<kor::IStream_Input> input(OpenInput(in));
    if (!input)
        return 1;
    rez::LData_Image image("");
    rez::LLoader_Image* loader = rez::FindImageLoader(*input);
    if (!loader)
        return NOT_THIS_KIND;
    bool loaded = false;
    if (!(loaded = loader->Load(*input, image, 0)))
        fprintf(stderr, "%s: cannot load the %s image\n", in, NameOfLoader(loader));
    input.reset();
    if (!loaded)
        return 1;

    rez::LLoader_Image* saver = rez::FindImageLoaderByKey(format->key);
    if (!saver || !saver->CanSave(image.format))
    {
        fprintf(stderr, "%s: no %s writer for %s images\n", out, format->name, rez::GetPixelFormatName(image.format));
        return 1;
    }
    OutputFile output(out);
    if (!output.Stream())
    {
        fprintf(stderr, "%s: cannot create\n", out);
        return 1;
    }
    const bool saved = saver->Save(*output.Stream(), image, options);
    if (!saved || output.Stream()->m_failed || !output.Commit())
    {
        fprintf(stderr, "%s: writing the %s file failed\n", out, format->name);
        return 1;
    }
    return 0;
}

int DumpImage(int argc, char** argv)
{
    const char* in = argv[0];
    const char* out = argc > 1 ? argv[1] : nullptr;
    std::unique_ptr<kor::IStream_Input> input(OpenInput(in));
    if (!input)
        return EXIT_FAILED;
    rez::LLoader_Image* loader = rez::FindImageLoader(*input);
    if (!loader)
        return NOT_THIS_KIND;
    rez::LData_Image image("");
    const bool loaded = loader->Load(*input, image, 0);
    input.reset();
    if (!loaded || !image.imageData)
    {
        fprintf(stderr, "%s: cannot load the %s image\n", in, NameOfLoader(loader));
        return EXIT_FAILED;
    }
    // A record without pixels (a TGA without image data) dumps as nothing.
    const rez::ImageData& part = *image.imageData;
    const size_t bytes =
        part.pixels ? size_t(part.width) * size_t(part.height) * size_t(rez::GetBytesPerPixel(image.format)) : 0;
    if (!out)
    {
        const bool written =
            (bytes == 0 || fwrite(part.pixels.Get(), 1, bytes, stdout) == bytes) && fflush(stdout) == 0;
        if (!written)
            fprintf(stderr, "writing the pixels to stdout failed\n");
        return written ? EXIT_OK : EXIT_FAILED;
    }
    // Written through a temporary file, so a failed write leaves nothing.
    OutputFile output(out);
    if (!output.Stream())
    {
        fprintf(stderr, "%s: cannot create\n", out);
        return EXIT_FAILED;
    }
    const bool written = bytes == 0 || output.Stream()->Serialize(part.pixels.Get(), bytes) == bytes;
    if (!written || output.Stream()->m_failed || !output.Commit())
    {
        fprintf(stderr, "%s: writing the pixels failed\n", out);
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

} // namespace reztool
