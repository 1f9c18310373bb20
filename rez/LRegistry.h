// The registry pattern shared by all resource kinds. Each kind describes its
// formats in one constant table of rows (key, name, extensions, factory);
// the kind's registry, a table keyed by the row's key and iterated in
// insertion order (the probe order), is filled from those rows at module
// start, and the rez tool reads its names and extensions from the same rows.
#pragma once

#include <new>

#include "kor/Utils/UTable.h"

namespace rez {

template <class Loader>
using LRegistry = kor::UTable<int, Loader*>;

// One format of a kind. The key is part of the library's interface (callers
// look loaders up by it), so a row keeps its key when rows are added.
template <class Loader>
struct LFormatRow
{
    int key;
    // The format's name as the rez tool prints it.
    const char* name;
    // File name extensions, lower case, separated by single spaces; the
    // first one is the usual one.
    const char* extensions;
    // Makes the registered instance; null when the allocation fails.
    Loader* (*create)();
};

// The rows of one kind, in probe order. Both members are constants, so a
// table is ready before any dynamic initialisation runs.
template <class Loader>
struct LFormatTable
{
    const LFormatRow<Loader>* rows;
    int count;

    const LFormatRow<Loader>* begin() const { return rows; }
    const LFormatRow<Loader>* end() const { return rows + count; }
};

// The factory of a row: the concrete loader made without throwing.
template <class Loader, class Concrete>
Loader* CreateLoader()
{
    return new (std::nothrow) Concrete;
}

// Makes each row's loader and inserts it under the row's key, in row order;
// a key already present has its loader replaced. A row whose loader cannot
// be made is left out and the rows after it are still filled, so a failed
// allocation costs that one format and leaks nothing.
template <class Loader>
void FillRegistry(LRegistry<Loader>& registry, const LFormatTable<Loader>& table)
{
    for (const LFormatRow<Loader>& row : table)
    {
        Loader* loader = row.create();
        if (!loader)
            continue;
        if (!registry.Insert(row.key, loader))
        {
            Loader** slot = registry.Find(row.key);
            delete *slot;
            *slot = loader;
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

// The row whose registered loader is this one, or null.
template <class Loader>
const LFormatRow<Loader>* FindFormatOfLoader(const LFormatTable<Loader>& table, LRegistry<Loader>& registry,
                                             const Loader* loader)
{
    if (!loader)
        return nullptr;
    for (const LFormatRow<Loader>& row : table)
        if (FindInRegistry(registry, row.key) == loader)
            return &row;
    return nullptr;
}

// True when the extension (without its dot, in lower case, as the rows
// list them) is one of the row's.
bool FormatHasExtension(const char* extensions, const char* extension);

// The first row that lists the extension, or null.
template <class Loader>
const LFormatRow<Loader>* FindFormatOfExtension(const LFormatTable<Loader>& table, const char* extension)
{
    for (const LFormatRow<Loader>& row : table)
        if (FormatHasExtension(row.extensions, extension))
            return &row;
    return nullptr;
}

} // namespace rez
