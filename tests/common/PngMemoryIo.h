// libpng reading from and writing to memory, for the tests and benchmarks that
// use libpng as the independent PNG reader and writer.
#pragma once

#include <png.h>

#include <cstring>
#include <vector>

namespace testcommon {

// The file libpng reads from; pos is how far it has read.
struct PngMemorySource
{
    const unsigned char* data;
    size_t size, pos;
};

// A read function for png_set_read_fn over a PngMemorySource.
inline void PngReadFromMemory(png_structp png, png_bytep out, png_size_t n)
{
    PngMemorySource* s = static_cast<PngMemorySource*>(png_get_io_ptr(png));
    if (s->size - s->pos < n)
        png_error(png, "read past end");
    memcpy(out, s->data + s->pos, n);
    s->pos += n;
}

// A write function for png_set_write_fn that appends to a std::vector<unsigned char>.
inline void PngWriteToVector(png_structp png, png_bytep data, png_size_t n)
{
    std::vector<unsigned char>* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

inline void PngNoFlush(png_structp)
{}

} // namespace testcommon
