// The libjpeg glue: managers, error exit, header reading, decoding straight
// into the record's pixel array (with an optional alpha merge) and encoding.
// Colour rows are decoded by libjpeg directly in the record's A, B, G, R byte
// order, so a colour image costs no copy beyond the library's own work.
#include "rez/Image/LLoader_Image_JPG_Base.h"

#include <climits>
#include <cstring>
#include <new>

#include "kor/Portability.h"
#if KOR_SSE2
#include <emmintrin.h>
#endif

#include "kor/Utils/ErrorDescription.h"
#include "kor/Utils/USize.h"
#include "rez/Image/LLoader_Image_PNG_Base.h"

namespace rez {

namespace {

// libjpeg's message routines are silenced: warnings and traces go nowhere.
void IgnoreMessage(j_common_ptr, int)
{}
void IgnoreOutput(j_common_ptr)
{}
void IgnoreFormat(j_common_ptr, char* buffer)
{
    if (buffer)
        buffer[0] = 0;
}
void IgnoreReset(j_common_ptr)
{}

void InstallErrorManager(jpeg_error_mgr& error)
{
    memset(&error, 0, sizeof(error));
    error.error_exit = LLoader_Image_JPG_Base::IJG_ErrorAndAbort;
    error.emit_message = IgnoreMessage;
    error.output_message = IgnoreOutput;
    error.format_message = IgnoreFormat;
    error.reset_error_mgr = IgnoreReset;
}

// Memory source: the whole stream is in one buffer, so there is never more to fill.
void SourceInit(j_decompress_ptr)
{}
boolean SourceFill(j_decompress_ptr)
{
    return FALSE;
}
void SourceSkip(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    // A marker length may claim more than remains: stop at the end of the data.
    size_t n = (size_t)count;
    if (n > source->bytes_in_buffer)
        n = source->bytes_in_buffer;
    source->next_input_byte += n;
    source->bytes_in_buffer -= n;
}
void SourceTerm(j_decompress_ptr)
{}

// Memory destination: the array grows by 4096 bytes whenever libjpeg fills it.
const int kDestinationStep = 4096;

void DestinationInit(j_compress_ptr)
{}
boolean DestinationEmpty(j_compress_ptr info)
{
    UJpegCompressor::Destination* dest = static_cast<UJpegCompressor::Destination*>(info->dest);
    const int start = dest->array->AddUninitialized(kDestinationStep);
    dest->next_output_byte = dest->array->GetData() + start;
    dest->free_in_buffer = kDestinationStep;
    return TRUE;
}
void DestinationTerm(j_compress_ptr info)
{
    UJpegCompressor::Destination* dest = static_cast<UJpegCompressor::Destination*>(info->dest);
    dest->array->m_arrayNum -= (int)dest->free_in_buffer;
}

// Rows handed to libjpeg per call: enough for any output buffer height.
const int kRowBatch = 16;
// Pixel arrays from this size on are merged with streaming stores.
const uint64_t kStreamedImageBytes = uint64_t(8) << 20;

inline unsigned char Multiply255(unsigned int a, unsigned int b)
{
    const unsigned int t = a * b + 128;
    return (unsigned char)((t + (t >> 8)) >> 8);
}

// One row of CMYK samples (inverted when an Adobe marker says so) to A, B, G, R.
void ConvertCmykRow(const unsigned char* in, unsigned char* out, int width, bool inverted)
{
    for (int x = 0; x < width; ++x, in += 4, out += 4)
    {
        unsigned int c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted)
        {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[0] = 255;
        out[1] = Multiply255(y, k);
        out[2] = Multiply255(m, k);
        out[3] = Multiply255(c, k);
    }
}

// Streams of an unusual component count: the first three components as
// red, green, blue; fewer than three give grey from the first.
void ConvertOtherRow(const unsigned char* in, unsigned char* out, int width, int components)
{
    for (int x = 0; x < width; ++x, in += components, out += 4)
    {
        out[0] = 255;
        if (components >= 3)
        {
            out[1] = in[2];
            out[2] = in[1];
            out[3] = in[0];
        }
        else
            out[1] = out[2] = out[3] = in[0];
    }
}

inline unsigned char AlphaSample(const JpegAlphaPlane& alpha, const unsigned char* row, int x)
{
    const unsigned char* p = row + (size_t)x * alpha.pixelBytes;
    if (alpha.wide)
        return (unsigned char)((p[0] | (unsigned int)p[1] << 8) / 257);
    return p[0];
}

// The alpha row for image row y and how many of its samples the row covers.
inline const unsigned char* AlphaRow(const JpegAlphaPlane& alpha, int width, int y, int& covered)
{
    covered = 0;
    if (y >= alpha.height)
        return nullptr;
    covered = width < alpha.width ? width : alpha.width;
    return alpha.samples + (size_t)y * alpha.width * alpha.pixelBytes;
}

// Writes the 4-byte pixels of 'colour' (the same row, or the row as libjpeg
// left it in the batch buffer) into image row y with alpha in byte 0. With
// 'stream', rows from the batch are written past the cache: an image too
// large to stay cached then costs one write of memory instead of a read and
// a write.
void MergeAlphaRgba(const unsigned char* colour, unsigned char* pixels, int width, int y, const JpegAlphaPlane& alpha,
                    bool stream)
{
    int covered;
    const unsigned char* src = AlphaRow(alpha, width, y, covered);
    int x = 0;
    (void)stream; // only the SSE2 path streams
    if (alpha.pixelBytes == 1)
    {
#if KOR_SSE2
        // Sixteen pixels per step: alpha bytes widened to the low byte of
        // each 32-bit pixel, the colour bytes kept.
        const __m128i keep = _mm_set1_epi32((int)0xFFFFFF00u);
        const __m128i zero = _mm_setzero_si128();
        stream = stream && colour != pixels && ((uintptr_t)pixels & 15) == 0;
        for (; x + 16 <= covered; x += 16)
        {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
            const __m128i lo = _mm_unpacklo_epi8(a, zero);
            const __m128i hi = _mm_unpackhi_epi8(a, zero);
            const __m128i lanes[4] = { _mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                                       _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero) };
            for (int k = 0; k < 4; ++k)
            {
                const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colour + 4 * (x + 4 * k)));
                const __m128i v = _mm_or_si128(_mm_and_si128(p, keep), lanes[k]);
                if (stream)
                    _mm_stream_si128(reinterpret_cast<__m128i*>(pixels + 4 * (x + 4 * k)), v);
                else
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + 4 * (x + 4 * k)), v);
            }
        }
#endif
    }
    if (colour != pixels)
        memcpy(pixels + 4 * x, colour + 4 * x, 4 * (size_t)(width - x));
    if (alpha.pixelBytes == 1)
        for (; x < covered; ++x)
            pixels[4 * x] = src[x];
    else
        for (; x < covered; ++x)
            pixels[4 * x] = AlphaSample(alpha, src, x);
    for (x = covered; x < width; ++x)
        pixels[4 * x] = 255;
}

// Interleaves a grey row with its alpha into A, grey pairs.
void MergeAlphaGrey(const unsigned char* grey, unsigned char* out, int width, int y, const JpegAlphaPlane& alpha)
{
    int covered;
    const unsigned char* src = AlphaRow(alpha, width, y, covered);
    for (int x = 0; x < covered; ++x)
    {
        out[2 * x] = AlphaSample(alpha, src, x);
        out[2 * x + 1] = grey[x];
    }
    for (int x = covered; x < width; ++x)
    {
        out[2 * x] = 255;
        out[2 * x + 1] = grey[x];
    }
}

// The most memory libjpeg may take for its large buffers while decoding this
// frame: every component at full resolution over the frame rounded up to
// whole MCUs, as 16-bit coefficients (what a progressive stream keeps for the
// whole image), plus 16 MiB for everything else. Every stream of up to ten
// components at any sampling stays below it; a stream that would need more
// ends in the library's error exit instead of taking the memory.
long LibraryMemoryBound(const jpeg_decompress_struct& info)
{
    const unsigned long long mcuWidth = 8ull * (unsigned)(info.max_h_samp_factor > 0 ? info.max_h_samp_factor : 1);
    const unsigned long long mcuHeight = 8ull * (unsigned)(info.max_v_samp_factor > 0 ? info.max_v_samp_factor : 1);
    const unsigned long long width = (info.image_width + mcuWidth - 1) / mcuWidth * mcuWidth;
    const unsigned long long height = (info.image_height + mcuHeight - 1) / mcuHeight * mcuHeight;
    const unsigned long long components = (unsigned)(info.num_components > 0 ? info.num_components : 1);
    const unsigned long long bound = width * height * 2 * components + (16ull << 20);
    const unsigned long long most = (unsigned long long)LONG_MAX;
    return (long)(bound < most ? bound : most);
}

} // namespace

UJpegDecompressor::UJpegDecompressor() : m_created(false)
{
    // Zeroed so that destroying after a failed creation finds no memory manager.
    memset(&m_info, 0, sizeof(m_info));
    memset(&m_source, 0, sizeof(m_source));
    InstallErrorManager(m_error);
}

UJpegDecompressor::~UJpegDecompressor()
{
    if (m_created)
        jpeg_destroy_decompress(&m_info);
}

UJpegCompressor::UJpegCompressor(kor::UArray<unsigned char>& output) : m_created(false)
{
    memset(&m_info, 0, sizeof(m_info));
    memset(static_cast<jpeg_destination_mgr*>(&m_destination), 0, sizeof(jpeg_destination_mgr));
    m_destination.array = &output;
    InstallErrorManager(m_error);
}

UJpegCompressor::~UJpegCompressor()
{
    if (m_created)
        jpeg_destroy_compress(&m_info);
}

void LLoader_Image_JPG_Base::IJG_ErrorAndAbort(j_common_ptr)
{
    // The recorded place is fixed: reports name the glue, not this line.
    throw kor::ErrorDescription(35, "Image/LLoader_Image_JPG_Base", "rez::LLoader_Image_JPG_Base::IJG_ErrorAndAbort",
                                "Error during JPEG decompression");
}

bool LLoader_Image_JPG_Base::ReadJpegHeader(const unsigned char* data, size_t size, UJpegDecompressor& codec,
                                            LData_Image& image)
{
    jpeg_decompress_struct& info = codec.m_info;
    info.err = &codec.m_error;
    codec.m_created = true;
    jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof(info));

    codec.m_source.init_source = SourceInit;
    codec.m_source.fill_input_buffer = SourceFill;
    codec.m_source.skip_input_data = SourceSkip;
    codec.m_source.resync_to_restart = jpeg_resync_to_restart;
    codec.m_source.term_source = SourceTerm;
    codec.m_source.next_input_byte = data;
    codec.m_source.bytes_in_buffer = data ? size : 0;
    info.src = &codec.m_source;

    // A header cut short suspends instead of failing; it is an error all the same.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        IJG_ErrorAndAbort(reinterpret_cast<j_common_ptr>(&info));
    jpeg_calc_output_dimensions(&info);

    image.imageData = new (std::nothrow) ImageData((int)info.output_width, (int)info.output_height);
    if (!image.imageData)
        return false;
    if (info.out_color_space == JCS_GRAYSCALE)
        image.format = PF_L8;
    else if (info.out_color_components != 4)
        image.format = PF_RGBX8;
    else
        image.format = PF_RGBA8;
    return true;
}

bool LLoader_Image_JPG_Base::DecodeJpeg(const unsigned char* data, size_t size, const kor::UString& streamName,
                                        LData_Image& image)
{
    return DecodeJpegWithAlpha(data, size, streamName, image, nullptr);
}

bool LLoader_Image_JPG_Base::DecodeJpegWithAlpha(const unsigned char* data, size_t size, const kor::UString& streamName,
                                                 LData_Image& image, const JpegAlphaPlane* alpha)
{
    UJpegDecompressor codec;
    if (!ReadJpegHeader(data, size, codec, image))
        return false;
    jpeg_decompress_struct& info = codec.m_info;
    ImageData* part = image.imageData;

    const PIXEL_FORMAT format = image.format;
    const bool grey = format == PF_L8;
    const bool cmyk = format == PF_RGBA8;
    if (cmyk)
        alpha = nullptr; // four-component streams carry no place for it
    // Three-component output goes straight into the record as A, B, G, R with
    // A = 255; the sample values are the ones plain RGB output would give.
    const bool direct = format == PF_RGBX8 && info.out_color_space == JCS_RGB && info.out_color_components == 3;
    if (direct)
        info.out_color_space = JCS_EXT_ABGR;

    // The frame is checked before libjpeg allocates for it: the pixel array
    // must fit a container like every other image's, and the library's own
    // buffers (whole-image coefficients for progressive streams) may not
    // grow past what a frame of this size can need.
    const int frameBytes = grey ? (alpha ? 2 : 1) : 4;
    if (!LLoader_Image_PNG_Base::ImageSizeIsUsable(info.output_width, info.output_height, (unsigned int)frameBytes, 0))
    {
        LLoader_Image_PNG_Base::ReportInvalidImageSize(streamName);
        return false;
    }
    info.mem->max_memory_to_use = LibraryMemoryBound(info);

    if (!jpeg_start_decompress(&info))
        IJG_ErrorAndAbort(reinterpret_cast<j_common_ptr>(&info)); // a multi-scan stream cut short
    const int width = part->width;
    const int height = part->height;
    if ((int)info.output_width != width || (int)info.output_height != height)
        IJG_ErrorAndAbort(reinterpret_cast<j_common_ptr>(&info));

    const bool greyAlpha = grey && alpha;
    const int outBytes = greyAlpha ? 2 : (grey ? 1 : 4);
    const size_t stride = (size_t)width * outBytes;
    uint64_t bytes = 0;
    if (!kor::ImageByteCount(width, height, uint64_t(outBytes), bytes))
        return false;
    unsigned char* pixels = new (std::nothrow) unsigned char[size_t(bytes)];
    if (!pixels)
        return false;
    part->pixels = pixels;

    // Rows that need a conversion are decoded into a small batch buffer first,
    // and so are rows that take alpha: libjpeg may write its output with
    // stores that bypass the cache, and the merge would then read every row
    // back from memory; from the batch it reads cached rows and writes once.
    const bool staged = !(direct && !alpha) && !(grey && !alpha);
    const size_t stagedStride = (size_t)width * info.output_components;
    kor::UArray<unsigned char> batch;
    if (staged)
    {
        const size_t bytes = stagedStride * kRowBatch;
        if (bytes > kor::INDEX_LIMIT)
            IJG_ErrorAndAbort(reinterpret_cast<j_common_ptr>(&info));
        batch.AddUninitialized((int)bytes);
    }

    const bool inverted = cmyk && info.saw_Adobe_marker;
    const bool streamRows = bytes >= kStreamedImageBytes;
    JSAMPROW rows[kRowBatch];
    while (info.output_scanline < info.output_height)
    {
        const int y = (int)info.output_scanline;
        int want = height - y;
        if (want > kRowBatch)
            want = kRowBatch;
        for (int i = 0; i < want; ++i)
            rows[i] = staged ? batch.GetData() + stagedStride * i : pixels + stride * (size_t)(y + i);
        const int got = (int)jpeg_read_scanlines(&info, rows, (JDIMENSION)want);
        if (got == 0)
            break; // the data ran out; finishing reports it
        for (int i = 0; i < got; ++i)
        {
            unsigned char* out = pixels + stride * (size_t)(y + i);
            if (direct)
            {
                if (alpha)
                    MergeAlphaRgba(rows[i], out, width, y + i, *alpha, streamRows);
            }
            else if (greyAlpha)
                MergeAlphaGrey(rows[i], out, width, y + i, *alpha);
            else if (cmyk)
                ConvertCmykRow(rows[i], out, width, inverted);
            else if (!grey)
            {
                ConvertOtherRow(rows[i], out, width, info.output_components);
                if (alpha)
                    MergeAlphaRgba(out, out, width, y + i, *alpha, false);
            }
        }
    }
#if KOR_SSE2
    if (streamRows)
        _mm_sfence(); // the streamed rows are in memory before anyone reads the pixels
#endif
    jpeg_finish_decompress(&info);

    if (alpha)
        image.format = grey ? PF_LA8 : PF_RGBA8;
    return true;
}

int LLoader_Image_JPG_Base::QualityFromCompression(float compression)
{
    const double quality = (1.0 - compression) * 100.0;
    // libjpeg clamps to 1..100 itself; keep the conversion in range first.
    if (quality < -1.0)
        return 0;
    if (quality > 1000.0)
        return 1000;
    return (int)quality;
}

bool LLoader_Image_JPG_Base::EncodeJpeg(LData_Image& image, kor::UArray<unsigned char>& output,
                                        const LOptions_Image& options)
{
    KOR_OPERATION("rez::LLoader_Image_JPG_Base::EncodeJpeg");
    ImageData* part = image.imageData;
    assure(part);
    // An empty image is libjpeg's to refuse; any other needs its pixels.
    assure(part->pixels || part->width <= 0 || part->height <= 0);

    output.Empty();
    output.AddUninitialized(kDestinationStep);

    UJpegCompressor codec(output);
    jpeg_compress_struct& info = codec.m_info;
    info.err = &codec.m_error;
    codec.m_created = true;
    jpeg_CreateCompress(&info, JPEG_LIB_VERSION, sizeof(info));

    codec.m_destination.init_destination = DestinationInit;
    codec.m_destination.empty_output_buffer = DestinationEmpty;
    codec.m_destination.term_destination = DestinationTerm;
    codec.m_destination.next_output_byte = output.GetData();
    codec.m_destination.free_in_buffer = kDestinationStep;
    info.dest = &codec.m_destination;

    info.image_width = (JDIMENSION)part->width;
    info.image_height = (JDIMENSION)part->height;
    const bool colour = image.format == PF_RGBX8;
    size_t stride;
    if (colour)
    {
        // libjpeg reads X, B, G, R rows as they are, ignoring X: no converted copy.
        info.input_components = 4;
        info.in_color_space = JCS_EXT_XBGR;
        stride = (size_t)part->width * 4;
    }
    else
    {
        info.input_components = 1;
        info.in_color_space = JCS_GRAYSCALE;
        stride = (size_t)part->width;
    }
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, QualityFromCompression(options.compression), FALSE);
    jpeg_start_compress(&info, TRUE);

    unsigned char* pixels = part->pixels;
    JSAMPROW rows[kRowBatch];
    while (info.next_scanline < info.image_height)
    {
        const int y = (int)info.next_scanline;
        int count = part->height - y;
        if (count > kRowBatch)
            count = kRowBatch;
        for (int i = 0; i < count; ++i)
            rows[i] = pixels + stride * (size_t)(y + i);
        jpeg_write_scanlines(&info, rows, (JDIMENSION)count);
    }
    jpeg_finish_compress(&info);
    return true;
}

} // namespace rez
