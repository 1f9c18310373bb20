// Font outline decoding side by side with FreeType: every glyph of DejaVu Sans
// (TrueType), Nimbus Sans (CFF) and the CJK subset (CID-keyed CFF) decoded
// to an outline in font units, ours through the shared font face, FreeType's
// with FT_Load_Glyph(NO_SCALE | NO_HINTING); and opening a font in memory
// against FT_New_Memory_Face. The "MB/s" of the comparison lines counts
// millions of glyphs (or opened fonts) per second; us_per_glyph is the
// time per glyph.
#include "BenchCommon.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "kor/Utils/UStream_Memory.h"
#include "rez/Font/LFont_OTF_Face.h"

namespace {

// The group is a prefix: Register adds "_outline" and "_open" to it.
struct Font
{
    const char* group;
    const char* file;
};

const Font g_fonts[] = {
    { "dejavu_truetype", "DejaVuSans.ttf" },
    { "nimbus_cff", "NimbusSans-Regular.otf" },
    { "cjk_cid", "NotoSansCJKjp-Subset.otf" },
};

// Reads each file once. References into a std::map stay valid when more fonts are added, which
// matters because streams and FreeType faces keep pointing at these bytes instead of owning a
// copy.
const benchcommon::Bytes& FontBytes(const char* file)
{
    static std::map<std::string, benchcommon::Bytes> cache;
    auto it = cache.find(file);
    if (it == cache.end())
        it = cache.emplace(file, benchcommon::ReadFile(benchcommon::TestDataDir() / "fonts" / file)).first;
    return it->second;
}

// One FreeType instance for all benchmarks, created on first use and kept until the process ends,
// so its start-up cost stays out of the face timings.
FT_Library Library()
{
    static FT_Library library = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    return library;
}

// The rate is items / 1e6 times iterations over seconds, then inverted, which gives microseconds
// per item. With 5000 glyphs, 10 iterations and 0.1 s it is 0.005 * 10 / 0.1 = 0.5, inverted 2 µs.
void Report(benchmark::State& state, size_t items)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(items));
    state.counters["us_per_glyph"] = benchmark::Counter(
        double(items) / 1e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The font is opened before the timed loop, so only outline decoding is measured. The stream is
// declared before the face and therefore outlives it.
void DecodeOurs(benchmark::State& state, const char* file)
{
    const benchcommon::Bytes& bytes = FontBytes(file);
    kor::UStream_MemoryInput stream(bytes.data(), bytes.size());
    rez::LFont_OTF_Face face;
    if (bytes.empty() || !face.OpenAll(stream))
    {
        state.SkipWithError("font not readable (shared test data absent?)");
        return;
    }
    const unsigned glyphs = face.GetGlyphNum();
    // Asking for a size equal to the units per em makes the scale 1, the counterpart of FreeType's
    // unscaled outlines.
    const double size = face.GetUnitsPerEm();
    for (auto _ : state)
        for (unsigned g = 0; g < glyphs; ++g)
        {
            // A new outline per glyph means that its allocation and release are part of our time,
            // while FreeType reuses the face's single glyph slot.
            rez::GlyphOutline outline;
            face.GetGlyphOutline(g, size, outline);
            benchmark::DoNotOptimize(outline.contours.Get());
        }
    Report(state, glyphs);
}

void DecodeFreeType(benchmark::State& state, const char* file)
{
    const benchcommon::Bytes& bytes = FontBytes(file);
    FT_Face face = nullptr;
    // The empty check comes first, so FreeType is never handed a buffer without data.
    if (bytes.empty() || FT_New_Memory_Face(Library(), bytes.data(), FT_Long(bytes.size()), 0, &face))
    {
        state.SkipWithError("font not readable (shared test data absent?)");
        return;
    }
    const unsigned glyphs = unsigned(face->num_glyphs);
    for (auto _ : state)
        for (unsigned g = 0; g < glyphs; ++g)
        {
            FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
            benchmark::DoNotOptimize(face->glyph->outline.points);
        }
    Report(state, glyphs);
    FT_Done_Face(face);
}

// Constructing, opening and destroying the face all happen inside the loop.
void OpenOurs(benchmark::State& state, const char* file)
{
    const benchcommon::Bytes& bytes = FontBytes(file);
    for (auto _ : state)
    {
        kor::UStream_MemoryInput stream(bytes.data(), bytes.size());
        rez::LFont_OTF_Face face;
        if (!face.OpenAll(stream))
        {
            state.SkipWithError("font not readable (shared test data absent?)");
            return;
        }
        benchmark::DoNotOptimize(face.GetGlyphNum());
    }
    // One item per iteration, so us_per_glyph here holds the microseconds per opened font.
    Report(state, 1);
}

void OpenFreeType(benchmark::State& state, const char* file)
{
    const benchcommon::Bytes& bytes = FontBytes(file);
    for (auto _ : state)
    {
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(Library(), bytes.data(), FT_Long(bytes.size()), 0, &face))
        {
            state.SkipWithError("font not readable (shared test data absent?)");
            return;
        }
        benchmark::DoNotOptimize(face->num_glyphs);
        // Closing belongs in the loop: our face is destroyed there as well, and otherwise a face
        // would be left over from each iteration.
        FT_Done_Face(face);
    }
    Report(state, 1);
}

// Adds two groups per font, each with our entry and FreeType's, so that the reporter can pair
// them.
int Register()
{
    for (const Font& f : g_fonts)
    {
        const std::string outline = std::string(f.group) + "_outline";
        const std::string open = std::string(f.group) + "_open";
        benchmark::RegisterBenchmark((outline + "/ours").c_str(), DecodeOurs, f.file);
        benchmark::RegisterBenchmark((outline + "/freetype").c_str(), DecodeFreeType, f.file);
        benchmark::RegisterBenchmark((open + "/ours").c_str(), OpenOurs, f.file);
        benchmark::RegisterBenchmark((open + "/freetype").c_str(), OpenFreeType, f.file);
    }
    return 0;
}

// Static initialisation performs the registration before main starts; the stored 0 has no use of
// its own.
const int g_registered = Register();

} // namespace

KOR_BENCH_MAIN()
