// Sound loading side by side with the peers on inputs this program makes:
// 30 s of stereo 44.1 kHz (tones on the left, pink noise on the right) as
// Ogg Vorbis at quality 5, as 16-bit WAV and as 16- and 24-bit AIFF. Ogg
// decoding in memory is compared with libvorbisfile's ov_read and with the
// floor, bare libvorbis without any conversion; WAV and AIFF with libsndfile.
// Every contestant makes the whole decoded array in fresh memory. Afterwards
// "rez convert x.ogg out.wav" runs against oggdec as whole processes
// (hyperfine), when both programs are there.
#include "BenchCommon.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "kor/Utils/UStream_Memory.h"
#include "rez/Sound/LLoader_Sound_AIFF.h"
#include "rez/Sound/LLoader_Sound_OGG.h"
#include "rez/Sound/LLoader_Sound_WAV.h"
#include "tests/rez/Sound/SoundTestSupport.h"

namespace {

using soundtest::Bytes;

const int RATE = 44100;
// 44100 * 30 gives 1,323,000 frames, so the decoded 16-bit stereo is 1,323,000 * 2 * 2 = 5,292,000
// bytes.
const int FRAMES = RATE * 30;

struct Inputs
{
    // Indexed as pcm[channel][frame], one array per channel. The WAV and AIFF bodies are
    // interleaved from it later.
    std::vector<std::vector<float>> pcm;
    Bytes ogg, wav16, aiff16, aiff24;
};

// Left: a chord of tones with a slow tremolo; right: pink noise (Paul
// Kellet's three-pole filter over white noise).
std::vector<std::vector<float>> MakeSignal()
{
    std::vector<std::vector<float>> pcm(2, std::vector<float>(FRAMES, 0.0f));
    // A fixed seed makes the noise, and so the files built from it, repeatable from run to run.
    uint32_t x = 12345;
    double b0 = 0, b1 = 0, b2 = 0;
    for (int j = 0; j < FRAMES; ++j)
    {
        const double t = double(j) / RATE;
        // The three tones sum to at most 0.65 and the tremolo factor stays between 0.5 and 1.0, so
        // the left channel can't leave -1..1.
        pcm[0][size_t(j)] = float((0.3 * std::sin(2 * M_PI * 261.63 * t) + 0.2 * std::sin(2 * M_PI * 329.63 * t) +
                                   0.15 * std::sin(2 * M_PI * 392.0 * t)) *
                                  (0.75 + 0.25 * std::sin(2 * M_PI * 0.5 * t)));
        // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. The low 8 bits
        // are dropped below, and the remaining 0..16777215 maps to -1 up to just under 1.
        x = x * 1664525u + 1013904223u;
        const double white = double(x >> 8) / 8388608.0 - 1.0;
        // Each pole keeps a part of its last value: the closer the factor is to 1, the lower the
        // frequencies it holds. Their sum approximates the pink slope.
        b0 = 0.99765 * b0 + white * 0.0990460;
        b1 = 0.96300 * b1 + white * 0.2965164;
        b2 = 0.57000 * b2 + white * 1.0526913;
        pcm[1][size_t(j)] = float((b0 + b1 + b2 + white * 0.1848) * 0.12);
    }
    return pcm;
}

int32_t ToInt(float v, int bits)
{
    // Full scale is 32767 for 16 bits and 8388607 for 24. Halves round away from zero: 0.5 at 16
    // bits is 16383.5 and becomes 16384. Nothing is clamped, so v has to stay within -1..1.
    const double scaled = std::lround(double(v) * ((1 << (bits - 1)) - 1));
    return int32_t(scaled);
}

const Inputs& GetInputs()
{
    // Built once, on the first call, and shared by every benchmark. The benchmarks call this
    // before their timed loops, so making and encoding the signal is not measured.
    static Inputs inputs = [] {
        Inputs in;
        in.pcm = MakeSignal();
        in.ogg = soundtest::EncodeVorbis(in.pcm, RATE, 0.5f, 1, 4096);
        Bytes s16le, s16be, s24be;
        // Frame by frame, left sample first: the interleaved order that both WAV and AIFF store.
        for (int j = 0; j < FRAMES; ++j)
            for (int c = 0; c < 2; ++c)
            {
                const float v = in.pcm[size_t(c)][size_t(j)];
                // Going through uint32_t keeps the two's complement bits of negative samples: -1
                // becomes 0xFFFFFFFF and the mask leaves 0xFFFF.
                soundtest::Put16LE(s16le, uint32_t(ToInt(v, 16)) & 0xFFFF);
                soundtest::Put16BE(s16be, uint32_t(ToInt(v, 16)) & 0xFFFF);
                const uint32_t w = uint32_t(ToInt(v, 24));
                // Most significant byte first, as AIFF wants. The cast drops the higher bits, so
                // 0x123456 is stored as 12 34 56 and -1 as FF FF FF.
                s24be.push_back(uint8_t(w >> 16));
                s24be.push_back(uint8_t(w >> 8));
                s24be.push_back(uint8_t(w));
            }
        in.wav16 = soundtest::AssembleFile(
            "RIFF", "WAVE", { { "fmt ", soundtest::WavFormatBody(1, 2, RATE, 16) }, { "data", s16le } }, false);
        in.aiff16 = soundtest::AssembleFile(
            "FORM", "AIFF",
            { { "COMM", soundtest::AiffCommonBody(2, FRAMES, 16, RATE) }, { "SSND", soundtest::AiffSoundBody(s16be) } },
            true);
        in.aiff24 = soundtest::AssembleFile(
            "FORM", "AIFF",
            { { "COMM", soundtest::AiffCommonBody(2, FRAMES, 24, RATE) }, { "SSND", soundtest::AiffSoundBody(s24be) } },
            true);
        return in;
    }();
    return inputs;
}

// ---- ours ---------------------------------------------------------------------

template <class Loader>
void Ours(benchmark::State& state, const Bytes& file, bool countInput)
{
    // One loader per Loader type, kept across iterations, so constructing it is not timed. Both
    // AIFF benchmarks use the same one.
    static Loader loader;
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        // Stream and sound are new in each pass. The stream starts at the beginning of the file,
        // and freeing the decoded samples counts in the measured time.
        kor::UStream_MemoryInput stream(file.data(), file.size());
        rez::LData_Sound sound;
        if (!loader.Load(stream, sound))
        {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(sound.samples.Get());
        // Counting the input gives both contestants the same byte count even if their decoded
        // samples differ in width. The value is that of one pass and is multiplied by the
        // iterations after the loop.
        bytes = countInput ? file.size() : sound.GetFrameBytes() * sound.frameCount;
    }
    state.SetBytesProcessed(int64_t(bytes) * int64_t(state.iterations()));
}

void OggOurs(benchmark::State& state)
{
    Ours<rez::LLoader_Sound_OGG>(state, GetInputs().ogg, false);
}
void Wav16Ours(benchmark::State& state)
{
    Ours<rez::LLoader_Sound_WAV>(state, GetInputs().wav16, false);
}
void Aiff16Ours(benchmark::State& state)
{
    Ours<rez::LLoader_Sound_AIFF>(state, GetInputs().aiff16, false);
}
void Aiff24Ours(benchmark::State& state)
{
    // Throughput is counted on the file's bytes, as in Aiff24Sndfile, where each 3-byte sample
    // becomes a 4-byte int.
    Ours<rez::LLoader_Sound_AIFF>(state, GetInputs().aiff24, true);
}

// ---- libvorbisfile ov_read ------------------------------------------------------

void OggVorbisfile(benchmark::State& state)
{
    const Bytes& file = GetInputs().ogg;
    // There is no close callback because the bytes belong to the shared inputs; ov_clear then has
    // nothing to close.
    ov_callbacks callbacks = { soundtest::MoRead, soundtest::MoSeek, nullptr, soundtest::MoTell };
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        soundtest::MemoryOgg m{ &file, 0 };
        OggVorbis_File vf;
        if (ov_open_callbacks(&m, &vf, nullptr, 0, callbacks) != 0)
        {
            state.SkipWithError("ov_open failed");
            return;
        }
        // The link number -1 asks for the length of the whole stream. Two bytes per sample match
        // the word size passed to ov_read below.
        const uint64_t total = uint64_t(ov_pcm_total(&vf, -1)) * uint64_t(ov_info(&vf, -1)->channels) * 2;
        // new char[] without parentheses leaves the memory uninitialised, so no zero fill is added
        // to the decoding time.
        std::unique_ptr<char[]> out(new char[total]);
        uint64_t at = 0;
        for (;;)
        {
            int link = 0;
            // The request is capped both by the space left and by 64 KB. The arguments 0, 2, 1
            // select little-endian, 16-bit, signed samples. A call may return less than asked,
            // hence the loop.
            const long n = ov_read(&vf, out.get() + at, int(std::min<uint64_t>(total - at, 1 << 16)), 0, 2, 1, &link);
            // OV_HOLE is negative too, so it must be tested before the general exit. It reports a
            // gap in the data, after which reading can go on.
            if (n == OV_HOLE)
                continue;
            if (n <= 0)
                break;
            at += uint64_t(n);
        }
        ov_clear(&vf);
        benchmark::DoNotOptimize(out.get());
        bytes = at;
    }
    state.SetBytesProcessed(int64_t(bytes) * int64_t(state.iterations()));
}

// ---- the floor: libogg and libvorbis with no conversion and no output array ----

void OggFloor(benchmark::State& state)
{
    const Bytes& file = GetInputs().ogg;
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        ogg_sync_state oy;
        ogg_stream_state os;
        ogg_page og;
        ogg_packet op;
        vorbis_info vi;
        vorbis_comment vc;
        vorbis_dsp_state vd;
        vorbis_block vb;
        ogg_sync_init(&oy);
        // The whole file goes into the sync buffer at once, so the page loop below never has to
        // feed in more data.
        char* buffer = ogg_sync_buffer(&oy, long(file.size()));
        memcpy(buffer, file.data(), file.size());
        ogg_sync_wrote(&oy, long(file.size()));
        // The first page has to be taken before the stream state exists, because ogg_stream_init
        // needs its serial number. The page also carries the first of Vorbis' three header
        // packets.
        ogg_sync_pageout(&oy, &og);
        ogg_stream_init(&os, ogg_page_serialno(&og));
        vorbis_info_init(&vi);
        vorbis_comment_init(&vc);
        ogg_stream_pagein(&os, &og);
        ogg_stream_packetout(&os, &op);
        vorbis_synthesis_headerin(&vi, &vc, &op);
        int headers = 1;
        uint64_t frames = 0;
        bool ready = false;
        while (ogg_sync_pageout(&oy, &og) == 1)
        {
            ogg_stream_pagein(&os, &og);
            while (ogg_stream_packetout(&os, &op) == 1)
            {
                // The comment and setup headers are still to come. Only with all three read is vi
                // complete enough to set up the decoder, and no audio packet may be decoded before
                // that.
                if (headers < 3)
                {
                    vorbis_synthesis_headerin(&vi, &vc, &op);
                    if (++headers == 3)
                    {
                        vorbis_synthesis_init(&vd, &vi);
                        vorbis_block_init(&vd, &vb);
                        ready = true;
                    }
                    continue;
                }
                if (vorbis_synthesis(&vb, &op) == 0)
                    vorbis_synthesis_blockin(&vd, &vb);
                float** pcm;
                int n;
                // One packet can make several runs of samples available, or none, as the first
                // audio packet does. vorbis_synthesis_read must consume each run; without it
                // pcmout would report the same samples forever.
                while ((n = vorbis_synthesis_pcmout(&vd, &pcm)) > 0)
                {
                    benchmark::DoNotOptimize(pcm[0][0]);
                    frames += uint64_t(n);
                    vorbis_synthesis_read(&vd, n);
                }
            }
        }
        // The block and decoder states are initialised only after the third header, so they may be
        // cleared only then. The block goes first, and vi is cleared after the decoder state that
        // refers to it.
        if (ready)
        {
            vorbis_block_clear(&vb);
            vorbis_dsp_clear(&vd);
        }
        ogg_stream_clear(&os);
        vorbis_comment_clear(&vc);
        vorbis_info_clear(&vi);
        ogg_sync_clear(&oy);
        // Two channels of two bytes: counted as if 16-bit output had been written, so the rate
        // compares directly with the other Ogg contestants.
        bytes = frames * 2 * 2;
    }
    state.SetBytesProcessed(int64_t(bytes) * int64_t(state.iterations()));
}

// ---- libsndfile ------------------------------------------------------------------

// libsndfile reads the file where it lies, through these callbacks.
struct BorrowedFile
{
    // Borrowed, not owned: the bytes must outlive the SNDFILE that reads them.
    const Bytes* bytes;
    sf_count_t position;
};

sf_count_t BfLength(void* user)
{
    return sf_count_t(static_cast<BorrowedFile*>(user)->bytes->size());
}
sf_count_t BfSeek(sf_count_t offset, int whence, void* user)
{
    BorrowedFile* f = static_cast<BorrowedFile*>(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->position : sf_count_t(f->bytes->size());
    // The position is not clamped to the file. BfRead copes with one past the end.
    f->position = base + offset;
    return f->position;
}
sf_count_t BfRead(void* ptr, sf_count_t count, void* user)
{
    BorrowedFile* f = static_cast<BorrowedFile*>(user);
    const sf_count_t left = sf_count_t(f->bytes->size()) - f->position;
    // With 100 bytes and position 90, a request for 16 gives 10. At position 120 the remainder is
    // -20, so n becomes 0 and the position stays put.
    const sf_count_t n = count < left ? count : (left > 0 ? left : 0);
    if (n > 0)
        memcpy(ptr, f->bytes->data() + f->position, size_t(n));
    f->position += n;
    return n;
}
sf_count_t BfWrite(const void*, sf_count_t, void*)
{
    // The files are opened only for reading; this just fills the write slot of the callback table.
    return 0;
}
sf_count_t BfTell(void* user)
{
    return static_cast<BorrowedFile*>(user)->position;
}

template <class Sample>
void Sndfile(benchmark::State& state, const Bytes& file, bool countInput)
{
    static SF_VIRTUAL_IO io = { BfLength, BfSeek, BfRead, BfWrite, BfTell };
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        // libsndfile keeps the pointer to vf and calls back through it, so vf has to live until
        // sf_close.
        BorrowedFile vf{ &file, 0 };
        // For reading, libsndfile wants the format field to be zero on entry; it fills in the rest
        // itself.
        SF_INFO info{};
        SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &vf);
        if (!sf)
        {
            state.SkipWithError("sf_open failed");
            return;
        }
        const size_t n = size_t(info.frames) * size_t(info.channels);
        std::unique_ptr<Sample[]> out(new Sample[n]);
        sf_count_t got;
        // Decided at compile time, since out.get() fits only one of the two calls. The int reader
        // scales 24-bit samples up to the full 32-bit range.
        if constexpr (sizeof(Sample) == 2)
            got = sf_readf_short(sf, out.get(), info.frames);
        else
            got = sf_readf_int(sf, out.get(), info.frames);
        sf_close(sf);
        benchmark::DoNotOptimize(out.get());
        // The readf functions count frames, not samples, so the channel count is multiplied in.
        bytes = countInput ? file.size() : uint64_t(got) * uint64_t(info.channels) * sizeof(Sample);
    }
    state.SetBytesProcessed(int64_t(bytes) * int64_t(state.iterations()));
}

void Wav16Sndfile(benchmark::State& state)
{
    Sndfile<short>(state, GetInputs().wav16, false);
}
void Aiff16Sndfile(benchmark::State& state)
{
    Sndfile<short>(state, GetInputs().aiff16, false);
}
void Aiff24Sndfile(benchmark::State& state)
{
    Sndfile<int>(state, GetInputs().aiff24, true);
}

BENCHMARK(OggOurs)->Name("ogg_decode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(OggVorbisfile)->Name("ogg_decode/ov_read")->Unit(benchmark::kMillisecond);
BENCHMARK(OggFloor)->Name("ogg_decode/floor")->Unit(benchmark::kMillisecond);
BENCHMARK(Wav16Ours)->Name("wav16/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Wav16Sndfile)->Name("wav16/sndfile")->Unit(benchmark::kMillisecond);
BENCHMARK(Aiff16Ours)->Name("aiff16/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Aiff16Sndfile)->Name("aiff16/sndfile")->Unit(benchmark::kMillisecond);
BENCHMARK(Aiff24Ours)->Name("aiff24/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Aiff24Sndfile)->Name("aiff24/sndfile")->Unit(benchmark::kMillisecond);

// Mean run time in seconds of one command from hyperfine's JSON export.
double MeanFromJson(const std::string& json, size_t index)
{
    size_t at = 0;
    for (size_t i = 0; i <= index; ++i)
    {
        // Finds the next key from where the last one ended. Index 0 takes the first command's mean
        // and index 1 the second's, in the order they were given to hyperfine.
        at = json.find("\"mean\":", at);
        if (at == std::string::npos)
            return 0;
        // Steps over the 7 characters of the key with its colon. atof skips the blanks before the
        // number.
        at += 7;
    }
    return std::atof(json.c_str() + at);
}

// "rez convert x.ogg out.wav" against "oggdec -o out.wav x.ogg", whole
// processes; one summary line in milliseconds (ratio: peer time / ours).
std::string CompareProcesses()
{
#ifdef REZ_TOOL_PATH
    if (std::system("command -v hyperfine >/dev/null 2>&1 && command -v oggdec >/dev/null 2>&1") != 0)
        return "convert_ogg_process skipped: hyperfine or oggdec missing\n";
    // The process id in the name keeps simultaneous runs out of each other's files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("bench_sound_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path ogg = dir / "x.ogg", json = dir / "h.json";
    {
        const Bytes& file = GetInputs().ogg;
        // The temporary stream is destroyed at the end of this statement, so the file is flushed
        // and closed before the commands read it.
        std::ofstream(ogg, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
    }
    // The order of the two commands matters: ours comes first and is read back as index 0. -N runs
    // them without a shell, and 1>&2 moves hyperfine's own report to stderr, apart from the
    // summary line on stdout.
    const std::string command = "hyperfine -N --warmup 3 --runs 20 --style basic --export-json '" + json.string() +
                                "' '" + std::string(REZ_TOOL_PATH) + " convert " + ogg.string() + " " +
                                (dir / "a.wav").string() + "' 'oggdec -Q -o " + (dir / "b.wav").string() + " " +
                                ogg.string() + "' 1>&2";
    std::string line;
    if (std::system(command.c_str()) == 0)
    {
        const std::string text = benchcommon::ReadFile(json).empty() ? std::string() : [&] {
            Bytes b = benchcommon::ReadFile(json);
            return std::string(b.begin(), b.end());
        }();
        const double ours = MeanFromJson(text, 0), peer = MeanFromJson(text, 1);
        char buffer[256];
        // Means are in seconds, hence the 1e3. With 0.100 s for ours and 0.150 s for the peer the
        // ratio is 1.50, so above 1 ours is faster. A mean of ours that wasn't found is 0 and
        // gives ratio 0.
        std::snprintf(buffer, sizeof(buffer), "convert_ogg_process_vs_oggdec ours=%.1f ms peer=%.1f ms ratio=%.2f\n",
                      ours * 1e3, peer * 1e3, ours > 0 ? peer / ours : 0.0);
        line = buffer;
    }
    else
        line = "convert_ogg_process: hyperfine failed\n";
    std::filesystem::remove_all(dir);
    return line;
#else
    // Built without the tool's path there is nothing to run, and the empty line prints nothing.
    return "";
#endif
}

} // namespace

int main(int argc, char** argv)
{
    std::string summaryFile;
    // Scanned before RunAndCompare gets argc and argv. The prefix is 14 characters long, and if
    // the option is repeated the last one wins.
    for (int i = 0; i < argc; ++i)
        if (std::strncmp(argv[i], "--kor_summary=", 14) == 0)
            summaryFile = argv[i] + 14;
    const int status = benchcommon::RunAndCompare(argc, argv);
    const std::string line = CompareProcesses();
    std::fputs(line.c_str(), stdout);
    if (!summaryFile.empty())
        if (FILE* f = std::fopen(summaryFile.c_str(), "a"))
        {
            std::fputs(line.c_str(), f);
            std::fclose(f);
        }
    // The exit status comes from the benchmarks alone; a skipped or failed process comparison
    // doesn't change it.
    return status;
}
