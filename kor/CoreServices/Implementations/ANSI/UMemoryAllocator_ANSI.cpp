// UMemoryAllocator_ANSI: malloc and free; a failed malloc is reported once on
// channel 7 in the same words as the Windows allocator.
#include "kor/CoreServices/Implementations/ANSI/UMemoryAllocator_ANSI.h"
#include "kor/CoreServices/Interfaces/ICoreServices.h"
#include "kor/CoreServices/Interfaces/ULogMessage.h"

#include <cstdlib>

namespace kor {

void* UMemoryAllocator_ANSI::Allocate(unsigned int size, const char* location)
{
    void* block = malloc(size);
    if (!block)
    {
        ULogMessage message(g_getCoreServices().GetLog(7), "memory allocation of ");
        message << size << " bytes from location \"" << location << "\" failed";
    }
    return block;
}

void UMemoryAllocator_ANSI::Release(void* pointer, const char*)
{
    free(pointer);
}

} // namespace kor
