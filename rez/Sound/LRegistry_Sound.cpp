// The sound formats, one row each, in probe order (which follows the keys);
// a new format is one row here and its loader.
#include "rez/Sound/LRegistry_Sound.h"

#include "rez/Sound/LLoader_Sound_AIFF.h"
#include "rez/Sound/LLoader_Sound_OGG.h"
#include "rez/Sound/LLoader_Sound_WAV.h"

namespace rez {

namespace {

constexpr LFormatRow<LLoader_Sound> kSoundRows[] = {
    { SOUND_LOADER_AIFF, "AIFF", "aiff aif", CreateLoader<LLoader_Sound, LLoader_Sound_AIFF> },
    { SOUND_LOADER_OGG, "OGG", "ogg", CreateLoader<LLoader_Sound, LLoader_Sound_OGG> },
    { SOUND_LOADER_WAV, "WAV", "wav", CreateLoader<LLoader_Sound, LLoader_Sound_WAV> },
};

} // namespace

constinit const LFormatTable<LLoader_Sound> g_soundFormats = { kSoundRows,
                                                               int(sizeof kSoundRows / sizeof *kSoundRows) };

} // namespace rez
