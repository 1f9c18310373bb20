// Virtual memory on mmap. Windows releases a whole allocation given only its base
// address and answers VirtualQuery with the allocation base of any address, so every
// allocation is kept in a sorted table (itself in mmap'd pages: no heap use, since the
// allocation operators of a module may sit on top of these calls). Addresses outside
// those allocations are answered from the loaded modules (dladdr) or as free pages.
#include "Win32Internal.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// One live allocation, covering base up to but not including base + size, with size already
// rounded up to whole pages. Each comes from its own mmap call and leaves the table when it is
// unmapped, so regions do not overlap. Containing depends on that when it looks at a single
// candidate.
struct Region
{
    char* base;
    size_t size;
    DWORD protect; // as asked for at allocation
};

// Guards the three table variables below. A Region pointer from Containing is good only while this
// is held, because AddRegion can move the table and VirtualFree shifts its entries.
pthread_mutex_t g_regionsLock = PTHREAD_MUTEX_INITIALIZER;
Region* g_regions = nullptr; // sorted by base
size_t g_regionCount = 0;
// Entries that fit in the current mapping. It also gives munmap the old length, so it must change
// together with g_regions.
size_t g_regionCapacity = 0;

// Holds the lock for a scope, so early returns release it too. The mutex is not recursive: code
// that holds it must not call a function that takes it again.
struct RegionsLock
{
    RegionsLock() { pthread_mutex_lock(&g_regionsLock); }
    ~RegionsLock() { pthread_mutex_unlock(&g_regionsLock); }
    RegionsLock(const RegionsLock&) = delete;
    RegionsLock& operator=(const RegionsLock&) = delete;
};

size_t PageSize()
{
    // Asked for once, on first use. The ~(page - 1) masks in the calls below need the page size to
    // be a power of two.
    static const size_t size = size_t(sysconf(_SC_PAGESIZE));
    return size;
}

// Index of the first region whose base is above address.
size_t UpperBound(const char* address)
{
    // Entries before low have a base at or below address, and entries from high on have a base
    // above it. With bases 0x1000 and 0x5000, address 0x5000 first tests index 1, moves low to 2
    // and returns 2. An empty table gives 0.
    size_t low = 0, high = g_regionCount;
    while (low < high)
    {
        size_t mid = (low + high) / 2;
        if (g_regions[mid].base <= address)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// The region that contains address, or null. Caller holds the lock.
Region* Containing(const void* address)
{
    const char* a = static_cast<const char*>(address);
    size_t i = UpperBound(a);
    // No region starts at or below the address, so there is no entry i - 1 to look at.
    if (i == 0)
        return nullptr;
    Region& r = g_regions[i - 1];
    // The end is exclusive: a region at 0x1000 of size 0x2000 contains 0x2FFF but not 0x3000.
    return a < r.base + r.size ? &r : nullptr;
}

// Inserts a region at its sorted place; the caller holds the lock. False means the table could not
// grow and is unchanged, and the mapping at base is still the caller's to unmap.
bool AddRegion(char* base, size_t size, DWORD protect)
{
    if (g_regionCount == g_regionCapacity)
    {
        // The first table fills one page and later ones double. With 4096-byte pages and a 24-byte
        // Region that is 170 entries, then 340.
        size_t capacity = g_regionCapacity ? 2 * g_regionCapacity : PageSize() / sizeof(Region);
        void* grown =
            mmap(nullptr, capacity * sizeof(Region), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (grown == MAP_FAILED)
            return false;
        // The old entries must be copied before their pages are unmapped; on the first growth
        // there are none.
        if (g_regions)
        {
            memcpy(grown, g_regions, g_regionCount * sizeof(Region));
            munmap(g_regions, g_regionCapacity * sizeof(Region));
        }
        g_regions = static_cast<Region*>(grown);
        g_regionCapacity = capacity;
    }
    size_t i = UpperBound(base);
    // Opens a gap at i. Source and destination overlap, hence memmove, and the growth step above
    // guarantees room for one more entry.
    memmove(g_regions + i + 1, g_regions + i, (g_regionCount - i) * sizeof(Region));
    g_regions[i] = Region{ base, size, protect };
    ++g_regionCount;
    return true;
}

// Matches the whole value, so a protection combined with a modifier such as PAGE_GUARD is refused.
// On false prot is left untouched.
bool ToProt(DWORD protect, int& prot)
{
    switch (protect)
    {
    case PAGE_NOACCESS:
        prot = PROT_NONE;
        return true;
    case PAGE_READONLY:
        prot = PROT_READ;
        return true;
    case PAGE_READWRITE:
        prot = PROT_READ | PROT_WRITE;
        return true;
    case PAGE_EXECUTE:
        prot = PROT_EXEC;
        return true;
    case PAGE_EXECUTE_READ:
        prot = PROT_READ | PROT_EXEC;
        return true;
    case PAGE_EXECUTE_READWRITE:
        prot = PROT_READ | PROT_WRITE | PROT_EXEC;
        return true;
    default:
        return false;
    }
}

} // namespace

using namespace win32stub;

extern "C" {

// An address without MEM_RESERVE changes pages inside an existing region; other valid requests map
// a new one. MEM_COMMIT alone with a null address therefore reserves and commits in one step.
LPVOID WINAPI VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect)
{
    int prot = 0;
    bool reserve = (flAllocationType & MEM_RESERVE) != 0;
    bool commit = (flAllocationType & MEM_COMMIT) != 0;
    if (dwSize == 0 || (!reserve && !commit) || !ToProt(flProtect, prot))
    {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    size_t page = PageSize();
    // Rounding up adds as much as page - 1, which would wrap a size near the top of the range to a
    // tiny one.
    if (dwSize > ~size_t(0) - page)
    {
        SetError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }

    RegionsLock lock;
    if (lpAddress && !reserve)
    {
        // Commit pages of an existing reservation.
        char* first = reinterpret_cast<char*>(reinterpret_cast<size_t>(lpAddress) & ~(page - 1));
        char* last = static_cast<char*>(lpAddress) + dwSize;
        Region* region = Containing(first);
        if (!region || last > region->base + region->size)
        {
            SetError(ERROR_INVALID_ADDRESS);
            return nullptr;
        }
        // Covers each page the range touches. With 4096-byte pages, address 0x10800 and size
        // 0x1000 give first 0x10000, last 0x11800 and a length of 0x2000. Regions end on a page
        // boundary, so rounding up cannot pass the end once last fits.
        size_t length = (size_t(last - first) + page - 1) & ~(page - 1);
        if (mprotect(first, length, prot) != 0)
        {
            SetErrorFromErrno();
            return nullptr;
        }
        return first;
    }

    size_t size = (dwSize + page - 1) & ~(page - 1);
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    char* hint = nullptr;
    if (lpAddress)
    {
        hint = reinterpret_cast<char*>(reinterpret_cast<size_t>(lpAddress) & ~(page - 1));
        // Fails instead of replacing a mapping that is already there. Kernels that do not know the
        // flag treat the address as a mere hint, which is why the result is compared with hint
        // below.
        flags |= MAP_FIXED_NOREPLACE;
    }
    // Pages that are only reserved get no access, so touching them faults until a later commit
    // sets their protection.
    void* base = mmap(hint, size, commit ? prot : PROT_NONE, flags, -1, 0);
    if (base == MAP_FAILED || (hint && base != hint))
    {
        if (base != MAP_FAILED)
            munmap(base, size);
        SetError(hint ? ERROR_INVALID_ADDRESS : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (!AddRegion(static_cast<char*>(base), size, flProtect))
    {
        // Without a table entry VirtualFree could not find this mapping again, so it must not be
        // handed out.
        munmap(base, size);
        SetError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return base;
}

BOOL WINAPI VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType)
{
    RegionsLock lock;
    Region* region = lpAddress ? Containing(lpAddress) : nullptr;
    if (dwFreeType == MEM_RELEASE)
    {
        // Only the base address releases, and the size must be left to the system.
        if (dwSize != 0)
        {
            SetError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (!region || region->base != lpAddress)
        {
            SetError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        munmap(region->base, region->size);
        // The index is taken before the move, which overwrites the entry region points to. Closing
        // the gap keeps the table sorted for UpperBound.
        size_t i = size_t(region - g_regions);
        memmove(g_regions + i, g_regions + i + 1, (g_regionCount - i - 1) * sizeof(Region));
        --g_regionCount;
        return TRUE;
    }
    if (dwFreeType == MEM_DECOMMIT)
    {
        if (!region)
        {
            SetError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        size_t page = PageSize();
        char* first = reinterpret_cast<char*>(reinterpret_cast<size_t>(lpAddress) & ~(page - 1));
        char* last = dwSize == 0 ? region->base + region->size : static_cast<char*>(lpAddress) + dwSize;
        // Size 0 means everything up to the region's end and is accepted only with the exact base
        // address.
        if (last > region->base + region->size || (dwSize == 0 && lpAddress != region->base))
        {
            SetError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        size_t length = (size_t(last - first) + page - 1) & ~(page - 1);
        // Decommitted pages read as zeros when committed again, as on Windows.
        madvise(first, length, MADV_DONTNEED);
        // Access faults until VirtualAlloc commits the pages again. The region stays in the table,
        // so its addresses remain reserved.
        mprotect(first, length, PROT_NONE);
        return TRUE;
    }
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

SIZE_T WINAPI VirtualQuery(LPCVOID lpAddress, PMEMORY_BASIC_INFORMATION lpBuffer, SIZE_T dwLength)
{
    if (!lpBuffer || dwLength < sizeof(MEMORY_BASIC_INFORMATION))
    {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t page = PageSize();
    char* first = reinterpret_cast<char*>(reinterpret_cast<size_t>(lpAddress) & ~(page - 1));
    MEMORY_BASIC_INFORMATION info;
    memset(&info, 0, sizeof info);
    info.BaseAddress = first;
    {
        // This scope ends before dladdr and msync run, so the table lock is not held during those
        // calls.
        RegionsLock lock;
        if (Region* region = Containing(lpAddress))
        {
            info.AllocationBase = region->base;
            info.AllocationProtect = region->protect;
            // Counted from the queried page, not from the base: for a region at 0x10000 of size
            // 0x4000, address 0x11234 gives 0x3000 with 4096-byte pages.
            info.RegionSize = size_t(region->base + region->size - first);
            info.State = MEM_COMMIT;
            info.Protect = region->protect;
            info.Type = MEM_PRIVATE;
            memcpy(lpBuffer, &info, sizeof info);
            return sizeof info;
        }
    }
    // From here on the answer covers one page at a time. The msync call further down serves as a
    // probe: it fails when the page is not mapped.
    Dl_info module;
    if (lpAddress && dladdr(lpAddress, &module) != 0 && module.dli_fbase)
    {
        // Inside a loaded module: its base address is what Windows calls the module handle.
        info.AllocationBase = module.dli_fbase;
        info.AllocationProtect = PAGE_EXECUTE_READWRITE;
        info.RegionSize = page;
        info.State = MEM_COMMIT;
        info.Protect = PAGE_EXECUTE_READ;
        info.Type = MEM_IMAGE;
    }
    else if (msync(first, page, MS_ASYNC) == 0)
    {
        // Mapped memory that is not ours (heap, stack): its own allocation.
        info.AllocationBase = first;
        info.AllocationProtect = PAGE_READWRITE;
        info.RegionSize = page;
        info.State = MEM_COMMIT;
        info.Protect = PAGE_READWRITE;
        info.Type = MEM_PRIVATE;
    }
    else
    {
        info.RegionSize = page;
        info.State = MEM_FREE;
        info.Protect = PAGE_NOACCESS;
    }
    memcpy(lpBuffer, &info, sizeof info);
    return sizeof info;
}

} // extern "C"
