// The glyph texture subcommands of the rez tool: the "info" line of a font
// (from LoadInfo) and "font", which renders the texture with Load, lists every
// glyph's cell and metrics and writes the levels as 8-bit grey images in the
// format of the output's extension (PNG unless it names another writer).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RezCommon.h"
#include "kor/Utils/UStream_Steps.h"
#include "rez/Font/LFont_Layout.h"
#include "rez/Font/LFont_OTF_Face.h"
#include "rez/Font/LLoader_Font_OTF.h"
#include "rez/Font/LRegistry_Font.h"
#include "rez/Image/LRegistry_Image.h"

namespace reztool {

// Lays out or renders the glyph texture of a font for one shared request, the pixel size and
// character list in g_fontRequest. ParseFontOption fills that request, so the options have to be
// parsed before InfoFont or RenderFont fetches the list through Characters(), which falls back to
// printable ASCII. Both then let the font loader fill a record and print the same summary line
// from it. RenderFont goes on to list the glyph cells and passes the texture levels one by one to
// WriteLevel, which puts each file in place through OutputFile.
FontRequest g_fontRequest;

namespace {

std::vector<unsigned short> g_characterStore;
// The characters came from --chars-file: they are checked against what a
// texture of the requested size holds (the size may come after the file).
bool g_charactersFromFile = false;
std::string g_charactersFile;

// The next character of the Basic Multilingual Plane at p: the bytes it
// takes, with its code, or 0 for bytes to drop (malformed, outside the
// plane, NUL), one byte at a time when they are no whole sequence. 'more'
// means the sequence may go on past 'available' (it is then malformed only
// if the text ends there).
size_t NextBmpCharacter(const unsigned char* p, size_t available, unsigned& code, bool& more)
{
    const size_t n = DecodeUtf8(p, available, code, more);
    if (n == 0 || code > 0xFFFF)
        code = 0;
    return n ? n : 1;
}

// UTF-8 to UTF-16 code units of the Basic Multilingual Plane; characters
// outside it and malformed bytes are dropped.
void SetCharacters(const std::string& text)
{
    g_characterStore.clear();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();)
    {
        unsigned code = 0;
        bool more = false;
        i += NextBmpCharacter(bytes + i, text.size() - i, code, more);
        if (code == 0)
            continue;
        g_characterStore.push_back((unsigned short)code);
    }
    g_characterStore.push_back(0);
    g_fontRequest.characters = g_characterStore.data();
    g_charactersFromFile = false;
}

// The distinct characters of a UTF-8 file in order of first appearance (the
// glyph list the texture is made of), CR and LF dropped. The file is read in
// pieces, so its size costs no memory: at most 65,535 characters are kept.
bool ReadCharactersFile(const char* path)
{
    FILE* f = fopen(path, "rb");
    if (!f)
    {
        fprintf(stderr, "%s: cannot open\n", path);
        return false;
    }
    std::vector<bool> seen(65536);
    g_characterStore.clear();
    unsigned char buffer[1 << 16];
    size_t filled = 0;
    bool end = false;
    while (!end || filled > 0)
    {
        if (!end)
        {
            const size_t got = fread(buffer + filled, 1, sizeof buffer - filled, f);
            filled += got;
            end = got == 0;
        }
        size_t i = 0;
        while (i < filled)
        {
            unsigned code = 0;
            bool more = false;
            const size_t n = NextBmpCharacter(buffer + i, filled - i, code, more);
            if (more && !end)
                break; // the rest of the sequence is in the next piece
            i += n;
            if (code == 0 || code == '\r' || code == '\n' || seen[code])
                continue;
            seen[code] = true;
            g_characterStore.push_back((unsigned short)code);
        }
        memmove(buffer, buffer + i, filled - i);
        filled -= i;
    }
    const bool failed = ferror(f) != 0;
    fclose(f);
    if (failed)
    {
        fprintf(stderr, "%s: cannot read\n", path);
        return false;
    }
    g_characterStore.push_back(0);
    g_fontRequest.characters = g_characterStore.data();
    g_charactersFromFile = true;
    return true;
}

// False (with the reason) when the characters read from a file, with code 0,
// are more glyphs than the texture can hold at the requested size: every
// cell takes at least the size's alignment in both directions.
bool CharactersFitTexture(const char* path)
{
    if (!g_charactersFromFile)
        return true;
    const int align = rez::FontCellAlign(g_fontRequest.size);
    if (align == 0)
        return true; // the layout refuses such a size itself
    const long long side = rez::FONT_TEXTURE_LIMIT / align;
    const long long most = side * side;
    const long long glyphs = (long long)g_characterStore.size(); // with code 0
    if (glyphs <= most)
        return true;
    fprintf(stderr, "%s: %lld distinct characters, more than the %lld glyphs a texture holds at size %g\n", path,
            glyphs - 1, most, double(g_fontRequest.size));
    return false;
}

const unsigned short* Characters()
{
    if (!g_fontRequest.characters)
    {
        std::string ascii;
        for (char c = 0x20; c < 0x7F; ++c)
            ascii += c;
        SetCharacters(ascii);
    }
    return g_fontRequest.characters;
}

// Distinct characters plus code 0: the glyph count of the texture.
int GlyphCount(const unsigned short* text)
{
    // One flag for each 16-bit value, so any code unit is a valid index.
    std::vector<bool> seen(65536);
    int n = 0;
    for (const unsigned short* p = text;; ++p)
    {
        if (!seen[*p])
            seen[*p] = true, ++n;
        // Tested after counting, so the terminator itself is counted as code 0: "AAB" gives A, B
        // and 0, which is 3.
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
    const uint64_t got = kor::PeekBytes(stream, tag, 4);
    return got == 4 && memcmp(tag, "OTTO", 4) == 0 ? "CFF" : "TrueType";
}

void PrintInfoLine(const char* path, kor::IStream_Input& stream, const rez::LData_Font& font, int glyphs,
                   const char* kind)
{
    const rez::ImageData* level = font.texture.imageData;
    InfoFields fields;
    fields.Text("kind", "font")
        .Text("format", "OTF")
        .Number("width", (unsigned long long)level->width)
        .Number("height", (unsigned long long)level->height)
        .Text("pixelFormat", rez::GetPixelFormatName(font.texture.format))
        .Number("levels", (unsigned long long)LevelCount(level))
        .Number("glyphs", (unsigned long long)glyphs)
        .Real("size", double(g_fontRequest.size))
        .Text("outlines", kind);
    PrintInfo(path, stream, fields, "OTF %dx%d %s levels=%d glyphs=%d size=%g outlines=%s", level->width, level->height,
              rez::GetPixelFormatName(font.texture.format), LevelCount(level), glyphs, double(g_fontRequest.size),
              kind);
}

// One level as an 8-bit grey image through the library's writer of the
// output's extension; rows as the record holds them (bottom of the glyphs
// first) unless flipped.
bool WriteLevel(const rez::ImageData& level, OutputFile& out, const std::string& path, bool flip)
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
    return SaveImage(image, out, path.c_str(), rez::LOptions_Image(), 0.0) == EXIT_OK;
}

} // namespace

int ParseFontOption(int argc, char** argv, int& i)
{
    const char* option = argv[i];
    if (strcmp(option, "--size") != 0 && strcmp(option, "--chars") != 0 && strcmp(option, "--chars-file") != 0)
        return 0;
    if (i + 1 >= argc)
    {
        fprintf(stderr, "rez: %s needs a value\n", option);
        return -1;
    }
    const char* value = argv[++i];
    if (strcmp(option, "--size") == 0)
    {
        char* end = nullptr;
        const float size = strtof(value, &end);
        if (!*value || *end || !(size > 0.0f) || !std::isfinite(size))
        {
            fprintf(stderr, "rez: --size needs a positive number of pixels, not \"%s\"\n", value);
            return -1;
        }
        g_fontRequest.size = size;
        if (!CharactersFitTexture(g_charactersFile.c_str()))
            return -1;
    }
    else if (strcmp(option, "--chars") == 0)
        SetCharacters(value);
    else
    {
        g_charactersFile = value;
        if (!ReadCharactersFile(value) || !CharactersFitTexture(value))
            return -1;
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
        Report(path, "cannot lay out the font's glyphs");
        return EXIT_FAILED;
    }
    PrintInfoLine(path, stream, font, GlyphCount(text), kind);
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
            return UsageHint();
        if (taken > 0)
            continue;
        if (strcmp(argv[i], "--levels") == 0)
            levels = true;
        else if (strcmp(argv[i], "--flip") == 0)
            flip = true;
        else if (argv[i][0] == '-' && argv[i][1] == '-')
            return UsageError("font: unknown option \"%s\"", argv[i]);
        else if (!TakeInOut(argv[i], in, out))
            return UsageError("font: more than FONT and OUT given");
    }
    if (!in || !out)
        return UsageError("font: FONT and OUT needed");
    if (!IsImageOutput(out))
        return UsageError("font: OUT needs an image extension (png, jng, tga, bmp), not \"%s\"", out);
    if (levels && strcmp(out, "-") == 0)
        return UsageError("font: --levels writes several files; name OUT");
    // The output is made before anything is printed, so a path that cannot
    // be written fails alone.
    OutputFile first(out);
    if (!first.Stream())
    {
        Report(out, "cannot create");
        return EXIT_FAILED;
    }
    std::unique_ptr<kor::IStream_Input> stream = OpenInput(in);
    if (!stream)
        return EXIT_FAILED;
    rez::LLoader_Font* loader = rez::FindFontLoader(*stream);
    if (!loader)
    {
        stream.reset();
        Report(in, "not a font this tool reads");
        return EXIT_FAILED;
    }
    const char* kind = OutlineKind(*stream);
    rez::LData_Font font;
    const unsigned short* text = Characters();
    const bool loaded = loader->Load(*stream, g_fontRequest.size, text, font) && font.texture.imageData;
    if (!loaded)
    {
        stream.reset();
        Report(in, "cannot render the font's glyphs");
        return EXIT_FAILED;
    }
    // The listing goes to stdout unless the texture does.
    const bool list = strcmp(out, "-") != 0;
    if (list)
        PrintInfoLine(in, *stream, font, GlyphCount(text), kind);
    stream.reset();
    const rez::ImageData& level0 = *font.texture.imageData;
    const double W = level0.width, H = level0.height;
    for (int i = 0; i < font.glyphs.Num() && list; ++i)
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
    for (const rez::ImageData* level = &level0; level; level = level->nextLevel, ++index)
    {
        const std::string path = index == 0 ? std::string(out) : base + "." + std::to_string(index) + extension;
        std::unique_ptr<OutputFile> next(index == 0 ? nullptr : new OutputFile(path.c_str()));
        if (!WriteLevel(*level, next ? *next : first, path, flip))
            return EXIT_FAILED;
        if (!levels)
            break;
    }
    return EXIT_OK;
}

} // namespace reztool
