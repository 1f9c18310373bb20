// Bitmaps of the host: bitmap information, bitmap storage of the host's storage types,
// the bitmap and its manager, and BitmapIO, the base class of every image translator.
#pragma once

#include <string>

#include "baseinterface.h"
#include "maxheap.h"
#include "maxtypes.h"

// ---- Result codes (BMMRES) ----
const BMMRES BMMRES_SUCCESS = 0;
const BMMRES BMMRES_ERRORTAKENCARE = 1; // error already reported to the user
const BMMRES BMMRES_FILENOTFOUND = 2;
const BMMRES BMMRES_MEMORYERROR = 3;
const BMMRES BMMRES_NODRIVER = 4; // this driver cannot serve the request
const BMMRES BMMRES_IOERROR = 5;
const BMMRES BMMRES_INVALIDFORMAT = 6;
const BMMRES BMMRES_CORRUPTFILE = 7;
const BMMRES BMMRES_SINGLEFRAME = 8;
const BMMRES BMMRES_INVALIDUSAGE = 9;
const BMMRES BMMRES_RETRY = 10;
const BMMRES BMMRES_NUMBEREDFILENAMEERROR = 11;
const BMMRES BMMRES_INTERNALERROR = 12;
const BMMRES BMMRES_BADFILEHEADER = 13;
const BMMRES BMMRES_CANTSTORAGE = 14;
const BMMRES BMMRES_BADFRAME = 15;

// ---- Storage types ----
const int BMM_NO_TYPE = 0;
const int BMM_LINE_ART = 1;
const int BMM_PALETTED = 2;
const int BMM_GRAY_8 = 3;
const int BMM_GRAY_16 = 4;
const int BMM_TRUE_16 = 5;
const int BMM_TRUE_32 = 6;
const int BMM_TRUE_64 = 7;
const int BMM_TRUE_24 = 8;
const int BMM_TRUE_48 = 9;
const int BMM_YUV_422 = 10;
const int BMM_BMP_4 = 11;
const int BMM_PAD_24 = 12;
const int BMM_LOGLUV_32 = 13;
const int BMM_LOGLUV_24 = 14;
const int BMM_LOGLUV_24A = 15;
const int BMM_REALPIX_32 = 16;
const int BMM_FLOAT_RGBA_32 = 17;
const int BMM_FLOAT_GRAY_32 = 18;

// ---- Bitmap information flags ----
const unsigned int MAP_NOFLAGS = 0;
const unsigned int MAP_READONLY = 1u << 0;
const unsigned int MAP_HAS_ALPHA = 1u << 1;
const unsigned int MAP_ALPHA_PREMULTIPLIED = 1u << 2;
const unsigned int MAP_PALETTED = 1u << 3;

// ---- Open modes ----
const int BMM_NOT_OPEN = 0;
const int BMM_OPEN_R = 1;
const int BMM_OPEN_W = 2;

// ---- BitmapIO capability bits ----
const unsigned int BMMIO_NONE = 0;
const unsigned int BMMIO_READER = 1u << 0;
const unsigned int BMMIO_WRITER = 1u << 1;
const unsigned int BMMIO_EXTENSION = 1u << 2; // chosen by file extension
const unsigned int BMMIO_MULTIFRAME = 1u << 3;
const unsigned int BMMIO_THREADED = 1u << 4;
const unsigned int BMMIO_RANDOM_ACCESS = 1u << 5;
const unsigned int BMMIO_NON_BLOCKING = 1u << 6;
const unsigned int BMMIO_INFODLG = 1u << 7;
const unsigned int BMMIO_CONTROLREAD = 1u << 8;
const unsigned int BMMIO_CONTROLWRITE = 1u << 9;

// Frame value meaning "a single image, no frame number in the file name".
const int BMM_SINGLEFRAME = -2000000;

// ---- Colours ----
struct BMM_Color_64
{
    unsigned short r, g, b, a;
    BMM_Color_64(unsigned short r_ = 0, unsigned short g_ = 0, unsigned short b_ = 0, unsigned short a_ = 0)
        : r(r_), g(g_), b(b_), a(a_)
    {}
};

struct BMM_Color_32
{
    unsigned char r, g, b, a;
    BMM_Color_32(unsigned char r_ = 0, unsigned char g_ = 0, unsigned char b_ = 0, unsigned char a_ = 0)
        : r(r_), g(g_), b(b_), a(a_)
    {}
};

class Bitmap;
class BitmapManager;
class BitmapStorage;

// What the host knows of an image: file name, size, aspect, frames, storage type, flags and
// the window that wants progress messages. A plain value; copying copies everything.
class HOSTSDK_API BitmapInfo
{
public:
    BitmapInfo();
    explicit BitmapInfo(const MCHAR* name);

    const MCHAR* Name() const { return m_name.c_str(); }
    void SetName(const MCHAR* name) { m_name = name ? name : ""; }
    unsigned short Width() const { return m_width; }
    unsigned short Height() const { return m_height; }
    void SetWidth(unsigned short w) { m_width = w; }
    void SetHeight(unsigned short h) { m_height = h; }
    float Aspect() const { return m_aspect; }
    void SetAspect(float a) { m_aspect = a; }
    float Gamma() const { return m_gamma; }
    void SetGamma(float g) { m_gamma = g; }
    int FirstFrame() const { return m_firstFrame; }
    int LastFrame() const { return m_lastFrame; }
    void SetFirstFrame(int f) { m_firstFrame = f; }
    void SetLastFrame(int f) { m_lastFrame = f; }
    int NumberFrames() const { return m_lastFrame - m_firstFrame + 1; }
    int Type() const { return m_type; }
    void SetType(int t) { m_type = t; }
    unsigned int Flags() const { return m_flags; }
    // Adds the given flags to those already set.
    unsigned int SetFlags(unsigned int f) { return m_flags |= f; }
    // Clears the given flags.
    unsigned int ResetFlags(unsigned int f) { return m_flags &= ~f; }
    bool TestFlags(unsigned int f) const { return (m_flags & f) != 0; }
    HostWindow GetUpdateWindow() const { return m_updateWindow; }
    void SetUpdateWindow(HostWindow w) { m_updateWindow = w; }

    // Copies the image information of another record: name, size, aspect, gamma, frames,
    // storage type and flags. The update window is not image information and stays as it is.
    void CopyImageInfo(const BitmapInfo* from);

private:
    std::string m_name;
    unsigned short m_width;
    unsigned short m_height;
    float m_aspect;
    float m_gamma;
    int m_firstFrame;
    int m_lastFrame;
    int m_type;
    unsigned int m_flags;
    HostWindow m_updateWindow;
};

// Pixels of one bitmap in one of the host's storage types, held at the precision of the
// type (8 bits per channel for BMM_GRAY_8, BMM_TRUE_24 and BMM_TRUE_32). Every operation
// answers non-zero on success and 0 on failure (not allocated, outside the image).
class HOSTSDK_API BitmapStorage
{
public:
    virtual ~BitmapStorage();

    // The storage type this storage was created for.
    virtual int Type() = 0;
    // Makes room for bi's width × height pixels (all channels 0), takes over bi's image
    // information, and remembers the manager and open mode.
    virtual int Allocate(BitmapInfo* bi, BitmapManager* manager, int openMode) = 0;
    virtual int IsAllocated() = 0;
    // The storage's own pixel memory, rows top first with no padding, and its layout in
    // *type: BMM_GRAY_8 one byte, BMM_TRUE_24 three and BMM_TRUE_32 four bytes (red, green,
    // blue, alpha), BMM_GRAY_16, BMM_TRUE_48 and BMM_TRUE_64 the same in 16-bit words,
    // BMM_FLOAT_* in floats. Null with *type BMM_NO_TYPE where the memory is not lent
    // (not allocated, or a packed layout).
    virtual void* GetStoragePtr(int* type);
    // count pixels of row y from column x on, as 16-bit colour. A storage without alpha
    // channel answers alpha 65535; a grey storage answers its grey in red, green and blue.
    virtual int GetPixels(int x, int y, int count, BMM_Color_64* ptr) = 0;
    // count pixels of row y from column x on. A grey storage keeps the luminance.
    virtual int PutPixels(int x, int y, int count, const BMM_Color_64* ptr) = 0;
    // 16-bit grey: the grey of a grey storage, the luminance of a colour storage.
    virtual int Get16Gray(int x, int y, int count, unsigned short* ptr) = 0;
    virtual int Put16Gray(int x, int y, int count, const unsigned short* ptr) = 0;

    int Width() const { return bi.Width(); }
    int Height() const { return bi.Height(); }
    unsigned int Flags() const { return bi.Flags(); }
    bool HasAlpha() const { return bi.TestFlags(MAP_HAS_ALPHA); }
    BitmapManager* Manager() const { return manager; }
    int OpenMode() const { return openMode; }

    // The storage's own image information.
    BitmapInfo bi;

protected:
    BitmapStorage();
    BitmapManager* manager;
    int openMode;
};

// A new, unallocated storage of the given type, or null when this host has no storage of
// that type (it has 1, 3, 4, 5, 6, 7, 8, 9, 17 and 18). The caller owns it.
HOSTSDK_API BitmapStorage* BMMCreateStorage(BitmapManager* manager, int type);
// Whether BMMCreateStorage makes storage of the type.
HOSTSDK_API bool BMMStorageTypeSupported(int type);

// A bitmap of the host: owns its storage (if any).
class HOSTSDK_API Bitmap
{
public:
    BitmapManager* Manager() const { return m_manager; }
    BitmapStorage* Storage() const { return m_storage; }
    // Takes ownership of storage; the previous one is destroyed.
    void SetStorage(BitmapStorage* storage);
    // Gives the storage up to the caller.
    BitmapStorage* ReleaseStorage();
    int Width() const { return m_storage ? m_storage->Width() : 0; }
    int Height() const { return m_storage ? m_storage->Height() : 0; }
    unsigned int Flags() const { return m_storage ? m_storage->Flags() : 0; }
    bool HasAlpha() const { return m_storage && m_storage->HasAlpha(); }
    int GetPixels(int x, int y, int count, BMM_Color_64* ptr)
    {
        return m_storage ? m_storage->GetPixels(x, y, count, ptr) : 0;
    }
    int PutPixels(int x, int y, int count, const BMM_Color_64* ptr)
    {
        return m_storage ? m_storage->PutPixels(x, y, count, ptr) : 0;
    }
    // Destroys the bitmap and its storage.
    void DeleteThis();

private:
    friend class BitmapManager;
    explicit Bitmap(BitmapManager* manager);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    BitmapManager* m_manager;
    BitmapStorage* m_storage;
};

// Makes and destroys bitmaps.
class HOSTSDK_API BitmapManager
{
public:
    BitmapManager();
    ~BitmapManager();
    // A bitmap without storage (what the host hands to BitmapIO::Load), or null.
    Bitmap* NewBitmap();
    // A bitmap with allocated storage of bi's type and size, or null.
    Bitmap* Create(BitmapInfo* bi);
    // Destroys a bitmap made by this manager; non-zero on success.
    int DelBitmap(Bitmap* map);
    // Bitmaps made and not yet destroyed.
    int LiveBitmaps() const { return m_live; }

private:
    friend class Bitmap;
    int m_live;
};

// The host's bitmap manager.
extern HOSTSDK_API BitmapManager* TheManager;

// Reports an image input/output error on the file of bi to the user (the system log, as an
// error entry) and answers the code to hand back to the caller.
HOSTSDK_API BMMRES ProcessImageIOError(BitmapInfo* bi, int errorcode);
// Text of a result code, such as "Internal error".
HOSTSDK_API const MCHAR* BMMResultText(int code);

// Base class of image translators ("bitmap I/O drivers"). The host creates one object per
// file operation through the class descriptor, calls it and deletes it. Objects live on the
// host heap.
class HOSTSDK_API BitmapIO : public InterfaceServer, public MaxHeapOperators
{
public:
    BitmapIO();
    ~BitmapIO() override;

    // ---- Description ----
    virtual int ExtCount() = 0;
    virtual const MCHAR* Ext(int n) = 0;
    virtual const MCHAR* LongDesc() = 0;
    virtual const MCHAR* ShortDesc() = 0;
    virtual const MCHAR* AuthorName() = 0;
    virtual const MCHAR* CopyrightMessage() = 0;
    virtual unsigned int Version() = 0;
    // BMMIO_* bits.
    virtual unsigned int Capability() = 0;
    virtual void ShowAbout(HostWindow hWnd) = 0;
    virtual int ShowImage(HostWindow hWnd, BitmapInfo* bi);
    virtual int ShowControl(HostWindow hWnd, unsigned int flag);

    // ---- Configuration ----
    virtual unsigned int EvaluateConfigure() = 0;
    virtual int LoadConfigure(void* ptr) = 0;
    virtual int SaveConfigure(void* ptr) = 0;
    virtual void GetCfgFilename(MCHAR* filename);
    virtual int ReadCfg();
    virtual void WriteCfg();
    virtual int ValidatePiData(BitmapInfo* bi);
    virtual unsigned int ChannelsRequired();
    virtual int GetImageInfoDlg(HostWindow hWnd, BitmapInfo* bi, const MCHAR* filename);

    // ---- Reading ----
    virtual BMMRES GetImageInfo(BitmapInfo* bi) = 0;
    // Writes bi's name into filename (room for 260 characters).
    virtual BMMRES GetImageName(BitmapInfo* bi, MCHAR* filename);
    // New storage holding the image named by bi (the caller owns it), or null with *status set.
    virtual BitmapStorage* Load(BitmapInfo* bi, Bitmap* map, BMMRES* status) = 0;

    // ---- Writing (defaults: this driver cannot write) ----
    virtual BMMRES OpenOutput(BitmapInfo* bi, Bitmap* map);
    virtual BMMRES Write(int frame);
    virtual int Close(int flag);

    virtual void* GetPaviFile();
    virtual int EvalMatch(const MCHAR* matchString);
    virtual const MCHAR* OtherMessage1();
    virtual const MCHAR* OtherMessage2();

    // ---- Host services for drivers ----
    // Pixels of the bitmap being written (map), as 16-bit colour. With preMultAlpha the colour
    // comes as held by the storage (premultiplied); without, divided by alpha. Non-zero on success.
    int GetOutputPixels(int x, int y, int pixels, BMM_Color_64* ptr, int preMultAlpha = 1);
    // The same, reduced to 8 bits per channel (v >> 8, so v × 256 and v × 257 both give v).
    int GetDitheredOutputPixels(int x, int y, int pixels, BMM_Color_32* ptr, int preMultAlpha = 1);

    int OpenMode() const { return openMode; }
    Bitmap* Map() const { return map; }
    BitmapInfo* Info() { return &bi; }

protected:
    int openMode;  // BMM_NOT_OPEN, BMM_OPEN_R or BMM_OPEN_W
    Bitmap* map;   // the bitmap being written
    BitmapInfo bi; // this object's own bitmap information
};
