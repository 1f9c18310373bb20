// Uncompressed sound from AIFF files and from AIFF-C files that are not
// compressed ("NONE", "twos", little-endian "sowt"): the COMM and SSND chunks
// found by the shared chunk search, big-endian samples reversed into the
// record's little-endian order and signed 8-bit samples made unsigned.
#pragma once

#include "rez/Sound/LLoader_Sound.h"
#include "rez/Sound/LLoader_Sound_PCM_Base.h"

namespace rez {

class LLoader_Sound_AIFF : public LLoader_Sound, public virtual LLoader_Sound_PCM_Base
{
public:
    bool LoadInfo(kor::IStream_Input& stream, LData_Sound& sound) override;
    bool Load(kor::IStream_Input& stream, LData_Sound& sound) override;
    bool Save(kor::IStream_Output& stream, LData_Sound& sound, const LOptions_Sound& options) override;
    bool CanLoad(kor::IStream_Input& stream) override;
    bool CanSave(int format) override;

private:
    enum HEADER_RESULT
    {
        HEADER_OK,
        HEADER_NOT_FOUND, // FORM header or a chunk search failed
        HEADER_REFUSED    // the shared rule refused the header
    };

    // FORM header, COMM, SSND with its offset, and the shared rule; the
    // stream then stands at the first sample byte, 'blockSize' holds the
    // SSND block size and 'littleEndian' whether the samples are "sowt".
    HEADER_RESULT ReadHeaders(kor::IStream_Input& stream, LData_Sound& sound, PcmHeader& header, uint32_t& blockSize,
                              bool& littleEndian);
};

} // namespace rez
