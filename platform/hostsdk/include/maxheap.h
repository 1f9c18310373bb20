// Heap operators of the host: classes derived from MaxHeapOperators are allocated and freed
// by the host's heap, whichever module creates or deletes them.
#pragma once

#include "maxtypes.h"

class HOSTSDK_API MaxHeapOperators
{
public:
    // A failed allocation answers null (never throws); with a noexcept operator new the
    // compiler skips the constructor on null.
    static void* operator new(std::size_t size) noexcept;
    static void* operator new[](std::size_t size) noexcept;
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* p) noexcept;
    static void operator delete[](void* p) noexcept;
    static void operator delete(void*, void*) noexcept {}
};
