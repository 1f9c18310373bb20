// The working arrays of glyph decoding (points, segments, contour marks) are
// kor::UBuffer: they keep their storage from glyph to glyph, so decoding
// allocates only the arrays of the outline it hands out. This file adds the
// record that marks a contour in them.
#pragma once

#include <cstddef>

#include "kor/Utils/UBuffer.h"

namespace rez {

// A contour being collected: its segments are [first, first + num) of the
// segment scratch.
struct LContourMark
{
    size_t first;
    size_t num;
};

} // namespace rez
