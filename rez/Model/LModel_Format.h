// The model format's two encodings, as the model loader uses them: the binary
// reader and writer (little-endian, every per-vertex and per-triangle array
// followed by its CRC-32) and the text reader and writer (block syntax). The
// readers report bad data on the warning channel and answer false; the
// writers answer false for a record they cannot write, before writing.
#pragma once

#include "kor/Utils/IStream.h"
#include "rez/Model/LData_Model.h"

namespace rez {

// The seven signature bytes that open a binary model.
extern const char MODEL_BINARY_SIGNATURE[7];

// Message ends, after "Can't handle file \"" and the stream name.
extern const char* const MODEL_MESSAGE_SIGNATURE;
extern const char* const MODEL_MESSAGE_VERSION;
extern const char* const MODEL_MESSAGE_CORRUPT;

// Binary: the whole model, or (infoOnly) its counts, with every other field
// stepped over as the layout lays it out.
bool ReadModelBinary(kor::IStream_Input& stream, LData_Model& model, bool infoOnly);
bool WriteModelBinary(kor::IStream_Output& stream, const LData_Model& model);

// Text: the whole model, or (infoOnly) the counts of bones and meshes.
bool ReadModelText(kor::IStream_Input& stream, LData_Model& model, bool infoOnly);
bool WriteModelText(kor::IStream_Output& stream, const LData_Model& model);

// True when every array the record's counts call for is there (writers
// refuse records that would be written with holes).
bool ModelIsComplete(const LData_Model& model);

} // namespace rez
