// The shared fuzz driver over the image loader interface: LoadInfo on a fresh
// stream, then Load on another, then every pixel of a loaded record read, so
// a target for a new image format is a few lines (see png_load.cpp). Images whose header claims
// more than the allocation cap are not decoded: they only slow a campaign
// down (the size checks themselves run in LoadInfo and in the unit tests).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kor/Utils/ErrorDescription.h"
#include "kor/Utils/UStream_Memory.h"
#include "rez/Image/LLoader_Image.h"

namespace fuzzsupport {

// Bytes of decoded pixels a fuzz input may ask for.
const unsigned long long kMaxDecodedBytes = 64ull << 20;

enum FuzzFlags
{
    FUZZ_DEFAULT = 0,
    // The format can load a record with a part but no pixels (TGA type 0).
    FUZZ_ALLOW_NO_PIXELS = 1,
    // The loader may throw ErrorDescription for bad data (the JPEG error exit).
    FUZZ_ALLOW_THROW = 2
};

// Reads every byte of the loaded record's pixel array; traps on a loaded
// record without a part, or without pixels when the format cannot do that.
inline void TouchImage(const rez::LData_Image& image, int flags)
{
    const rez::ImageData* part = image.imageData;
    if (!part || part->width <= 0 || part->height <= 0)
        __builtin_trap();
    if (!part->pixels)
    {
        if (!(flags & FUZZ_ALLOW_NO_PIXELS))
            __builtin_trap();
        return;
    }
    const size_t n = size_t(part->width) * size_t(part->height) * size_t(rez::GetBytesPerPixel(image.format));
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += part->pixels[i];
    volatile unsigned sink = sum;
    (void)sink;
}

// LoadInfo on a fresh stream over the input, after CanLoad (which must leave
// the position where it was). Traps on a header record that is incomplete or
// already has pixels. Answers whether the header loaded; 'bytes' is the size
// of the pixel array it announces.
template <class Loader>
bool FuzzImageHeader(Loader& loader, const uint8_t* data, size_t size, uintptr_t selector, unsigned long long& bytes)
{
    kor::UStream_MemoryInput stream(data, size);
    loader.CanLoad(stream);
    if (stream.GetPosition() != 0)
        __builtin_trap();
    rez::LData_Image header("");
    if (!loader.LoadInfo(stream, header, selector))
        return false;
    const rez::ImageData* part = header.imageData;
    if (!part || part->pixels || part->width <= 0 || part->height <= 0 || header.format == rez::PF_NONE)
        __builtin_trap();
    bytes = (unsigned long long)part->width * (unsigned long long)part->height *
            (unsigned long long)rez::GetBytesPerPixel(header.format);
    return true;
}

// Does nothing with a loaded record (the default of FuzzImageLoader).
struct NoFollowUp
{
    template <class Loader>
    void operator()(Loader&, rez::LData_Image&, const uint8_t*, size_t) const
    {}
};

template <class Loader, class FollowUp>
void FuzzImageLoaderOnce(const uint8_t* data, size_t size, int flags, uintptr_t selector, const FollowUp& followUp)
{
    static Loader loader;
    unsigned long long bytes = 0;
    if (FuzzImageHeader(loader, data, size, selector, bytes) && bytes > kMaxDecodedBytes)
        return;
    kor::UStream_MemoryInput stream(data, size);
    rez::LData_Image image("");
    if (!loader.Load(stream, image, selector))
        return;
    TouchImage(image, flags);
    followUp(loader, image, data, size);
}

// LoadInfo, Load and a full read of the pixels of one input; followUp(loader,
// record, data, size) then runs on a loaded record (a writer's round trip).
template <class Loader, class FollowUp = NoFollowUp>
void FuzzImageLoader(const uint8_t* data, size_t size, int flags = FUZZ_DEFAULT, uintptr_t selector = 0,
                     const FollowUp& followUp = FollowUp())
{
    if (flags & FUZZ_ALLOW_THROW)
    {
        try
        {
            FuzzImageLoaderOnce<Loader>(data, size, flags, selector, followUp);
        }
        catch (const kor::ErrorDescription&)
        {}
    }
    else
        FuzzImageLoaderOnce<Loader>(data, size, flags, selector, followUp);
}

// For an input the loader must refuse (a target knows, e.g. from a frame past
// the image limit): LoadInfo may answer either way, Load must fail, and a
// thrown ErrorDescription counts as failing where the flags allow it.
template <class Loader>
void FuzzImageRefused(const uint8_t* data, size_t size, int flags = FUZZ_DEFAULT, uintptr_t selector = 0)
{
    static Loader loader;
    try
    {
        unsigned long long bytes = 0;
        FuzzImageHeader(loader, data, size, selector, bytes);
        kor::UStream_MemoryInput stream(data, size);
        rez::LData_Image image("");
        if (loader.Load(stream, image, selector))
            __builtin_trap();
    }
    catch (const kor::ErrorDescription&)
    {
        if (!(flags & FUZZ_ALLOW_THROW))
            throw;
    }
}

} // namespace fuzzsupport
