// The font loader's whole job side by side with the peers: Load (layout and
// every level of the texture rendered) against FreeType opening the face from
// memory and rendering every glyph at every level's size into level buffers
// (FT_Load_Char with NO_HINTING | RENDER), and against stb_truetype packing
// the same characters into each level (stbtt_PackFontRanges). LoadInfo is
// reported on its own. Throughput is in level-0 texture bytes per second.
#include "BenchCommon.h"

#include <cmath>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include "kor/Utils/UStream_Memory.h"
#include "rez/Font/LLoader_Font_OTF.h"

namespace {

// One font at one size. The position in g_cases is the index passed to the benchmarks and to
// GetInput.
struct Case
{
    const char* name;
    const char* file;
    float size;
    bool cjk; // the characters of the subset's list instead of ASCII
};

// The names become part of the group names, so changing one also changes its label in the summary.
const Case g_cases[] = {
    { "dejavu_ascii_32", "DejaVuSans.ttf", 32, false },
    { "nimbus_ascii_32", "NimbusSans-Regular.otf", 32, false },
    { "cjk_subset_24", "NotoSansCJKjp-Subset.otf", 24, true },
    { "dejavu_ascii_128", "DejaVuSans.ttf", 128, false }, // large glyphs: the per-row work dominates
};
const int g_caseCount = int(sizeof(g_cases) / sizeof(g_cases[0]));

// What all loaders share for a case: the font file, the characters and the texture dimensions our
// own layout chose. Width stays 0 if the font could not be read or laid out, and the benchmarks
// test for that.
struct Input
{
    benchcommon::Bytes file;
    std::vector<unsigned short> text; // NUL-terminated
    int width = 0, height = 0, levels = 0;
};

// Decodes the character list into 16-bit codes. The lead byte gives the length and the top bits,
// and each following byte adds six more. For E3 81 82: 3, then 3 << 6 | 1 = C1, then C1 << 6 | 2 =
// 3042 hex.
std::vector<unsigned short> Utf8ToUtf16(const std::string& s)
{
    std::vector<unsigned short> out;
    for (size_t i = 0; i < s.size();)
    {
        const unsigned char c = (unsigned char)s[i];
        unsigned code = c;
        size_t n = 1;
        if (c >= 0xE0)
            code = c & 0x0F, n = 3;
        else if (c >= 0xC0)
            code = c & 0x1F, n = 2;
        // Stops at the end of the string, so a sequence cut off there is not read past.
        for (size_t k = 1; k < n && i + k < s.size(); ++k)
            code = code << 6 | ((unsigned char)s[i + k] & 0x3F);
        i += n;
        // Line breaks only separate the entries of the list. A zero must not get in either, since
        // it would end the NUL-terminated text early.
        if (code != '\r' && code != '\n' && code && code <= 0xFFFF)
            out.push_back((unsigned short)code);
    }
    return out;
}

// Prepares a case on its first use and returns the same object afterwards. The benchmarks call it
// before their timed loops, so reading the files is not measured.
const Input& GetInput(int which)
{
    static Input inputs[g_caseCount];
    static bool done[g_caseCount] = {};
    Input& in = inputs[which];
    if (!done[which])
    {
        // Set before the work, so a missing font is tried once and not again for each benchmark.
        done[which] = true;
        const Case& c = g_cases[which];
        const std::filesystem::path dir = benchcommon::TestDataDir() / "fonts";
        in.file = benchcommon::ReadFile(dir / c.file);
        if (c.cjk)
        {
            const benchcommon::Bytes chars = benchcommon::ReadFile(dir / "NotoSansCJKjp-Subset.chars.txt");
            in.text = Utf8ToUtf16(std::string(chars.begin(), chars.end()));
        }
        else
            for (unsigned short ch = 0x20; ch < 0x7F; ++ch)
                in.text.push_back(ch);
        // Load, LoadInfo and the peers' loops get no length; this zero ends the text.
        in.text.push_back(0);
        rez::LLoader_Font_OTF loader;
        kor::UStream_MemoryInput stream(in.file.data(), in.file.size());
        rez::LData_Font font;
        // Only the layout is needed here: the dimensions are copied out and the font is dropped.
        // The peers then fill levels of the same sizes as ours.
        if (!in.file.empty() && loader.LoadInfo(stream, c.size, in.text.data(), font))
        {
            in.width = font.texture.imageData->width;
            in.height = font.texture.imageData->height;
            // The levels form a linked list, so their number is found by walking it.
            for (const rez::ImageData* l = font.texture.imageData; l; l = l->nextLevel)
                ++in.levels;
        }
    }
    return in;
}

// Counts one byte per level-0 pixel, though lower levels are rendered as well. All loaders of a
// case use the same figure, so their ratio depends on time alone. The cast comes first to make the
// product 64-bit.
void SetThroughput(benchmark::State& state, const Input& in)
{
    state.SetBytesProcessed((int64_t)state.iterations() * in.width * in.height);
}

void LoadOurs(benchmark::State& state, int which)
{
    const Input& in = GetInput(which);
    if (in.width == 0)
        return state.SkipWithError("font missing");
    rez::LLoader_Font_OTF loader;
    for (auto _ : state)
    {
        // A new stream for each iteration, so that every load reads the font from its start; the
        // loader itself is kept.
        kor::UStream_MemoryInput stream(in.file.data(), in.file.size());
        rez::LData_Font font;
        loader.Load(stream, g_cases[which].size, in.text.data(), font);
        benchmark::DoNotOptimize(font.texture.imageData.Get());
    }
    SetThroughput(state, in);
}

// The same loop as LoadOurs with LoadInfo in place of Load, which shows the layout's share of the
// time.
void LoadInfoOurs(benchmark::State& state, int which)
{
    const Input& in = GetInput(which);
    if (in.width == 0)
        return state.SkipWithError("font missing");
    rez::LLoader_Font_OTF loader;
    for (auto _ : state)
    {
        kor::UStream_MemoryInput stream(in.file.data(), in.file.size());
        rez::LData_Font font;
        loader.LoadInfo(stream, g_cases[which].size, in.text.data(), font);
        benchmark::DoNotOptimize(font.texture.imageData.Get());
    }
    SetThroughput(state, in);
}

// Every glyph rendered at every level's size into that level's buffer (one
// row of glyph bitmaps after another; placement is not what is measured).
void LoadFreeType(benchmark::State& state, int which)
{
    const Input& in = GetInput(which);
    if (in.width == 0)
        return state.SkipWithError("font missing");
    // The library is set up once, outside the timing. The face is opened in each iteration, as our
    // loader also starts from the file's bytes every time.
    FT_Library library;
    FT_Init_FreeType(&library);
    for (auto _ : state)
    {
        FT_Face face;
        // FreeType reads from this memory without copying it, so the file's bytes must outlive the
        // face.
        FT_New_Memory_Face(library, in.file.data(), FT_Long(in.file.size()), 0, &face);
        int w = in.width, h = in.height;
        float size = g_cases[which].size;
        // Each level halves the dimensions and the glyph size: 24 is followed by 12, 6, 3 and 1.5.
        for (int l = 0; l < in.levels; ++l, w /= 2, h /= 2, size /= 2)
        {
            std::vector<unsigned char> level(size_t(w) * size_t(h));
            // FreeType takes sizes in 1/64 point, so 1.5 becomes 96. At 72 dpi a point equals a
            // pixel, and width 0 means the same as the height.
            FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(size * 64)), 72, 72);
            int x = 0, y = 0, rowHeight = 0;
            for (const unsigned short* c = in.text.data(); *c; ++c)
            {
                // A nonzero result is an error; that character is skipped and the rest are still
                // rendered.
                if (FT_Load_Char(face, *c, FT_LOAD_NO_HINTING | FT_LOAD_RENDER))
                    continue;
                const FT_Bitmap& b = face->glyph->bitmap;
                // A glyph that would cross the right edge starts a new row below the tallest glyph
                // of the current one.
                if (x + int(b.width) > w)
                    x = 0, y += rowHeight, rowHeight = 0;
                // Pixels beyond the right or bottom edge are dropped. A glyph outside the buffer
                // has still been rendered, so only its copying is saved.
                for (unsigned r = 0; r < b.rows && y + int(r) < h; ++r)
                    for (unsigned k = 0; k < b.width && x + int(k) < w; ++k)
                        level[size_t(y + int(r)) * size_t(w) + size_t(x) + k] = b.buffer[r * unsigned(b.pitch) + k];
                x += int(b.width);
                rowHeight = std::max(rowHeight, int(b.rows));
            }
            benchmark::DoNotOptimize(level.data());
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    SetThroughput(state, in);
}

void LoadStbTrueType(benchmark::State& state, int which)
{
    const Input& in = GetInput(which);
    if (in.width == 0)
        return state.SkipWithError("font missing");
    std::vector<int> codes;
    // stb_truetype reads code points as an int array, so the text is widened once, before the
    // timing.
    for (const unsigned short* c = in.text.data(); *c; ++c)
        codes.push_back(*c);
    for (auto _ : state)
    {
        int w = in.width, h = in.height;
        // For size 24 the loop below runs at 24, 12, 6, 3 and 1.5 and stops before 0.75, so
        // stb_truetype may fill fewer levels than the other loaders.
        float size = g_cases[which].size;
        // stb_truetype divides by zero below a pixel: its tiniest levels are left out.
        for (int l = 0; l < in.levels && size >= 1 && w >= 2 && h >= 2; ++l, w /= 2, h /= 2, size /= 2)
        {
            std::vector<unsigned char> level(size_t(w) * size_t(h));
            std::vector<stbtt_packedchar> packed(codes.size());
            stbtt_pack_context pack;
            // Stride 0 means rows follow each other without gaps, and 1 is the padding between
            // glyphs in pixels.
            stbtt_PackBegin(&pack, level.data(), w, h, 0, 1, nullptr);
            stbtt_pack_range range = {};
            range.font_size = size;
            range.array_of_unicode_codepoints = codes.data();
            range.num_chars = int(codes.size());
            // Receives one entry per character, so it must be as long as the code list.
            range.chardata_for_range = packed.data();
            stbtt_PackFontRanges(&pack, in.file.data(), 0, &range, 1);
            stbtt_PackEnd(&pack);
            benchmark::DoNotOptimize(level.data());
        }
    }
    SetThroughput(state, in);
}

// The initialiser runs before main, so the benchmarks are registered by the time RunAndCompare
// starts them. Registering stores only the case index; a font is read when a benchmark first asks
// for it.
const bool g_registered = [] {
    for (int i = 0; i < g_caseCount; ++i)
    {
        const std::string group = std::string("font_texture_") + g_cases[i].name;
        benchmark::RegisterBenchmark((group + "/ours").c_str(), LoadOurs, i)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((group + "/freetype").c_str(), LoadFreeType, i)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((group + "/stb_truetype").c_str(), LoadStbTrueType, i)
            ->Unit(benchmark::kMillisecond);
        // This group has no "ours" entry, so it appears in the table but gets no line in the
        // summary.
        benchmark::RegisterBenchmark((std::string("font_layout_") + g_cases[i].name + "/loadinfo").c_str(),
                                     LoadInfoOurs, i)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace

KOR_BENCH_MAIN()
