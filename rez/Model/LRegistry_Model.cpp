// The model formats, one row each, in probe order (which follows the keys);
// a new format is one row here and its loader. The format has no file name
// extension of its own: files are told by their first tokens.
#include "rez/Model/LRegistry_Model.h"

#include "rez/Model/LLoader_Model_K7.h"

namespace rez {

namespace {

constexpr LFormatRow<LLoader_Model> kModelRows[] = {
    { MODEL_LOADER_K7, "MODEL", "", CreateLoader<LLoader_Model, LLoader_Model_K7> },
};

} // namespace

constinit const LFormatTable<LLoader_Model> g_modelFormats = { kModelRows,
                                                               int(sizeof kModelRows / sizeof *kModelRows) };

} // namespace rez
