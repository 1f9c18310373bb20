// Shared pieces of the JPEG and JNG tests: JNG assembly from chunks and the
// peer libraries used as second opinions (libjpeg directly, zlib, libpng,
// libmng). Named streams and the warning recorder are the image tests' own.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "ChunkBuilder.h"
#include "ImageTestSupport.h"
#include "MngRead.h"
#include "WarningRecorder.h"
#include "kor/Utils/UStream_Memory.h"
#include "rez/Image/LData_Image.h"

namespace jngtest {

using testcommon::Bytes;
using imgtest::NamedInput;
using testcommon::WarningRecorder;

inline Bytes ToBytes(kor::UArray<unsigned char>& array)
{
    return Bytes(array.GetData(), array.GetData() + array.Num());
}

// ---- chunks -----------------------------------------------------------------

// The shared chunk builder of the PNG and JNG fixtures.
using testcommon::AddChunk;
using testcommon::Chunk;
using testcommon::ChunkOrder;
using testcommon::GetBE32;
using testcommon::JngSignature;
using testcommon::PutBE32;
using testcommon::SplitChunks;

inline Bytes JhdrData(unsigned int width, unsigned int height, int colorType, int imageDepth, int alphaDepth,
                      int alphaMethod, int alphaFilter = 0, int alphaInterlace = 0)
{
    Bytes d;
    PutBE32(d, width);
    PutBE32(d, height);
    d.push_back((unsigned char)colorType);
    d.push_back((unsigned char)imageDepth);
    d.push_back(8);
    d.push_back(0);
    d.push_back((unsigned char)alphaDepth);
    d.push_back((unsigned char)alphaMethod);
    d.push_back((unsigned char)alphaFilter);
    d.push_back((unsigned char)alphaInterlace);
    return d;
}

// ---- libjpeg as a second opinion ---------------------------------------------

struct JpegImage
{
    int width = 0;
    int height = 0;
    int components = 0;
    Bytes samples; // as libjpeg delivers them, rows top-down
};

struct PeerErrorExit
{};

inline void PeerError(j_common_ptr)
{
    throw PeerErrorExit();
}

// Decodes with libjpeg's default parameters (what djpeg gives).
inline JpegImage PeerDecodeJpeg(const unsigned char* data, size_t size)
{
    JpegImage out;
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    err.error_exit = PeerError;
    jpeg_create_decompress(&info);
    try
    {
        jpeg_mem_src(&info, data, (unsigned long)size);
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        out.width = (int)info.output_width;
        out.height = (int)info.output_height;
        out.components = info.output_components;
        out.samples.resize((size_t)out.width * out.height * out.components);
        while (info.output_scanline < info.output_height)
        {
            JSAMPROW row = out.samples.data() + (size_t)info.output_scanline * out.width * out.components;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
    }
    catch (const PeerErrorExit&)
    {
        out = JpegImage();
    }
    jpeg_destroy_decompress(&info);
    return out;
}

// Encodes interleaved samples with libjpeg defaults at a quality; adjust(info)
// may change the defaults before the quality is set.
template <class Adjust>
inline Bytes PeerEncodeJpegAdjusted(const unsigned char* samples, int width, int height, int components,
                                    J_COLOR_SPACE colorSpace, int quality, Adjust adjust)
{
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = (JDIMENSION)width;
    info.image_height = (JDIMENSION)height;
    info.input_components = components;
    info.in_color_space = colorSpace;
    jpeg_set_defaults(&info);
    adjust(info);
    jpeg_set_quality(&info, quality, FALSE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW row = const_cast<unsigned char*>(samples) + (size_t)info.next_scanline * width * components;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

// Encodes interleaved samples with libjpeg defaults at a quality. colorSpace
// JCS_CMYK with adobe=false drops the APP14 marker libjpeg writes by default.
inline Bytes PeerEncodeJpeg(const unsigned char* samples, int width, int height, int components,
                            J_COLOR_SPACE colorSpace, int quality, bool adobe = true)
{
    return PeerEncodeJpegAdjusted(samples, width, height, components, colorSpace, quality,
                                  [&](jpeg_compress_struct& info) {
                                      if (colorSpace == JCS_UNKNOWN)
                                          jpeg_set_colorspace(&info, JCS_UNKNOWN);
                                      if (!adobe)
                                          info.write_Adobe_marker = FALSE;
                                  });
}

// The same stream with the frame header claiming another size (the data is
// left as it is): how a small hostile file claims a huge image.
inline Bytes WithFrameSize(Bytes jpeg, unsigned int width, unsigned int height)
{
    for (size_t i = 0; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC1 || jpeg[i + 1] == 0xC2))
        {
            jpeg[i + 5] = (unsigned char)(height >> 8);
            jpeg[i + 6] = (unsigned char)height;
            jpeg[i + 7] = (unsigned char)(width >> 8);
            jpeg[i + 8] = (unsigned char)width;
            return jpeg;
        }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// A smooth test picture: gradients and a few edges, deterministic.
inline Bytes MakeSamples(int width, int height, int components, unsigned int seed = 1)
{
    Bytes s((size_t)width * height * components);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
            {
                unsigned int v = (x * (3 + c) + y * (5 - c) + seed * 37) & 0xff;
                if (((x / 7) + (y / 5) + c) % 4 == 0)
                    v ^= 0x80;
                s[((size_t)y * width + x) * components + c] = (unsigned char)v;
            }
    return s;
}

// ---- zlib: deflate alpha streams of any depth, plain or Adam7 -----------------

// Packs grey samples (values below 2^depth) into filtered rows (filter 0)
// and wraps them with zlib. Interlaced data follows the seven Adam7 passes.
inline Bytes DeflateGrey(const std::vector<unsigned int>& samples, int width, int height, int depth, bool interlaced)
{
    static const int passes[7][4] = { { 0, 8, 0, 8 }, { 4, 8, 0, 8 }, { 0, 4, 4, 8 }, { 2, 4, 0, 4 },
                                      { 0, 2, 2, 4 }, { 1, 2, 0, 2 }, { 0, 1, 1, 2 } };
    Bytes raw;
    const int passCount = interlaced ? 7 : 1;
    for (int p = 0; p < passCount; ++p)
    {
        const int x0 = interlaced ? passes[p][0] : 0, dx = interlaced ? passes[p][1] : 1;
        const int y0 = interlaced ? passes[p][2] : 0, dy = interlaced ? passes[p][3] : 1;
        for (int y = y0; y < height; y += dy)
        {
            if (x0 >= width)
                break;
            raw.push_back(0);
            unsigned int acc = 0;
            int bits = 0;
            for (int x = x0; x < width; x += dx)
            {
                const unsigned int v = samples[(size_t)y * width + x];
                if (depth == 16)
                {
                    raw.push_back((unsigned char)(v >> 8));
                    raw.push_back((unsigned char)v);
                    continue;
                }
                acc = (acc << depth) | v;
                bits += depth;
                if (bits == 8)
                {
                    raw.push_back((unsigned char)acc);
                    acc = 0;
                    bits = 0;
                }
            }
            if (bits)
                raw.push_back((unsigned char)(acc << (8 - bits)));
        }
    }
    return testcommon::Zlib(raw, 6);
}

// ---- libpng: the expected pictures ------------------------------------------

struct PngPicture
{
    int width = 0;
    int height = 0;
    int channels = 0; // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
    Bytes samples;
};

inline PngPicture PeerReadPng(const Bytes& file)
{
    PngPicture out;
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return out;
    out.channels = PNG_IMAGE_PIXEL_CHANNELS(image.format);
    out.width = (int)image.width;
    out.height = (int)image.height;
    out.samples.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.samples.data(), 0, nullptr))
        return PngPicture();
    return out;
}

// ---- libmng: the second JNG reader ------------------------------------------

using testcommon::MngCanvas;

// Reads and displays a JNG into an RGBA canvas (initially transparent black).
// False when libmng rejects the file or gives no picture.
inline bool MngDecode(const Bytes& file, MngCanvas& canvas)
{
    return testcommon::MngReadDisplay(file, canvas) && canvas.width > 0;
}

} // namespace jngtest
