// The image subcommands of the rez tool: "info" lines for images,
// "convert", which loads with the first loader that recognises the file and
// saves the record with the writer of the output's extension (unchanged when
// that writer stores its pixel format, else converted to one it does), and
// "dump", which writes the loaded record's pixel array as it is.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RezCommon.h"
#include "kor/Utils/ErrorDescription.h"
#include "kor/Utils/UBytes.h"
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

namespace {

// What the file itself stores, from its first bytes: bits per sample (per
// palette index for palette images) and the colour type.
struct SourceDetails
{
    int bits = 0;
    const char* colour = "unknown";
    unsigned entries = 1; // images in the file (an icon's directory count)
};

void ReadJpegFrame(const unsigned char* d, size_t n, SourceDetails& s)
{
    // The markers up to the first start-of-frame (not DHT, JPG, DAC).
    for (size_t i = 2; i + 9 < n && d[i] == 0xFF;)
    {
        const unsigned marker = d[i + 1];
        if (marker == 0xFF)
        {
            ++i;
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
        {
            s.bits = d[i + 4];
            s.colour = d[i + 9] == 1 ? "grey" : d[i + 9] == 3 ? "rgb" : d[i + 9] == 4 ? "cmyk" : "unknown";
            return;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            i += 2;
        else
            i += 2 + kor::LoadBE16(d + i + 2);
    }
}

void ReadSourceDetails(int key, const unsigned char* d, size_t n, SourceDetails& s)
{
    static const char* const withAlpha[2][2] = { { "grey", "grey-alpha" }, { "rgb", "rgb-alpha" } };
    switch (key)
    {
    case rez::IMAGE_LOADER_PNG:
        if (n >= 26)
        {
            static const char* const types[7] = { "grey",       "unknown", "rgb",      "palette",
                                                  "grey-alpha", "unknown", "rgb-alpha" };
            s.bits = d[24];
            s.colour = d[25] < 7 ? types[d[25]] : "unknown";
        }
        break;
    case rez::IMAGE_LOADER_JNG:
        if (n >= 26 && (d[24] & ~6u) == 8)
        {
            s.bits = d[25];
            s.colour = withAlpha[(d[24] >> 1) & 1][(d[24] >> 2) & 1];
        }
        break;
    case rez::IMAGE_LOADER_BMP:
        if (n >= 30)
        {
            const unsigned count = kor::LoadLE16(d + 28);
            s.bits = count <= 8 ? int(count) : count == 16 ? 5 : 8;
            s.colour = count <= 8 ? "palette" : count == 32 ? "rgb-alpha" : "rgb";
        }
        break;
    case rez::IMAGE_LOADER_TGA:
        if (n >= 18)
        {
            const unsigned type = d[2] & 7, depth = d[16];
            const bool alpha = (d[17] & 15) != 0;
            s.bits = type == 1 ? int(depth) : type == 2 && depth <= 16 ? 5 : 8;
            s.colour = type == 1   ? "palette"
                       : type == 2 ? withAlpha[1][alpha]
                       : type == 3 ? withAlpha[0][alpha]
                                   : "unknown";
        }
        break;
    case rez::IMAGE_LOADER_GIF:
        if (n >= 11)
        {
            s.bits = (d[10] & 7) + 1;
            s.colour = "palette";
        }
        break;
    case rez::IMAGE_LOADER_HDR:
        s.bits = 8;
        s.colour = "rgbe";
        break;
    case rez::IMAGE_LOADER_ICO:
        if (n >= 14)
        {
            s.entries = kor::LoadLE16(d + 4);
            const unsigned count = kor::LoadLE16(d + 12);
            s.bits = count && count <= 8 ? int(count) : count == 16 ? 5 : 8;
            s.colour = count && count <= 8 ? "palette" : count == 32 ? "rgb-alpha" : "rgb";
        }
        break;
    case rez::IMAGE_LOADER_JPG:
        ReadJpegFrame(d, n, s);
        break;
    default:
        break;
    }
}

// Alpha present: the record has an alpha channel and the file's own colour
// type does not say it is opaque (a Radiance or 24-bit file loads as a format
// with alpha, all of it opaque).
bool HasAlpha(int format, const SourceDetails& source)
{
    static const char* const opaque[] = { "grey", "rgb", "rgbe", "cmyk" };
    for (const char* colour : opaque)
        if (strcmp(source.colour, colour) == 0)
            return false;
    return rez::GetPixelFormatDescriptor(format).bits[rez::PC_A] != 0;
}

int KeyOfLoader(rez::LLoader_Image* loader)
{
    const FormatRow* row = rez::FindFormatOfLoader(rez::g_imageFormats, rez::g_imageRegistry, loader);
    return row ? row->key : -1;
}

// Runs a load that may throw (the JPEG path raises on a damaged stream): a
// raised error becomes the failure line, with its message.
bool GuardedLoad(rez::LLoader_Image* loader, kor::IStream_Input& stream, rez::LData_Image& image, bool infoOnly,
                 const char* path)
{
    try
    {
        if (infoOnly ? loader->LoadInfo(stream, image, 0) : loader->Load(stream, image, 0))
            return image.imageData;
    }
    catch (const kor::ErrorDescription& error)
    {
        Report(path, "cannot %s the %s image (%s)", infoOnly ? "read" : "load", NameOfLoader(loader),
               error.GetMessage());
        return false;
    }
    Report(path, infoOnly ? "cannot read the %s header" : "cannot load the %s image", NameOfLoader(loader));
    return false;
}

} // namespace

int InfoImage(const char* path, kor::IStream_Input& stream)
{
    rez::LLoader_Image* loader = rez::FindImageLoader(stream);
    if (!loader)
        return NOT_THIS_KIND;
    rez::LData_Image image("");
    if (!GuardedLoad(loader, stream, image, true, path))
        return EXIT_FAILED;
    InfoFields fields;
    if (g_settings.json)
    {
        std::vector<unsigned char> prefix(256 * 1024);
        stream.Rewind();
        const size_t got = size_t(stream.Serialize(prefix.data(), prefix.size()));
        SourceDetails source;
        ReadSourceDetails(KeyOfLoader(loader), prefix.data(), got, source);
        int levels = 0;
        for (const rez::ImageData* level = image.imageData; level; level = level->nextLevel)
            ++levels;
        fields.Text("kind", "image")
            .Text("format", NameOfLoader(loader))
            .Number("width", (unsigned long long)image.imageData->width)
            .Number("height", (unsigned long long)image.imageData->height)
            .Text("pixelFormat", rez::GetPixelFormatName(image.format))
            .Number("sourceBitDepth", (unsigned long long)source.bits)
            .Text("sourceColorType", source.colour)
            .Flag("alpha", HasAlpha(image.format, source))
            .Number("levels", (unsigned long long)levels)
            .Number("entries", source.entries);
    }
    PrintInfo(path, stream, fields, "%s %dx%d %s", NameOfLoader(loader), image.imageData->width,
              image.imageData->height, rez::GetPixelFormatName(image.format));
    return EXIT_OK;
}

namespace {

bool ParsePercent(const char* text, int& value)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    const long v = strtol(text, &end, 10);
    // Trailing text such as the sign in "50%" is refused, and the range is checked while the
    // number is still a long, before it is narrowed. The value stays untouched on failure.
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
    // Each step goes to the next smaller float, the least change that can raise the quality. The
    // test against zero bounds the loop; 100 percent starts at 0 and never enters it.
    while (compression > 0.0f && rez::LLoader_Image_JPG_Base::QualityFromCompression(compression) < percent)
        compression = nextafterf(compression, 0.0f);
    return compression;
}

// The format whose extensions include the path's, from the image format table.
const FormatRow* FormatOfPath(const char* path)
{
    return rez::FindFormatOfExtension(rez::g_imageFormats, OutputExtension(path).c_str());
}

// One pixel's channels as values 0 to 1.
struct Rgba
{
    double r, g, b, a;
};

// Linear light to the sRGB transfer function.
double EncodeSrgb(double v)
{
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

double Clamp01(double v)
{
    return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0; // NaN reads as 0
}

// The pixel formats the tool converts from, read into channel values; float
// colour is scaled by the exposure, clamped and sRGB-encoded, its alpha clamped.
bool ReadPixel(int format, const unsigned char* p, double scale, Rgba& c)
{
    switch (format)
    {
    case rez::PF_RGBA8:
    case rez::PF_RGBX8:
        c = { p[3] / 255.0, p[2] / 255.0, p[1] / 255.0, format == rez::PF_RGBA8 ? p[0] / 255.0 : 1.0 };
        return true;
    case rez::PF_RGBA16:
        c = { kor::LoadLE16(p + 6) / 65535.0, kor::LoadLE16(p + 4) / 65535.0, kor::LoadLE16(p + 2) / 65535.0,
              kor::LoadLE16(p) / 65535.0 };
        return true;
    case rez::PF_L8:
        c = { p[0] / 255.0, p[0] / 255.0, p[0] / 255.0, 1.0 };
        return true;
    case rez::PF_L16:
    {
        const double l = kor::LoadLE16(p) / 65535.0;
        c = { l, l, l, 1.0 };
        return true;
    }
    case rez::PF_LA8:
        c = { p[1] / 255.0, p[1] / 255.0, p[1] / 255.0, p[0] / 255.0 };
        return true;
    case rez::PF_A8:
        c = { 1.0, 1.0, 1.0, p[0] / 255.0 };
        return true;
    case rez::PF_RGBA32F:
    {
        float v[4]; // A, B, G, R
        memcpy(v, p, sizeof v);
        c = { EncodeSrgb(Clamp01(v[3] * scale)), EncodeSrgb(Clamp01(v[2] * scale)), EncodeSrgb(Clamp01(v[1] * scale)),
              Clamp01(v[0]) };
        return true;
    }
    default:
        return false;
    }
}

unsigned char To8(double v)
{
    return (unsigned char)std::floor(v * 255.0 + 0.5);
}

void WritePixel(int format, const Rgba& c, unsigned char* p)
{
    switch (format)
    {
    case rez::PF_RGBA8:
    case rez::PF_RGBX8:
        p[0] = format == rez::PF_RGBA8 ? To8(c.a) : 0xFF;
        p[1] = To8(c.b);
        p[2] = To8(c.g);
        p[3] = To8(c.r);
        break;
    case rez::PF_LA8:
        p[0] = To8(c.a);
        p[1] = To8(c.r);
        break;
    case rez::PF_A8:
        p[0] = To8(c.a);
        break;
    default: // PF_L8
        p[0] = To8(c.r);
        break;
    }
}

// The 8-bit format a writer stores for a source: grey stays grey and alpha
// stays alpha where the writer allows it, else RGB with or without alpha.
int TargetFormat(int source, bool alphaUsed, rez::LLoader_Image& saver)
{
    const rez::PixelFormatDescriptor& d = rez::GetPixelFormatDescriptor(source);
    const bool grey = d.bits[rez::PC_L] != 0, colour = d.bits[rez::PC_R] != 0;
    int choices[3] = { rez::PF_NONE, rez::PF_NONE, rez::PF_NONE };
    if (!grey && !colour)
        choices[0] = rez::PF_A8, choices[1] = rez::PF_LA8, choices[2] = rez::PF_RGBA8;
    else if (grey)
        choices[0] = alphaUsed ? rez::PF_LA8 : rez::PF_L8, choices[1] = alphaUsed ? rez::PF_RGBA8 : rez::PF_RGBX8;
    else
        choices[0] = alphaUsed ? rez::PF_RGBA8 : rez::PF_RGBX8;
    for (int format : choices)
        if (format != rez::PF_NONE && saver.CanSave(format))
            return format;
    return rez::PF_NONE;
}

// Converts every part and level of the record to 'target'.
bool ConvertParts(rez::ImageData* part, int source, int target, double scale)
{
    const size_t in = size_t(rez::GetBytesPerPixel(source)), out = size_t(rez::GetBytesPerPixel(target));
    for (; part; part = part->nextPart)
        for (rez::ImageData* level = part; level; level = level->nextLevel)
        {
            if (!level->pixels)
                continue;
            const size_t count =
                size_t(level->width) * size_t(level->height) * size_t(level->depth > 0 ? level->depth : 1);
            unsigned char* pixels = new (std::nothrow) unsigned char[count * out];
            if (!pixels)
                return false;
            Rgba c;
            for (size_t i = 0; i < count; ++i)
            {
                ReadPixel(source, level->pixels.Get() + i * in, scale, c);
                WritePixel(target, c, pixels + i * out);
            }
            level->pixels = pixels;
        }
    return true;
}

// True when some pixel of the first part is not fully opaque.
bool AlphaUsed(const rez::LData_Image& image, double scale)
{
    if (rez::GetPixelFormatDescriptor(image.format).bits[rez::PC_A] == 0)
        return false;
    const rez::ImageData* part = image.imageData;
    const size_t in = size_t(rez::GetBytesPerPixel(image.format));
    const size_t count = size_t(part->width) * size_t(part->height) * size_t(part->depth > 0 ? part->depth : 1);
    Rgba c;
    for (size_t i = 0; i < count; ++i)
        if (ReadPixel(image.format, part->pixels.Get() + i * in, scale, c) && To8(c.a) != 0xFF)
            return true;
    return false;
}

} // namespace

bool IsImageOutput(const char* path)
{
    return FormatOfPath(path) != nullptr;
}

int SaveImage(rez::LData_Image& image, OutputFile& output, const char* out, const rez::LOptions_Image& options,
              double exposure)
{
    const FormatRow* format = FormatOfPath(out);
    rez::LLoader_Image* saver = format ? rez::FindImageLoaderByKey(format->key) : nullptr;
    if (!saver || !image.imageData || !image.imageData->pixels)
    {
        Report(out, "no %s writer", format ? format->name : "image");
        return EXIT_FAILED;
    }
    if (!saver->CanSave(image.format))
    {
        // The writers keep their formats; the tool brings the pixels to one.
        const double scale = std::exp2(exposure);
        Rgba probe;
        const bool readable = ReadPixel(image.format, image.imageData->pixels.Get(), scale, probe);
        const int target = readable ? TargetFormat(image.format, AlphaUsed(image, scale), *saver) : rez::PF_NONE;
        if (target == rez::PF_NONE)
        {
            Report(out, "no %s writer for %s images", format->name, rez::GetPixelFormatName(image.format));
            return EXIT_FAILED;
        }
        if (!ConvertParts(image.imageData, image.format, target, scale))
        {
            Report(out, "not enough memory to convert the pixels");
            return EXIT_FAILED;
        }
        image.format = rez::PIXEL_FORMAT(target);
    }
    if (!output.Stream())
    {
        Report(out, "cannot create");
        return EXIT_FAILED;
    }
    const bool saved = saver->Save(*output.Stream(), image, options);
    if (!saved || output.Stream()->m_failed || !output.Commit())
    {
        Report(out, "writing the %s file failed", format->name);
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

// The JNG quality the tool writes when --quality does not say: what image
// tools commonly default to (the library's own writer default stays 100).
const int DEFAULT_QUALITY = 92;

int ConvertImage(int argc, char** argv)
{
    const char* in = nullptr;
    const char* out = nullptr;
    rez::LOptions_Image options;
    options.compression = CompressionForQuality(DEFAULT_QUALITY);
    double exposure = 0.0;
    for (int i = 0; i < argc; ++i)
    {
        int percent = 0;
        const bool quality = strcmp(argv[i], "--quality") == 0, alphaQuality = strcmp(argv[i], "--alpha-quality") == 0;
        if (quality || alphaQuality)
        {
            if (i + 1 >= argc)
                return UsageError("convert: %s needs a value from 0 to 100", argv[i]);
            if (!ParsePercent(argv[i + 1], percent))
                return UsageError("convert: %s takes a whole number from 0 to 100, not \"%s\"", argv[i], argv[i + 1]);
            ++i;
            (quality ? options.compression : options.alphaCompression) = CompressionForQuality(percent);
        }
        else if (strcmp(argv[i], "--exposure") == 0)
        {
            char* end = nullptr;
            const char* value = i + 1 < argc ? argv[++i] : "";
            exposure = strtod(value, &end);
            if (!*value || *end || !std::isfinite(exposure) || std::fabs(exposure) > 1000)
                return UsageError("convert: --exposure takes a number of stops (such as -1.5), not \"%s\"", value);
        }
        else if (strcmp(argv[i], "--alpha-jpeg") == 0)
            options.alphaAsJpeg = true;
        else if (argv[i][0] == '-' && argv[i][1] == '-')
            return UsageError("convert: unknown option \"%s\"", argv[i]);
        else if (!TakeInOut(argv[i], in, out))
            return UsageError("convert: more than IN and OUT given");
    }
    if (!in || !out)
        return UsageError("convert: IN and OUT needed");

    const FormatRow* format = FormatOfPath(out);
    if (!format)
    {
        Report(out, "unknown output extension (png, jng, tga, bmp)");
        return EXIT_USAGE;
    }
    std::unique_ptr<kor::IStream_Input> input(OpenInput(in));
    if (!input)
        return EXIT_FAILED;
    rez::LLoader_Image* loader = rez::FindImageLoader(*input);
    if (!loader)
        return NOT_THIS_KIND;
    rez::LData_Image image("");
    const bool loaded = GuardedLoad(loader, *input, image, false, in);
    input.reset();
    if (!loaded)
        return EXIT_FAILED;
    rez::LLoader_Image* saver = rez::FindImageLoaderByKey(format->key);
    if (!saver || !saver->CanSave(rez::PF_RGBX8))
    {
        Report(out, "no %s writer for %s images", format->name, rez::GetPixelFormatName(image.format));
        return EXIT_FAILED;
    }
    OutputFile output(out);
    return SaveImage(image, output, out, options, exposure);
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
    const bool loaded = GuardedLoad(loader, *input, image, false, in);
    input.reset();
    if (!loaded)
        return EXIT_FAILED;
    // A record without pixels (a TGA without image data) dumps as nothing.
    const rez::ImageData& part = *image.imageData;
    const size_t bytes =
        part.pixels ? size_t(part.width) * size_t(part.height) * size_t(rez::GetBytesPerPixel(image.format)) : 0;
    if (!out)
    {
        const bool written =
            (bytes == 0 || fwrite(part.pixels.Get(), 1, bytes, stdout) == bytes) && fflush(stdout) == 0;
        if (!written)
            Report("stdout", "writing the pixels failed");
        return written ? EXIT_OK : EXIT_FAILED;
    }
    // Written through a temporary file, so a failed write leaves nothing.
    OutputFile output(out);
    if (!output.Stream())
    {
        Report(out, "cannot create");
        return EXIT_FAILED;
    }
    const bool written = bytes == 0 || output.Stream()->Serialize(part.pixels.Get(), bytes) == bytes;
    if (!written || output.Stream()->m_failed || !output.Commit())
    {
        Report(out, "writing the pixels failed");
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

} // namespace reztool
