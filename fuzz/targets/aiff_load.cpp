// Fuzz target: the AIFF loader's LoadInfo and Load on arbitrary bytes.
#include "FuzzSoundLoader.h"
#include "rez/Sound/LLoader_Sound_AIFF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::FuzzSoundLoader<rez::LLoader_Sound_AIFF>(data, size);
    return 0;
}
