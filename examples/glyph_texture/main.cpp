// Builds the glyph texture of a font (TrueType or CFF outlines) for the printable ASCII
// characters at a pixel size and saves its first level as an 8-bit grey PNG through the
// library's own PNG writer. usage: glyph_texture FONT OUT.png [SIZE]
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kor/CoreServices/Interfaces/ICoreServices.h"
#include "kor/CoreServices/Interfaces/IFileSystem.h"
#include "kor/Utils/ErrorDescription.h"
#include "rez/Font/LData_Font.h"
#include "rez/Font/LRegistry_Font.h"
#include "rez/Image/LRegistry_Image.h"

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: glyph_texture FONT OUT.png [SIZE]\n");
        return 2;
    }
    const float size = argc > 3 ? float(std::atof(argv[3])) : 32.0f;
    std::vector<unsigned short> characters; // UTF-16, ended by 0
    for (unsigned short c = 0x20; c < 0x7F; ++c)
        characters.push_back(c);
    characters.push_back(0);

    kor::IFileSystem& files = kor::g_getCoreServices().GetFileSystem();
    files.Init();
    kor::IStream_Input* in = files.CreateFileReader(argv[1]);
    rez::LLoader_Font* fonts = in ? rez::FindFontLoader(*in) : nullptr;
    rez::LData_Font font;
    if (!fonts || !fonts->Load(*in, size, characters.data(), font) || !font.texture.imageData)
    {
        std::fprintf(stderr, "%s: cannot build a glyph texture\n", argv[1]);
        delete in;
        return 1;
    }
    delete in;

    // The texture is a PF_A8 image (with its smaller levels); the PNG writer stores level 0 as grey.
    rez::LLoader_Image* png = rez::FindImageLoaderByKey(rez::IMAGE_LOADER_PNG);
    kor::IStream_Output* out = files.CreateFileWriter(argv[2], false, false);
    bool saved = false;
    try
    {
        saved = png && out && png->Save(*out, font.texture, rez::LOptions_Image()) && !out->m_failed;
    }
    catch (const kor::ErrorDescription& error)
    {
        std::fprintf(stderr, "%s: %s\n", argv[2], error.GetMessage());
    }
    if (out)
        out->Close();
    delete out;
    if (!saved)
    {
        std::fprintf(stderr, "%s: cannot save the texture\n", argv[2]);
        return 1;
    }
    const rez::ImageData& level = *font.texture.imageData;
    std::printf("%s: %dx%d %s glyphs=%d\n", argv[2], level.width, level.height,
                rez::GetPixelFormatName(font.texture.format), font.glyphs.Num());
    return 0;
}
