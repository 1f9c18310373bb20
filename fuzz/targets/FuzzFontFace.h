// The shared fuzz driver over the font face: the input is opened as a font
// whose sfnt version is forced to the target's outline kind (so mutations
// stay on that decoder's path), every glyph's outline is decoded, copied
// and read end to end, every glyph measured, and the character map
// asked for a spread of codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kor/Utils/UStream_Memory.h"
#include "rez/Font/LFont_OTF_Face.h"
#include "rez/Font/LLoader_Font_OTF.h"

namespace fuzzsupport {

inline void TouchOutline(const rez::GlyphOutline& o)
{
    double sum = o.xMin + o.yMin + o.xMax + o.yMax;
    if (!(o.xMax > o.xMin) || !(o.yMax > o.yMin))
        __builtin_trap();
    for (int i = 0; i < o.contourNum; ++i)
    {
        const rez::GlyphContour& c = o.contours[i];
        if (c.segmentNum <= 0)
            __builtin_trap();
        for (int s = 0; s < c.segmentNum; ++s)
            sum += c.degree == 2 ? c.quadratics[s].p[2][0] + c.quadratics[s].p[0][1]
                                 : c.cubics[s].p[3][0] + c.cubics[s].p[0][1];
    }
    volatile double sink = sum;
    (void)sink;
}

inline void FuzzFontFace(const uint8_t* data, size_t size, uint32_t sfntVersion)
{
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= 4)
    {
        bytes[0] = uint8_t(sfntVersion >> 24);
        bytes[1] = uint8_t(sfntVersion >> 16);
        bytes[2] = uint8_t(sfntVersion >> 8);
        bytes[3] = uint8_t(sfntVersion);
    }
    kor::UStream_MemoryInput stream(bytes.data(), bytes.size());
    static rez::LLoader_Font_OTF loader;
    loader.CanLoad(stream);
    if (stream.GetPosition() != 0)
        __builtin_trap();
    rez::LFont_OTF_Face face;
    if (!face.Open(stream))
        return;
    for (unsigned code = 0; code < 0x10000; code += 97)
        if (face.GetGlyphIndex(code) >= face.GetGlyphNum() && face.GetGlyphIndex(code) != 0)
            __builtin_trap();
    if (!face.ReadOutlines(true))
        return;
    face.ReadMetrics();
    for (unsigned g = 0; g < face.GetGlyphNum(); ++g)
    {
        rez::GlyphOutline outline;
        face.GetGlyphOutline(g, face.GetUnitsPerEm(), outline);
        TouchOutline(outline);
        const rez::GlyphOutline copy(outline);
        TouchOutline(copy);
        int box[4];
        face.MeasureGlyph(g, 32, box);
        if (box[2] <= box[0] || box[3] <= box[1])
            __builtin_trap();
        int advance, bearing;
        face.GetHorizontalMetrics(g, advance, bearing);
        face.GetVerticalMetrics(g, advance, bearing);
    }
}

} // namespace fuzzsupport
