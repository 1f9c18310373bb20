// The sound subcommands of the rez tool: "info" lines for WAV, AIFF and Ogg
// Vorbis, and "convert IN OUT.wav", which loads the sound and writes it as a
// PCM WAV file. The sound loaders have no writer, so the WAV writer lives here.
#include <cstdio>
#include <cstring>
#include <strings.h>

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

// RIFF header, a 16-byte PCM "fmt " chunk and the "data" chunk's header.
const unsigned int WAV_HEADER_BYTES = 44;

// The WAV file of frameCount whole frames of the record. The record's
// conventions are WAV's (unsigned 8-bit, little-endian wider samples), so
// the samples are written as they are.
bool WriteWav(kor::IStream_Output& output, const rez::LData_Sound& sound, const char* path)
{
    const unsigned int sampleBytes = sound.bitsPerSample / 8;
    const unsigned long long blockAlign = (unsigned long long)sound.channels * sampleBytes;
    const unsigned long long dataBytes = blockAlign * sound.frameCount;
    const unsigned long long pad = dataBytes & 1;
    if (blockAlign == 0 || blockAlign > 0xFFFF || sound.channels > 0xFFFF || sound.bitsPerSample > 0xFFFF ||
        dataBytes + pad + WAV_HEADER_BYTES - 8 > 0xFFFFFFFFull)
    {
        fprintf(stderr, "%s: the sound does not fit a WAV file\n", path);
        return false;
    }
    unsigned char header[WAV_HEADER_BYTES];
    memcpy(header, "RIFF", 4);
    kor::StoreLE32(header + 4, (uint32_t)(WAV_HEADER_BYTES - 8 + dataBytes + pad));
    memcpy(header + 8, "WAVEfmt ", 8);
    kor::StoreLE32(header + 16, 16);
    kor::StoreLE16(header + 20, 1);
    kor::StoreLE16(header + 22, (uint16_t)sound.channels);
    kor::StoreLE32(header + 24, sound.sampleRate);
    kor::StoreLE32(header + 28, (uint32_t)((unsigned long long)sound.sampleRate * blockAlign));
    kor::StoreLE16(header + 32, (uint16_t)blockAlign);
    kor::StoreLE16(header + 34, (uint16_t)sound.bitsPerSample);
    memcpy(header + 36, "data", 4);
    kor::StoreLE32(header + 40, (uint32_t)dataBytes);
    if (output.Serialize(header, WAV_HEADER_BYTES) != WAV_HEADER_BYTES)
        return false;
    if (dataBytes && output.Serialize(sound.samples.Get(), dataBytes) != dataBytes)
        return false;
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
    const char* dot = strrchr(path, '.');
    const char* slash = strrchr(path, '/');
    return dot && (!slash || dot > slash) && strcasecmp(dot + 1, "wav") == 0;
}

bool IsSoundFile(const char* path)
{
    kor::IStream_Input* stream = Files().CreateFileReader(path);
    if (!stream)
        return false;
    const bool sound = rez::FindSoundLoader(*stream) != nullptr;
    delete stream;
    return sound;
}

int InfoSound(const char* path, kor::IStream_Input& stream)
{
    rez::LLoader_Sound* loader = rez::FindSoundLoader(stream);
    if (!loader)
        return NOT_THIS_KIND;
    rez::LData_Sound sound;
    if (!loader->LoadInfo(stream, sound))
    {
        fprintf(stderr, "%s: cannot read the %s header\n", path, NameOfLoader(loader));
        return EXIT_FAILED;
    }
    printf("%s: %s %s channels=%u bits=%u rate=%u frames=%u\n", path, NameOfLoader(loader),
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
        if (!TakeInOut(argv[i], in, out))
            return Usage(); // no options apply to sounds
    }
    if (!in || !out)
        return Usage();

    kor::IStream_Input* input = OpenInput(in);
    if (!input)
        return EXIT_FAILED;
    rez::LLoader_Sound* loader = rez::FindSoundLoader(*input);
    if (!loader)
    {
        const bool image = IsImage(*input);
        delete input;
        if (!image)
            return NOT_THIS_KIND;
        fprintf(stderr, "%s: is an image; a .wav output takes a sound (WAV, AIFF or Ogg Vorbis)\n", in);
        return EXIT_FAILED;
    }
    rez::LData_Sound sound;
    const bool loaded = loader->Load(*input, sound);
    delete input;
    if (!loaded)
    {
        fprintf(stderr, "%s: cannot load the %s sound\n", in, NameOfLoader(loader));
        return EXIT_FAILED;
    }

    // Written to a temporary file that only a complete write puts in place.
    OutputFile output(out);
    if (!output.Stream())
    {
        fprintf(stderr, "%s: cannot create\n", out);
        return EXIT_FAILED;
    }
    const bool written = WriteWav(*output.Stream(), sound, out);
    if (!written || output.Stream()->m_failed || !output.Commit())
    {
        fprintf(stderr, "%s: writing the WAV file failed\n", out);
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

} // namespace reztool
