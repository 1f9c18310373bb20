// A small plug-in module for testing the host program without the real plug-in. It offers a
// reader and a writer for a tiny raw format (extension "fak"), a class of another family,
// logs its life cycle into the host's system log, and registers for the shutdown
// notification, so every host path (version check, class choice, load, save, failures,
// exceptions, unload and reload) can be exercised.
//
// The raw format: "FAKE", width and height (16-bit little-endian), kind (1 = 16-bit RGBA,
// 3 = 8-bit grey), then the pixels, rows top first (RGBA as four little-endian words).
// Kind 5 has no pixels: it loads as a hollow storage of any size that answers black for
// every row and allocates nothing, so the host's own memory use can be tested alone.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "max.h"

#ifndef FAKE_VERSION_WORD
// A build that defines this word beforehand gets the same module with another answer from
// LibVersion, which is how a version mismatch can be staged.
#define FAKE_VERSION_WORD VERSION_3DSMAX
#endif

namespace {

// Set by the first Initialise and not cleared by Shutdown, so one load of the module registers
// once, and a description asked for after the shutdown comes back empty.
bool g_initialised = false;
std::string g_description;

// The text goes in as the argument of "%s" and not as the format, so a percent sign in a file name
// is printed as it stands.
void Log(unsigned int type, const std::string& text)
{
    GetCOREInterface()->Log()->LogEntry(type, NO_DIALOG, nullptr, "%s", text.c_str());
}

// Static construction and destruction show in the host log, so a test can tell that the
// module really was unloaded and loaded again.
struct LifeCycle
{
    // This runs while the module is being loaded, so the host's interface and its log must work
    // before the host loads the module.
    LifeCycle() { Log(SYSLOG_INFO, "fake module constructed"); }
    ~LifeCycle() { Log(SYSLOG_INFO, "fake module destroyed"); }
} g_lifeCycle;

// The arguments for unregistering must equal those Initialise registered with, or the host would
// keep a pointer into a module about to be unloaded. The log entry carries the notification's
// code, or -1 when no info comes with it.
void Shutdown(void*, NotifyInfo* info)
{
    UnRegisterNotification(Shutdown, nullptr, NOTIFY_SYSTEM_SHUTDOWN);
    Log(SYSLOG_INFO, "fake shutdown " + std::to_string(info ? info->intcode : -1));
    g_description.clear();
}

// Four of the exported functions call this first, so it does not matter which of them the host
// asks first; later calls return at the flag.
void Initialise()
{
    if (g_initialised)
        return;
    // Set before the work is done, so a failed registration is logged once and not tried again by
    // the next exported call.
    g_initialised = true;
    g_description = "Fake test plug-in 1.0";
    InitCustomControls(reinterpret_cast<HostInstance>(&Initialise));
    if (!RegisterNotification(Shutdown, nullptr, NOTIFY_SYSTEM_SHUTDOWN))
        Log(SYSLOG_ERROR, "no shutdown callback");
}

// The pixels stay empty after a header-only read and for kind 5; otherwise ReadRaw has filled them
// to exactly the size that width, height and kind ask for.
struct Raw
{
    int width = 0, height = 0, kind = 0;
    std::vector<unsigned char> pixels;
};

// 0 success, else a BMMRES; a file starting with "THROW" makes the reader raise, "QUIET" fail
// without a log entry, "ERROR" fail with the entries the real framework writes (a warning with
// the core library's prefix, then an error record with CR LF line ends).
int ReadRaw(const char* name, Raw& raw, bool header)
{
    std::FILE* f = std::fopen(name, "rb");
    if (!f)
        return BMMRES_FILENOTFOUND;
    // Four bytes of magic, two of width, two of height and one of kind. A marker file may be just
    // five bytes long, so the markers are tested against a count of 5 and the full nine bytes are
    // demanded afterwards.
    unsigned char h[9];
    size_t n = std::fread(h, 1, sizeof h, f);
    if (n >= 5 && std::memcmp(h, "THROW", 5) == 0)
    {
        // A plain FILE pointer has no destructor to close it when the exception leaves, so it is
        // closed before the throw.
        std::fclose(f);
        throw std::runtime_error("fake reader raised on purpose");
    }
    if (n >= 5 && std::memcmp(h, "QUIET", 5) == 0)
    {
        std::fclose(f);
        return BMMRES_ERRORTAKENCARE;
    }
    if (n >= 5 && std::memcmp(h, "ERROR", 5) == 0)
    {
        std::fclose(f);
        Log(SYSLOG_WARN, "WARNING: fake first line\r\n         fake second line");
        Log(SYSLOG_ERROR, "Type:\r\nUNKNOWN\r\n\r\nMessage:\r\nfake decoder gave up\r\n\r\nHistory:\r\nfake::Decode()");
        return BMMRES_ERRORTAKENCARE;
    }
    // The count is tested first: after a short read the rest of h is uninitialised, and the short
    // circuit keeps the later tests from looking at it.
    if (n != sizeof h || std::memcmp(h, "FAKE", 4) != 0 || (h[8] != 1 && h[8] != 3 && h[8] != 5))
    {
        std::fclose(f);
        Log(SYSLOG_WARN, std::string("File \"") + name + "\" is no fake image");
        return BMMRES_ERRORTAKENCARE;
    }
    // Low byte first: the bytes 0x2C 0x01 give 0x2C + 0x100 = 300. Two bytes limit each side to
    // 65535, so the casts to unsigned short in FakeReader lose nothing.
    raw.width = h[4] | h[5] << 8;
    raw.height = h[6] | h[7] << 8;
    raw.kind = h[8];
    if (!header && raw.kind != 5)
    {
        // The cast makes the whole product size_t; 65535 x 65535 x 8 would overflow an int. A 3x2
        // image takes 48 bytes as kind 1 and 6 as kind 3.
        raw.pixels.resize(static_cast<size_t>(raw.width) * raw.height * (raw.kind == 1 ? 8 : 1));
        // Too few bytes is an error, while bytes after the last pixel are not looked at.
        if (std::fread(raw.pixels.data(), 1, raw.pixels.size(), f) != raw.pixels.size())
        {
            std::fclose(f);
            Log(SYSLOG_WARN, std::string("File \"") + name + "\" is truncated");
            return BMMRES_ERRORTAKENCARE;
        }
    }
    std::fclose(f);
    return 0;
}

class HollowStorage : public BitmapStorage
{
public:
    int Type() override { return BMM_TRUE_64; }
    // Keeps the description, manager and mode but reserves no pixels, so it succeeds for any size.
    int Allocate(BitmapInfo* info, BitmapManager* m, int mode) override
    {
        bi.CopyImageInfo(info);
        manager = m;
        openMode = mode;
        return 1;
    }
    int IsAllocated() override { return 1; }
    // The position is ignored: the caller gets count opaque black pixels wherever it asks, and its
    // buffer must have room for them.
    int GetPixels(int, int, int count, BMM_Color_64* ptr) override
    {
        for (int i = 0; i < count; ++i)
            ptr[i] = BMM_Color_64(0, 0, 0, 65535);
        return 1;
    }
    // Reports success and drops the pixels, so a later GetPixels still answers black.
    int PutPixels(int, int, int, const BMM_Color_64*) override { return 1; }
    int Get16Gray(int, int, int count, unsigned short* ptr) override
    {
        for (int i = 0; i < count; ++i)
            ptr[i] = 0;
        return 1;
    }
    int Put16Gray(int, int, int, const unsigned short*) override { return 1; }
};

// What reader and writer have in common. Capability, GetImageInfo and Load are left to the derived
// classes, since these tell the two apart.
class FakeIO : public BitmapIO
{
public:
    int ExtCount() override { return 1; }
    // The index can be ignored because ExtCount offers a single extension.
    const MCHAR* Ext(int) override { return "fak"; }
    const MCHAR* LongDesc() override { return "Fake raw image"; }
    const MCHAR* ShortDesc() override { return "Fake"; }
    const MCHAR* AuthorName() override { return "Test author"; }
    const MCHAR* CopyrightMessage() override { return ""; }
    unsigned int Version() override { return 100; }
    void ShowAbout(HostWindow) override {}
    unsigned int EvaluateConfigure() override { return 0; }
    int LoadConfigure(void*) override { return 1; }
    int SaveConfigure(void*) override { return 0; }
};

class FakeReader : public FakeIO
{
public:
    unsigned int Capability() override { return BMMIO_READER | BMMIO_EXTENSION; }

    BMMRES GetImageInfo(BitmapInfo* info) override
    {
        Raw raw;
        // Reads the nine header bytes alone, so a file whose pixels are cut short is still
        // described here and fails in Load.
        int r = ReadRaw(info->Name(), raw, true);
        if (r)
            return static_cast<BMMRES>(r);
        info->SetWidth(static_cast<unsigned short>(raw.width));
        info->SetHeight(static_cast<unsigned short>(raw.height));
        info->SetType(raw.kind == 3 ? BMM_GRAY_8 : BMM_TRUE_64);
        return BMMRES_SUCCESS;
    }

    // Both a null and a non-null return leave the outcome in status; when ReadRaw throws, the
    // exception passes through and status stays as it was.
    BitmapStorage* Load(BitmapInfo* info, Bitmap* target, BMMRES* status) override
    {
        Raw raw;
        int r = ReadRaw(info->Name(), raw, false);
        if (r)
        {
            *status = static_cast<BMMRES>(r);
            return nullptr;
        }
        info->SetWidth(static_cast<unsigned short>(raw.width));
        info->SetHeight(static_cast<unsigned short>(raw.height));
        info->SetType(raw.kind == 3 ? BMM_GRAY_8 : BMM_TRUE_64);
        // Kind 1 alone carries alpha. The flag has to be on info before the storage copies the
        // description from it.
        if (raw.kind == 1)
            info->SetFlags(MAP_HAS_ALPHA);
        openMode = BMM_OPEN_R;
        if (raw.kind == 5)
        {
            // Taken before the ordinary storage is created, because that one would really allocate
            // the pixels. The new object is handed to the caller.
            BitmapStorage* hollow = new HollowStorage;
            hollow->Allocate(info, target->Manager(), BMM_OPEN_R);
            *status = BMMRES_SUCCESS;
            return hollow;
        }
        BitmapStorage* s = BMMCreateStorage(target->Manager(), info->Type());
        if (!s || !s->Allocate(info, target->Manager(), BMM_OPEN_R))
        {
            // Serves both failures: deleting null does nothing when no storage was created, and a
            // storage that could not allocate is released.
            delete s;
            *status = BMMRES_MEMORYERROR;
            return nullptr;
        }
        // Moves on by 8 bytes or 1 per pixel, with no padding between rows, and so ends exactly at
        // the end of the buffer whose size ReadRaw checked.
        const unsigned char* p = raw.pixels.data();
        for (int y = 0; y < raw.height; ++y)
        {
            for (int x = 0; x < raw.width; ++x)
            {
                BMM_Color_64 c;
                if (raw.kind == 1)
                {
                    c = BMM_Color_64(
                        static_cast<unsigned short>(p[0] | p[1] << 8), static_cast<unsigned short>(p[2] | p[3] << 8),
                        static_cast<unsigned short>(p[4] | p[5] << 8), static_cast<unsigned short>(p[6] | p[7] << 8));
                    p += 8;
                }
                else
                {
                    // Multiplying by 257 repeats the byte in both halves of the word, so the full
                    // range is reached: 255 becomes 65535 and 128 becomes 32896.
                    unsigned short g = static_cast<unsigned short>(*p++ * 257);
                    c = BMM_Color_64(g, g, g, 0);
                }
                s->PutPixels(x, y, 1, &c);
            }
        }
        s->bi.CopyImageInfo(info);
        *status = BMMRES_SUCCESS;
        return s;
    }
};

// OpenOutput has to succeed before Write, since it stores the name and size Write uses and sets
// the mode Write checks.
class FakeWriter : public FakeIO
{
public:
    unsigned int Capability() override { return BMMIO_WRITER | BMMIO_EXTENSION; }
    BMMRES GetImageInfo(BitmapInfo*) override { return BMMRES_NODRIVER; }
    BitmapStorage* Load(BitmapInfo*, Bitmap*, BMMRES*) override { return nullptr; }

    BMMRES OpenOutput(BitmapInfo* info, Bitmap* target) override
    {
        // Nothing in this class sets the mode back, so one object accepts one output.
        if (openMode != BMM_NOT_OPEN || !target)
            return ProcessImageIOError(info, BMMRES_INTERNALERROR);
        bi.CopyImageInfo(info);
        map = target;
        openMode = BMM_OPEN_W;
        return BMMRES_SUCCESS;
    }

    BMMRES Write(int) override
    {
        if (openMode != BMM_OPEN_W)
            return ProcessImageIOError(&bi, BMMRES_INTERNALERROR);
        std::FILE* f = std::fopen(bi.Name(), "wb");
        if (!f)
            return ProcessImageIOError(&bi, BMMRES_INTERNALERROR);
        int w = bi.Width(), h = bi.Height();
        // The header ReadRaw expects, with the kind fixed at 1: whatever the bitmap's own type,
        // 16-bit RGBA is written.
        unsigned char head[9] = { 'F',
                                  'A',
                                  'K',
                                  'E',
                                  static_cast<unsigned char>(w),
                                  static_cast<unsigned char>(w >> 8),
                                  static_cast<unsigned char>(h),
                                  static_cast<unsigned char>(h >> 8),
                                  1 };
        std::fwrite(head, 1, sizeof head, f);
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                BMM_Color_64 c;
                GetOutputPixels(x, y, 1, &c, 1);
                unsigned short v[4] = { c.r, c.g, c.b, c.a };
                for (unsigned short s : v)
                {
                    // Splitting by shifts gives low byte first on any machine: 300 is written as
                    // 0x2C 0x01.
                    unsigned char le[2] = { static_cast<unsigned char>(s), static_cast<unsigned char>(s >> 8) };
                    std::fwrite(le, 1, 2, f);
                }
            }
        }
        std::fclose(f);
        return BMMRES_SUCCESS;
    }

    // Non-zero once an output was opened. The file itself is already closed at the end of Write.
    int Close(int) override { return openMode == BMM_OPEN_W; }
};

template <class T>
void* CreateObject()
{
    // The cast to BitmapIO comes before the pointer turns into void, because void keeps no type:
    // the receiver can only cast back to the very type that went in.
    return static_cast<BitmapIO*>(new T);
}

class FakeClassDesc : public ClassDesc
{
public:
    FakeClassDesc(const char* name, SClass_ID super, unsigned int partA, void* (*create)())
        : m_name(name), m_super(super), m_partA(partA), m_create(create)
    {}
    int IsPublic() override { return 1; }
    // A class without a factory, as FakeUtility is, can be listed and described but yields no
    // object.
    void* Create(int) override { return m_create ? m_create() : nullptr; }
    const MCHAR* ClassName() override { return m_name; }
    SClass_ID SuperClassID() override { return m_super; }
    // The second half is shared by all three classes; the first half (0x11, 0x22, 0x33) tells them
    // apart.
    Class_ID ClassID() override { return Class_ID(m_partA, 0x600DF00D); }
    const MCHAR* Category() override { return "Fake"; }

private:
    const char* m_name;
    SClass_ID m_super;
    unsigned int m_partA;
    void* (*m_create)();
};

FakeClassDesc g_reader("FakeReader", BMM_IO_CLASS_ID, 0x11, CreateObject<FakeReader>);
FakeClassDesc g_utility("FakeUtility", UTILITY_CLASS_ID, 0x22, nullptr);
FakeClassDesc g_writer("FakeWriter", BMM_IO_CLASS_ID, 0x33, CreateObject<FakeWriter>);
// The position here is the index LibClassDesc answers to. The count 3 is repeated in
// LibNumberClasses and LibClassDesc and has to change along with this list.
ClassDesc* const g_classes[] = { &g_reader, &g_utility, &g_writer };

} // namespace

HOST_PLUGIN_EXPORT const MCHAR* LibDescription()
{
    Initialise();
    // The pointer leads into g_description, so it is good until Shutdown clears that string or the
    // module is unloaded.
    return g_description.c_str();
}

HOST_PLUGIN_EXPORT int LibNumberClasses()
{
    Initialise();
    return 3;
}

HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i)
{
    Initialise();
    return i >= 0 && i < 3 ? g_classes[i] : nullptr;
}

HOST_PLUGIN_EXPORT unsigned int LibVersion()
{
    // Asking for the version already registers the shutdown callback, so a host that refuses the
    // module afterwards still has someone to notify.
    Initialise();
    return FAKE_VERSION_WORD;
}

HOST_PLUGIN_EXPORT int CanAutoDefer()
{
    return 0;
}
