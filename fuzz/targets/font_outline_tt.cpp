// Fuzz target: a TrueType font through the shared face, every glyph decoded.
#include "FuzzFontFace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::FuzzFontFace(data, size, 0x00010000u);
    return 0;
}
