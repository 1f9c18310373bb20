// Defaults of BitmapIO, the base class of image translators, and the output-pixel services
// the host gives writers.
#include <cstring>

#include "bitmap.h"

// Gives image translators neutral defaults and a way to read the pixels to be written. Most
// overridable calls here answer zero, empty text or BMMRES_NODRIVER, so a derived class replaces
// those it supports. Pixel reads go from the storage of map through GetOutputPixels, and
// GetDitheredOutputPixels builds on that; both fail while map is null, as it is after
// construction.
BitmapIO::BitmapIO() : openMode(BMM_NOT_OPEN), map(nullptr)
{}
BitmapIO::~BitmapIO() = default;

int BitmapIO::ShowImage(HostWindow, BitmapInfo*)
{
    return 0;
}
int BitmapIO::ShowControl(HostWindow, unsigned int)
{
    return 0;
}
void BitmapIO::GetCfgFilename(MCHAR* filename)
{
    if (filename)
        filename[0] = 0;
}
int BitmapIO::ReadCfg()
{
    return 0;
}
void BitmapIO::WriteCfg()
{}
int BitmapIO::ValidatePiData(BitmapInfo*)
{
    return 0;
}
unsigned int BitmapIO::ChannelsRequired()
{
    return 0;
}
int BitmapIO::GetImageInfoDlg(HostWindow, BitmapInfo*, const MCHAR*)
{
    return 0;
}

BMMRES BitmapIO::GetImageName(BitmapInfo* info, MCHAR* filename)
{
    if (!info || !filename)
        return BMMRES_INVALIDUSAGE;
    // The buffer must hold 260 characters: strncpy fills 259 of them but adds no terminator to a
    // longer name, hence the explicit zero after it.
    std::strncpy(filename, info->Name(), 259);
    filename[259] = 0;
    return BMMRES_SUCCESS;
}

BMMRES BitmapIO::OpenOutput(BitmapInfo*, Bitmap*)
{
    return BMMRES_NODRIVER;
}
BMMRES BitmapIO::Write(int)
{
    return BMMRES_NODRIVER;
}
int BitmapIO::Close(int)
{
    return 0;
}
void* BitmapIO::GetPaviFile()
{
    return nullptr;
}
int BitmapIO::EvalMatch(const MCHAR*)
{
    return 0;
}
const MCHAR* BitmapIO::OtherMessage1()
{
    return "";
}
const MCHAR* BitmapIO::OtherMessage2()
{
    return "";
}

int BitmapIO::GetOutputPixels(int x, int y, int pixels, BMM_Color_64* ptr, int preMultAlpha)
{
    if (!map || !map->Storage() || !map->Storage()->GetPixels(x, y, pixels, ptr))
        return 0;
    if (!preMultAlpha)
    {
        // Storage holds premultiplied colour; undo it where alpha allows.
        for (int i = 0; i < pixels; ++i)
        {
            BMM_Color_64& c = ptr[i];
            // Alpha 0 would divide by zero, and full alpha leaves the colour unchanged.
            if (c.a == 0 || c.a == 65535)
                continue;
            auto undo = [&](unsigned short v) {
                // Rounded division by alpha: v 16384 at alpha 32768 gives 32768. A channel larger
                // than its alpha would pass 65535, so the result is clamped.
                unsigned long r = (static_cast<unsigned long>(v) * 65535u + c.a / 2) / c.a;
                return static_cast<unsigned short>(r > 65535u ? 65535u : r);
            };
            c.r = undo(c.r);
            c.g = undo(c.g);
            c.b = undo(c.b);
        }
    }
    return 1;
}

int BitmapIO::GetDitheredOutputPixels(int x, int y, int pixels, BMM_Color_32* ptr, int preMultAlpha)
{
    if (pixels < 0 || (pixels && !ptr))
        return 0;
    BMM_Color_64 chunk[64];
    for (int done = 0; done < pixels;)
    {
        int n = pixels - done < 64 ? pixels - done : 64;
        // Works in runs of up to 64 pixels, so 150 go as 64, 64 and 22. If a later run fails, ptr
        // already holds the earlier ones.
        if (!GetOutputPixels(x + done, y, n, chunk, preMultAlpha))
            return 0;
        for (int i = 0; i < n; ++i)
            ptr[done + i] =
                BMM_Color_32(static_cast<unsigned char>(chunk[i].r >> 8), static_cast<unsigned char>(chunk[i].g >> 8),
                             static_cast<unsigned char>(chunk[i].b >> 8), static_cast<unsigned char>(chunk[i].a >> 8));
        done += n;
    }
    // A count of zero skips the loop, so this call still checks the map, its storage and the
    // position.
    return pixels == 0 ? GetOutputPixels(x, y, 0, chunk, preMultAlpha) : 1;
}
