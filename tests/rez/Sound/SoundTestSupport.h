// Fixtures and oracles of the sound tests: named memory streams, WAV and AIFF
// files written by libsndfile or sox or assembled chunk by chunk, libsndfile's
// reading of them in the record's byte layout, Ogg Vorbis files encoded with
// libvorbisenc, page surgery with CRC repair, and libvorbisfile's decoding.
#pragma once

#include <sndfile.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestPlatform.h"
#include "kor/Utils/UStream_Memory.h"
#include "rez/Sound/LData_Sound.h"

namespace soundtest {

typedef std::vector<unsigned char> Bytes;

// The bytes a NamedInput reads: a base, so they exist before the stream.
struct OwnedBytes
{
    Bytes bytes;
};

// A memory stream with a name, so messages can be compared in full. It reads
// its own copy of the bytes, so a temporary can be handed in.
class NamedInput : private OwnedBytes, public kor::UStream_MemoryInput
{
public:
    NamedInput(const Bytes& data, const char* name = "s.snd")
        : OwnedBytes{ data },
          kor::UStream_MemoryInput(bytes.empty() ? nullptr : bytes.data(), bytes.size()),
          m_name(name)
    {}
    kor::UString GetName() override { return kor::UString(m_name.c_str()); }

private:
    std::string m_name;
};

inline void Put16LE(Bytes& b, unsigned v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32LE(Bytes& b, uint32_t v)
{
    Put16LE(b, v & 0xFFFF);
    Put16LE(b, v >> 16);
}
inline void Put16BE(Bytes& b, unsigned v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
inline void Put32BE(Bytes& b, uint32_t v)
{
    Put16BE(b, v >> 16);
    Put16BE(b, v & 0xFFFF);
}
inline void PutId(Bytes& b, const char* id)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(id[i]));
}

// One chunk: identifier, body, the size written in its header (the body's
// by default) and whether a pad byte follows an odd body.
struct Chunk
{
    std::string id;
    Bytes body;
    int64_t declared = -1;
    bool pad = true;
};

// A RIFF or FORM file of chunks; 'bigEndian' selects AIFF's byte order.
inline Bytes AssembleFile(const char* form, const char* type, const std::vector<Chunk>& chunks, bool bigEndian)
{
    // Reserved up front: the file is built without reallocating (which also
    // keeps GCC 12's -O3 growth-path warnings away).
    size_t total = 12;
    for (const Chunk& c : chunks)
        total += 8 + c.body.size() + (c.pad && (c.body.size() & 1));
    Bytes b;
    b.reserve(total);
    PutId(b, form);
    b.insert(b.end(), 4, 0);
    PutId(b, type);
    for (const Chunk& c : chunks)
    {
        PutId(b, c.id.c_str());
        const uint32_t size = c.declared >= 0 ? uint32_t(c.declared) : uint32_t(c.body.size());
        bigEndian ? Put32BE(b, size) : Put32LE(b, size);
        b.insert(b.end(), c.body.begin(), c.body.end());
        if (c.pad && (c.body.size() & 1))
            b.push_back(0);
    }
    const uint32_t formSize = uint32_t(b.size() - 8);
    for (int i = 0; i < 4; ++i)
        b[4 + i] = uint8_t(bigEndian ? formSize >> (24 - 8 * i) : formSize >> (8 * i));
    return b;
}

inline Bytes WavFormatBody(unsigned tag, unsigned channels, uint32_t rate, unsigned bits, size_t extra = 0)
{
    Bytes b;
    Put16LE(b, tag);
    Put16LE(b, channels);
    Put32LE(b, rate);
    Put32LE(b, rate * channels * ((bits + 7) / 8));
    Put16LE(b, channels * ((bits + 7) / 8));
    Put16LE(b, bits);
    if (extra >= 2)
        Put16LE(b, unsigned(extra - 2));
    while (b.size() < 16 + extra)
        b.push_back(0);
    return b;
}

// The sub-format GUIDs of the extensible wrapper, as a file stores them.
const unsigned char SUBFORMAT_PCM[16] = { 0x01, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71 };
const unsigned char SUBFORMAT_FLOAT[16] = { 0x03, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71 };

// A 40-byte "fmt " body of the extensible wrapper (tag 0xFFFE): the 16 fields,
// extension size 22, valid bits, channel mask and sub-format.
inline Bytes WavExtensibleBody(unsigned channels, uint32_t rate, unsigned bits, const unsigned char subFormat[16],
                               unsigned validBits = 0, uint32_t mask = 0)
{
    Bytes b = WavFormatBody(0xFFFE, channels, rate, bits);
    Put16LE(b, 22);
    Put16LE(b, validBits ? validBits : bits);
    Put32LE(b, mask);
    b.insert(b.end(), subFormat, subFormat + 16);
    return b;
}

// The 80-bit extended value of a rate: exponent 16383 + e, mantissa with its
// explicit leading bit.
inline void PutExtended(Bytes& b, double rate)
{
    int e = 0;
    double m = std::frexp(rate, &e); // rate = m * 2^e, m in [0.5, 1)
    const unsigned exponent = unsigned(16383 + e - 1);
    const uint64_t mantissa = uint64_t(std::ldexp(m, 64));
    Put16BE(b, exponent);
    Put32BE(b, uint32_t(mantissa >> 32));
    Put32BE(b, uint32_t(mantissa));
}

inline Bytes AiffCommonBody(unsigned channels, uint32_t frames, unsigned bits, double rate)
{
    Bytes b;
    Put16BE(b, channels);
    Put32BE(b, frames);
    Put16BE(b, bits);
    PutExtended(b, rate);
    return b;
}

// AIFF-C's COMM body: AIFF's fields, the compression type and its name as a
// Pascal string padded to even length.
inline Bytes AifcCommonBody(unsigned channels, uint32_t frames, unsigned bits, double rate, const char* compression,
                            const std::string& name = "not compressed")
{
    Bytes b = AiffCommonBody(channels, frames, bits, rate);
    PutId(b, compression);
    b.push_back(uint8_t(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    if (b.size() & 1)
        b.push_back(0);
    return b;
}

inline Bytes AiffSoundBody(const Bytes& samples, uint32_t offset = 0, uint32_t blockSize = 0)
{
    Bytes b;
    Put32BE(b, offset);
    Put32BE(b, blockSize);
    b.insert(b.end(), offset, 0xEE);
    b.insert(b.end(), samples.begin(), samples.end());
    return b;
}

// Deterministic test signal: a sine per channel plus noise, full range.
inline std::vector<int32_t> Signal(int frames, int channels, uint32_t seed = 1)
{
    std::vector<int32_t> v(size_t(frames) * size_t(channels));
    uint32_t x = seed * 2654435761u + 12345u;
    for (int j = 0; j < frames; ++j)
        for (int c = 0; c < channels; ++c)
        {
            x = x * 1664525u + 1013904223u;
            const double s = 0.6 * std::sin(j * 0.031 * (c + 1)) + 0.35 * ((double(x >> 8) / 16777216.0) * 2 - 1);
            v[size_t(j) * size_t(channels) + size_t(c)] = int32_t(std::lround(s * 2147483000.0)) & int32_t(0xFFFFFF00);
        }
    return v;
}

// ---- libsndfile over memory ------------------------------------------------

struct VirtualFile
{
    Bytes bytes;
    sf_count_t position = 0;
};

inline sf_count_t VfLength(void* user)
{
    return sf_count_t(static_cast<VirtualFile*>(user)->bytes.size());
}
inline sf_count_t VfSeek(sf_count_t offset, int whence, void* user)
{
    VirtualFile* f = static_cast<VirtualFile*>(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->position : sf_count_t(f->bytes.size());
    f->position = base + offset;
    return f->position;
}
inline sf_count_t VfRead(void* ptr, sf_count_t count, void* user)
{
    VirtualFile* f = static_cast<VirtualFile*>(user);
    const sf_count_t left = sf_count_t(f->bytes.size()) - f->position;
    const sf_count_t n = count < left ? count : (left > 0 ? left : 0);
    if (n > 0)
        memcpy(ptr, f->bytes.data() + f->position, size_t(n));
    f->position += n;
    return n;
}
inline sf_count_t VfWrite(const void* ptr, sf_count_t count, void* user)
{
    VirtualFile* f = static_cast<VirtualFile*>(user);
    if (size_t(f->position + count) > f->bytes.size())
        f->bytes.resize(size_t(f->position + count));
    memcpy(f->bytes.data() + f->position, ptr, size_t(count));
    f->position += count;
    return count;
}
inline sf_count_t VfTell(void* user)
{
    return static_cast<VirtualFile*>(user)->position;
}

inline SF_VIRTUAL_IO* VirtualIo()
{
    static SF_VIRTUAL_IO io = { VfLength, VfSeek, VfRead, VfWrite, VfTell };
    return &io;
}

// A WAV (major SF_FORMAT_WAV) or AIFF file of 32-bit left-justified samples
// written by libsndfile at the given depth ('endian' SF_ENDIAN_LITTLE makes an
// AIFF an AIFF-C of "sowt" samples).
inline Bytes WriteWithSndfile(int major, int bits, int channels, int rate, const std::vector<int32_t>& samples,
                              int endian = 0)
{
    VirtualFile file;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    const int sub = bits == 8    ? (major == SF_FORMAT_WAV ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8)
                    : bits == 16 ? SF_FORMAT_PCM_16
                    : bits == 24 ? SF_FORMAT_PCM_24
                                 : SF_FORMAT_PCM_32;
    info.format = major | sub | endian;
    SNDFILE* sf = sf_open_virtual(VirtualIo(), SFM_WRITE, &info, &file);
    if (!sf)
        return {};
    sf_writef_int(sf, samples.data(), sf_count_t(samples.size() / size_t(channels)));
    sf_close(sf);
    return file.bytes;
}

// libsndfile's reading of a file in the record's layout: 8-bit unsigned,
// wider samples little-endian and packed. Empty when libsndfile refuses it.
struct SndfileReading
{
    bool ok = false;
    int channels = 0, rate = 0;
    int64_t frames = 0;
    Bytes samples;
    std::string reason; // libsndfile's word when it refused the file
};

inline SndfileReading ReadWithSndfile(const Bytes& bytes, int bits)
{
    SndfileReading r;
    VirtualFile file;
    file.bytes = bytes;
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(VirtualIo(), SFM_READ, &info, &file);
    if (!sf)
    {
        r.reason = sf_strerror(nullptr);
        return r;
    }
    std::vector<int32_t> values(size_t(info.frames) * size_t(info.channels));
    const sf_count_t got = sf_readf_int(sf, values.data(), info.frames);
    sf_close(sf);
    r.ok = true;
    r.channels = info.channels;
    r.rate = info.samplerate;
    r.frames = got;
    const int width = bits / 8;
    for (size_t i = 0; i < size_t(got) * size_t(info.channels); ++i)
    {
        const uint32_t v = uint32_t(values[i]);
        if (width == 1)
            r.samples.push_back(uint8_t((v >> 24) + 128));
        else
            for (int k = 0; k < width; ++k)
                r.samples.push_back(uint8_t(v >> (32 - 8 * width + 8 * k)));
    }
    return r;
}

// ---- sox --------------------------------------------------------------------

inline bool HaveSox()
{
    static const int have =
        testcommon::RunShell("sox --version >" + std::string(testcommon::NullDevice()) + " 2>&1") == 0;
    return have;
}

// What sox writes from raw samples: 'input' describes the raw bytes (for
// example "-r 8000 -e signed -b 24 -c 6 -L"), 'output' the file ("-t wav").
// Empty when sox fails. Its files go to a folder of their own, removed after.
inline Bytes ConvertWithSox(const Bytes& raw, const std::string& input, const std::string& output)
{
    const std::filesystem::path dir = testcommon::MakeTempDir("rezsox_");
    if (dir.empty())
        return {};
    const std::filesystem::path in = dir / "in.raw", out = dir / "out";
    {
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char*>(raw.data()), std::streamsize(raw.size()));
    }
    Bytes bytes;
    const std::string cmd = "sox -t raw " + input + " " + testcommon::ShellQuote(in.string()) + " " + output + " " +
                            testcommon::ShellQuote(out.string());
    if (testcommon::RunShell(cmd) == 0)
    {
        std::ifstream f(out, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return bytes;
}

// ---- Ogg Vorbis ------------------------------------------------------------

// A Vorbis stream of the given float channels (frames each) encoded at a VBR
// quality with libvorbisenc, each page closed once it holds 'pageFill' bytes
// (small pages give the page tests more pages to cut and patch).
inline Bytes EncodeVorbis(const std::vector<std::vector<float>>& pcm, int rate, float quality, int serial = 1,
                          int pageFill = 1024)
{
    const int channels = int(pcm.size());
    const int frames = channels ? int(pcm[0].size()) : 0;
    Bytes out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0)
    {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "sound tests");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    ogg_packet h0, h1, h2;
    vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
    ogg_stream_packetin(&os, &h0);
    ogg_stream_packetin(&os, &h1);
    ogg_stream_packetin(&os, &h2);
    ogg_page og;
    auto append = [&out](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    while (ogg_stream_flush(&os, &og))
        append(og);
    const int step = 1024;
    for (int at = 0;; at += step)
    {
        const int n = at < frames ? std::min(step, frames - at) : 0;
        if (n > 0)
        {
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (int c = 0; c < channels; ++c)
                memcpy(buffer[c], pcm[size_t(c)].data() + at, sizeof(float) * size_t(n));
        }
        vorbis_analysis_wrote(&vd, n);
        while (vorbis_analysis_blockout(&vd, &vb) == 1)
        {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op))
            {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout_fill(&os, &og, pageFill))
                    append(og);
            }
        }
        if (n == 0)
            break;
    }
    while (ogg_stream_flush(&os, &og))
        append(og);
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

// Test tones: per channel a different sine mix, optionally scaled past 1.
inline std::vector<std::vector<float>> Tones(int channels, int frames, int rate, float amplitude = 0.5f)
{
    std::vector<std::vector<float>> pcm(size_t(channels), std::vector<float>(size_t(frames), 0.0f));
    uint32_t x = 7;
    for (int c = 0; c < channels; ++c)
        for (int j = 0; j < frames; ++j)
        {
            x = x * 1664525u + 1013904223u;
            const double t = double(j) / rate;
            const double v = std::sin(2 * M_PI * (220.0 * (c + 1)) * t) * 0.7 + std::sin(2 * M_PI * 3100.0 * t) * 0.2 +
                             (double(x >> 8) / 16777216.0 - 0.5) * 0.1;
            pcm[size_t(c)][size_t(j)] = float(v) * amplitude;
        }
    return pcm;
}

// Ogg pages of a file: where each starts and how long it is.
struct PageSpan
{
    size_t at, headerLength, bodyLength;
};

inline std::vector<PageSpan> Pages(const Bytes& b)
{
    std::vector<PageSpan> pages;
    size_t at = 0;
    while (at + 27 <= b.size() && memcmp(b.data() + at, "OggS", 4) == 0)
    {
        const size_t segments = b[at + 26];
        if (at + 27 + segments > b.size())
            break;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += b[at + 27 + i];
        if (at + 27 + segments + body > b.size())
            break;
        pages.push_back({ at, 27 + segments, body });
        at += 27 + segments + body;
    }
    return pages;
}

// Recomputes a page's CRC with libogg after its bytes were changed.
inline void RepairCrc(Bytes& b, const PageSpan& p)
{
    ogg_page page;
    page.header = b.data() + p.at;
    page.header_len = long(p.headerLength);
    page.body = b.data() + p.at + p.headerLength;
    page.body_len = long(p.bodyLength);
    ogg_page_checksum_set(&page);
}

inline void SetGranule(Bytes& b, const PageSpan& p, int64_t granule)
{
    for (int i = 0; i < 8; ++i)
        b[p.at + 6 + size_t(i)] = uint8_t(uint64_t(granule) >> (8 * i));
    RepairCrc(b, p);
}

// libvorbisfile's decoding of the first logical stream.
struct VorbisfileReading
{
    bool ok = false;
    int channels = 0;
    long rate = 0;
    // One entry per ov_read_float call: the frames it returned, per channel.
    std::vector<std::vector<std::vector<float>>> calls;
    std::vector<int16_t> rounded; // ov_read's 16-bit little-endian signed output
    std::string reason;           // why libvorbisfile did not open the stream
};

struct MemoryOgg
{
    const Bytes* bytes;
    size_t position;
};

inline size_t MoRead(void* ptr, size_t size, size_t count, void* user)
{
    MemoryOgg* m = static_cast<MemoryOgg*>(user);
    const size_t want = size * count;
    const size_t left = m->bytes->size() - m->position;
    const size_t n = want < left ? want : left;
    memcpy(ptr, m->bytes->data() + m->position, n);
    m->position += n;
    return size ? n / size : 0;
}
inline int MoSeek(void* user, ogg_int64_t offset, int whence)
{
    MemoryOgg* m = static_cast<MemoryOgg*>(user);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->position) : int64_t(m->bytes->size());
    const int64_t to = base + offset;
    if (to < 0 || to > int64_t(m->bytes->size()))
        return -1;
    m->position = size_t(to);
    return 0;
}
inline long MoTell(void* user)
{
    return long(static_cast<MemoryOgg*>(user)->position);
}

inline VorbisfileReading DecodeWithVorbisfile(const Bytes& bytes)
{
    VorbisfileReading r;
    ov_callbacks callbacks = { MoRead, MoSeek, nullptr, MoTell };
    {
        MemoryOgg m{ &bytes, 0 };
        OggVorbis_File vf;
        if (const int status = ov_open_callbacks(&m, &vf, nullptr, 0, callbacks); status != 0)
        {
            r.reason = "ov_open_callbacks answered " + std::to_string(status);
            return r;
        }
        vorbis_info* vi = ov_info(&vf, 0);
        r.channels = vi->channels;
        r.rate = vi->rate;
        for (;;)
        {
            float** pcm = nullptr;
            int link = -1;
            const long n = ov_read_float(&vf, &pcm, 1 << 20, &link);
            if (n == OV_HOLE)
                continue;
            if (n <= 0 || link != 0)
                break;
            std::vector<std::vector<float>> call(size_t(r.channels));
            for (int c = 0; c < r.channels; ++c)
                call[size_t(c)].assign(pcm[c], pcm[c] + n);
            r.calls.push_back(std::move(call));
        }
        ov_clear(&vf);
    }
    {
        MemoryOgg m{ &bytes, 0 };
        OggVorbis_File vf;
        if (ov_open_callbacks(&m, &vf, nullptr, 0, callbacks) != 0)
            return r;
        char buffer[8192];
        for (;;)
        {
            int link = -1;
            const long n = ov_read(&vf, buffer, sizeof(buffer), 0, 2, 1, &link);
            if (n == OV_HOLE)
                continue;
            if (n <= 0 || link != 0)
                break;
            for (long i = 0; i + 1 < n; i += 2)
                r.rounded.push_back(int16_t(uint16_t(uint8_t(buffer[i]) | uint8_t(buffer[i + 1]) << 8)));
        }
        ov_clear(&vf);
    }
    r.ok = true;
    return r;
}

// trunc(x * 32767f) clamped, interleaved, over every call's frames; 'clips'
// counts the pieces of at most 4096 / channels frames that left the range.
inline std::vector<int16_t> Truncated(const VorbisfileReading& r, int* clips = nullptr)
{
    std::vector<int16_t> out;
    const size_t piece = size_t(4096 / r.channels);
    int clipped = 0;
    for (const auto& call : r.calls)
    {
        const size_t n = call[0].size();
        for (size_t start = 0; start < n; start += piece)
        {
            bool any = false;
            for (size_t j = start; j < std::min(n, start + piece); ++j)
                for (int c = 0; c < r.channels; ++c)
                {
                    const float v = call[size_t(c)][j] * 32767.0f;
                    const double t = std::trunc(double(v));
                    if (t > 32767 || t < -32768 || v != v)
                        any = true;
                    out.push_back(int16_t(v != v ? -32768 : t > 32767 ? 32767 : t < -32768 ? -32768 : int(t)));
                }
            clipped += any;
        }
    }
    if (clips)
        *clips = clipped;
    return out;
}

inline std::vector<int16_t> SamplesOf(const rez::LData_Sound& sound)
{
    std::vector<int16_t> v(size_t(sound.frameCount) * sound.channels);
    if (!v.empty())
        memcpy(v.data(), sound.samples.Get(), v.size() * 2);
    return v;
}

} // namespace soundtest
