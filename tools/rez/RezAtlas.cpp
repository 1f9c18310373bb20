// The glyph texture subcommands of the rez tool: the "info" line of a font
// (from LoadInfo) and "font", which renders the texture with Load, lists every
// glyph's cell and metrics and writes the levels as 8-bit grey PNG files.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "RezCommon.h"
#include "rez/Font/LFont_OTF_Face.h"
#include "rez/Font/LLoader_Font_OTF.h"
#include "rez/Font/LRegistry_Font.h"
#include "rez/Image/LRegistry_Image.h"

namespace reztool {

FontRequest g_fontRequest;

namespace {

std::vector<unsigned short> g_characterStore;

// UTF-8 to UTF-16 code units of the Basic Multilingual Plane; characters
// outside it and malformed bytes are dropped, as are CR and LF from files.
void SetCharacters(const std::string& text, bool dropLineEnds)
{
    g_characterStore.clear();
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char c = (unsigned char)text[i];
        unsigned code = 0;
        size_t n = 0;
        if (c < 0x80)
            code = c, n = 1;
        else if ((c & 0xE0) == 0xC0)
            code = c & 0x1F, n = 2;
        else if ((c & 0xF0) == 0xE0)
            code = c & 0x0F, n = 3;
        else
            n = (c & 0xF8) == 0xF0 ? 4 : 1, code = 0x110000;
        bool ok = i + n <= text.size();
        for (size_t k = 1; ok && k < n; ++k)
        {
            const unsigned char d = (unsigned char)text[i + k];
            ok = (d & 0xC0) == 0x80;
            code = code << 6 | (d & 0x3F);
        }
        i += ok ? n : 1;
        if (!ok || code == 0 || code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF))
            continue;
        if (dropLineEnds && (code == '\r' || code == '\n'))
            continue;
        g_characterStore.push_back((unsigned short)code);
    }
    g_characterStore.push_back(0);
    g_fontRequest.characters = g_characterStore.data();
}

const unsigned short* Characters()
{
    if (!g_fontRequest.characters)
    {
        std::string ascii;
        for (char c = 0x20; c < 0x7F; ++c)
            ascii += c;
        SetCharacters(ascii, false);
    }
    return g_fontRequest.characters;
}

// Distinct characters plus code 0: the glyph count of the texture.
int GlyphCount(const unsigned short* text)
{
    std::vector<bool> seen(65536);
    int n = 0;
    for (const unsigned short* p = text;; ++p)
    {
        if (!seen[*p])
            seen[*p] = true, ++n;
        if (!*p)
            break;
    }
    return n;
}

int LevelCount(const rez::ImageData* level)
{
    int n = 0;
    for (; level; level = level->nextLevel)
        ++n;
    return n;
}

const char* OutlineKind(kor::IStream_Input& stream)
{
    unsigned char tag[4] = {};
    const unsigned __int64 got = stream.Serialize(tag, 4);
    stream.StepBack((__int64)got);
    return got == 4 && memcmp(tag, "OTTO", 4) == 0 ? "CFF" : "TrueType";
}

void PrintInfoLine(const char* path, const rez::LData_Font& font, int glyphs, const char* kind)
{
    const rez::ImageData* level = font.texture.imageData;
    printf("%s: OTF %dx%d %s levels=%d glyphs=%d size=%g outlines=%s\n", path, level->width, level->height,
           rez::GetPixelFormatName(font.texture.format), LevelCount(level), glyphs, double(g_fontRequest.size), kind);
}

// One level as an 8-bit grey PNG through the library's own writer; rows as the
// record holds them (bottom of the glyphs first) unless flipped.
bool WriteLevel(const rez::ImageData& level, const std::string& path, bool flip)
{
    rez::LData_Image image("");
    image.format = rez::PF_L8;
    rez::ImageData* part = new rez::ImageData(level.width, level.height);
    image.imageData = part;
    const size_t row = size_t(level.width);
    part->pixels = new unsigned char[row * size_t(level.height)];
    for (int y = 0; y < level.height; ++y)
        memcpy(part->pixels.Get() + row * size_t(y), level.pixels.Get() + row * size_t(flip ? level.height - 1 - y : y),
               row);
    rez::LLoader_Image* png = rez::FindImageLoaderByKey(rez::IMAGE_LOADER_PNG);
    OutputFile out(path.c_str());
    if (!png || !out.Stream())
        return false;
    const bool saved = png->Save(*out.Stream(), image, rez::LOptions_Image());
    return saved && !out.Stream()->m_failed && out.Commit();
}

} // namespace

int ParseFontOption(int argc, char** argv, int& i)
{
    const char* option = argv[i];
    if (strcmp(option, "--size") != 0 && strcmp(option, "--chars") != 0 && strcmp(option, "--chars-file") != 0)
        return 0;
    if (i + 1 >= argc)
    {
        fprintf(stderr, "%s needs a value\n", option);
        return -1;
    }
    const char* value = argv[++i];
    if (strcmp(option, "--size") == 0)
    {
        char* end = nullptr;
        const float size = strtof(value, &end);
        if (!*value || *end || !(size > 0.0f) || !std::isfinite(size))
        {
            fprintf(stderr, "--size needs a positive number of pixels\n");
            return -1;
        }
        g_fontRequest.size = size;
    }
    else if (strcmp(option, "--chars") == 0)
        SetCharacters(value, false);
    else
    {
        FILE* f = fopen(value, "rb");
        if (!f)
        {
            fprintf(stderr, "%s: cannot open\n", value);
            return -1;
        }
        std::string text;
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;)
            text.append(buffer, n);
        fclose(f);
        SetCharacters(text, true);
    }
    return 1;
}

int InfoFont(const char* path, kor::IStream_Input& stream)
{
    rez::LLoader_Font* loader = rez::FindFontLoader(stream);
    if (!loader)
        return NOT_THIS_KIND;
    const char* kind = OutlineKind(stream);
    rez::LData_Font font;
    const unsigned short* text = Characters();
    if (!loader->LoadInfo(stream, g_fontRequest.size, text, font) || !font.texture.imageData)
    {
        fprintf(stderr, "%s: cannot lay out the font's glyphs\n", path);
        return EXIT_FAILED;
    }
    PrintInfoLine(path, font, GlyphCount(text), kind);
    return EXIT_OK;
}

int RenderFont(int argc, char** argv)
{
    const char* in = nullptr;
    const char* out = nullptr;
    bool levels = false, flip = false;
    for (int i = 0; i < argc; ++i)
    {
        const int taken = ParseFontOption(argc, argv, i);
        if (taken < 0)
            return Usage();
        if (taken > 0)
            continue;
        if (strcmp(argv[i], "--levels") == 0)
            levels = true;
        else if (strcmp(argv[i], "--flip") == 0)
            flip = true;
        else if (!TakeInOut(argv[i], in, out))
            return Usage();
    }
    if (!in || !out)
        return Usage();
    kor::IStream_Input* stream = OpenInput(in);
    if (!stream)
        return EXIT_FAILED;
    rez::LLoader_Font* loader = rez::FindFontLoader(*stream);
    if (!loader)
    {
        delete stream;
        fprintf(stderr, "%s: not a font this tool reads\n", in);
        return EXIT_FAILED;
    }
    const char* kind = OutlineKind(*stream);
    rez::LData_Font font;
    const unsigned short* text = Characters();
    const bool loaded = loader->Load(*stream, g_fontRequest.size, text, font) && font.texture.imageData;
    delete stream;
    if (!loaded)
    {
        fprintf(stderr, "%s: cannot render the font's glyphs\n", in);
        return EXIT_FAILED;
    }
    PrintInfoLine(in, font, GlyphCount(text), kind);
    const rez::ImageData& first = *font.texture.imageData;
    const double W = first.width, H = first.height;
    for (int i = 0; i < font.glyphs.Num(); ++i)
    {
        const rez::FontGlyph& g = font.glyphs.ValueAt(i);
        printf("U+%04X x=%.0f y=%.0f w=%.4f h=%.4f lsb=%.4f adv=%.4f tsb=%.4f vadv=%.4f\n", font.glyphs.KeyAt(i),
               double(g.uMin) * W, double(g.vMin) * H, (double(g.uMax) - double(g.uMin)) * W,
               (double(g.vMax) - double(g.vMin)) * H, double(g.leftBearing), double(g.advance), double(g.topBearing),
               double(g.verticalAdvance));
    }
    std::string base = out;
    std::string extension;
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && base.find('/', dot) == std::string::npos)
    {
        extension = base.substr(dot);
        base.resize(dot);
    }
    int index = 0;
    for (const rez::ImageData* level = &first; level; level = level->nextLevel, ++index)
    {
        const std::string path = index == 0 ? std::string(out) : base + "." + std::to_string(index) + extension;
        if (!WriteLevel(*level, path, flip))
        {
            fprintf(stderr, "%s: writing the PNG file failed\n", path.c_str());
            return EXIT_FAILED;
        }
        if (!levels)
            break;
    }
    return EXIT_OK;
}

} // namespace reztool
