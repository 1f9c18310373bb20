// The map record: brushes made of convex brushes, each bounded by planes with
// their surface data, and entities with key/value attributes.
#pragma once

#include "kor/Utils/UArray.h"
#include "kor/Utils/UBaseString.h"
#include "rez/LData.h"
#include "rez/LOwned.h"

namespace rez {

class LData_Map : public LData
{
public:
    class Plane
    {
    public:
        Plane();

        float normal[3];
        float distance;
        float axisU[3];
        float axisV[3];
        // Not carried by the format: the reader sets 0, 0, 1.
        float fixed[3];
        kor::UString texture;
        int flags;
    };

    class ConvexBrush
    {
    public:
        ConvexBrush() : numPlanes(0) {}

        int numPlanes;
        LOwnedArray<Plane> planes;
    };

    class Brush
    {
    public:
        Brush() : numConvexBrushes(0) {}

        int numConvexBrushes;
        LOwnedArray<ConvexBrush> convexBrushes;
    };

    class EntityAttribute
    {
    public:
        kor::UString key;
        kor::UString value;
    };

    class Entity
    {
    public:
        kor::UArray<EntityAttribute> attributes;
    };

    LData_Map();

    // Back to an empty record.
    void Clear();

    int kind;
    unsigned int numBrushes;
    unsigned int numEntities;
    LOwnedArray<Brush> brushes;
    LOwnedArray<Entity> entities;
};

// Save options of the map kind; maps are never written.
class LOptions_Map
{};

} // namespace rez
