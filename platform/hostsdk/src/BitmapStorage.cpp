// Bitmap storage of the host's storage types. Each type keeps its channel set (grey or
// colour, with or without alpha) at 16 bits per channel, so a test or the host program sees
// exactly the values a translator put; line art keeps one bit (black or white).
#include <new>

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

namespace {

struct StorageKind
{
    int type;
    bool grey;
    bool alpha;
    bool lineArt;
};

// The storage types this host can make. Paletted, YUV, 4-bit, padded and log-luminance
// storage are not made by the stand-in.
const StorageKind kKinds[] = {
    { BMM_LINE_ART, true, false, true },       { BMM_GRAY_8, true, false, false },
    { BMM_GRAY_16, true, false, false },       { BMM_TRUE_16, false, true, false },
    { BMM_TRUE_32, false, true, false },       { BMM_TRUE_64, false, true, false },
    { BMM_TRUE_24, false, false, false },      { BMM_TRUE_48, false, false, false },
    { BMM_FLOAT_RGBA_32, false, true, false }, { BMM_FLOAT_GRAY_32, true, false, false },
};

const StorageKind* FindKind(int type)
{
    for (const StorageKind& k : kKinds)
        if (k.type == type)
            return &k;
    return nullptr;
}

// Rec. 601 weights; equal red, green and blue give that value back exactly.
unsigned short Luminance(unsigned r, unsigned g, unsigned b)
{
    return static_cast<unsigned short>((r * 299u + g * 587u + b * 114u + 500u) / 1000u);
}

class StandardStorage : public BitmapStorage
{
public:
    explicit StandardStorage(const StorageKind& kind)
        : m_kind(kind), m_channels(kind.grey ? 1 : (kind.alpha ? 4 : 3)), m_pixels(nullptr)
    {}
    ~StandardStorage() override { delete[] m_pixels; }

    int Type() override { return m_kind.type; }

    int Allocate(BitmapInfo* info, BitmapManager* mgr, int mode) override
    {
        if (!info || info->Width() == 0 || info->Height() == 0)
            return 0;
        if (hostsdk::TakeFailure(hostsdk::HostState().failStorageAllocations))
            return 0;
        size_t n = static_cast<size_t>(info->Width()) * info->Height() * static_cast<size_t>(m_channels);
        unsigned short* pixels = new (std::nothrow) unsigned short[n]();
        if (!pixels)
            return 0;
        delete[] m_pixels;
        m_pixels = pixels;
        bi.CopyImageInfo(info);
        bi.SetType(m_kind.type);
        manager = mgr;
        openMode = mode;
        return 1;
    }

    int IsAllocated() override { return m_pixels != nullptr; }

    int GetPixels(int x, int y, int count, BMM_Color_64* ptr) override
    {
        unsigned short* p = Row(x, y, count);
        if (!p || (count && !ptr))
            return 0;
        for (int i = 0; i < count; ++i, p += m_channels)
        {
            if (m_kind.grey)
            {
                ptr[i] = BMM_Color_64(p[0], p[0], p[0], 65535);
            }
            else
            {
                ptr[i] = BMM_Color_64(p[0], p[1], p[2], m_kind.alpha ? p[3] : 65535);
            }
        }
        return 1;
    }

    int PutPixels(int x, int y, int count, const BMM_Color_64* ptr) override
    {
        unsigned short* p = Row(x, y, count);
        if (!p || (count && !ptr))
            return 0;
        // One loop per channel set, so a row costs what a copy does.
        if (m_kind.grey)
        {
            for (int i = 0; i < count; ++i)
                p[i] = Grey(Luminance(ptr[i].r, ptr[i].g, ptr[i].b));
        }
        else if (m_kind.alpha)
        {
            for (int i = 0; i < count; ++i, p += 4)
            {
                p[0] = ptr[i].r;
                p[1] = ptr[i].g;
                p[2] = ptr[i].b;
                p[3] = ptr[i].a;
            }
        }
        else
        {
            for (int i = 0; i < count; ++i, p += 3)
            {
                p[0] = ptr[i].r;
                p[1] = ptr[i].g;
                p[2] = ptr[i].b;
            }
        }
        return 1;
    }

    int Get16Gray(int x, int y, int count, unsigned short* ptr) override
    {
        unsigned short* p = Row(x, y, count);
        if (!p || (count && !ptr))
            return 0;
        for (int i = 0; i < count; ++i, p += m_channels)
            ptr[i] = m_kind.grey ? p[0] : Luminance(p[0], p[1], p[2]);
        return 1;
    }

    int Put16Gray(int x, int y, int count, const unsigned short* ptr) override
    {
        unsigned short* p = Row(x, y, count);
        if (!p || (count && !ptr))
            return 0;
        for (int i = 0; i < count; ++i, p += m_channels)
        {
            if (m_kind.grey)
            {
                p[0] = Grey(ptr[i]);
            }
            else
            {
                p[0] = p[1] = p[2] = ptr[i];
                if (m_kind.alpha)
                    p[3] = 65535;
            }
        }
        return 1;
    }

private:
    // The first channel of pixel (x, y) when count pixels from there lie inside the image.
    unsigned short* Row(int x, int y, int count)
    {
        if (!m_pixels || x < 0 || y < 0 || count < 0 || y >= Height() || x > Width() || count > Width() - x)
            return nullptr;
        return m_pixels + (static_cast<size_t>(y) * Width() + static_cast<size_t>(x)) * m_channels;
    }
    unsigned short Grey(unsigned short g) const
    {
        if (m_kind.lineArt)
            return g >= 32768 ? 65535 : 0;
        return g;
    }

    StorageKind m_kind;
    int m_channels;
    unsigned short* m_pixels;
};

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
    StandardStorage* storage = new (std::nothrow) StandardStorage(*kind);
    if (storage)
    {
        storage->bi.SetType(type);
        (void)manager; // the manager is remembered on allocation
    }
    return storage;
}
