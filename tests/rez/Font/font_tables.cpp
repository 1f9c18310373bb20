// The font loader's identification, registry entry and messages, and the
// common tables read from hand-made fonts: directory lookup, character map
// rules, metrics, and the mended faults of cmap and head.
#include <gtest/gtest.h>

#include "FontTestSupport.h"
#include "WarningRecorder.h"
#include "rez/Font/LFontTables.h"
#include "rez/Font/LRegistry_Font.h"
#include "rez/Font/LLoader_Font_OTF.h"

namespace {

using fonttest::Bytes;
using fonttest::Pt;

// Every glyph is the same triangle, (0, 0), (10, 0), (10, 10), on 1000 units per em, so an outline
// fetched at size 1000 keeps these coordinates. The cmap, the number of long metrics and the glyph
// count are the parts a test can vary.
std::vector<unsigned char> SquareFont(Bytes* cmap = nullptr, unsigned longMetrics = ~0u, unsigned glyphs = 2)
{
    std::vector<Bytes> g(glyphs, fonttest::SimpleGlyph({ { { 0, 0, true }, { 10, 0, true }, { 10, 10, true } } }));
    return fonttest::TrueTypeFont(g, 1000, cmap, longMetrics);
}

// Four bytes decide the answer: what follows them is ignored, as the 9 in the first case shows,
// and fewer than four are refused without an error.
TEST(FontLoader, CanLoadAcceptsTheTwoSfntVersionsOnly)
{
    struct Case
    {
        std::vector<unsigned char> bytes;
        bool accepted;
    } cases[] = {
        { { 0, 1, 0, 0, 9 }, true },       { { 'O', 'T', 'T', 'O' }, true }, { { 't', 'r', 'u', 'e' }, false },
        { { 't', 't', 'c', 'f' }, false }, { { 0, 1, 0 }, false },           { {}, false },
    };
    rez::LLoader_Font_OTF loader;
    for (const Case& c : cases)
    {
        kor::UStream_MemoryInput stream(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(loader.CanLoad(stream), c.accepted) << c.bytes.size();
        // The probe has to leave the stream where it found it, even when the data ends early,
        // because the same stream is read again afterwards.
        EXPECT_EQ(stream.GetPosition(), 0u);
    }
    EXPECT_FALSE(loader.CanSave(0));
}

TEST(FontLoader, RegisteredUnderKeyZeroAndFoundByProbe)
{
    const std::vector<unsigned char> font = SquareFont();
    kor::UStream_MemoryInput stream(font.data(), font.size());
    rez::LLoader_Font* loader = rez::FindFontLoader(stream);
    ASSERT_NE(loader, nullptr);
    // The probe must return the very object registered under the key, not another instance of the
    // class.
    EXPECT_EQ(loader, rez::FindInRegistry(rez::g_fontRegistry, rez::FONT_LOADER_OTF));
    EXPECT_NE(dynamic_cast<rez::LLoader_Font_OTF*>(loader), nullptr);
    // The PNG signature, which matches neither accepted version, so the search runs through the
    // registry and ends with null.
    const unsigned char png[8] = { 137, 80, 78, 71, 13, 10, 26, 10 };
    kor::UStream_MemoryInput other(png, 8);
    EXPECT_EQ(rez::FindFontLoader(other), nullptr);
    EXPECT_EQ(other.GetPosition(), 0u);
}

// Each table the loader needs, taken away in turn, with its message.
TEST(FontLoader, MissingTablesAreReportedWithTheStreamName)
{
    // Each suffix begins with the quote that closes the file name. A memory stream's name is empty
    // here, so the two quotes meet in the full message.
    struct Case
    {
        const char* drop;
        const char* suffix;
    } cases[] = {
        { "head", "\". The required table \"head\" is missing." },
        { "maxp", "\". The required table \"maxp\" is missing." },
        { "cmap", "\". The required table \"cmap\" is missing." },
        { "glyf", "\". The font seems to be in \"TrueType Outline\" format, but there is no \"glyf\" table." },
        { "hhea", "\". The required table \"hhea\" is missing." },
        { "hmtx", "\". The required table \"hmtx\" is missing." },
    };
    for (const Case& c : cases)
    {
        // A fresh font for each case, since the loop below overwrites a tag in place. Records of
        // 16 bytes start after the 12-byte offset table, and changing one letter ("head" to
        // "Xead") is enough for the lookup to miss.
        std::vector<unsigned char> font = SquareFont();
        // Renaming the record's tag hides the table.
        for (size_t at = 12; at + 16 <= font.size() && at < 12 + 16 * 7; at += 16)
            if (memcmp(&font[at], c.drop, 4) == 0)
                font[at] = 'X';
        // The recorder must exist before the face, because the face opens the font in its
        // constructor and the message is issued then.
        testcommon::WarningRecorder warnings;
        fonttest::MemoryFace f(font);
        EXPECT_FALSE(f.opened);
        // Exactly one message: loading stops at the first missing table. The assertion also guards
        // the index below.
        ASSERT_EQ(warnings.messages.size(), 1u) << c.drop;
        EXPECT_EQ(warnings.messages[0], std::string("Can't handle file \"") + c.suffix);
    }
    // Not an sfnt at all, and an "OTTO" font without CFF.
    std::vector<unsigned char> font = SquareFont();
    // The version 00 01 00 00 becomes 00 02 00 00, which is neither accepted value.
    font[1] = 2;
    testcommon::WarningRecorder warnings;
    EXPECT_FALSE(fonttest::MemoryFace(font).opened);
    // Only the version changes and the tables are still the TrueType ones, so the version alone
    // sends the loader looking for "CFF".
    font[0] = 'O', font[1] = 'T', font[2] = 'T', font[3] = 'O';
    EXPECT_FALSE(fonttest::MemoryFace(font).opened);
    ASSERT_EQ(warnings.messages.size(), 2u);
    EXPECT_EQ(warnings.messages[0], "Can't handle file \"\". The offset table data is corrupt or missing.");
    EXPECT_EQ(
        warnings.messages[1],
        "Can't handle file \"\". The font seems to be in \"Adobe (TM) Type 2\" format, but there is no \"CFF\" table.");
}

// The last argument of TrueTypeFont here is the units per em. Outlines are scaled by size over
// units per em, so zero would leave no usable scale and the font is refused when it is opened.
TEST(FontLoader, UnitsPerEmZeroIsACorruptHead)
{
    std::vector<unsigned char> font = fonttest::TrueTypeFont({ fonttest::SimpleGlyph({ { { 0, 0, true } } }) }, 0);
    testcommon::WarningRecorder warnings;
    EXPECT_FALSE(fonttest::MemoryFace(font).opened);
    ASSERT_EQ(warnings.messages.size(), 1u);
    EXPECT_EQ(warnings.messages[0], "Can't handle file \"\". The table \"head\" is corrupt.");
}

TEST(FontLoader, LoadAndLoadInfoBuildTheTextureAndSaveWritesNothing)
{
    const std::vector<unsigned char> font = SquareFont();
    rez::LLoader_Font_OTF loader;
    rez::LData_Font record;
    // The text is a zero-terminated list of 16-bit codes.
    const unsigned short text[] = { 'A', 0 };
    // Two streams over the same bytes, so that Load doesn't depend on where LoadInfo left its
    // position.
    kor::UStream_MemoryInput a(font.data(), font.size()), b(font.data(), font.size());
    // LoadInfo marks the record as filled but adds no glyphs; Load then fills the glyph list of
    // that same record.
    EXPECT_TRUE(loader.LoadInfo(a, 32, text, record));
    EXPECT_EQ(record.filled, 1);
    EXPECT_EQ(record.glyphs.Num(), 0);
    EXPECT_TRUE(loader.Load(b, 32, text, record));
    EXPECT_EQ(record.glyphs.Num(), 2); // 'A' and code 0
    kor::UStream_MemoryOutput out;
    EXPECT_FALSE(loader.Save(out, record, rez::LOptions_Font()));
    EXPECT_EQ(out.GetArray().Num(), 0);
}

TEST(FontRecord, GlyphsStartAtZeroWithAnEmptyPairTable)
{
    rez::FontGlyph g;
    // Read straight after construction, so a member without an initial value would show up here.
    const float values[] = {
        g.uMin, g.vMin, g.uMax, g.vMax, g.leftBearing, g.topBearing, g.advance, g.verticalAdvance
    };
    for (float v : values)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(g.pairAdjustments.Num(), 0);
    EXPECT_EQ(g.pairAdjustments.GetBucketNum(), 64);
    rez::LData_Font font;
    EXPECT_EQ(font.filled, 0);
    EXPECT_EQ(font.texture.format, rez::PF_NONE);
}

TEST(FontRecord, OutlineCopiesAreDeep)
{
    const std::vector<unsigned char> font = SquareFont();
    fonttest::MemoryFace f(font);
    ASSERT_TRUE(f.opened);
    rez::GlyphOutline a;
    f.face.GetGlyphOutline(1, 1000, a);
    ASSERT_EQ(a.contourNum, 1);
    rez::GlyphOutline b(a);
    // Both levels must be separate: the contour array and the curve array inside each contour. A
    // copy sharing either would see the write to a below.
    ASSERT_NE(b.contours.Get(), a.contours.Get());
    ASSERT_NE(b.contours[0].quadratics.Get(), a.contours[0].quadratics.Get());
    EXPECT_EQ(fonttest::Flatten(a), fonttest::Flatten(b));
    a.contours[0].quadratics[0].p[0][0] = 77;
    EXPECT_EQ(b.contours[0].quadratics[0].p[0][0], 0);
    rez::GlyphOutline c;
    // Assignment is tried both ways: into an empty outline, and then into a, which already owns
    // arrays and holds the changed 77. The final comparison with b shows that the 77 was replaced.
    c = b;
    a = c;
    EXPECT_EQ(fonttest::Flatten(a), fonttest::Flatten(b));
}

TEST(FontTables, TagLookupNeedsFourCharacters)
{
    const std::vector<unsigned char> font = SquareFont();
    kor::UStream_MemoryInput stream(font.data(), font.size());
    rez::LFontDirectory dir;
    ASSERT_TRUE(dir.Read(stream));
    // Offset 0 means "not found". No table can start there, since the file begins with the offset
    // table. The shorter and longer tags below rule out a match on a common prefix.
    EXPECT_NE(dir.Offset("glyf"), 0u);
    EXPECT_EQ(dir.Offset("gly"), 0u);
    EXPECT_EQ(dir.Offset("glyfx"), 0u);
    EXPECT_EQ(dir.Offset("GSUB"), 0u);
}

// Builds a whole font around the cmap and looks up one code. The default of 100 glyphs keeps
// indices such as 36 below the count; otherwise they would come back as 0.
unsigned MapOf(Bytes cmap, unsigned code, unsigned glyphs = 100)
{
    fonttest::MemoryFace f(SquareFont(&cmap, ~0u, glyphs));
    EXPECT_TRUE(f.opened);
    return f.face.GetGlyphIndex(code);
}

TEST(FontTables, CharacterMapRules)
{
    using fonttest::Format4;
    // Each segment is end, start, idDelta, idRangeOffset. With idRangeOffset 0 the glyph is code +
    // idDelta modulo 65536, so -29 maps 0x20 to 3 and 'A' (65) to 36. The closing segment maps
    // 0xFFFF to 0.
    const Bytes ascii = Format4({ { 0x7E, 0x20, unsigned(-29), 0 }, { 0xFFFF, 0xFFFF, 1, 0 } }, {});
    // The (3,1) record after (0,3) and (1,0) is found.
    const Bytes map = fonttest::CmapTable({ { 0, 3 }, { 1, 0 }, { 3, 1 } }, ascii);
    EXPECT_EQ(MapOf(map, 'A'), 36u);
    EXPECT_EQ(MapOf(map, 0x7F), 0u); // below the start of the segment found
    EXPECT_EQ(MapOf(map, 0x1F), 0u);
    // Only a (3,10) record, or a (3,1) record whose subtable is not format 4.
    EXPECT_EQ(MapOf(fonttest::CmapTable({ { 3, 10 } }, ascii), 'A'), 0u);
    Bytes format12;
    // A well-formed format 12 subtable of 28 bytes with one group mapping 0x41 to glyph 5. A
    // result of 5 would mean it had been read.
    format12.U16(12).U16(0).U32(28).U32(0).U32(1).U32(0x41).U32(0x41).U32(5);
    EXPECT_EQ(MapOf(fonttest::CmapTable({ { 3, 1 } }, format12), 'A'), 0u);
    // Mended: more than 12 records, the Windows one last.
    std::vector<std::pair<unsigned, unsigned>> many(13, { 1, 0 });
    many.back() = { 3, 1 };
    EXPECT_EQ(MapOf(fonttest::CmapTable(many, ascii), 'A'), 36u);
    // glyphIdArray: through idRangeOffset, with idDelta added.
    const Bytes ranged = Format4({ { 0x42, 0x41, 3, 4 }, { 0xFFFF, 0xFFFF, 1, 0 } }, { 7, 0, 9 });
    // idRangeOffset counts bytes from its own entry: 4 skips the two entries of the two segments
    // and lands on glyphIdArray[0]. That holds 7, and 7 + 3 = 10. For 'B' the entry is 0, and
    // idDelta isn't added to it, or the result would be 3.
    EXPECT_EQ(MapOf(fonttest::CmapTable({ { 3, 1 } }, ranged), 'A'), 10u);
    EXPECT_EQ(MapOf(fonttest::CmapTable({ { 3, 1 } }, ranged), 'B'), 0u); // glyphIdArray 0 stays 0
    // Mended: an index outside glyphIdArray gives glyph 0.
    const Bytes outside = Format4({ { 0x50, 0x41, 0, 4 }, { 0xFFFF, 0xFFFF, 1, 0 } }, { 7, 8 });
    // 'C' is 2 past the segment's start and 0x50 is 15 past it, while the array has only entries 0
    // and 1.
    EXPECT_EQ(MapOf(fonttest::CmapTable({ { 3, 1 } }, outside), 'C'), 0u);
    EXPECT_EQ(MapOf(fonttest::CmapTable({ { 3, 1 } }, outside), 0x50), 0u);
    // 0xFFFE points far beyond the two entries, or 2 bytes backwards if taken as signed. Both lie
    // outside the array.
    const Bytes below = Format4({ { 0x50, 0x41, 0, 0xFFFE }, { 0xFFFF, 0xFFFF, 1, 0 } }, { 7, 8 });
    EXPECT_EQ(MapOf(fonttest::CmapTable({ { 3, 1 } }, below), 'A'), 0u);
    // Mended: a length too short for the arrays means no glyphIdArray (the code itself).
    const Bytes shortLength = Format4({ { 0x50, 0x41, 0, 4 }, { 0xFFFF, 0xFFFF, 1, 0 } }, { 7, 8 }, 20);
    // Two segments need 32 bytes before any glyphIdArray, and the stated length is 20. The lookup
    // falls back to code + idDelta, here 0x43 + 0, which is below the 100 glyphs and so is not cut
    // to 0.
    EXPECT_EQ(MapOf(fonttest::CmapTable({ { 3, 1 } }, shortLength), 'C'), 0x43u);
    // Glyph indices at or beyond the glyph count are glyph 0.
    EXPECT_EQ(MapOf(map, 'A', 36), 0u);
    // '@' is 64 - 29 = 35, the last valid index of 36 glyphs, so the limit is exact.
    EXPECT_EQ(MapOf(map, '@', 36), 35u);
    // A cmap whose version is not 0 stays empty.
    Bytes v1 = map;
    // The low byte of the big-endian version at the start of the table.
    v1.b[1] = 1;
    EXPECT_EQ(MapOf(v1, 'A'), 0u);
}

TEST(FontTables, MetricsRepeatTheLastLongAdvance)
{
    // Three long metrics for five glyphs: glyphs 3 and 4 have only a bearing stored, so they take
    // the advance 102 of glyph 2 and keep their own bearings.
    fonttest::MemoryFace f(SquareFont(nullptr, 3, 5));
    ASSERT_TRUE(f.opened);
    const int expected[5][2] = { { 100, 0 }, { 101, 1 }, { 102, 2 }, { 102, 3 }, { 102, 4 } };
    for (unsigned g = 0; g < 5; ++g)
    {
        int advance = -1, bearing = -1;
        EXPECT_TRUE(f.face.GetHorizontalMetrics(g, advance, bearing));
        EXPECT_EQ(advance, expected[g][0]);
        EXPECT_EQ(bearing, expected[g][1]);
    }
    int advance = -1, bearing = -1;
    // Glyph 5 is the first one past the end. Unlike the missing data in the vertical tables, an
    // index out of range is reported by the return value.
    EXPECT_FALSE(f.face.GetHorizontalMetrics(5, advance, bearing));
    EXPECT_FALSE(f.face.HasVerticalMetrics());
    // No long metrics at all: advance 0, the bearings as stored.
    fonttest::MemoryFace none(SquareFont(nullptr, 0, 3));
    ASSERT_TRUE(none.opened);
    EXPECT_TRUE(none.face.GetHorizontalMetrics(2, advance, bearing));
    EXPECT_EQ(advance, 0);
    EXPECT_EQ(bearing, 2);
}

TEST(FontTables, VerticalMetricsNeedBothTables)
{
    const std::vector<Bytes> glyphs(3, fonttest::SimpleGlyph({ { { 0, 0, true } } }));
    Bytes vmtx;
    // The table is 8 bytes long, and glyph 2's bearing would start at byte 8, exactly at its end.
    vmtx.U16(900).U16(5).U16(800).U16(6); // two long metrics, the third glyph's bearing missing
    fonttest::MemoryFace onlyHeader(
        fonttest::TrueTypeFont(glyphs, 1000, nullptr, ~0u, { { "vhea", fonttest::HheaTable(2) } }));
    // Vertical metrics are optional: a vhea without vmtx doesn't stop the font from opening, it
    // only leaves it without them.
    ASSERT_TRUE(onlyHeader.opened);
    EXPECT_FALSE(onlyHeader.face.HasVerticalMetrics());
    int advance = -1, bearing = -1;
    EXPECT_FALSE(onlyHeader.face.GetVerticalMetrics(0, advance, bearing));
    fonttest::MemoryFace both(
        fonttest::TrueTypeFont(glyphs, 1000, nullptr, ~0u, { { "vhea", fonttest::HheaTable(2) }, { "vmtx", vmtx } }));
    ASSERT_TRUE(both.opened);
    EXPECT_TRUE(both.face.HasVerticalMetrics());
    both.face.GetVerticalMetrics(1, advance, bearing);
    EXPECT_EQ(advance, 800);
    EXPECT_EQ(bearing, 6);
    both.face.GetVerticalMetrics(2, advance, bearing);
    EXPECT_EQ(advance, 800);
    EXPECT_EQ(bearing, 0); // past the table: zero, never a read outside it
}

TEST(FontTables, FdSelectFormatThreeRanges)
{
    // Ranges [0 -> FD 1, 100 -> FD 0], sentinel 200.
    Bytes fs;
    // Format, number of ranges, then first glyph and FD for each range. A range ends just before
    // the next one's first glyph, and the sentinel closes the last, so 99 is still FD 1 and 199
    // still FD 0, while 200 belongs to none and gives -1.
    fs.U8(3).U16(2).U16(0).U8(1).U16(100).U8(0).U16(200);
    auto fd = [&](unsigned g) {
        return rez::LCffTable::LookupFDSelect(rez::LFontReader(fs.b.data(), fs.b.size()), g);
    };
    EXPECT_EQ(fd(0), 1);
    EXPECT_EQ(fd(99), 1);
    EXPECT_EQ(fd(100), 0);
    EXPECT_EQ(fd(199), 0);
    EXPECT_EQ(fd(200), -1);
    Bytes f0;
    // Format 0 holds one FD byte per glyph after the format byte: glyph 0 has FD 2 and glyph 1 has
    // FD 1. Glyph 2 would lie past the data and gives -1.
    f0.U8(0).U8(2).U8(1);
    EXPECT_EQ(rez::LCffTable::LookupFDSelect(rez::LFontReader(f0.b.data(), f0.b.size()), 1), 1);
    EXPECT_EQ(rez::LCffTable::LookupFDSelect(rez::LFontReader(f0.b.data(), f0.b.size()), 2), -1);
    Bytes none;
    // No ranges and no sentinel: the data ends right after the count, and the lookup must give -1
    // without reading further.
    none.U8(3).U16(0);
    EXPECT_EQ(rez::LCffTable::LookupFDSelect(rez::LFontReader(none.b.data(), none.b.size()), 0), -1);
}

TEST(FontTables, CffRealNumbers)
{
    // Each byte holds two nibbles, high one first: 0 to 9 are digits, A the decimal point, B an
    // exponent, C a negative exponent, E a minus sign and F the end. So 1B 2F reads 1, E, 2, end,
    // which is 100, and 1C 2F is 1E-2.
    struct Case
    {
        std::vector<unsigned char> nibbles;
        double value;
        size_t used;
    } cases[] = {
        { { 0x2A, 0x5F }, 2.5, 2 },  { { 0xE2, 0xA2, 0x5F }, -2.25, 3 }, { { 0x1B, 0x2F }, 100, 2 },
        { { 0x1C, 0x2F }, 0.01, 2 }, { { 0x12, 0x34 }, 1234, 2 }, // cut off by the end of the data
    };
    for (const Case& c : cases)
    {
        size_t used = 0;
        EXPECT_FLOAT_EQ(float(rez::ParseCffReal(c.nibbles.data(), c.nibbles.size(), used)), float(c.value));
        // The count is in whole bytes and includes the one with the end nibble, so a caller can
        // step on to the next operand. Without an end nibble it stops at the size of the data.
        EXPECT_EQ(used, c.used);
    }
}

} // namespace
