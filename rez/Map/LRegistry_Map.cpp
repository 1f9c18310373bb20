// The map formats, one row each, in probe order (which follows the keys);
// a new format is one row here and its loader. The format has no file name
// extension of its own: files are told by their first tokens.
#include "rez/Map/LRegistry_Map.h"

#include "rez/Map/LLoader_Map_K7.h"

namespace rez {

namespace {

constexpr LFormatRow<LLoader_Map> kMapRows[] = {
    { MAP_LOADER_K7, "MAP", "", CreateLoader<LLoader_Map, LLoader_Map_K7> },
};

} // namespace

constinit const LFormatTable<LLoader_Map> g_mapFormats = { kMapRows, int(sizeof kMapRows / sizeof *kMapRows) };

} // namespace rez
