// The model loader (the one row of the model format table): the format's
// text encoding (first tokens "signature" "k7mdl_a") and its binary encoding
// (the bytes "k7mdl_b" first), read whole or as counts only, and written
// either way.
#pragma once

#include "rez/Model/LData_Model.h"
#include "rez/Model/LLoader_Model.h"

namespace rez {

class LLoader_Model_K7 : public LLoader_Model
{
public:
    enum ENCODING
    {
        ENCODING_NONE,
        ENCODING_TEXT,
        ENCODING_BINARY
    };

    // The signature test: which encoding the stream holds; the stream
    // position is the same afterwards.
    static ENCODING DetectEncoding(kor::IStream_Input& stream);

    bool LoadInfo(kor::IStream_Input& stream, LData_Model& model) override;
    bool Load(kor::IStream_Input& stream, LData_Model& model) override;
    // False, writing nothing, for a record that lacks an array its counts
    // call for (or, as text, holds a name with a quote); false too when the
    // stream refuses a write.
    bool Save(kor::IStream_Output& stream, LData_Model& model, const LOptions_Model& options) override;
    bool CanLoad(kor::IStream_Input& stream) override;
    bool CanSave(int kind) override;

private:
    bool Read(kor::IStream_Input& stream, LData_Model& model, bool infoOnly);
};

} // namespace rez
