// The map formats (keys, names, extensions and loaders in one table), the
// map loader registry filled from it and its lookups.
#pragma once

#include "rez/Map/LLoader_Map.h"

namespace rez {

// Keys of the map registry; the table lists the formats in key order.
enum MAP_LOADER_KEY
{
    MAP_LOADER_K7 = 0
};

// The map formats in probe order.
extern const LFormatTable<LLoader_Map> g_mapFormats;

extern LRegistry<LLoader_Map> g_mapRegistry;

// The first registered map loader whose CanLoad accepts the stream, or null.
inline LLoader_Map* FindMapLoader(kor::IStream_Input& stream)
{
    return FindLoader(g_mapRegistry, stream);
}

} // namespace rez
