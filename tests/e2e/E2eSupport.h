// Helpers of the end-to-end tests: running the stand-in host program, writing
// PNG fixtures and reading PNG results with libpng, and decoding images with
// the resource library in-process for comparison.
#pragma once

#include <png.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "PngMemoryIo.h"
#include "TempFolder.h"
#include "TestPlatform.h"

namespace e2e {

typedef std::vector<unsigned char> Bytes;

struct RunResult
{
    // Stays -1 when the pipe cannot be opened, so a test that expects 0 or 1 fails instead of
    // passing on an empty result.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Binary mode keeps the bytes as they are on disk; a file that cannot be opened gives an empty
// string, not an error.
inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string Quote(const std::string& s)
{
    return testcommon::ShellQuote(s);
}

// The end-to-end tests' folder for their files, removed when the test program ends.
inline std::string TempDir()
{
    return testcommon::TempFolder::ForProcess("jng_e2e_").Path().string();
}

// Runs a shell command line; stdout and stderr are captured separately.
inline RunResult RunOnce(const std::string& command)
{
    // Numbers the stderr files (stderr1.txt, stderr2.txt and so on), so no call in this process
    // reads the errors of an earlier one. The count is not guarded against threads.
    static int counter = 0;
    const std::string errPath = TempDir() + "/stderr" + std::to_string(++counter) + ".txt";
    RunResult r;
    // The redirection is appended as text, so in a compound line such as "a; b" it would catch
    // only the errors of b.
    FILE* pipe = testcommon::OpenReadPipe(command + " 2>" + Quote(errPath));
    if (!pipe)
        return r;
    std::array<char, 4096> buffer;
    size_t n;
    // Standard output is drained to its end before the pipe is closed. Errors go to a file, so the
    // child cannot block on a second full pipe meanwhile.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        r.out.append(buffer.data(), n);
    r.exitCode = testcommon::CloseReadPipe(pipe);
    r.out = testcommon::FromTextMode(r.out);
    r.err = testcommon::FromTextMode(ReadText(errPath));
    return r;
}

// Repeats the command up to three times, on Windows only, while the exit code says that the shell
// could not start. The last result is returned, whatever it is.
inline RunResult Run(const std::string& command)
{
    RunResult r = RunOnce(command);
    for (int again = 0; testcommon::kWindows && r.exitCode == testcommon::kShellCouldNotStart && again < 3; ++again)
        r = RunOnce(command);
    return r;
}

inline void WriteFile(const std::string& path, const Bytes& bytes)
{
    // Replaces an existing file. The temporary stream closes at the end of this statement, so the
    // data is handed over before the function returns; a failed write is not reported.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A PNG image as plain samples: channels per pixel from the colour type, each
// sample 8 or 16 bits wide.
struct Image
{
    int width = 0;
    int height = 0;
    int colorType = 0; // PNG colour type
    int depth = 8;
    // Row by row from the top, channels interleaved, without padding: width * height * Channels()
    // entries. At depth 16 an entry runs from 0 to 65535.
    std::vector<unsigned int> samples;

    int Channels() const
    {
        switch (colorType)
        {
        case PNG_COLOR_TYPE_GRAY:
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        default:
            return 4;
        }
    }
    // Unchecked. In an RGBA image 3 pixels wide, At(1, 1, 2) reads index (1 * 3 + 1) * 4 + 2 = 18.
    unsigned int At(int x, int y, int c) const { return samples[(size_t(y) * width + x) * Channels() + c]; }
};

// The PNG file of an image, written by libpng.
inline Bytes EncodePng(const Image& image)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error in a later libpng call jumps back here with a nonzero result, so this has to stand
    // before the calls that write. It turns the jump into an exception.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the fixture");
    }
    png_set_write_fn(png, &out, testcommon::PngWriteToVector, testcommon::PngNoFlush);
    png_set_IHDR(png, info, image.width, image.height, image.depth, image.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int bytes = image.depth / 8;
    Bytes row(size_t(image.width) * image.Channels() * bytes);
    for (int y = 0; y < image.height; ++y)
    {
        for (int i = 0; i < image.width * image.Channels(); ++i)
        {
            // Read without a range check, so samples must hold an entry for every channel of every
            // pixel.
            const unsigned int v = image.samples[size_t(y) * image.width * image.Channels() + i];
            if (bytes == 2)
            {
                // PNG stores 16-bit samples high byte first: 0x1234 becomes 0x12, 0x34.
                row[2 * i] = static_cast<unsigned char>(v >> 8);
                row[2 * i + 1] = static_cast<unsigned char>(v);
            }
            else
                row[i] = static_cast<unsigned char>(v);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Reads an 8- or 16-bit grey, grey-alpha, RGB or RGBA PNG as written.
inline Image DecodePng(const Bytes& file)
{
    Image image;
    // Points into the caller's bytes and starts at offset 0; nothing is copied, so file must stay
    // alive while libpng reads.
    testcommon::PngMemorySource state{ file.data(), file.size(), 0 };
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("libpng could not read the result");
    }
    png_set_read_fn(png, &state, testcommon::PngReadFromMemory);
    png_read_info(png, info);
    image.width = int(png_get_image_width(png, info));
    image.height = int(png_get_image_height(png, info));
    image.colorType = png_get_color_type(png, info);
    image.depth = png_get_bit_depth(png, info);
    // The loop below takes each byte, or pair of bytes, as one sample. At depth 4 a byte would
    // hold two, and a palette file holds indices instead of colours.
    if (image.depth < 8 || image.colorType == PNG_COLOR_TYPE_PALETTE)
        throw std::runtime_error("only 8- and 16-bit direct colour is read here");
    // No conversion is requested from libpng, so a row has exactly the file's layout: 7 RGBA
    // pixels at 16 bits take 7 * 4 * 2 = 56 bytes.
    Bytes row(png_get_rowbytes(png, info));
    const int bytes = image.depth / 8;
    for (int y = 0; y < image.height; ++y)
    {
        png_read_row(png, row.data(), nullptr);
        for (size_t i = 0; i < row.size(); i += bytes)
            image.samples.push_back(bytes == 2 ? (unsigned(row[i]) << 8 | row[i + 1]) : row[i]);
    }
    // Reading ends with the last row; png_read_end is not called, so chunks behind the image data
    // go unchecked.
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

} // namespace e2e
