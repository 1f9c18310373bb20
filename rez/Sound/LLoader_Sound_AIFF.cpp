// The AIFF loader: FORM header, COMM, SSND, the shared depth rule and, in
// Load only, the block-size check, in that order. LoadInfo follows a failed
// header or search with a second line that names the likely cause.
#include "rez/Sound/LLoader_Sound_AIFF.h"

#include <cstring>

#include "kor/Utils/UBytes.h"
#include "kor/Utils/UStream_Steps.h"
#include "rez/LWarning.h"
#include "rez/Sound/LData_Sound.h"

namespace rez {

namespace {

const char* const CANT_HANDLE = "Can't handle file \"";
const char* const SEARCH_FAILED = "\". Some data is corrupt or missing.";
// Bytes of the COMM body that are read: channels, frames, depth, 80-bit rate.
const unsigned int COMMON_FIELDS = 18;
// SSND's offset and block size in front of the samples.
const unsigned int SOUND_FIELDS = 8;

bool IsAiffHeader(const unsigned char head[12])
{
    return memcmp(head, "FORM", 4) == 0 && kor::LoadBE32(head + 4) != 0 && memcmp(head + 8, "AIFF", 4) == 0;
}

} // namespace

LLoader_Sound_AIFF::HEADER_RESULT LLoader_Sound_AIFF::ReadHeaders(kor::IStream_Input& stream, LData_Sound& sound,
                                                                  PcmHeader& header, uint32_t& blockSize)
{
    unsigned char head[12];
    if (stream.Serialize(head, 12) != 12 || !IsAiffHeader(head))
    {
        ReportWarning(CANT_HANDLE, stream.GetName(), "\". It isn't an aiff file.");
        return HEADER_NOT_FOUND;
    }

    Chunk common;
    if (!FindChunk(stream, "COMM", true, SEARCH_FAILED, common))
        return HEADER_NOT_FOUND;
    unsigned char fields[COMMON_FIELDS];
    // A body too short for the fields would lend them from the next chunk.
    if (common.size < COMMON_FIELDS || stream.Serialize(fields, COMMON_FIELDS) != COMMON_FIELDS ||
        !MoveToChunkEnd(stream, common))
    {
        ReportWarning(CANT_HANDLE, stream.GetName(), SEARCH_FAILED);
        return HEADER_NOT_FOUND;
    }

    Chunk soundData;
    if (!FindChunk(stream, "SSND", true, SEARCH_FAILED, soundData))
        return HEADER_NOT_FOUND;
    // The samples start 'offset' bytes after the block size field.
    unsigned char soundFields[SOUND_FIELDS];
    if (soundData.size < SOUND_FIELDS || stream.Serialize(soundFields, SOUND_FIELDS) != SOUND_FIELDS ||
        kor::LoadBE32(soundFields) > soundData.size - SOUND_FIELDS)
    {
        ReportWarning(CANT_HANDLE, stream.GetName(), SEARCH_FAILED);
        return HEADER_NOT_FOUND;
    }
    const uint32_t offset = kor::LoadBE32(soundFields);
    blockSize = kor::LoadBE32(soundFields + 4);
    const uint64_t samplesStart = soundData.bodyStart + SOUND_FIELDS + offset;
    const uint64_t present = BytesFrom(stream, samplesStart);
    const uint64_t declared = soundData.size - SOUND_FIELDS - offset;

    header.channels = kor::LoadBE16(fields);
    header.bitsPerSample = kor::LoadBE16(fields + 6);
    header.sampleRate = DecodeExtendedRate(fields + 8);
    header.sampleBytes = declared < present ? declared : present;
    if (!ApplyHeader(stream, header, sound))
        return HEADER_REFUSED;
    // Past the end of the stream there is nothing to skip to (and nothing to read).
    const uint64_t left = BytesFrom(stream, stream.GetPosition());
    kor::SkipBy(stream, int64_t(offset < left ? offset : left));
    return HEADER_OK;
}

bool LLoader_Sound_AIFF::LoadInfo(kor::IStream_Input& stream, LData_Sound& sound)
{
    PcmHeader header;
    uint32_t blockSize = 0;
    const HEADER_RESULT result = ReadHeaders(stream, sound, header, blockSize);
    if (result == HEADER_NOT_FOUND)
        ReportWarning(CANT_HANDLE, stream.GetName(),
                      "\". Perhaps it is an unsupported aiff file or just a corrupt one.");
    return result == HEADER_OK;
}

bool LLoader_Sound_AIFF::Load(kor::IStream_Input& stream, LData_Sound& sound)
{
    PcmHeader header;
    uint32_t blockSize = 0;
    if (ReadHeaders(stream, sound, header, blockSize) != HEADER_OK)
        return false;
    if (blockSize != 0)
    {
        ReportWarning("The file \"", stream.GetName(),
                      "\" uses the unsupported aiff \"block-alignment\" mode. Please send in the file to get the "
                      "support.");
        return false;
    }
    return ReadSamples(stream, header, SAMPLES_BIG_ENDIAN_SIGNED8, sound);
}

bool LLoader_Sound_AIFF::Save(kor::IStream_Output&, LData_Sound&, const LOptions_Sound&)
{
    return false;
}

bool LLoader_Sound_AIFF::CanLoad(kor::IStream_Input& stream)
{
    unsigned char head[12];
    const uint64_t got = kor::PeekBytes(stream, head, 12);
    return got == 12 && IsAiffHeader(head);
}

bool LLoader_Sound_AIFF::CanSave(int)
{
    return false;
}

} // namespace rez
