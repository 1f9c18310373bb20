// Bitmaps, the bitmap manager, and the host's reporting of image input/output errors.
#include <new>
#include <string>

#include "HostState.h"
#include "bitmap.h"
#include "log.h"

// Ties the lifetime of bitmaps to their storage and to the manager that counts them. Create makes
// and allocates a storage, then wraps it in a counted bitmap that owns it; DeleteThis leads back
// to DelBitmap, which lowers the count again. Separately, image errors are turned into text,
// recorded in the host state and logged.
Bitmap::Bitmap(BitmapManager* manager) : m_manager(manager), m_storage(nullptr)
{}
Bitmap::~Bitmap()
{
    delete m_storage;
}

void Bitmap::SetStorage(BitmapStorage* storage)
{
    // Setting the same storage again must do nothing, or the delete below would leave m_storage
    // dangling.
    if (storage == m_storage)
        return;
    delete m_storage;
    m_storage = storage;
}

// Ownership passes to the caller; the bitmap stays alive without storage, and its destructor then
// deletes null.
BitmapStorage* Bitmap::ReleaseStorage()
{
    BitmapStorage* s = m_storage;
    m_storage = nullptr;
    return s;
}

void Bitmap::DeleteThis()
{
    // A managed bitmap goes through its manager to keep m_live right. Either way the object is
    // gone afterwards, so the caller must not touch it again.
    if (m_manager)
    {
        m_manager->DelBitmap(this);
    }
    else
    {
        delete this;
    }
}

BitmapManager::BitmapManager() : m_live(0)
{}
BitmapManager::~BitmapManager() = default;

Bitmap* BitmapManager::NewBitmap()
{
    Bitmap* map = new (std::nothrow) Bitmap(this);
    if (map)
        ++m_live;
    return map;
}

Bitmap* BitmapManager::Create(BitmapInfo* bi)
{
    if (!bi)
        return nullptr;
    BitmapStorage* storage = BMMCreateStorage(this, bi->Type());
    if (!storage)
        return nullptr;
    if (!storage->Allocate(bi, this, BMM_OPEN_W))
    {
        delete storage;
        return nullptr;
    }
    // The bitmap comes last, so a failed storage step leaves no count to undo. Until SetStorage
    // takes over, the storage must be deleted by hand.
    Bitmap* map = NewBitmap();
    if (!map)
    {
        delete storage;
        return nullptr;
    }
    map->SetStorage(storage);
    return map;
}

int BitmapManager::DelBitmap(Bitmap* map)
{
    // A bitmap of another manager is refused and left alive, which keeps both counts correct.
    if (!map || map->m_manager != this)
        return 0;
    delete map;
    --m_live;
    return 1;
}

namespace {
BitmapManager g_manager;
}

BitmapManager* TheManager = &g_manager;

// Unlisted codes get a text too, so the result is never null and can be appended unchecked.
const MCHAR* BMMResultText(int code)
{
    switch (code)
    {
    case BMMRES_SUCCESS:
        return "Success";
    case BMMRES_ERRORTAKENCARE:
        return "Error already reported";
    case BMMRES_FILENOTFOUND:
        return "File not found";
    case BMMRES_MEMORYERROR:
        return "Not enough memory";
    case BMMRES_NODRIVER:
        return "No driver can handle this request";
    case BMMRES_IOERROR:
        return "Input/output error";
    case BMMRES_INVALIDFORMAT:
        return "Invalid format";
    case BMMRES_CORRUPTFILE:
        return "Corrupt file";
    case BMMRES_SINGLEFRAME:
        return "Single frame image";
    case BMMRES_INVALIDUSAGE:
        return "Invalid usage";
    case BMMRES_RETRY:
        return "Retry";
    case BMMRES_NUMBEREDFILENAMEERROR:
        return "Bad numbered file name";
    case BMMRES_INTERNALERROR:
        return "Internal error";
    case BMMRES_BADFILEHEADER:
        return "Bad file header";
    case BMMRES_CANTSTORAGE:
        return "Cannot make storage";
    case BMMRES_BADFRAME:
        return "Bad frame";
    default:
        return "Unknown error";
    }
}

BMMRES ProcessImageIOError(BitmapInfo* bi, int errorcode)
{
    hostsdk::State& s = hostsdk::HostState();
    ++s.imageIOErrorCalls;
    s.lastImageIOError = errorcode;
    std::string text = "Image I/O error ";
    text += std::to_string(errorcode);
    text += " (";
    text += BMMResultText(errorcode);
    text += ")";
    // The name is added only when there is one; bi may be null.
    if (bi && bi->Name()[0])
    {
        text += " on \"";
        text += bi->Name();
        text += "\"";
    }
    // This host has no dialogs: the user sees the error in the system log.
    hostsdk::AddLogEntry(SYSLOG_ERROR, false, "Bitmap I/O", text.c_str());
    return static_cast<BMMRES>(errorcode);
}
