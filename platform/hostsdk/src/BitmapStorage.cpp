// Bitmap storage of the host's storage types. Each type holds what the host's storage of
// that type holds: 8 bits per channel for the 8-bit grey and the 24- and 32-bit colour
// types, 16 bits for the 16-bit grey and the 48- and 64-bit colour types, 5 bits per
// colour and one alpha bit for 16-bit colour, one bit for line art and a float per channel
// for the float types. An 8-bit channel keeps the high byte of a 16-bit value (so v × 256
// and v × 257 both keep v, as the host's 8-bit output does) and gives v × 257 back, so the
// values the translators put (8-bit samples times 257) read back exactly.
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "HostState.h"
#include "bitmap.h"

BitmapStorage::BitmapStorage() : manager(nullptr), openMode(BMM_NOT_OPEN)
{
    ++hostsdk::HostState().liveStorages;
}
BitmapStorage::~BitmapStorage()
{
    --hostsdk::HostState().liveStorages;
}

void* BitmapStorage::GetStoragePtr(int* type)
{
    if (type)
        *type = BMM_NO_TYPE;
    return nullptr;
}

namespace {

// Zero-filled pixel memory. A large image comes straight from the system, on Linux in
// huge pages where the kernel lends them: fresh pages need no fill, a huge page faults in
// once where 512 small ones fault one by one, and releasing the image returns it without
// trimming the heap that the plug-in's own buffers keep reusing.
const size_t kSystemPixelBytes = size_t(4) << 20;

void* AllocatePixels(size_t bytes)
{
#if defined(__linux__)
    if (bytes >= kSystemPixelBytes)
    {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
        (void)madvise(p, bytes, MADV_HUGEPAGE); // a hint; small pages serve as well
        return p;
    }
#endif
    return std::calloc(bytes ? bytes : 1, 1);
}

void FreePixels(void* p, size_t bytes)
{
    if (!p)
        return;
#if defined(__linux__)
    if (bytes >= kSystemPixelBytes)
    {
        munmap(p, bytes);
        return;
    }
#endif
    (void)bytes;
    std::free(p);
}

// Rec. 601 weights; equal red, green and blue give that value back exactly.
unsigned short Luminance(unsigned r, unsigned g, unsigned b)
{
    return static_cast<unsigned short>((r * 299u + g * 587u + b * 114u + 500u) / 1000u);
}

// How one channel is held: Narrow turns a 16-bit value into the stored sample, Widen
// turns it back.
struct ByteSample
{
    typedef unsigned char Type;
    static Type Narrow(unsigned v) { return static_cast<Type>(v >> 8); }
    static unsigned short Widen(Type s) { return static_cast<unsigned short>(s * 257u); }
};

struct WordSample
{
    typedef unsigned short Type;
    static Type Narrow(unsigned v) { return static_cast<Type>(v); }
    static unsigned short Widen(Type s) { return s; }
};

struct FloatSample
{
    typedef float Type;
    static Type Narrow(unsigned v) { return static_cast<float>(v) / 65535.0f; }
    static unsigned short Widen(Type s)
    {
        if (!(s > 0.0f))
            return 0;
        if (s >= 1.0f)
            return 65535;
        return static_cast<unsigned short>(s * 65535.0f + 0.5f);
    }
};

// Five bits, widened by repeating the bit pattern so that 31 becomes 65535.
struct FiveBitSample
{
    typedef unsigned char Type;
    static Type Narrow(unsigned v) { return static_cast<Type>((v * 31u + 32767u) / 65535u); }
    static unsigned short Widen(Type s) { return static_cast<unsigned short>(s << 11 | s << 6 | s << 1 | s >> 4); }
};

// Black or white.
struct BitSample
{
    typedef unsigned char Type;
    static Type Narrow(unsigned v) { return v >= 32768u ? 1 : 0; }
    static unsigned short Widen(Type s) { return s ? 65535 : 0; }
};

// Storage of 'Channels' samples per pixel (1 grey, 3 colour, 4 colour and alpha), colour
// held by C and alpha by A, in red, green, blue, alpha order, rows top first. 'Direct'
// storages are laid out as the host lays out storage of their type, and lend their memory
// through GetStoragePtr.
template <int TYPE, int Channels, class C, class A, bool Direct>
class SampledStorage : public BitmapStorage
{
public:
    typedef typename C::Type Sample;

    SampledStorage() : m_pixels(nullptr), m_bytes(0) {}
    ~SampledStorage() override { FreePixels(m_pixels, m_bytes); }

    int Type() override { return TYPE; }

    int Allocate(BitmapInfo* info, BitmapManager* mgr, int mode) override
    {
        if (!info || info->Width() == 0 || info->Height() == 0)
            return 0;
        if (hostsdk::TakeFailure(hostsdk::HostState().failStorageAllocations))
            return 0;
        // A new image is black. Sides are 16-bit, so the size cannot overflow.
        const size_t bytes = static_cast<size_t>(info->Width()) * info->Height() * Channels * sizeof(Sample);
        Sample* pixels = static_cast<Sample*>(AllocatePixels(bytes));
        if (!pixels)
            return 0;
        FreePixels(m_pixels, m_bytes);
        m_pixels = pixels;
        m_bytes = bytes;
        bi.CopyImageInfo(info);
        bi.SetType(TYPE);
        manager = mgr;
        openMode = mode;
        return 1;
    }

    int IsAllocated() override { return m_pixels != nullptr; }

    void* GetStoragePtr(int* type) override
    {
        const bool lend = Direct && m_pixels && hostsdk::HostState().lendStorageMemory;
        if (type)
            *type = lend ? TYPE : BMM_NO_TYPE;
        return lend ? m_pixels : nullptr;
    }

    int GetPixels(int x, int y, int count, BMM_Color_64* ptr) override
    {
        const Sample* p = Row(x, y, count);
        if (!p || (count && !ptr))
            return 0;
        for (int i = 0; i < count; ++i, p += Channels)
        {
            if (Channels == 1)
            {
                const unsigned short g = C::Widen(p[0]);
                ptr[i] = BMM_Color_64(g, g, g, 65535);
            }
            else
            {
                ptr[i] = BMM_Color_64(C::Widen(p[0]), C::Widen(p[1]), C::Widen(p[2]),
                                      Channels == 4 ? A::Widen(p[Channels - 1]) : 65535);
            }
        }
        return 1;
    }

    int PutPixels(int x, int y, int count, const BMM_Color_64* ptr) override
    {
        Sample* p = Row(x, y, count);
        if (!p || (count && !ptr))
            return 0;
        for (int i = 0; i < count; ++i, p += Channels)
        {
            if (Channels == 1)
            {
                p[0] = C::Narrow(Luminance(ptr[i].r, ptr[i].g, ptr[i].b));
                continue;
            }
            p[0] = C::Narrow(ptr[i].r);
            p[1] = C::Narrow(ptr[i].g);
            p[2] = C::Narrow(ptr[i].b);
            if (Channels == 4)
                p[Channels - 1] = A::Narrow(ptr[i].a);
        }
        return 1;
    }

    int Get16Gray(int x, int y, int count, unsigned short* ptr) override
    {
        const Sample* p = Row(x, y, count);
        if (!p || (count && !ptr))
            return 0;
        for (int i = 0; i < count; ++i, p += Channels)
            ptr[i] = Channels == 1 ? C::Widen(p[0]) : Luminance(C::Widen(p[0]), C::Widen(p[1]), C::Widen(p[2]));
        return 1;
    }

    int Put16Gray(int x, int y, int count, const unsigned short* ptr) override
    {
        Sample* p = Row(x, y, count);
        if (!p || (count && !ptr))
            return 0;
        for (int i = 0; i < count; ++i, p += Channels)
        {
            p[0] = C::Narrow(ptr[i]);
            if (Channels == 1)
                continue;
            p[1] = p[2] = p[0];
            if (Channels == 4)
                p[Channels - 1] = A::Narrow(65535);
        }
        return 1;
    }

private:
    // The first sample of pixel (x, y) when count pixels from there lie inside the image.
    Sample* Row(int x, int y, int count)
    {
        if (!m_pixels || x < 0 || y < 0 || count < 0 || y >= Height() || x > Width() || count > Width() - x)
            return nullptr;
        return m_pixels + (static_cast<size_t>(y) * Width() + static_cast<size_t>(x)) * Channels;
    }

    Sample* m_pixels;
    size_t m_bytes;
};

// The storage types this host can make. Paletted, YUV, 4-bit, padded and log-luminance
// storage are not made by the stand-in.
template <class S>
BitmapStorage* Make()
{
    return new (std::nothrow) S();
}

struct StorageKind
{
    int type;
    BitmapStorage* (*make)();
};

const StorageKind kKinds[] = {
    { BMM_LINE_ART, Make<SampledStorage<BMM_LINE_ART, 1, BitSample, BitSample, false>> },
    { BMM_GRAY_8, Make<SampledStorage<BMM_GRAY_8, 1, ByteSample, ByteSample, true>> },
    { BMM_GRAY_16, Make<SampledStorage<BMM_GRAY_16, 1, WordSample, WordSample, true>> },
    { BMM_TRUE_16, Make<SampledStorage<BMM_TRUE_16, 4, FiveBitSample, BitSample, false>> },
    { BMM_TRUE_32, Make<SampledStorage<BMM_TRUE_32, 4, ByteSample, ByteSample, true>> },
    { BMM_TRUE_64, Make<SampledStorage<BMM_TRUE_64, 4, WordSample, WordSample, true>> },
    { BMM_TRUE_24, Make<SampledStorage<BMM_TRUE_24, 3, ByteSample, ByteSample, true>> },
    { BMM_TRUE_48, Make<SampledStorage<BMM_TRUE_48, 3, WordSample, WordSample, true>> },
    { BMM_FLOAT_RGBA_32, Make<SampledStorage<BMM_FLOAT_RGBA_32, 4, FloatSample, FloatSample, true>> },
    { BMM_FLOAT_GRAY_32, Make<SampledStorage<BMM_FLOAT_GRAY_32, 1, FloatSample, FloatSample, true>> },
};

const StorageKind* FindKind(int type)
{
    for (const StorageKind& k : kKinds)
        if (k.type == type)
            return &k;
    return nullptr;
}

} // namespace

bool BMMStorageTypeSupported(int type)
{
    return FindKind(type) != nullptr;
}

BitmapStorage* BMMCreateStorage(BitmapManager* manager, int type)
{
    const StorageKind* kind = FindKind(type);
    if (!kind)
        return nullptr;
    if (hostsdk::TakeFailure(hostsdk::HostState().failStorageCreations))
        return nullptr;
    BitmapStorage* storage = kind->make();
    if (storage)
    {
        storage->bi.SetType(type);
        (void)manager; // the manager is remembered on allocation
    }
    return storage;
}
