// The WAV loader: checks run in a fixed order (RIFF header, "fmt " search,
// PCM tag, "data" search, the shared depth rule), so the first failing one
// decides the message.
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

bool IsWaveHeader(const unsigned char head[12])
{
    return memcmp(head, "RIFF", 4) == 0 && kor::LoadLE32(head + 4) != 0 && memcmp(head + 8, "WAVE", 4) == 0;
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
    if (kor::LoadLE16(fields) != WAVE_FORMAT_PCM)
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
