// The model formats (keys, names, extensions and loaders in one table), the
// model loader registry filled from it and its lookups.
#pragma once

#include "rez/Model/LLoader_Model.h"

namespace rez {

// Keys of the model registry; the table lists the formats in key order.
enum MODEL_LOADER_KEY
{
    MODEL_LOADER_K7 = 0
};

// The model formats in probe order.
extern const LFormatTable<LLoader_Model> g_modelFormats;

extern LRegistry<LLoader_Model> g_modelRegistry;

// The first registered model loader whose CanLoad accepts the stream, or null.
inline LLoader_Model* FindModelLoader(kor::IStream_Input& stream)
{
    return FindLoader(g_modelRegistry, stream);
}

} // namespace rez
