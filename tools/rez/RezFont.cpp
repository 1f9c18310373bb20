// The font subcommands of the rez tool: "outline" prints a font's summary and
// the outline of each character asked for (segments with their control
// points, in pixels at --size, font units by default), through the same face
// that the font loader uses.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "RezCommon.h"
#include "rez/Font/LFont_OTF_Face.h"
#include "rez/Font/LLoader_Font_OTF.h"

namespace reztool {

namespace {

// One requested glyph, filled by ParseChar and resolved to a glyph index in OutlineFont. The value
// is at most 0xFFFF in either form, but a glyph index is not yet checked against the font's glyph
// count.
struct CharRequest
{
    bool byGlyph; // "#N": a glyph index rather than a character
    unsigned value;
};

// One UTF-8 character of the BMP making up the whole text.
bool DecodeOneUtf8(const char* text, unsigned& code)
{
    bool more = false;
    const size_t n = DecodeUtf8(reinterpret_cast<const unsigned char*>(text), strlen(text), code, more);
    // The length is tested first, since text[n] means something only after a whole sequence. The
    // terminator must follow at once: "é" (C3 A9) gives n = 2 and passes, while "ab" gives n = 1
    // with 'b' next and fails.
    return n != 0 && text[n] == 0 && code != 0 && code <= 0xFFFF;
}

// Tries the spellings in order: U+HEX, #INDEX, then a literal character. 'out' is written only on
// success. "U" and "#" alone fall through to the last form and stand for themselves.
bool ParseChar(const char* text, CharRequest& out)
{
    char* end = nullptr;
    if ((text[0] == 'U' || text[0] == 'u') && text[1] == '+' && text[2])
    {
        const unsigned long v = strtoul(text + 2, &end, 16);
        // strtoul takes a sign of its own, so without the last two tests "U++41" would pass as
        // U+0041. Text without hex digits leaves 'end' on its first character and fails too.
        if (*end || v > 0xFFFF || text[2] == '-' || text[2] == '+')
            return false;
        out = CharRequest{ false, unsigned(v) };
        return true;
    }
    if (text[0] == '#' && text[1] >= '0' && text[1] <= '9')
    {
        const unsigned long v = strtoul(text + 1, &end, 10);
        if (*end || v > 0xFFFF)
            return false;
        out = CharRequest{ true, unsigned(v) };
        return true;
    }
    unsigned code = 0;
    if (!text[0] || !DecodeOneUtf8(text, code))
        return false;
    out = CharRequest{ false, code };
    return true;
}

// %.4f without a minus sign on zero.
double Tidy(double v)
{
    // Negative zero compares equal to zero, so it is replaced by the positive one.
    return v == 0 ? 0.0 : v;
}

void PrintPoint(const double p[2])
{
    printf(" %.4f,%.4f", Tidy(p[0]), Tidy(p[1]));
}

void PrintOutline(const rez::GlyphOutline& outline)
{
    for (int i = 0; i < outline.contourNum; ++i)
    {
        const rez::GlyphContour& c = outline.contours[i];
        printf("contour segments=%d box=%.4f,%.4f,%.4f,%.4f\n", c.segmentNum, Tidy(c.xMin), Tidy(c.yMin), Tidy(c.xMax),
               Tidy(c.yMax));
        for (int s = 0; s < c.segmentNum; ++s)
        {
            // The degree says which of the contour's two arrays holds its segments: three points
            // each for quadratics, four for cubics. It applies to the whole contour.
            if (c.degree == 2)
            {
                printf("q");
                for (int k = 0; k < 3; ++k)
                    PrintPoint(c.quadratics[s].p[k]);
            }
            else
            {
                printf("c");
                for (int k = 0; k < 4; ++k)
                    PrintPoint(c.cubics[s].p[k]);
            }
            printf("\n");
        }
    }
}

} // namespace

// The first argument that is not --size is the font and each later one a character; --size may
// stand anywhere, and the last one wins. All arguments are checked before the font is opened, so
// bad usage prints no partial listing.
int OutlineFont(int argc, char** argv)
{
    const char* path = nullptr;
    // Negative means not given; the option itself accepts only positive values, so the two cannot
    // be confused.
    double size = -1;
    CharRequest requests[256];
    int requestNum = 0;
    for (int i = 0; i < argc; ++i)
    {
        if (strcmp(argv[i], "--size") == 0)
        {
            if (i + 1 >= argc)
                return UsageError("outline: --size needs a value");
            char* end = nullptr;
            size = strtod(argv[++i], &end);
            // Written as !(size > 0) so that NaN is refused as well; the upper bound also stops
            // infinity. The empty string needs its own test, because strtod leaves 'end' at its
            // terminator.
            if (!*argv[i] || *end || !(size > 0) || size > 1e6)
                return UsageError("outline: --size needs a positive number of pixels, not \"%s\"", argv[i]);
        }
        else if (!path)
            path = argv[i];
        else
        {
            // The array is full here, so requestNum equals its capacity and the message prints the
            // limit, 256.
            if (requestNum == int(sizeof(requests) / sizeof(requests[0])))
                return UsageError("outline: at most %d characters at a time", requestNum);
            if (!ParseChar(argv[i], requests[requestNum]))
                return UsageError("outline: \"%s\" is not one character of the Basic Multilingual Plane, U+0000 "
                                  "to U+FFFF or #GLYPH",
                                  argv[i]);
            ++requestNum;
        }
    }
    if (!path)
        return UsageError("outline: no FONT given");

    const std::unique_ptr<kor::IStream_Input> stream = OpenInput(path);
    if (!stream)
        return EXIT_FAILED;
    int status = EXIT_OK;
    rez::LLoader_Font_OTF identify;
    rez::LFont_OTF_Face face;
    if (!identify.CanLoad(*stream))
    {
        Report(path, "not an OpenType font");
        status = EXIT_FAILED;
    }
    else if (!face.OpenAll(*stream))
    {
        Report(path, "cannot read the font");
        status = EXIT_FAILED;
    }
    else
    {
        const bool cff = face.GetOutlineKind() == rez::FONT_OUTLINES_CFF;
        printf("%s: OTF outlines=%s glyphs=%u unitsPerEm=%u cmap=%s vertical=%s", path,
               cff ? (face.IsCID() ? "CFF-CID" : "CFF") : "TrueType", face.GetGlyphNum(), face.GetUnitsPerEm(),
               face.HasCharacterMap() ? "yes" : "no", face.HasVerticalMetrics() ? "yes" : "no");
        if (cff)
            printf(" fds=%d", face.GetFDNum());
        printf("\n");
        // With as many pixels as units per em, one pixel is one font unit, so coordinates come out
        // in the font's own units.
        if (size <= 0)
            size = face.GetUnitsPerEm();
        for (int i = 0; i < requestNum; ++i)
        {
            const CharRequest& q = requests[i];
            unsigned glyph = q.byGlyph ? q.value : face.GetGlyphIndex(q.value);
            // An index past the end falls back to glyph 0, OpenType's missing glyph. In a font of
            // 100 glyphs, "#500" prints as "#500 glyph=0": the request as typed, then the glyph
            // used.
            if (glyph >= face.GetGlyphNum())
                glyph = 0;
            if (q.byGlyph)
                printf("#%u", q.value);
            else
                printf("U+%04X", q.value);
            int advance = 0, bearing = 0;
            // The size is not passed to the metrics calls, only to GetGlyphOutline, so --size
            // changes the outline and its box but not these numbers.
            face.GetHorizontalMetrics(glyph, advance, bearing);
            printf(" glyph=%u advance=%d lsb=%d", glyph, advance, bearing);
            if (face.HasVerticalMetrics())
            {
                // Reuses the two variables, so the horizontal values must be printed before this
                // call.
                face.GetVerticalMetrics(glyph, advance, bearing);
                printf(" vadvance=%d tsb=%d", advance, bearing);
            }
            rez::GlyphOutline outline;
            face.GetGlyphOutline(glyph, size, outline);
            printf(" contours=%d box=%.4f,%.4f,%.4f,%.4f\n", outline.contourNum, Tidy(outline.xMin), Tidy(outline.yMin),
                   Tidy(outline.xMax), Tidy(outline.yMax));
            PrintOutline(outline);
        }
    }
    return status;
}

} // namespace reztool
