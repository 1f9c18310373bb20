// Fuzz target: the model loader's LoadInfo on arbitrary bytes (text or binary),
// as given and with the binary arrays' CRCs repaired.
#include "FuzzModelLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::FuzzModelLoader<true>(data, size);
    return 0;
}
