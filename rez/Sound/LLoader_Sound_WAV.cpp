// The WAV loader: checks run in a fixed order (RIFF header, "fmt " search,
// PCM tag or extensible wrapper of PCM, "data" search, the shared depth rule),
// so the first failing one decides the message.
#include "rez/Sound/LLoader_Sound_WAV.h"

#include <cstring>

#include "kor/Utils/UBytes.h"
#include "kor/Utils/UStream_Steps.h"
#include "rez/LWarning.h"
#include "rez/Sound/LData_Sound.h"

namespace rez {

namespace {

const char* const CANT_HANDLE = "Can't handle file \"";
const char* const SEARCH_FAILED = "\". Some data is missing or corrupt.";
// Fields read from the format chunk's body.
const unsigned int FORMAT_FIELDS = 16;
const unsigned int WAVE_FORMAT_PCM = 1;
// The extensible wrapper: after the 16 fields come the extension size, the
// valid bits, the channel mask and the 16-byte sub-format GUID, 40 bytes in all.
const unsigned int WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
const unsigned int EXTENSIBLE_FIELDS = 24;
const unsigned int SUBFORMAT_OFFSET = 8;
// The PCM sub-format GUID (00000001-0000-0010-8000-00AA00389B71) as the file stores it.
const unsigned char SUBFORMAT_PCM[16] = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                          0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };

bool IsWaveHeader(const unsigned char head[12])
{
    return memcmp(head, "RIFF", 4) == 0 && kor::LoadLE32(head + 4) != 0 && memcmp(head + 8, "WAVE", 4) == 0;
}

// Whether the format chunk's samples are PCM; the stream stands after its 16 fields.
bool IsPcm(kor::IStream_Input& stream, const LLoader_Sound_PCM_Base::Chunk& format, unsigned int tag)
{
    if (tag == WAVE_FORMAT_PCM)
        return true;
    // Samples in the extensible wrapper are plain PCM when the sub-format says so; the channel
    // mask only names the speakers, and the valid bits sit inside the container's bits.
    unsigned char extension[EXTENSIBLE_FIELDS];
    return tag == WAVE_FORMAT_EXTENSIBLE && format.size >= FORMAT_FIELDS + EXTENSIBLE_FIELDS &&
           stream.Serialize(extension, EXTENSIBLE_FIELDS) == EXTENSIBLE_FIELDS &&
           memcmp(extension + SUBFORMAT_OFFSET, SUBFORMAT_PCM, sizeof SUBFORMAT_PCM) == 0;
}

} // namespace

bool LLoader_Sound_WAV::ReadHeaders(kor::IStream_Input& stream, LData_Sound& sound, PcmHeader& header)
{
    unsigned char head[12];
    if (stream.Serialize(head, 12) != 12 || !IsWaveHeader(head))
    {
        ReportWarning(CANT_HANDLE, stream.GetName(), "\". It isn't a wav file.");
        return false;
    }

    Chunk format;
    if (!FindChunk(stream, "fmt ", false, SEARCH_FAILED, format))
        return false;
    unsigned char fields[FORMAT_FIELDS];
    // A body too short for the fields would lend them from the next chunk.
    if (format.size < FORMAT_FIELDS || stream.Serialize(fields, FORMAT_FIELDS) != FORMAT_FIELDS)
    {
        ReportWarning(CANT_HANDLE, stream.GetName(), SEARCH_FAILED);
        return false;
    }
    if (!IsPcm(stream, format, kor::LoadLE16(fields)))
    {
        ReportWarning(CANT_HANDLE, stream.GetName(),
                      "\". There is no support for wav files which aren't in the \"MS Pulse Code Modulation (PCM)\" "
                      "format. Please send in the file to get the support.");
        return false;
    }

    Chunk data;
    if (!MoveToChunkEnd(stream, format))
    {
        ReportWarning(CANT_HANDLE, stream.GetName(), SEARCH_FAILED);
        return false;
    }
    if (!FindChunk(stream, "data", false, SEARCH_FAILED, data))
        return false;

    header.channels = kor::LoadLE16(fields + 2);
    header.sampleRate = kor::LoadLE32(fields + 4);
    header.bitsPerSample = kor::LoadLE16(fields + 14);
    // The frames present load: a size beyond the end of the stream is cut.
    const uint64_t present = BytesFrom(stream, data.bodyStart);
    header.sampleBytes = data.size < present ? data.size : present;
    return ApplyHeader(stream, header, sound);
}

bool LLoader_Sound_WAV::LoadInfo(kor::IStream_Input& stream, LData_Sound& sound)
{
    PcmHeader header;
    return ReadHeaders(stream, sound, header);
}

bool LLoader_Sound_WAV::Load(kor::IStream_Input& stream, LData_Sound& sound)
{
    PcmHeader header;
    if (!ReadHeaders(stream, sound, header))
        return false;
    // WAV's 8-bit samples are unsigned like the record's; wider ones are
    // little-endian like the record's.
    return ReadSamples(stream, header, SAMPLES_LITTLE_ENDIAN_UNSIGNED8, sound);
}

bool LLoader_Sound_WAV::Save(kor::IStream_Output&, LData_Sound&, const LOptions_Sound&)
{
    return false;
}

bool LLoader_Sound_WAV::CanLoad(kor::IStream_Input& stream)
{
    unsigned char head[12];
    const uint64_t got = kor::PeekBytes(stream, head, 12);
    return got == 12 && IsWaveHeader(head);
}

bool LLoader_Sound_WAV::CanSave(int)
{
    return false;
}

} // namespace rez
