// Loads each image named on the command line through the image registry (any format it
// knows: PNG, JNG, JPEG, BMP, GIF, HDR, ICO, TGA) and prints its size and pixel format.
// The loaders' warnings are shown, and a damaged JPEG stream, which raises, is caught.
#include <cstdio>

#include "kor/CoreServices/Interfaces/ICoreServices.h"
#include "kor/CoreServices/Interfaces/IFileSystem.h"
#include "kor/CoreServices/Interfaces/ILogTarget.h"
#include "kor/Utils/ErrorDescription.h"
#include "rez/Image/LRegistry_Image.h"

// The loaders say why they refuse a file on the warning channel (level 7): a target
// installed there receives each message as Begin, one or more Write, End.
class StderrLog : public kor::ILogTarget
{
public:
    void Lock() override {}
    void Unlock() override {}
    void Begin() override {}
    void Write(const kor::UString& text) override
    {
        for (const char* c = text.GetText(); c && *c; ++c)
            if (*c != '\r') // the channels end lines with CR LF
                std::fputc(*c, stderr);
    }
    void End() override {}
};

int main(int argc, char** argv)
{
    kor::ICoreServices& core = kor::g_getCoreServices();
    core.Init(0); // connects the log channels to the targets below
    StderrLog log;
    core.SetLogTarget(7, &log);
    kor::IFileSystem& files = core.GetFileSystem();
    files.Init();

    int status = 0;
    for (int i = 1; i < argc; ++i)
    {
        kor::IStream_Input* stream = files.CreateFileReader(argv[i]);
        rez::LData_Image image("");
        bool loaded = false;
        try
        {
            loaded = stream && rez::LoadImage(*stream, image) && image.imageData;
        }
        catch (const kor::ErrorDescription& error) // the JPEG decoder's errors
        {
            std::fprintf(stderr, "%s: %s\n", argv[i], error.GetMessage());
        }
        delete stream;
        if (!loaded)
        {
            std::printf("%s: cannot load the image\n", argv[i]);
            status = 1;
            continue;
        }
        std::printf("%s: %dx%d %s\n", argv[i], image.imageData->width, image.imageData->height,
                    rez::GetPixelFormatName(image.format));
    }
    core.SetLogTarget(7, nullptr);
    return status;
}
