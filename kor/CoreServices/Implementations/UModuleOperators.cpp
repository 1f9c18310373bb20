// The module's global allocation operators: every new and delete of a
// loadable module goes to the pool of the current core services object, and
// new answers null instead of throwing. This file is linked only into
// loadable modules, whole and with its symbols kept local to the module, so
// that it serves that module alone (see the kor_module_operators target).
#include "kor/CoreServices/Interfaces/ICoreServices.h"

#include <cstddef>
#include <new>

namespace {

void* PoolAllocate(std::size_t size, const char* location)
{
    // The pool takes 32-bit sizes; larger requests cannot be served.
    if (size > 0xffffffffu)
        return nullptr;
    return kor::g_getCoreServices().GetMemoryPool().Allocate((unsigned int)size, location);
}

void PoolRelease(void* pointer, const char* location)
{
    kor::g_getCoreServices().GetMemoryPool().Release(pointer, location);
}

const char* const NEW_LOCATION = "global operator new";
const char* const NEW_ARRAY_LOCATION = "global operator new[]";
const char* const DELETE_LOCATION = "global operator delete";
const char* const DELETE_ARRAY_LOCATION = "global operator delete[]";

} // namespace

void* operator new(std::size_t size)
{
    return PoolAllocate(size, NEW_LOCATION);
}
void* operator new[](std::size_t size)
{
    return PoolAllocate(size, NEW_ARRAY_LOCATION);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return PoolAllocate(size, NEW_LOCATION);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return PoolAllocate(size, NEW_ARRAY_LOCATION);
}

void operator delete(void* pointer) noexcept
{
    PoolRelease(pointer, DELETE_LOCATION);
}
void operator delete[](void* pointer) noexcept
{
    PoolRelease(pointer, DELETE_ARRAY_LOCATION);
}
void operator delete(void* pointer, std::size_t) noexcept
{
    PoolRelease(pointer, DELETE_LOCATION);
}
void operator delete[](void* pointer, std::size_t) noexcept
{
    PoolRelease(pointer, DELETE_ARRAY_LOCATION);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    PoolRelease(pointer, DELETE_LOCATION);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    PoolRelease(pointer, DELETE_ARRAY_LOCATION);
}
