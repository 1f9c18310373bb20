// The Ogg Vorbis loader's drive of libogg and libvorbis. Every library state
// lives in one holder that clears what was initialised however a call ends;
// header results are checked, because libvorbis faults when it is set up from
// headers it rejected. Decoded samples go into an array that grows with the
// output (a granule position is only a claim), up to the scan's frame count.
#include "rez/Sound/LLoader_Sound_OGG.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include "kor/CoreServices/Interfaces/ICoreServices.h"
#include "kor/CoreServices/Interfaces/ULogMessage.h"
#include "kor/Portability.h"
#include "kor/Utils/UBuffer.h"
#include "kor/Utils/UBytes.h"
#include "kor/Utils/USize.h"
#include "kor/Utils/UStream_Steps.h"
#include "rez/LWarning.h"
#include "rez/Sound/LData_Sound.h"

#if KOR_SSE2
#include <emmintrin.h>
#endif

namespace rez {

namespace {

const char* const CANT_HANDLE = "Can't handle stream \"";
const char* const NOT_OGG = "\". It isn't an ogg stream.";
const char* const CORRUPT = "\". It is corrupt.";
const char* const MISSING = "\". Some data is missing.";
const char* const CORRUPT_OR_MISSING = "\". Some data is corrupt or missing.";

// Before any output exists, room for this many output bytes per input byte
// is reserved (but never more than the scan's frame count needs): Vorbis at
// its lowest qualities stays below this ratio, so ordinary files never grow
// their array, while a small file claiming billions of frames reserves
// little. Beyond it the array doubles as output arrives.
const uint64_t RESERVE_PER_INPUT_BYTE = 32;
const uint64_t MIN_RESERVE = 64 * 1024;

// Every library state of one call; each is cleared when it was initialised.
struct OggStates
{
    ogg_sync_state sync;
    ogg_stream_state stream;
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    bool hasSync = false, hasStream = false, hasCodec = false, hasDsp = false, hasBlock = false;

    OggStates()
    {
        ogg_sync_init(&sync);
        hasSync = true;
    }
    ~OggStates()
    {
        ReleaseStream();
        ReleaseSync();
    }
    OggStates(const OggStates&) = delete;
    OggStates& operator=(const OggStates&) = delete;

    // Stream, block, DSP, comment and info, in that order.
    void ReleaseStream()
    {
        if (hasStream)
            ogg_stream_clear(&stream);
        if (hasBlock)
            vorbis_block_clear(&block);
        if (hasDsp)
            vorbis_dsp_clear(&dsp);
        if (hasCodec)
        {
            vorbis_comment_clear(&comment);
            vorbis_info_clear(&info);
        }
        hasStream = hasBlock = hasDsp = hasCodec = false;
    }
    void ReleaseSync()
    {
        if (hasSync)
            ogg_sync_clear(&sync);
        hasSync = false;
    }

    // Up to REFILL_BYTES more bytes from the stream into the sync state; the
    // count read, 0 when the stream is exhausted.
    long Refill(kor::IStream_Input& input)
    {
        char* buffer = ogg_sync_buffer(&sync, LLoader_Sound_OGG::REFILL_BYTES);
        if (!buffer)
            return 0;
        const uint64_t got = input.Serialize(buffer, LLoader_Sound_OGG::REFILL_BYTES);
        ogg_sync_wrote(&sync, long(got));
        return long(got);
    }

    bool OwnsPage(const ogg_page& page) const { return ogg_page_serialno(&page) == stream.serialno; }

    // The next page, refilling as needed; false when the stream has no more.
    // A gap in the page data writes 'gapMessage' (none when null) and the
    // walk goes on with the next page.
    bool NextPage(kor::IStream_Input& input, ogg_page& page, const char* gapMessage)
    {
        for (;;)
        {
            const int result = ogg_sync_pageout(&sync, &page);
            if (result > 0)
                return true;
            if (result < 0)
            {
                if (gapMessage)
                    ReportWarning(CANT_HANDLE, input.GetName(), gapMessage);
                continue;
            }
            if (Refill(input) == 0)
                return false;
        }
    }
};

// How the header collection reports a packet gap: the two operations differ.
struct HeaderMessages
{
    const char* gap;
};

// The three Vorbis headers of the logical stream that starts with 'page',
// then the DSP and block states. Writes one message and answers false when
// they cannot be had.
bool ReadHeaders(kor::IStream_Input& input, OggStates& s, ogg_page& page, const HeaderMessages& messages)
{
    ogg_packet packet;
    ogg_stream_init(&s.stream, ogg_page_serialno(&page));
    s.hasStream = true;
    vorbis_info_init(&s.info);
    vorbis_comment_init(&s.comment);
    s.hasCodec = true;
    if (ogg_stream_pagein(&s.stream, &page) < 0 || ogg_stream_packetout(&s.stream, &packet) != 1 ||
        vorbis_synthesis_headerin(&s.info, &s.comment, &packet) < 0)
    {
        ReportWarning(CANT_HANDLE, input.GetName(), CORRUPT);
        return false;
    }

    int collected = 0;
    while (collected < 2)
    {
        if (!s.NextPage(input, page, nullptr))
        {
            ReportWarning(CANT_HANDLE, input.GetName(), MISSING);
            return false;
        }
        // Pages of other logical streams are refused here and carry nothing.
        ogg_stream_pagein(&s.stream, &page);
        while (collected < 2)
        {
            const int got = ogg_stream_packetout(&s.stream, &packet);
            if (got == 0)
                break;
            if (got < 0)
            {
                ReportWarning(CANT_HANDLE, input.GetName(), messages.gap);
                return false;
            }
            // A rejected comment or setup header leaves the info unusable.
            if (vorbis_synthesis_headerin(&s.info, &s.comment, &packet) < 0)
            {
                ReportWarning(CANT_HANDLE, input.GetName(), CORRUPT);
                return false;
            }
            ++collected;
        }
    }

    if (s.info.channels < 1 || s.info.rate < 1 || vorbis_synthesis_init(&s.dsp, &s.info) != 0)
    {
        ReportWarning(CANT_HANDLE, input.GetName(), CORRUPT);
        return false;
    }
    s.hasDsp = true;
    if (vorbis_block_init(&s.dsp, &s.block) != 0)
    {
        ReportWarning(CANT_HANDLE, input.GetName(), CORRUPT);
        return false;
    }
    s.hasBlock = true;
    return true;
}

// The first page of the input; false when none came out of the first
// refill, 'tooShort' telling whether the refill read less than a full piece
// (such a stream is refused without a message).
bool TakeFirstPage(kor::IStream_Input& input, OggStates& s, ogg_page& page, bool& tooShort)
{
    const long got = s.Refill(input);
    if (ogg_sync_pageout(&s.sync, &page) == 1)
        return true;
    tooShort = got < long(LLoader_Sound_OGG::REFILL_BYTES);
    if (!tooShort)
        ReportWarning(CANT_HANDLE, input.GetName(), NOT_OGG);
    return false;
}

void SetRecordFormat(const vorbis_info& info, LData_Sound& sound)
{
    sound.format = info.channels == 1 ? SF_MONO16 : SF_MULTICHANNEL;
    sound.sampleRate = (unsigned int)info.rate;
    sound.channels = (unsigned int)info.channels;
    sound.bitsPerSample = 16;
}

// The pages of the input up to the end of the first logical stream, every
// packet they complete handed to take(result, packet) (a result below 0 is
// a gap in the packets). False as soon as take answers false.
template <class Take>
bool WalkStream(kor::IStream_Input& input, OggStates& s, ogg_page& page, const char* gapMessage, Take&& take)
{
    ogg_packet packet;
    while (s.NextPage(input, page, gapMessage))
    {
        ogg_stream_pagein(&s.stream, &page);
        int got;
        while ((got = ogg_stream_packetout(&s.stream, &packet)) != 0)
            if (!take(got, packet))
                return false;
        if (ogg_page_eos(&page) && s.OwnsPage(page))
            break;
    }
    return true;
}

// One value: single-precision product, truncated; values at or past the
// 16-bit range (and NaN, which compares false both ways) are clamped.
KOR_FORCE_INLINE int16_t ConvertOne(float x, bool& clipped)
{
    const float v = x * 32767.0f;
    if (v >= 32768.0f)
    {
        clipped = true;
        return 32767;
    }
    if (v > -32769.0f)
        return int16_t(int(v));
    clipped = true;
    return -32768;
}

#if KOR_SSE2
// Four values the same way: clamping first makes the conversion exact and
// keeps NaN at -32768 (maxps answers its second operand for a NaN).
struct Convert4
{
    __m128 scale = _mm_set1_ps(32767.0f);
    __m128 high = _mm_set1_ps(32768.0f);
    __m128 low = _mm_set1_ps(-32769.0f);
    __m128 most = _mm_set1_ps(32767.0f);
    __m128 least = _mm_set1_ps(-32768.0f);
    __m128 bad = _mm_setzero_ps();

    KOR_FORCE_INLINE __m128i operator()(const float* p)
    {
        const __m128 v = _mm_mul_ps(_mm_loadu_ps(p), scale);
        bad = _mm_or_ps(bad, _mm_or_ps(_mm_cmpnlt_ps(v, high), _mm_cmpngt_ps(v, low)));
        return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, least), most));
    }
    bool Clipped() const { return _mm_movemask_ps(bad) != 0; }
};
#endif

// The decoding side of Load: each packet through the synthesis, its output
// converted into the sample array up to the scan's frame count.
class PacketDecoder
{
public:
    PacketDecoder(kor::IStream_Input& input, OggStates& s, uint64_t frameLimit, kor::UBuffer<unsigned char>& output)
        : m_input(input),
          m_s(s),
          m_output(output),
          m_channels(s.info.channels),
          m_conversionFrames(int(LLoader_Sound_OGG::CONVERSION_VALUES) / s.info.channels),
          m_frameBytes(2 * uint64_t(s.info.channels)),
          m_frameLimit(frameLimit),
          m_mostBytes(frameLimit * m_frameBytes)
    {}

    uint64_t MostBytes() const { return m_mostBytes; }
    uint64_t Frames() const { return m_frames; }

    // One packet of the walk; false (with the message) when the array cannot
    // grow.
    bool operator()(int got, ogg_packet& packet)
    {
        // Once the array is full there is nothing left to decode for: the
        // pages are still walked to the end of the logical stream.
        if (got < 0 || m_frames >= m_frameLimit)
            return true;
        m_packetNumber = packet.packetno;
        if (vorbis_synthesis(&m_s.block, &packet) == 0)
            vorbis_synthesis_blockin(&m_s.dsp, &m_s.block);
        return DrainOutput();
    }

private:
    // Everything the synthesis offers, in pieces of at most the conversion
    // size; output past the scan's frame count is dropped.
    bool DrainOutput()
    {
        float** pcm = nullptr;
        int offered;
        while ((offered = vorbis_synthesis_pcmout(&m_s.dsp, &pcm)) > 0)
        {
            const int take = offered < m_conversionFrames ? offered : m_conversionFrames;
            const uint64_t room = m_frameLimit - m_frames;
            const int keep = uint64_t(take) < room ? take : int(room);
            if (keep > 0 && !Keep(pcm, keep))
                return false;
            vorbis_synthesis_read(&m_s.dsp, take);
        }
        return true;
    }

    // 'keep' frames converted onto the end of the array.
    bool Keep(float** pcm, int keep)
    {
        if (!m_output.Reserve(uint64_t(keep) * m_frameBytes, m_mostBytes))
        {
            ReportWarning(CANT_HANDLE, m_input.GetName(), "\". Its sample data is too large to load.");
            return false;
        }
        if (LLoader_Sound_OGG::ConvertFloats(pcm, m_channels, keep, m_output.End()))
        {
            kor::ULogMessage message(kor::g_getCoreServices().GetLog(7), "Clipping stream \"");
            message << m_input.GetName() << "\" in frame: " << (__int64)m_packetNumber;
        }
        m_output.Grow(size_t(keep) * size_t(m_frameBytes));
        m_frames += uint64_t(keep);
        return true;
    }

    kor::IStream_Input& m_input;
    OggStates& m_s;
    kor::UBuffer<unsigned char>& m_output;
    const int m_channels;
    const int m_conversionFrames;
    const uint64_t m_frameBytes;
    const uint64_t m_frameLimit;
    const uint64_t m_mostBytes;
    uint64_t m_frames = 0;
    ogg_int64_t m_packetNumber = 0;
};

// The first page and the headers for decoding. 'proceed' is false when Load
// is to answer 'result' at once: the headers failed, or there is no page
// (possible only under a derived LoadInfo), which leaves an empty record.
bool StartDecoding(kor::IStream_Input& input, OggStates& s, ogg_page& page, LData_Sound& sound, bool& result)
{
    bool tooShort = false;
    if (!TakeFirstPage(input, s, page, tooShort))
    {
        result = false;
        if (!tooShort)
            return false;
        sound.samples = new (std::nothrow) unsigned char[1];
        sound.frameCount = 0;
        result = sound.samples.Get() != nullptr;
        return false;
    }
    const HeaderMessages messages = { CORRUPT };
    if (!ReadHeaders(input, s, page, messages))
    {
        result = false;
        return false;
    }
    SetRecordFormat(s.info, sound);
    return true;
}

// Only the first logical stream loads: a page after it (a further stream) or
// a short remainder ends the load; a full refill without a page means the
// rest is not Ogg.
bool RestIsAcceptable(kor::IStream_Input& input, OggStates& s, ogg_page& page)
{
    const long got = s.Refill(input);
    if (ogg_sync_pageout(&s.sync, &page) == 1 || got < long(LLoader_Sound_OGG::REFILL_BYTES))
        return true;
    ReportWarning(CANT_HANDLE, input.GetName(), NOT_OGG);
    return false;
}

} // namespace

bool LLoader_Sound_OGG::ConvertFloats(const float* const* pcm, int channels, int frames, unsigned char* out)
{
    bool clipped = false;
    int j = 0;
#if KOR_SSE2
    Convert4 convert;
    if (channels == 1)
    {
        const float* mono = pcm[0];
        for (; j + 8 <= frames; j += 8)
        {
            const __m128i a = convert(mono + j);
            const __m128i b = convert(mono + j + 4);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * j), _mm_packs_epi32(a, b));
        }
    }
    else if (channels == 2)
    {
        const float* left = pcm[0];
        const float* right = pcm[1];
        for (; j + 8 <= frames; j += 8)
        {
            const __m128i l = _mm_packs_epi32(convert(left + j), convert(left + j + 4));
            const __m128i r = _mm_packs_epi32(convert(right + j), convert(right + j + 4));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * j), _mm_unpacklo_epi16(l, r));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * j + 16), _mm_unpackhi_epi16(l, r));
        }
    }
    clipped = convert.Clipped();
#endif
    for (int c = 0; c < channels; ++c)
    {
        const float* in = pcm[c];
        unsigned char* o = out + 2 * (size_t(j) * size_t(channels) + size_t(c));
        for (int k = j; k < frames; ++k, o += 2 * size_t(channels))
            kor::Store16(o, uint16_t(ConvertOne(in[k], clipped)));
    }
    return clipped;
}

bool LLoader_Sound_OGG::LoadInfo(kor::IStream_Input& stream, LData_Sound& sound)
{
    OggStates s;
    ogg_page page;
    bool tooShort = false;
    if (!TakeFirstPage(stream, s, page, tooShort))
        return false;
    const HeaderMessages messages = { CORRUPT_OR_MISSING };
    if (!ReadHeaders(stream, s, page, messages))
        return false;

    // The rest of the logical stream, pages and packets only. Packets in the
    // middle of a page carry no granule position (-1): the frame count is
    // that of the last packet that carries one.
    ogg_int64_t granule = 0;
    WalkStream(stream, s, page, MISSING, [&granule](int got, const ogg_packet& packet) {
        if (got > 0 && packet.granulepos >= 0)
            granule = packet.granulepos;
        return true;
    });

    SetRecordFormat(s.info, sound);
    sound.frameCount = (unsigned int)(uint64_t(granule) & 0xFFFFFFFFu);
    return true;
}

bool LLoader_Sound_OGG::Load(kor::IStream_Input& stream, LData_Sound& sound)
{
    const uint64_t start = stream.GetPosition();
    if (!LoadInfo(stream, sound))
        return false;
    // Decoding starts where LoadInfo started.
    kor::MoveTo(stream, start);
    const uint64_t frameLimit = sound.frameCount;

    OggStates s;
    ogg_page page;
    bool result = false;
    if (!StartDecoding(stream, s, page, sound, result))
        return result;

    // The decoded samples grow with the output and are handed to the record
    // at their exact size.
    kor::UBuffer<unsigned char> output;
    PacketDecoder decoder(stream, s, frameLimit, output);
    const uint64_t input = stream.GetSize() > start ? stream.GetSize() - start : 0;
    const uint64_t reserve =
        std::min({ input * RESERVE_PER_INPUT_BYTE + MIN_RESERVE, decoder.MostBytes(), kor::CONTAINER_LIMIT });
    if (!output.Reserve(reserve, reserve)) // the estimate exactly
        return false;
    if (!WalkStream(stream, s, page, CORRUPT_OR_MISSING, decoder))
        return false;
    s.ReleaseStream();

    unsigned char* samples = output.Release();
    if (!samples)
        return false;
    sound.samples = samples;
    sound.frameCount = (unsigned int)decoder.Frames();
    return RestIsAcceptable(stream, s, page);
}

bool LLoader_Sound_OGG::Save(kor::IStream_Output&, LData_Sound&, const LOptions_Sound&)
{
    return false;
}

bool LLoader_Sound_OGG::CanLoad(kor::IStream_Input& stream)
{
    unsigned char head[4];
    const uint64_t got = kor::PeekBytes(stream, head, 4);
    return got == 4 && memcmp(head, "OggS", 4) == 0;
}

bool LLoader_Sound_OGG::CanSave(int)
{
    return false;
}

} // namespace rez
