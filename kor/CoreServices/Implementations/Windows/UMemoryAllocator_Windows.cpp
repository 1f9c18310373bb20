// UMemoryAllocator_Windows: VirtualAlloc (commit, read-write) and VirtualFree
// (release); each failure is reported once on channel 7.
#include "kor/CoreServices/Implementations/Windows/UMemoryAllocator_Windows.h"
#include "kor/CoreServices/Interfaces/ICoreServices.h"
#include "kor/CoreServices/Interfaces/ULogMessage.h"

#include <windows.h>

namespace kor {
namespace platform_windows {

void* UMemoryAllocator_Windows::Allocate(unsigned int size, const char* location)
{
    // With a null address, MEM_COMMIT also reserves the range, and the size rounds up to whole
    // pages: 5000 bytes take 8192 with 4 KB pages. A size of 0 fails.
    void* block = VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE);
    if (!block)
    {
        ULogMessage message(g_getCoreServices().GetLog(7), "memory allocation of ");
        message << size << " bytes from location \"" << location << "\" failed";
    }
    return block;
}

void UMemoryAllocator_Windows::Release(void* pointer, const char* location)
{
    // MEM_RELEASE requires size 0 and the exact base address Allocate returned; an address inside
    // the block makes the call fail.
    if (!VirtualFree(pointer, 0, MEM_RELEASE))
    {
        ULogMessage message(g_getCoreServices().GetLog(7), "memory release from location \"");
        message << location << "\" failed";
    }
}

} // namespace platform_windows
} // namespace kor
