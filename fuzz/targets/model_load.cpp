// Fuzz target: the model loader's Load on arbitrary bytes (text or binary),
// as given and with the binary arrays' CRCs repaired.
#include "FuzzModelLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::FuzzModelLoader<false>(data, size);
    return 0;
}
