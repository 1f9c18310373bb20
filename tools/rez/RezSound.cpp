// The sound subcommands of the rez tool: "info" lines for WAV, AIFF and Ogg
// Vorbis, and "convert IN OUT.wav", which loads the sound and writes it as a
// PCM WAV file. The sound loaders have no writer, so the WAV writer lives here;
// beyond two channels it writes the extensible header with the speaker mask.
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "RezCommon.h"
#include "kor/Utils/UBytes.h"
#include "rez/Image/LRegistry_Image.h"
#include "rez/Sound/LData_Sound.h"
#include "rez/Sound/LRegistry_Sound.h"

namespace reztool {

namespace {

// The display name of a registered loader, from the sound format table.
const char* NameOfLoader(rez::LLoader_Sound* loader)
{
    const rez::LFormatRow<rez::LLoader_Sound>* row =
        rez::FindFormatOfLoader(rez::g_soundFormats, rez::g_soundRegistry, loader);
    return row ? row->name : "UNKNOWN";
}

// RIFF header, a 16-byte PCM "fmt " chunk and the "data" chunk's header; the
// extensible "fmt " chunk is 24 bytes longer.
const unsigned int WAV_HEADER_BYTES = 44;
const unsigned int EXTENSIBLE_EXTRA_BYTES = 24;

// WAV speaker positions (channel mask bits); a WAV file stores its channels
// in the order of these bits.
enum : uint32_t
{
    FL = 0x1,
    FR = 0x2,
    FC = 0x4,
    LFE = 0x8,
    BL = 0x10,
    BR = 0x20,
    BC = 0x100,
    SL = 0x200,
    SR = 0x400
};

// The speakers of Vorbis I's channel mappings for 1 to 8 channels, in the
// order Vorbis stores them.
const uint32_t VORBIS_SPEAKERS[8][8] = {
    { FC },
    { FL, FR },
    { FL, FC, FR },
    { FL, FR, BL, BR },
    { FL, FC, FR, BL, BR },
    { FL, FC, FR, BL, BR, LFE },
    { FL, FC, FR, SL, SR, BC, LFE },
    { FL, FC, FR, SL, SR, BL, BR, LFE },
};

// Where each stored channel goes in the WAV frame, and the mask: Vorbis
// channels move to WAV order; other sources keep their order and assign no
// speakers (mask 0), as their loaders keep no assignment.
uint32_t WavLayout(const rez::LData_Sound& sound, bool vorbis, unsigned* position)
{
    for (unsigned i = 0; i < sound.channels; ++i)
        position[i] = i;
    if (!vorbis || sound.channels > 8)
        return 0;
    const uint32_t* speakers = VORBIS_SPEAKERS[sound.channels - 1];
    uint32_t mask = 0;
    for (unsigned i = 0; i < sound.channels; ++i)
        mask |= speakers[i];
    for (unsigned i = 0; i < sound.channels; ++i)
    {
        unsigned below = 0;
        for (unsigned k = 0; k < sound.channels; ++k)
            below += speakers[k] < speakers[i];
        position[i] = below;
    }
    return mask;
}

// The WAV file of frameCount whole frames of the record. The record's
// conventions are WAV's (unsigned 8-bit, little-endian wider samples), so
// mono and stereo samples are written as they are; more channels get the
// extensible header, and Vorbis channels WAV's order.
bool WriteWav(kor::IStream_Output& output, const rez::LData_Sound& sound, bool vorbis, const char* path)
{
    const unsigned int sampleBytes = sound.bitsPerSample / 8;
    const unsigned long long blockAlign = (unsigned long long)sound.channels * sampleBytes;
    const unsigned long long dataBytes = blockAlign * sound.frameCount;
    const unsigned long long pad = dataBytes & 1;
    const bool extensible = sound.channels > 2;
    const unsigned headerBytes = WAV_HEADER_BYTES + (extensible ? EXTENSIBLE_EXTRA_BYTES : 0);
    if (blockAlign == 0 || blockAlign > 0xFFFF || sound.channels > 0xFFFF || sound.bitsPerSample > 0xFFFF ||
        dataBytes + pad + headerBytes - 8 > 0xFFFFFFFFull)
    {
        Report(path, "the sound does not fit a WAV file");
        return false;
    }
    unsigned char header[WAV_HEADER_BYTES + EXTENSIBLE_EXTRA_BYTES];
    memcpy(header, "RIFF", 4);
    kor::StoreLE32(header + 4, (uint32_t)(headerBytes - 8 + dataBytes + pad));
    memcpy(header + 8, "WAVEfmt ", 8);
    kor::StoreLE32(header + 16, extensible ? 40 : 16);
    kor::StoreLE16(header + 20, extensible ? 0xFFFE : 1);
    kor::StoreLE16(header + 22, (uint16_t)sound.channels);
    kor::StoreLE32(header + 24, sound.sampleRate);
    kor::StoreLE32(header + 28, (uint32_t)((unsigned long long)sound.sampleRate * blockAlign));
    kor::StoreLE16(header + 32, (uint16_t)blockAlign);
    kor::StoreLE16(header + 34, (uint16_t)sound.bitsPerSample);
    std::vector<unsigned> position(sound.channels);
    uint32_t mask = 0;
    unsigned char* data = header + 36;
    if (extensible)
    {
        mask = WavLayout(sound, vorbis, position.data());
        // Extension size, valid bits, channel mask, and the PCM sub-format.
        static const unsigned char PCM_SUBFORMAT[16] = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
        kor::StoreLE16(header + 36, 22);
        kor::StoreLE16(header + 38, (uint16_t)sound.bitsPerSample);
        kor::StoreLE32(header + 40, mask);
        memcpy(header + 44, PCM_SUBFORMAT, 16);
        data = header + 60;
    }
    memcpy(data, "data", 4);
    kor::StoreLE32(data + 4, (uint32_t)dataBytes);
    if (output.Serialize(header, headerBytes) != headerBytes)
        return false;
    if (mask == 0)
    {
        if (dataBytes && output.Serialize(sound.samples.Get(), dataBytes) != dataBytes)
            return false;
    }
    else
    {
        // Frames reordered in blocks.
        std::vector<unsigned char> block(size_t(blockAlign) * 1024);
        const unsigned char* src = sound.samples.Get();
        for (unsigned long long frame = 0; frame < sound.frameCount;)
        {
            const unsigned long long n = sound.frameCount - frame < 1024 ? sound.frameCount - frame : 1024;
            for (unsigned long long f = 0; f < n; ++f, src += blockAlign)
                for (unsigned c = 0; c < sound.channels; ++c)
                    memcpy(&block[size_t(f * blockAlign) + position[c] * sampleBytes], src + c * sampleBytes,
                           sampleBytes);
            if (output.Serialize(block.data(), n * blockAlign) != n * blockAlign)
                return false;
            frame += n;
        }
    }
    const unsigned char zero = 0;
    return !pad || output.Serialize(&zero, 1) == 1;
}

bool IsImage(kor::IStream_Input& stream)
{
    stream.Rewind();
    const bool image = rez::FindImageLoader(stream) != nullptr;
    stream.Rewind();
    return image;
}

} // namespace

bool HasWavExtension(const char* path)
{
    return OutputExtension(path) == "wav";
}

bool IsSoundFile(const char* path)
{
    const std::unique_ptr<kor::IStream_Input> stream = OpenQuietly(path);
    if (!stream)
        return false;
    return rez::FindSoundLoader(*stream) != nullptr;
}

int InfoSound(const char* path, kor::IStream_Input& stream)
{
    rez::LLoader_Sound* loader = rez::FindSoundLoader(stream);
    if (!loader)
        return NOT_THIS_KIND;
    rez::LData_Sound sound;
    if (!loader->LoadInfo(stream, sound))
    {
        Report(path, "cannot read the %s header", NameOfLoader(loader));
        return EXIT_FAILED;
    }
    InfoFields fields;
    fields.Text("kind", "sound")
        .Text("format", NameOfLoader(loader))
        .Text("soundFormat", rez::GetSoundFormatName(sound.format))
        .Number("channels", sound.channels)
        .Number("bits", sound.bitsPerSample)
        .Number("rate", sound.sampleRate)
        .Number("frames", sound.frameCount)
        .Real("seconds", sound.sampleRate ? double(sound.frameCount) / sound.sampleRate : 0.0);
    PrintInfo(path, stream, fields, "%s %s channels=%u bits=%u rate=%u frames=%u", NameOfLoader(loader),
              rez::GetSoundFormatName(sound.format), sound.channels, sound.bitsPerSample, sound.sampleRate,
              sound.frameCount);
    return EXIT_OK;
}

int ConvertSound(int argc, char** argv)
{
    const char* in = nullptr;
    const char* out = nullptr;
    for (int i = 0; i < argc; ++i)
    {
        if (argv[i][0] == '-' && argv[i][1] == '-')
            return UsageError("convert: %s does not apply to sounds", argv[i]);
        if (!TakeInOut(argv[i], in, out))
            return UsageError("convert: more than IN and OUT given");
    }
    if (!in || !out)
        return UsageError("convert: IN and OUT needed");

    std::unique_ptr<kor::IStream_Input> input = OpenInput(in);
    if (!input)
        return EXIT_FAILED;
    rez::LLoader_Sound* loader = rez::FindSoundLoader(*input);
    if (!loader)
    {
        const bool image = IsImage(*input);
        input.reset();
        if (!image)
            return NOT_THIS_KIND;
        Report(in, "is an image; a .wav output takes a sound (WAV, AIFF or Ogg Vorbis)");
        return EXIT_FAILED;
    }
    rez::LData_Sound sound;
    const bool loaded = loader->Load(*input, sound);
    input.reset();
    if (!loaded)
    {
        Report(in, "cannot load the %s sound", NameOfLoader(loader));
        return EXIT_FAILED;
    }

    // Written to a temporary file that only a complete write puts in place.
    OutputFile output(out);
    if (!output.Stream())
    {
        Report(out, "cannot create");
        return EXIT_FAILED;
    }
    const bool vorbis = loader == rez::FindSoundLoaderByKey(rez::SOUND_LOADER_OGG);
    const bool written = WriteWav(*output.Stream(), sound, vorbis, out);
    if (!written || output.Stream()->m_failed || !output.Commit())
    {
        Report(out, "writing the WAV file failed");
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

} // namespace reztool
