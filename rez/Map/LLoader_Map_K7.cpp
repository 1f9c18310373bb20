// The map reader: block-syntax tokens, keys at the top level and inside brush
// blocks, every other token passed over (so an entity's block is never read
// as keys). Counts are checked before anything is allocated: a negative
// count, or more items than the text after it could hold (the rest of its
// brush block, for a brush's counts), is a corrupt file; blocks for slots
// that were never declared are passed over. What the reader builds is paid
// from a budget of the text's length, and a convex brush gets the planes its
// block holds, not the number it claims, so the work stays in proportion to
// the text however the counts are repeated.
#include "rez/Map/LLoader_Map_K7.h"

#include <new>
#include <optional>

#include "kor/Utils/UTextParser.h"
#include "rez/LTextReading.h"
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

// Every item takes at least a byte of the text that remains from its
// declaration on (the declaration's own tokens count: a count may end a file).
bool CountFits(int count, uint64_t textLeft)
{
    return count >= 0 && uint64_t(count) <= textLeft;
}

// Twelve tokens make a plane: normal, distance, axis u, axis v, texture,
// flags; so a plane takes at least twelve bytes of text, a brush, convex
// brush or entity at least one.
const int PLANE_TOKENS = 12;

// The planes a block holds, at most 'declared': a plane is there when the
// block has at least its first token (its missing numbers read as 0).
int CountPlanes(const UTextSpan& block, int declared)
{
    UTextParser p(block, UTextSyntax::Block());
    const int64_t wanted = int64_t(declared) * PLANE_TOKENS;
    int64_t tokens = 0;
    while (tokens < wanted && !p.AtEnd())
    {
        p.Skip();
        ++tokens;
    }
    return int((tokens + PLANE_TOKENS - 1) / PLANE_TOKENS);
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

// The reading of one map: the budget and the message for a corrupt file.
class MapReader
{
public:
    MapReader(UTextParser& parser, const kor::UString& name, LData_Map& map)
        : m_parser(parser), m_name(name), m_map(map), m_budget(uint64_t(parser.GetLength()))
    {}

    bool Read(bool infoOnly);

private:
    bool Corrupt()
    {
        ReportWarning(PREFIX, m_name, MESSAGE_CORRUPT);
        return false;
    }
    // False when the records cannot be built, with the message when that is
    // the budget's doing.
    template <class T, class N>
    bool Build(LTextDeclared<T, N>& declared)
    {
        const TEXT_BUILD built = declared.Build(m_budget);
        if (built == TEXT_BUILD_OVER_BUDGET)
            Corrupt();
        return built == TEXT_BUILD_OK;
    }
    bool ReadBrush(const UTextSpan& block, LData_Map::Brush& brush);

    UTextParser& m_parser;
    const kor::UString& m_name;
    LData_Map& m_map;
    LTextBudget m_budget;
};

// False for a corrupt brush (the message given).
bool MapReader::ReadBrush(const UTextSpan& block, LData_Map::Brush& brush)
{
    UTextParser p(block, UTextSyntax::Block());
    LTextDeclared<LData_Map::ConvexBrush, int> convexBrushes(brush.numConvexBrushes, brush.convexBrushes, 1);
    bool ok = true;
    while (ok && !p.AtEnd())
    {
        if (p.PeekIs("numConvexBrushes"))
        {
            const uint64_t left = TextLeft(p);
            p.Skip();
            const int count = p.NextInteger();
            if (!CountFits(count, left))
                ok = Corrupt();
            else
                convexBrushes.Declare(count);
        }
        else if (p.PeekIs("convexBrush"))
        {
            const uint64_t left = TextLeft(p);
            p.Skip();
            const int index = p.NextInteger();
            const int planes = p.NextInteger();
            if (!CountFits(planes, left))
            {
                ok = Corrupt();
                break;
            }
            const bool slot = index >= 0 && index < brush.numConvexBrushes;
            if (slot && !Build(convexBrushes))
                return false;
            if (planes == 0)
            {
                if (slot)
                    brush.convexBrushes[index].numPlanes = 0;
                continue; // the block is met as an ordinary token
            }
            const UTextSpan planesBlock = p.NextSpan();
            if (!slot)
                continue;
            LData_Map::ConvexBrush& convex = brush.convexBrushes[index];
            convex.planes = nullptr;
            convex.numPlanes = CountPlanes(planesBlock, planes);
            if (!convex.numPlanes)
                continue;
            if (!m_budget.Take(uint64_t(convex.numPlanes) * PLANE_TOKENS))
                return Corrupt();
            convex.planes = new (std::nothrow) LData_Map::Plane[size_t(convex.numPlanes)];
            if (!convex.planes || !ReadPlanes(planesBlock, convex))
                ok = Corrupt();
        }
        else
            p.Skip();
    }
    // As for the map's own records: a failed brush keeps those it can build,
    // without a second message.
    if (!ok)
    {
        convexBrushes.Build(m_budget);
        return false;
    }
    if (!Build(convexBrushes))
        return false;
    if (p.HasFailed())
        return Corrupt();
    return true;
}

bool MapReader::Read(bool infoOnly)
{
    UTextParser& p = m_parser;
    LTextDeclared<LData_Map::Brush, unsigned int> brushes(m_map.numBrushes, m_map.brushes, 1);
    LTextDeclared<LData_Map::Entity, unsigned int> entities(m_map.numEntities, m_map.entities, 1);
    bool ok = true;
    while (ok && !p.AtEnd())
    {
        if (p.PeekIs("version"))
        {
            p.Skip();
            if (!p.PeekIs("1"))
            {
                ReportWarning(PREFIX, m_name, MESSAGE_VERSION);
                ok = false;
                break;
            }
            p.Skip();
        }
        else if (p.PeekIs("numBrushes") || p.PeekIs("numEntities"))
        {
            const bool isBrushes = p.PeekIs("numBrushes");
            const uint64_t left = TextLeft(p);
            p.Skip();
            const int count = p.NextInteger();
            if (!CountFits(count, left))
                ok = Corrupt();
            else if (isBrushes)
                brushes.Declare(count);
            else
                entities.Declare(count);
        }
        else if (p.PeekIs("brush"))
        {
            p.Skip();
            const int index = p.NextInteger();
            const UTextSpan block = p.NextSpan();
            if (infoOnly || index < 0 || unsigned(index) >= m_map.numBrushes)
                continue;
            // A failed brush has given its message (a failed allocation none).
            ok = Build(brushes) && ReadBrush(block, m_map.brushes[index]);
        }
        else if (p.PeekIs("entity"))
        {
            // Only the index: the entity's block follows as an ordinary token.
            p.Skip(2);
        }
        else
            p.Skip();
    }
    // The records still pending are built at the end; a failed read keeps
    // those it can build, without a second message.
    if (!ok)
    {
        brushes.Build(m_budget);
        entities.Build(m_budget);
        return false;
    }
    if (!Build(brushes) || !Build(entities))
        return false;
    if (p.HasFailed())
        return Corrupt();
    return true;
}

} // namespace

bool LLoader_Map_K7::Read(kor::IStream_Input& stream, LData_Map& map, bool infoOnly)
{
    map.Clear();
    const kor::UString name = stream.GetName();
    if (!TextOpensWith(stream, "signature", "k7map"))
    {
        ReportWarning(PREFIX, name, MESSAGE_SIGNATURE);
        return false;
    }
    std::optional<UTextParser> parser;
    StartTextParser(stream, parser);
    const bool ok = MapReader(*parser, name, map).Read(infoOnly);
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
    return TextOpensWith(stream, "signature", "k7map");
}

bool LLoader_Map_K7::CanSave(int kind)
{
    return kind == 0;
}

} // namespace rez
