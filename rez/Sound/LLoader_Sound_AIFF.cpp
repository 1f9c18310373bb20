// The AIFF loader: FORM header, COMM (with AIFF-C's compression type), SSND,
// the shared depth rule and, in Load only, the block-size check, in that
// order. LoadInfo follows a failed header or search with a second line that
// names the likely cause.
#include "rez/Sound/LLoader_Sound_AIFF.h"

#include <cstring>

#include "kor/CoreServices/Interfaces/ICoreServices.h"
#include "kor/CoreServices/Interfaces/ULogMessage.h"
#include "kor/Utils/UBytes.h"
#include "kor/Utils/UStream_Steps.h"
#include "rez/LWarning.h"
#include "rez/Sound/LData_Sound.h"

namespace rez {

namespace {

const char* const CANT_HANDLE = "Can't handle file \"";
const char* const SEARCH_FAILED = "\". Some data is corrupt or missing.";
// Bytes of the COMM body that are read: channels, frames, depth, 80-bit rate,
// and in AIFF-C the four-character compression type after them.
const unsigned int COMMON_FIELDS = 18;
const unsigned int COMPRESSION_FIELD = 4;
// SSND's offset and block size in front of the samples.
const unsigned int SOUND_FIELDS = 8;

bool IsAiffHeader(const unsigned char head[12])
{
    return memcmp(head, "FORM", 4) == 0 && kor::LoadBE32(head + 4) != 0 &&
           (memcmp(head + 8, "AIFF", 4) == 0 || memcmp(head + 8, "AIFC", 4) == 0);
}

// AIFF-C's uncompressed types: "NONE" and "twos" are big-endian like AIFF,
// "sowt" is little-endian. Answers false for every compressed type.
bool IsUncompressed(const unsigned char type[4], bool& littleEndian)
{
    littleEndian = memcmp(type, "sowt", 4) == 0;
    return littleEndian || memcmp(type, "NONE", 4) == 0 || memcmp(type, "twos", 4) == 0;
}

} // namespace

LLoader_Sound_AIFF::HEADER_RESULT LLoader_Sound_AIFF::ReadHeaders(kor::IStream_Input& stream, LData_Sound& sound,
                                                                  PcmHeader& header, uint32_t& blockSize,
                                                                  bool& littleEndian)
{
    unsigned char head[12];
    if (stream.Serialize(head, 12) != 12 || !IsAiffHeader(head))
    {
        ReportWarning(CANT_HANDLE, stream.GetName(), "\". It isn't an aiff file.");
        return HEADER_NOT_FOUND;
    }

    const bool compressible = memcmp(head + 8, "AIFC", 4) == 0;
    Chunk common;
    if (!FindChunk(stream, "COMM", true, SEARCH_FAILED, common))
        return HEADER_NOT_FOUND;
    unsigned char fields[COMMON_FIELDS + COMPRESSION_FIELD];
    const unsigned int fieldCount = COMMON_FIELDS + (compressible ? COMPRESSION_FIELD : 0);
    // A body too short for the fields would lend them from the next chunk.
    if (common.size < fieldCount || stream.Serialize(fields, fieldCount) != fieldCount ||
        !MoveToChunkEnd(stream, common))
    {
        ReportWarning(CANT_HANDLE, stream.GetName(), SEARCH_FAILED);
        return HEADER_NOT_FOUND;
    }
    littleEndian = false;
    if (compressible && !IsUncompressed(fields + COMMON_FIELDS, littleEndian))
    {
        // The type is four characters from the file: anything unprintable shows as '?'.
        char type[COMPRESSION_FIELD + 1] = {};
        for (unsigned int i = 0; i < COMPRESSION_FIELD; ++i)
        {
            const unsigned char c = fields[COMMON_FIELDS + i];
            type[i] = c >= 0x20 && c < 0x7F && c != '"' ? char(c) : '?';
        }
        kor::ULogMessage message(kor::g_getCoreServices().GetLog(7), CANT_HANDLE);
        message << stream.GetName() << "\". There is no support for aiff-c files compressed with \"" << type
                << "\". Please send in the file to get the support.";
        return HEADER_REFUSED;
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
    bool littleEndian = false;
    const HEADER_RESULT result = ReadHeaders(stream, sound, header, blockSize, littleEndian);
    if (result == HEADER_NOT_FOUND)
        ReportWarning(CANT_HANDLE, stream.GetName(),
                      "\". Perhaps it is an unsupported aiff file or just a corrupt one.");
    return result == HEADER_OK;
}

bool LLoader_Sound_AIFF::Load(kor::IStream_Input& stream, LData_Sound& sound)
{
    PcmHeader header;
    uint32_t blockSize = 0;
    bool littleEndian = false;
    if (ReadHeaders(stream, sound, header, blockSize, littleEndian) != HEADER_OK)
        return false;
    if (blockSize != 0)
    {
        ReportWarning("The file \"", stream.GetName(),
                      "\" uses the unsupported aiff \"block-alignment\" mode. Please send in the file to get the "
                      "support.");
        return false;
    }
    // "sowt" samples wider than a byte are little-endian like the record's; its 8-bit samples
    // are signed like AIFF's.
    const bool asStored = littleEndian && header.bitsPerSample > 8;
    return ReadSamples(stream, header, asStored ? SAMPLES_LITTLE_ENDIAN_UNSIGNED8 : SAMPLES_BIG_ENDIAN_SIGNED8, sound);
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
