// JPEG coding through libjpeg: memory source and destination managers, an
// error manager whose exit throws kor::ErrorDescription (so no longjmp ever
// skips a C++ destructor), and the mapping of libjpeg colour spaces to the
// record's pixel formats. Shared by the JPEG loader and the JNG reader/writer.
#pragma once

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "kor/Utils/UArray.h"
#include "kor/Utils/UBaseString.h"
#include "rez/Image/LData_Image.h"

namespace rez {

// Owns one libjpeg decompression object with its error and source managers;
// the object is destroyed whenever the wrapper leaves scope, exceptions included.
class UJpegDecompressor
{
public:
    UJpegDecompressor();
    ~UJpegDecompressor();

    jpeg_decompress_struct m_info;
    jpeg_error_mgr m_error;
    jpeg_source_mgr m_source;
    bool m_created;

private:
    UJpegDecompressor(const UJpegDecompressor&) = delete;
    UJpegDecompressor& operator=(const UJpegDecompressor&) = delete;
};

// The compression counterpart, writing into a growable byte array.
class UJpegCompressor
{
public:
    explicit UJpegCompressor(kor::UArray<unsigned char>& output);
    ~UJpegCompressor();

    struct Destination : jpeg_destination_mgr
    {
        kor::UArray<unsigned char>* array;
    };

    jpeg_compress_struct m_info;
    jpeg_error_mgr m_error;
    Destination m_destination;
    bool m_created;

private:
    UJpegCompressor(const UJpegCompressor&) = delete;
    UJpegCompressor& operator=(const UJpegCompressor&) = delete;
};

// An alpha image to merge into decoded colour while the rows are still in
// cache. Sample (x, y) is at samples + (y x width + x) x pixelBytes: one byte,
// or a 16-bit little-endian value (taken / 257) when wide is set. Only the
// rectangle both images cover is merged; other pixels get alpha 255.
struct JpegAlphaPlane
{
    const unsigned char* samples;
    int width;
    int height;
    int pixelBytes;
    bool wide;
};

class LLoader_Image_JPG_Base
{
public:
    virtual ~LLoader_Image_JPG_Base() {}

    // libjpeg's error exit: never returns, throws "Error during JPEG decompression".
    [[noreturn]] static void IJG_ErrorAndAbort(j_common_ptr info);

    // Creates the decompression object over the bytes, reads the header and
    // gives the record a new part of the output size (no pixels) and the
    // format: PF_L8 grey, PF_RGBA8 for four components, PF_RGBX8 otherwise.
    static bool ReadJpegHeader(const unsigned char* data, size_t size, UJpegDecompressor& codec, LData_Image& image);

    // Decodes the whole stream into a new pixel array of the record.
    // False only when the pixel array cannot be allocated.
    static bool DecodeJpeg(const unsigned char* data, size_t size, const kor::UString& streamName, LData_Image& image);

    // As DecodeJpeg, merging an alpha image as the rows arrive: PF_RGBX8
    // becomes PF_RGBA8 and PF_L8 becomes PF_LA8 (other formats ignore it).
    static bool DecodeJpegWithAlpha(const unsigned char* data, size_t size, const kor::UString& streamName,
                                    LData_Image& image, const JpegAlphaPlane* alpha);

    // Compresses the record (PF_RGBX8 as colour, anything else as one grey
    // byte per pixel) with quality truncate((1 - compression) x 100).
    static bool EncodeJpeg(LData_Image& image, kor::UArray<unsigned char>& output, const LOptions_Image& options);

    // The quality EncodeJpeg uses for a compression factor.
    static int QualityFromCompression(float compression);
};

} // namespace rez
