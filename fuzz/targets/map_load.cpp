// Fuzz target: the map loader's LoadInfo and Load on arbitrary text; a map
// read in full has every brush, convex brush and plane its counts declare.
#include <cstddef>
#include <cstdint>

#include "kor/Utils/UStream_Memory.h"
#include "rez/Map/LLoader_Map_K7.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static rez::LLoader_Map_K7 loader;
    {
        kor::UStream_MemoryInput stream(size ? data : nullptr, size);
        rez::LData_Map info;
        loader.LoadInfo(stream, info);
    }
    kor::UStream_MemoryInput stream(size ? data : nullptr, size);
    rez::LData_Map map;
    if (!loader.Load(stream, map))
        return 0;
    if ((map.numBrushes && !map.brushes) || (map.numEntities && !map.entities))
        __builtin_trap();
    unsigned sum = 0;
    for (unsigned i = 0; i < map.numBrushes; ++i)
    {
        const rez::LData_Map::Brush& b = map.brushes[i];
        if (b.numConvexBrushes && !b.convexBrushes)
            __builtin_trap();
        for (int j = 0; j < b.numConvexBrushes; ++j)
            for (int k = 0; k < b.convexBrushes[j].numPlanes; ++k)
                sum += unsigned(b.convexBrushes[j].planes[k].flags) +
                       unsigned(b.convexBrushes[j].planes[k].texture.Length());
    }
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
