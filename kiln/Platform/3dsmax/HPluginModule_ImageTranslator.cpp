// The image translators' host side: descriptive answers, reading a file into
// host storage and writing a host bitmap into a file, with every error of a
// file operation turned into a host log entry and a host result code.
#include "kiln/Platform/3dsmax/HPluginModule_ImageTranslator.h"

#include "kiln/Headers/InitializePlugin_Base.h"
#include "kiln/Platform/3dsmax/HHostLogSink.h"
#include "kiln/Platform/3dsmax/HPixelRows.h"
#include "kor/CoreServices/Interfaces/ICoreServices.h"
#include "kor/CoreServices/Interfaces/IFileSystem.h"
#include "kor/CoreServices/Interfaces/ULogMessage.h"
#include "kor/Utils/ErrorDescription.h"
#include "kor/Utils/USize.h"

#include "log.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace kiln::platform_3dsmax {

namespace {

void SetStatus(BMMRES* status, BMMRES value)
{
    if (status)
        *status = value;
}

// The warning channel, where modules report why a file cannot be read.
kor::ULogChannel& Warnings()
{
    return kor::g_getCoreServices().GetLog(7);
}

// A module may fail without a word (some formats allow a silent refusal);
// the host then answers "error already reported" with nothing in its log.
// When the warning channel got no message since 'before', one is written
// naming the file, so the user always sees which file failed.
void ReportSilentFailure(unsigned int before, const char* fileName)
{
    // The caller takes 'before' right after opening the file, so a difference here is put down to
    // the decoding. With 4 messages before and 5 now nothing is added; with 4 and 4 the fallback
    // is written.
    if (Warnings().GetMessageCount() != before)
        return;
    kor::ULogMessage message(Warnings(), "File \"");
    message << (fileName ? fileName : "") << "\" could not be loaded";
}

} // namespace

// ---- HPluginModule_ImageTranslator ----

HPluginModule_ImageTranslator::HPluginModule_ImageTranslator()
{}

HPluginModule_ImageTranslator::~HPluginModule_ImageTranslator()
{}

int HPluginModule_ImageTranslator::ExtCount()
{
    return 1;
}

// The index is ignored because ExtCount answers one. The string is kept in a member, since text
// taken from a local copy would be gone when the host reads the returned pointer; the next call
// replaces it.
const MCHAR* HPluginModule_ImageTranslator::Ext(int /*n*/)
{
    m_extension = GetExtension();
    return TextOf(m_extension);
}

const MCHAR* HPluginModule_ImageTranslator::LongDesc()
{
    return TextOf(g_pluginInfo.description);
}

const MCHAR* HPluginModule_ImageTranslator::ShortDesc()
{
    return TextOf(g_pluginInfo.description);
}

const MCHAR* HPluginModule_ImageTranslator::AuthorName()
{
    return TextOf(g_pluginInfo.author);
}

const MCHAR* HPluginModule_ImageTranslator::CopyrightMessage()
{
    return TextOf(g_pluginInfo.copyright);
}

// Packs both parts into one number: version 2.5 gives 205 and 2.15 gives 215. The minor part has
// to stay below 100, or 1.100 and 2.0 would both read 200.
unsigned int HPluginModule_ImageTranslator::Version()
{
    return static_cast<unsigned int>(g_pluginInfo.version.major * 100 + g_pluginInfo.version.minor);
}

void HPluginModule_ImageTranslator::ShowAbout(HostWindow /*window*/)
{}

unsigned int HPluginModule_ImageTranslator::EvaluateConfigure()
{
    return 0;
}

int HPluginModule_ImageTranslator::LoadConfigure(void* /*data*/)
{
    return 1;
}

int HPluginModule_ImageTranslator::SaveConfigure(void* /*data*/)
{
    return 0;
}

const MCHAR* HPluginModule_ImageTranslator::OtherMessage1()
{
    return TextOf(g_pluginInfo.url);
}

const MCHAR* HPluginModule_ImageTranslator::OtherMessage2()
{
    return TextOf(g_pluginInfo.email);
}

void HPluginModule_ImageTranslator::ReportError(const kor::ErrorDescription& error)
{
    // On the stack: the error may stem from an exhausted heap.
    char report[kor::ErrorDescription::MESSAGE_SIZE + kor::ErrorDescription::HISTORY_SIZE + 128];
    error.GetReport(report, sizeof(report));
    WriteHostLogEntry(SYSLOG_ERROR, report);
}

// For exceptions of a type that carries no description. The line and file recorded are those of
// this helper, so the operation name is what leads back to the failing call.
void HPluginModule_ImageTranslator::ReportUnknownError(const char* operation)
{
    ReportError(kor::ErrorDescription(__LINE__, __FILE__, operation, "unknown error"));
}

// The pointer must be the BitmapIO* that CreateImageTranslator returned as void*. A translator has
// two base classes, so a void* made from another of its types may hold a different address, which
// the cast here would not correct.
void DestroyImageTranslator(void* object)
{
    // Host heap objects go back through the host's operator delete.
    delete static_cast<BitmapIO*>(object);
}

// ---- HPluginModule_ImageTranslator_Reader ----

unsigned int HPluginModule_ImageTranslator_Reader::Capability()
{
    return BMMIO_READER | BMMIO_EXTENSION;
}

// Answers size and type from ReadInfo, without decoding pixels. Exceptions end in the handlers
// below, which log them and fall through to the common result at the end; the stream's unique_ptr
// destroys it on either way out.
BMMRES HPluginModule_ImageTranslator_Reader::GetImageInfo(BitmapInfo* bi)
{
    try
    {
        const std::unique_ptr<kor::IStream_Input> file(
            kor::g_getCoreServices().GetFileSystem().CreateFileReader(kor::UString(bi->Name())));
        if (!file)
            return BMMRES_FILENOTFOUND;
        HImageInfo info;
        const unsigned int warnings = Warnings().GetMessageCount();
        if (ReadInfo(info, *file).failed)
        {
            ReportSilentFailure(warnings, bi->Name());
            return BMMRES_ERRORTAKENCARE;
        }
        bi->SetWidth(info.width);
        bi->SetHeight(info.height);
        bi->SetAspect(1.0f);
        bi->SetFirstFrame(0);
        bi->SetLastFrame(0);
        // HIF_NONE is accepted here, while Load refuses it as an invalid format, and RGB8 is
        // announced as 24-bit although Load places it in 32-bit storage. A new format needs a case
        // here and in LoadUnguarded.
        switch (info.format)
        {
        case HIF_NONE:
            bi->SetType(BMM_NO_TYPE);
            break;
        case HIF_RGBA8:
            bi->SetType(BMM_TRUE_32);
            break;
        case HIF_RGB8:
            bi->SetType(BMM_TRUE_24);
            break;
        case HIF_RGBA16:
            bi->SetType(BMM_TRUE_64);
            break;
        case HIF_GRAY8:
            bi->SetType(BMM_GRAY_8);
            break;
        default:
            return BMMRES_INVALIDFORMAT;
        }
        return BMMRES_SUCCESS;
    }
    catch (const kor::ErrorDescription& error)
    {
        ReportError(error);
    }
    catch (...)
    {
        ReportUnknownError("kiln::platform_3dsmax::HPluginModule_ImageTranslator_Reader::GetImageInfo");
    }
    return BMMRES_ERRORTAKENCARE;
}

// The host-facing shell around LoadUnguarded, which sets the status itself when it returns. The
// lines after the handlers are reached by a thrown error alone.
BitmapStorage* HPluginModule_ImageTranslator_Reader::Load(BitmapInfo* bi, Bitmap* map, BMMRES* status)
{
    try
    {
        return LoadUnguarded(bi, map, status);
    }
    catch (const kor::ErrorDescription& error)
    {
        ReportError(error);
    }
    catch (...)
    {
        ReportUnknownError("kiln::platform_3dsmax::HPluginModule_ImageTranslator_Reader::Load");
    }
    SetStatus(status, BMMRES_ERRORTAKENCARE);
    return nullptr;
}

BitmapStorage* HPluginModule_ImageTranslator_Reader::LoadUnguarded(BitmapInfo* bi, Bitmap* map, BMMRES* status)
{
    KOR_OPERATION("kiln::platform_3dsmax::HPluginModule_ImageTranslator_Reader::Load");
    // An object serves one load; a second one is refused before the file is touched.
    if (openMode != BMM_NOT_OPEN)
    {
        SetStatus(status, BMMRES_IOERROR);
        return nullptr;
    }

    const std::unique_ptr<kor::IStream_Input> file(
        kor::g_getCoreServices().GetFileSystem().CreateFileReader(kor::UString(bi->Name())));
    if (!file)
    {
        SetStatus(status, BMMRES_FILENOTFOUND);
        return nullptr;
    }
    HImageInfo info;
    kor::UArray<unsigned char> pixels;
    const unsigned int warnings = Warnings().GetMessageCount();
    if (Read(info, pixels, *file).failed)
    {
        ReportSilentFailure(warnings, bi->Name());
        SetStatus(status, BMMRES_ERRORTAKENCARE);
        return nullptr;
    }

    bi->SetWidth(info.width);
    bi->SetHeight(info.height);
    bi->SetAspect(1.0f);
    bi->SetFirstFrame(0);
    bi->SetLastFrame(0);
    int type = BMM_NO_TYPE;
    bool alpha = false;
    switch (info.format)
    {
    case HIF_RGBA8:
        type = BMM_TRUE_32;
        alpha = true;
        break;
    case HIF_RGB8:
        type = BMM_TRUE_32;
        break;
    case HIF_RGBA16:
        type = BMM_TRUE_64;
        alpha = true;
        break;
    case HIF_GRAY8:
        type = BMM_GRAY_8;
        break;
    default:
        SetStatus(status, BMMRES_INVALIDFORMAT);
        return nullptr;
    }
    bi->SetType(type);
    if (alpha)
        bi->SetFlags(MAP_HAS_ALPHA);

    const int width = info.width;
    const int height = info.height;
    const unsigned int bytesPerPixel = HImageBytesPerPixel(info.format);
    // A module that answers fewer bytes than its size says must not make us
    // read past the buffer.
    uint64_t expected = 0;
    assure(kor::CheckedSize(uint64_t(width), uint64_t(height), bytesPerPixel, expected, UINT64_MAX) &&
           uint64_t(pixels.Num()) >= expected);

    openMode = BMM_OPEN_R;
    BitmapManager* manager = map ? map->Manager() : TheManager;
    // Host storage goes to the host only once it is filled; every other way
    // out, an exception included, destroys it here.
    std::unique_ptr<BitmapStorage> storage(BMMCreateStorage(manager, type));
    if (!storage || !storage->Allocate(bi, manager, BMM_OPEN_R))
    {
        SetStatus(status, BMMRES_MEMORYERROR);
        return nullptr;
    }

    int layout = BMM_NO_TYPE;
    void* memory = storage->GetStoragePtr(&layout);
    if (memory && layout == type && StorageTypeOf(info.format) == type)
    {
        // The storage lends memory laid out as the translator's pixels: one
        // pass writes what the pixel puts would leave there.
        PixelsToStorage(info.format, pixels.GetData(), static_cast<size_t>(width) * static_cast<size_t>(height),
                        memory);
    }
    else
    {
        // One host call per row: the same pixels as that many one-pixel puts.
        std::unique_ptr<BMM_Color_64[]> row(new (std::nothrow) BMM_Color_64[width]);
        if (!row)
        {
            SetStatus(status, BMMRES_MEMORYERROR);
            return nullptr;
        }
        const unsigned char* p = pixels.GetData();
        const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
        for (int y = 0; y < height; ++y, p += rowBytes)
        {
            RowToColor64(info.format, p, width, row.get());
            assure(storage->PutPixels(0, y, width, row.get()));
        }
    }
    storage->bi.CopyImageInfo(bi);
    SetStatus(status, BMMRES_SUCCESS);
    return storage.release();
}

// ---- HPluginModule_ImageTranslator_Writer ----

unsigned int HPluginModule_ImageTranslator_Writer::Capability()
{
    return BMMIO_WRITER | BMMIO_EXTENSION;
}

BMMRES HPluginModule_ImageTranslator_Writer::GetImageInfo(BitmapInfo* /*bi*/)
{
    return BMMRES_NODRIVER;
}

BitmapStorage* HPluginModule_ImageTranslator_Writer::Load(BitmapInfo* /*bi*/, Bitmap* /*map*/, BMMRES* /*status*/)
{
    return nullptr;
}

// Records the target and the settings; no file is created until Write is called for a frame. The
// map is kept as a plain pointer and not owned, so it must stay alive through the last Write.
BMMRES HPluginModule_ImageTranslator_Writer::OpenOutput(BitmapInfo* bi, Bitmap* map)
{
    if (openMode != BMM_NOT_OPEN || !map)
        return ProcessImageIOError(bi, BMMRES_INTERNALERROR);
    this->bi.CopyImageInfo(bi);
    this->bi.SetUpdateWindow(bi->GetUpdateWindow());
    this->map = map;
    openMode = BMM_OPEN_W;
    return BMMRES_SUCCESS;
}

// No stream needs closing, because WriteUnguarded opens and destroys its own for each frame. The
// answer tells whether OpenOutput succeeded before.
int HPluginModule_ImageTranslator_Writer::Close(int /*flag*/)
{
    return openMode == BMM_OPEN_W ? 1 : 0;
}

// Frame 7 of "out.v2/img.png" becomes "out.v2/img7.png", and with several dots the last one
// counts: "a.b.tga" gives "a.b7.tga". The number is not padded with zeros. A single frame keeps
// the name as it is, and a null name counts as empty.
kor::UString HPluginModule_ImageTranslator_Writer::FrameFileName(const char* name, int frame)
{
    kor::UString result(name ? name : "");
    if (frame == BMM_SINGLEFRAME)
        return result;
    const char* text = result.GetTextOrEmpty();
    const int length = result.Length();
    int fileStart = 0;
    for (int i = 0; i < length; ++i)
        if (text[i] == '/' || text[i] == '\\')
            fileStart = i + 1;
    int dot = -1;
    // Stopping at fileStart keeps dots in directories out: in "out.v2/img" the file part starts at
    // 7, no dot is found from there on, and the number goes to the end, giving "out.v2/img7" for
    // frame 7.
    for (int i = length - 1; i >= fileStart; --i)
        if (text[i] == '.')
        {
            dot = i;
            break;
        }
    char number[16];
    std::snprintf(number, sizeof(number), "%d", frame);
    if (dot < 0)
        return result.Append(number);
    kor::UString named;
    named.AppendBytes(text, static_cast<size_t>(dot));
    named.Append(number);
    named.Append(text + dot);
    return named;
}

BMMRES HPluginModule_ImageTranslator_Writer::Write(int frame)
{
    try
    {
        return WriteUnguarded(frame);
    }
    catch (const kor::ErrorDescription& error)
    {
        ReportError(error);
    }
    catch (...)
    {
        ReportUnknownError("kiln::platform_3dsmax::HPluginModule_ImageTranslator_Writer::Write");
    }
    return ProcessImageIOError(&bi, BMMRES_INTERNALERROR);
}

// Collects the whole picture in memory before the output file is created, so a refused size, a
// failed row allocation or a failed check cannot leave a started file behind. The module's encoder
// runs after that point.
BMMRES HPluginModule_ImageTranslator_Writer::WriteUnguarded(int frame)
{
    KOR_OPERATION("kiln::platform_3dsmax::HPluginModule_ImageTranslator_Writer::Write");
    if (openMode != BMM_OPEN_W)
        return ProcessImageIOError(&bi, BMMRES_INTERNALERROR);

    const kor::UString name = FrameFileName(bi.Name(), frame);
    const int width = bi.Width();
    const int height = bi.Height();
    BitmapStorage* storage = map ? map->Storage() : nullptr;
    assure(storage);
    const bool alpha = storage->HasAlpha();

    enum Route
    {
        ROUTE_GREY,
        ROUTE_32,
        ROUTE_64
    } route = ROUTE_32;
    HIMAGE_FORMAT format = HIF_NONE;
    // Chooses the pixel format of the buffer and the host call that supplies its rows. Grey with
    // alpha moves to RGBA8, since GRAY8 has no place for alpha. Types with 16 bits per channel
    // share RGBA16 with or without alpha, and the floating-point types are reduced to 8 bits per
    // channel.
    switch (storage->Type())
    {
    case BMM_LINE_ART:
    case BMM_GRAY_8:
        route = alpha ? ROUTE_32 : ROUTE_GREY;
        format = alpha ? HIF_RGBA8 : HIF_GRAY8;
        break;
    case BMM_GRAY_16:
    case BMM_TRUE_64:
    case BMM_TRUE_48:
        route = ROUTE_64;
        format = HIF_RGBA16;
        break;
    case BMM_PALETTED:
    case BMM_TRUE_16:
    case BMM_TRUE_32:
    case BMM_TRUE_24:
    case BMM_LOGLUV_32:
    case BMM_LOGLUV_24:
    case BMM_LOGLUV_24A:
    case BMM_REALPIX_32:
    case BMM_FLOAT_RGBA_32:
    case BMM_FLOAT_GRAY_32:
        route = ROUTE_32;
        format = alpha ? HIF_RGBA8 : HIF_RGB8;
        break;
    default:
        assure(false);
    }

    // HImageInfo carries 16-bit sizes: a larger bitmap is refused before
    // anything is collected or created, rather than written with a wrapped
    // size (the host's own bitmap information is 16-bit too, so this guards
    // a host that hands over more than it should).
    if (!HImageSizeFits(width, height))
    {
        kor::ULogMessage message(kor::g_getCoreServices().GetLog(7), "Can't save file \"");
        message << name << "\": image larger than 65535 pixels";
        return ProcessImageIOError(&bi, BMMRES_INTERNALERROR);
    }

    const unsigned int bytesPerPixel = HImageBytesPerPixel(format);
    kor::UArray<unsigned char> pixels;
    uint64_t size = 0;
    // Sides that fit 16 bits can still give too many bytes: 65535 x 65535 grey pixels take
    // 4294836225, more than an int holds. The limit is there for the cast to int in the next
    // statement.
    assure(kor::CheckedSize(uint64_t(width), uint64_t(height), bytesPerPixel, size, kor::INDEX_LIMIT));
    pixels.AddUninitialized(static_cast<int>(size));
    unsigned char* p = pixels.GetData();
    const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
    // The host's output calls take a row at a time: the same values as that
    // many one-pixel calls.
    std::unique_ptr<BMM_Color_64[]> row64(route == ROUTE_64 ? new (std::nothrow) BMM_Color_64[width] : nullptr);
    std::unique_ptr<BMM_Color_32[]> row32(route == ROUTE_32 ? new (std::nothrow) BMM_Color_32[width] : nullptr);
    std::unique_ptr<unsigned short[]> rowGrey(route == ROUTE_GREY ? new (std::nothrow) unsigned short[width] : nullptr);
    if (!row64 && !row32 && !rowGrey)
        return ProcessImageIOError(&bi, BMMRES_INTERNALERROR);
    for (int y = 0; y < height; ++y, p += rowBytes)
    {
        if (route == ROUTE_64)
        {
            // A row the host does not deliver is written as default colours. Without the fill, the
            // buffer could still hold the row before it, or indeterminate values for the first
            // row, and those would reach the file. The other two routes do the same.
            if (!GetOutputPixels(0, y, width, row64.get(), 1))
                std::fill(row64.get(), row64.get() + width, BMM_Color_64());
            Color64ToRgba16(row64.get(), width, alpha, p);
        }
        else if (route == ROUTE_32)
        {
            if (!GetDitheredOutputPixels(0, y, width, row32.get(), 1))
                std::fill(row32.get(), row32.get() + width, BMM_Color_32());
            Color32ToRgba8(row32.get(), width, alpha, p);
        }
        else
        {
            if (!storage->Get16Gray(0, y, width, rowGrey.get()))
                std::fill(rowGrey.get(), rowGrey.get() + width, static_cast<unsigned short>(0));
            Grey16ToGrey8(rowGrey.get(), width, p);
        }
    }

    const std::unique_ptr<kor::IStream_Output> file(
        kor::g_getCoreServices().GetFileSystem().CreateFileWriter(name, false, false));
    if (!file)
        return ProcessImageIOError(&bi, BMMRES_INTERNALERROR);
    HImageInfo info;
    // HImageSizeFits has passed, so neither cast loses bits; without that check a width of 70000
    // would become 4464.
    info.width = static_cast<unsigned short>(width);
    info.height = static_cast<unsigned short>(height);
    info.format = format;
    if (Write(info, pixels, *file).failed)
        return ProcessImageIOError(&bi, BMMRES_INTERNALERROR); // the stream is still open here
    return BMMRES_SUCCESS;
}

} // namespace kiln::platform_3dsmax
