// The map reader: block-syntax tokens, keys at the top level and inside brush
// blocks, every other token passed over (so an entity's block is never read
// as keys). Counts are checked before anything is allocated: a negative
// count, or more items than the rest of the text could hold, is a corrupt
// file; blocks for slots that were never declared are passed over.
#include "rez/Map/LLoader_Map_K7.h"

#include <new>

#include "kor/Utils/UTextParser.h"
#include "kor/Utils/USize.h"
#include "rez/LWarning.h"

namespace rez {

namespace {

// Turns a block-syntax text into the brushes of a map record. LoadInfo and Load both go through
// Read, which checks the signature, clears the record and walks the top-level keys; brush blocks
// go to ReadBrush, and their plane lists to ReadPlanes. A count key sizes an array before the
// blocks that index into it, so counts must precede their blocks. The helpers report failure only
// through their result, and Read writes the warning with the stream's name.
const char* const PREFIX = "Can't handle file \"";
const char* const MESSAGE_SIGNATURE = "\". Wrong file signature.";
const char* const MESSAGE_VERSION = "\". Wrong file version information.";
const char* const MESSAGE_CORRUPT = "\". Some data is missing or corrupt.";

using kor::UTextParser;
using kor::UTextSpan;
using kor::UTextSyntax;

// Every item takes at least a byte of the text.
bool CountFits(int count, uint64_t textLength)
{
    // The bound is inclusive: with a text length of 500, a count of 500 passes and 501 does not.
    return count >= 0 && uint64_t(count) <= textLength;
}

// Expects convex.planes to hold numPlanes elements already. Each plane takes ten floats, a texture
// name and an integer, in that order; read failures are collected by the parser and tested once
// after the loop.
bool ReadPlanes(const UTextSpan& block, LData_Map::ConvexBrush& convex)
{
    UTextParser p(block, UTextSyntax::Block());
    for (int i = 0; i < convex.numPlanes; ++i)
    {
        LData_Map::Plane& plane = convex.planes[i];
        p.NextThreeFloats(plane.normal);
        plane.distance = p.NextFloat();
        p.NextThreeFloats(plane.axisU);
        p.NextThreeFloats(plane.axisV);
        plane.fixed[0] = 0.0f;
        plane.fixed[1] = 0.0f;
        plane.fixed[2] = 1.0f;
        p.NextText(plane.texture);
        plane.flags = p.NextInteger();
    }
    return !p.HasFailed();
}

// False for a corrupt brush (the message is the caller's).
bool ReadBrush(const UTextSpan& block, LData_Map::Brush& brush, uint64_t textLength)
{
    UTextParser p(block, UTextSyntax::Block());
    while (!p.AtEnd())
    {
        if (p.PeekIs("numConvexBrushes"))
        {
            p.Skip();
            const int count = p.NextInteger();
            if (!CountFits(count, textLength))
                return false;
            brush.numConvexBrushes = count;
            // A repeated count drops the convex brushes read so far; the old array is destroyed
            // before the new one is requested.
            brush.convexBrushes = nullptr;
            if (count && !(brush.convexBrushes = new (std::nothrow) LData_Map::ConvexBrush[size_t(count)]))
                return false;
        }
        else if (p.PeekIs("convexBrush"))
        {
            p.Skip();
            const int index = p.NextInteger();
            const int planes = p.NextInteger();
            if (planes < 0 || !CountFits(planes, textLength))
                return false;
            // With two declared convex brushes, indices 0 and 1 have a slot, while -1 and 2 do
            // not.
            const bool slot = index >= 0 && index < brush.numConvexBrushes && brush.convexBrushes;
            if (planes == 0)
            {
                if (slot)
                    brush.convexBrushes[index].numPlanes = 0;
                continue; // the block is met as an ordinary token
            }
            // Taken before the slot test, so the parser stands behind the block whether or not it
            // is used.
            const UTextSpan planesBlock = p.NextSpan();
            if (!slot)
                continue;
            LData_Map::ConvexBrush& convex = brush.convexBrushes[index];
            convex.numPlanes = planes;
            // A second block for the same index replaces the planes of the first, whose array the
            // owning pointer destroys.
            convex.planes = new (std::nothrow) LData_Map::Plane[size_t(planes)];
            if (!convex.planes || !ReadPlanes(planesBlock, convex))
                return false;
        }
        else
            p.Skip();
    }
    return !p.HasFailed();
}

// Shared by CanLoad and Read, so probing and loading apply the same test. The position is not
// restored here, so CanLoad's promise to leave it unchanged rests on the parser.
bool SignatureMatches(kor::IStream_Input& stream)
{
    UTextParser parser(&stream, UTextSyntax::Block());
    if (!parser.PeekIs("signature"))
        return false;
    parser.Skip();
    return parser.PeekIs("k7map");
}

} // namespace

// On failure the record keeps whatever was filled in up to that point, because it is cleared only
// at the start.
bool LLoader_Map_K7::Read(kor::IStream_Input& stream, LData_Map& map, bool infoOnly)
{
    map.Clear();
    const kor::UString name = stream.GetName();
    if (!SignatureMatches(stream))
    {
        ReportWarning(PREFIX, name, MESSAGE_SIGNATURE);
        return false;
    }
    UTextParser p(&stream, UTextSyntax::Block());
    const uint64_t textLength = uint64_t(p.GetLength());
    bool ok = true;
    while (ok && !p.AtEnd())
    {
        if (p.PeekIs("version"))
        {
            p.Skip();
            if (!p.PeekIs("1"))
            {
                ReportWarning(PREFIX, name, MESSAGE_VERSION);
                ok = false;
                break;
            }
            p.Skip();
        }
        else if (p.PeekIs("numBrushes") || p.PeekIs("numEntities"))
        {
            // Remembered before Skip moves the parser off the key.
            const bool brushes = p.PeekIs("numBrushes");
            p.Skip();
            const int count = p.NextInteger();
            if (!CountFits(count, textLength))
            {
                ReportWarning(PREFIX, name, MESSAGE_CORRUPT);
                ok = false;
                break;
            }
            if (brushes)
            {
                map.numBrushes = unsigned(count);
                map.brushes = nullptr;
                // Runs for an info load too, which therefore gets default-built elements. A failed
                // allocation ends the loop without a warning.
                if (count && !(map.brushes = new (std::nothrow) LData_Map::Brush[size_t(count)]))
                    ok = false;
            }
            else
            {
                map.numEntities = unsigned(count);
                map.entities = nullptr;
                if (count && !(map.entities = new (std::nothrow) LData_Map::Entity[size_t(count)]))
                    ok = false;
            }
        }
        else if (p.PeekIs("brush"))
        {
            p.Skip();
            const int index = p.NextInteger();
            // The whole block is taken as one span, so keys inside it do not reach this loop even
            // when the brush is passed over.
            const UTextSpan block = p.NextSpan();
            // numBrushes stays 0 until its key is met, so a brush placed before it is passed over.
            if (infoOnly || index < 0 || unsigned(index) >= map.numBrushes || !map.brushes)
                continue;
            if (!ReadBrush(block, map.brushes[index], textLength))
            {
                ReportWarning(PREFIX, name, MESSAGE_CORRUPT);
                ok = false;
            }
        }
        else if (p.PeekIs("entity"))
        {
            // Only the index: the entity's block follows as an ordinary token.
            p.Skip(2);
        }
        else
            p.Skip();
    }
    // Testing ok first keeps a failure that was already reported from producing a second warning.
    if (ok && p.HasFailed())
    {
        ReportWarning(PREFIX, name, MESSAGE_CORRUPT);
        ok = false;
    }
    map.kind = 0;
    return ok;
}

bool LLoader_Map_K7::LoadInfo(kor::IStream_Input& stream, LData_Map& map)
{
    return Read(stream, map, true);
}

bool LLoader_Map_K7::Load(kor::IStream_Input& stream, LData_Map& map)
{
    return Read(stream, map, false);
}

bool LLoader_Map_K7::Save(kor::IStream_Output&, LData_Map&, const LOptions_Map&)
{
    return false;
}

bool LLoader_Map_K7::CanLoad(kor::IStream_Input& stream)
{
    return SignatureMatches(stream);
}

bool LLoader_Map_K7::CanSave(int kind)
{
    return kind == 0;
}

} // namespace rez
