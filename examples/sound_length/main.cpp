// Loads each sound named on the command line (WAV, AIFF, AIFF-C, Ogg Vorbis) and prints
// its layout and length: channels, bits, rate, frames and seconds.
#include <cstdio>

#include "kor/CoreServices/Interfaces/ICoreServices.h"
#include "kor/CoreServices/Interfaces/IFileSystem.h"
#include "rez/Sound/LData_Sound.h"
#include "rez/Sound/LRegistry_Sound.h"

int main(int argc, char** argv)
{
    kor::IFileSystem& files = kor::g_getCoreServices().GetFileSystem();
    files.Init();
    int status = 0;
    for (int i = 1; i < argc; ++i)
    {
        kor::IStream_Input* stream = files.CreateFileReader(argv[i]);
        rez::LLoader_Sound* loader = stream ? rez::FindSoundLoader(*stream) : nullptr;
        rez::LData_Sound sound;
        if (!loader || !loader->Load(*stream, sound) || sound.sampleRate == 0)
        {
            std::printf("%s: cannot load the sound\n", argv[i]);
            status = 1;
        }
        else
            std::printf("%s: channels=%u bits=%u rate=%u frames=%u seconds=%.3f\n", argv[i], sound.channels,
                        sound.bitsPerSample, sound.sampleRate, sound.frameCount,
                        double(sound.frameCount) / sound.sampleRate);
        delete stream;
    }
    return status;
}
