// Uncompressed PCM sound from RIFF WAVE files (format tag 1, or the extensible
// wrapper with the PCM sub-format): the "fmt " and "data" chunks found by the
// shared chunk search, samples stored as the file has them.
#pragma once

#include "rez/Sound/LLoader_Sound.h"
#include "rez/Sound/LLoader_Sound_PCM_Base.h"

namespace rez {

class LLoader_Sound_WAV : public LLoader_Sound, public virtual LLoader_Sound_PCM_Base
{
public:
    bool LoadInfo(kor::IStream_Input& stream, LData_Sound& sound) override;
    bool Load(kor::IStream_Input& stream, LData_Sound& sound) override;
    bool Save(kor::IStream_Output& stream, LData_Sound& sound, const LOptions_Sound& options) override;
    bool CanLoad(kor::IStream_Input& stream) override;
    bool CanSave(int format) override;

private:
    // RIFF header, format and data chunks and the shared rule; the stream
    // then stands at the first sample byte.
    bool ReadHeaders(kor::IStream_Input& stream, LData_Sound& sound, PcmHeader& header);
};

} // namespace rez
