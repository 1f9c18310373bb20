// Loads each file named on the command line through the image registry and
// prints its size: what a program built against the installed package does.
#include <cstdio>

#include "kor/CoreServices/Interfaces/ICoreServices.h"
#include "kor/CoreServices/Interfaces/IFileSystem.h"
#include "rez/Image/LRegistry_Image.h"

int main(int argc, char** argv)
{
    kor::IFileSystem& files = kor::g_getCoreServices().GetFileSystem();
    files.Init();
    int status = 0;
    for (int i = 1; i < argc; ++i)
    {
        kor::IStream_Input* stream = files.CreateFileReader(argv[i]);
        rez::LData_Image image("");
        if (stream && rez::LoadImage(*stream, image) && image.imageData)
            std::printf("%s: %dx%d\n", argv[i], image.imageData->width, image.imageData->height);
        else
        {
            std::printf("%s: not loaded\n", argv[i]);
            status = 1;
        }
        delete stream;
    }
    return status;
}
