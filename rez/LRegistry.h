// The registry pattern shared by all resource kinds: one table per kind,
// keyed by a small integer, iterated in insertion order (the probe order).
#pragma once

#include "kor/Utils/UTable.h"

namespace rez {

template <class Loader>
struct LRegistryEntry
{
    Loader* loader; // null ends a fill list
    int key;
};

template <class Loader>
using LRegistry = kor::UTable<int, Loader*>;

// Inserts each (loader, key) pair in list order; a key already present has
// its value replaced.
template <class Loader>
void FillRegistry(LRegistry<Loader>& registry, const LRegistryEntry<Loader>* list)
{
    for (; list->loader; ++list)
    {
        if (!registry.Insert(list->key, list->loader))
        {
            Loader** slot = registry.Find(list->key);
            delete *slot;
            *slot = list->loader;
        }
    }
}

// The value stored under a key, or null.
template <class Loader>
Loader* FindInRegistry(LRegistry<Loader>& registry, int key)
{
    Loader** slot = registry.Find(key);
    return slot ? *slot : nullptr;
}

// Destroys every loader in insertion order, then releases the table storage.
template <class Loader>
void EmptyRegistry(LRegistry<Loader>& registry)
{
    for (int i = 0; i < registry.Num(); ++i)
    {
        Loader*& loader = registry.ValueAt(i);
        delete loader;
        loader = nullptr;
    }
    registry.Empty();
}

} // namespace rez
