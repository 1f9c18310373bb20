// Fuzz target: the WAV loader's LoadInfo and Load on arbitrary bytes.
#include "FuzzSoundLoader.h"
#include "rez/Sound/LLoader_Sound_WAV.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::FuzzSoundLoader<rez::LLoader_Sound_WAV>(data, size);
    return 0;
}
