// The sound record's construction and the names of its layout codes.
#include "rez/Sound/LData_Sound.h"

namespace rez {

const char* GetSoundFormatName(int format)
{
    switch (format)
    {
    case SF_MONO8:
        return "SF_MONO8";
    case SF_MONO16:
        return "SF_MONO16";
    case SF_MONO_WIDE:
        return "SF_MONO_WIDE";
    case SF_MULTICHANNEL:
        return "SF_MULTICHANNEL";
    default:
        return "SF_UNKNOWN";
    }
}

LData_Sound::LData_Sound() : format(SF_MONO8), sampleRate(0), frameCount(0), channels(0), bitsPerSample(0)
{}

LData_Sound::~LData_Sound()
{}

} // namespace rez
