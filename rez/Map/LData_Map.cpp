// Construction of the map record's parts.
#include "rez/Map/LData_Map.h"

namespace rez {

LData_Map::Plane::Plane()
    : normal{ 0, 0, 0 }, distance(0), axisU{ 0, 0, 0 }, axisV{ 0, 0, 0 }, fixed{ 0, 0, 1 }, flags(0)
{}

LData_Map::LData_Map() : kind(0), numBrushes(0), numEntities(0)
{}

void LData_Map::Clear()
{
    kind = 0;
    numBrushes = 0;
    numEntities = 0;
    brushes = nullptr;
    entities = nullptr;
}

} // namespace rez
