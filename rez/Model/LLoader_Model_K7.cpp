// The model loader's operations: the signature test, then the reader of the
// encoding found; every read starts from an empty record.
#include "rez/Model/LLoader_Model_K7.h"

#include <cstring>

#include "kor/Utils/UStream_Steps.h"
#include "rez/LTextReading.h"
#include "rez/LWarning.h"
#include "rez/Model/LModel_Format.h"

namespace rez {

// The binary test comes first and needs all seven bytes, so a shorter stream goes straight on to
// the text test. Both tests only peek: the reader picked afterwards starts at the signature itself
// and has to step over it.
LLoader_Model_K7::ENCODING LLoader_Model_K7::DetectEncoding(kor::IStream_Input& stream)
{
    char bytes[7];
    const uint64_t got = kor::PeekBytes(stream, bytes, 7);
    if (got == 7 && std::memcmp(bytes, MODEL_BINARY_SIGNATURE, 7) == 0)
        return ENCODING_BINARY;
    return TextOpensWith(stream, "signature", "k7mdl_a") ? ENCODING_TEXT : ENCODING_NONE;
}

bool LLoader_Model_K7::Read(kor::IStream_Input& stream, LData_Model& model, bool infoOnly)
{
    model.Clear();
    const ENCODING encoding = DetectEncoding(stream);
    if (encoding == ENCODING_NONE)
    {
        ReportWarning("Can't handle file \"", stream.GetName(), MODEL_MESSAGE_SIGNATURE);
        return false;
    }
    const bool ok =
        encoding == ENCODING_BINARY ? ReadModelBinary(stream, model, infoOnly) : ReadModelText(stream, model, infoOnly);
    // Set after a failed read too, from the bone count the reader got as far as storing: a binary
    // file with 2 bones that fails in its meshes ends with kind 1, one that fails before its bone
    // count with kind 0.
    model.kind = model.numBones != 0 ? 1 : 0;
    return ok;
}

bool LLoader_Model_K7::LoadInfo(kor::IStream_Input& stream, LData_Model& model)
{
    return Read(stream, model, true);
}

bool LLoader_Model_K7::Load(kor::IStream_Input& stream, LData_Model& model)
{
    return Read(stream, model, false);
}

bool LLoader_Model_K7::Save(kor::IStream_Output& stream, LData_Model& model, const LOptions_Model& options)
{
    return options.asText ? WriteModelText(stream, model) : WriteModelBinary(stream, model);
}

bool LLoader_Model_K7::CanLoad(kor::IStream_Input& stream)
{
    return DetectEncoding(stream) != ENCODING_NONE;
}

bool LLoader_Model_K7::CanSave(int kind)
{
    return kind == 0 || kind == 1;
}

} // namespace rez
