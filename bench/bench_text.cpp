// The text parser's tokens against Oniguruma's: a 25 MB model-like text (one
// mesh whose block holds 24 MB of numbers) is cut into every token of every
// level, by our parser (block parsers on the inner texts) and by a plain
// engine search loop over the block syntax's expressions as written (limits
// raised so the engine gets through the big block). MB/s count the bytes of
// the file once per pass. A second group reads the numbers of one block with
// NextFloat, beside a plain strtof scan of the same text.
#include "BenchCommon.h"

#include "kor/Utils/UTextParser.h"

#include <oniguruma.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Signature and counts, then one mesh of 'vertices' vertices (positions,
// normals, one texture coordinate set, triangles), written as the model
// writer does: CR LF, tabs, %.4f numbers.
const std::string& ModelText()
{
    static const std::string text = [] {
        const int vertices = 272000;
        std::string s = "signature \"k7mdl_a\"\r\nversion 1\r\n\r\nnumBones 0\r\n\r\nnumMeshes 1\r\n";
        char line[256];
        snprintf(line, sizeof line, "\r\nmesh 0 %d %d 1 0 {\r\n\tname \"Mesh 0\"\r\n\tmaterial \"stone\"\r\n\t18dop",
                 vertices, vertices);
        s += line;
        for (int i = 0; i < 18; ++i)
            s += " 1.0000";
        unsigned state = 12345;
        auto next = [&state] {
            state = state * 1103515245u + 12345u;
            return float(int(state >> 8) % 200000 - 100000) / 997.0f;
        };
        const char* sections[] = { "vertices", "normals" };
        for (const char* section : sections)
        {
            s += "\r\n\r\n\t";
            s += section;
            s += " {";
            for (int v = 0; v < vertices; ++v)
            {
                snprintf(line, sizeof line, "\r\n\t\t%.4f %.4f %.4f", double(next()), double(next()), double(next()));
                s += line;
            }
            s += "\r\n\t}";
        }
        s += "\r\n\r\n\ttexCoords {";
        for (int v = 0; v < vertices; ++v)
        {
            snprintf(line, sizeof line, "\r\n\t\t%.4f %.4f", double(next()) / 100, double(next()) / 100);
            s += line;
        }
        s += "\r\n\t}\r\n\r\n\ttriangles {";
        for (int t = 0; t < vertices; ++t)
        {
            snprintf(line, sizeof line, "\r\n\t\t%d %d %d", t, (t + 1) % vertices, (t + 2) % vertices);
            s += line;
        }
        s += "\r\n\t}\r\n}\r\n";
        return s;
    }();
    return text;
}

void OursAllLevels(benchmark::State& state)
{
    const std::string& text = ModelText();
    size_t tokens = 0;
    for (auto _ : state)
    {
        tokens = 0;
        std::vector<kor::UTextSpan> pending{ kor::UTextSpan(text.data(), int(text.size())) };
        while (!pending.empty())
        {
            kor::UTextParser parser(pending.back(), kor::UTextSyntax::Block());
            pending.pop_back();
            kor::UTextToken token;
            while (parser.GetToken(token))
            {
                ++tokens;
                if (parser.GetText()[token.m_outerStart] == '{')
                    pending.push_back(parser.NextSpan());
                else
                    parser.Skip();
            }
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.counters["tokens"] = double(tokens);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The plain loop: search, refine inside the match, continue past it; block
// tokens' inner texts are searched the same way.
class EngineLoop
{
public:
    EngineLoop()
    {
        OnigEncoding encodings[1] = { ONIG_ENCODING_ASCII };
        onig_initialize(encodings, 1);
        onig_set_retry_limit_in_match(ULONG_MAX);
        onig_set_retry_limit_in_search(ULONG_MAX);
        onig_set_match_stack_limit_size(0);
        onig_set_subexp_call_max_nest_level(1 << 20);
        m_tokenizer = Compile("(?mx)(\"[^\"]*\")|(\\{(?:\\g<1>|[^\\{\\}]|\\g<2>)*\\})|[^\\s\"\\{\\}]+");
        m_refiner = Compile("(?m)(?<=\\A\\{).*(?=\\}\\Z)|(?<=\\A\").*(?=\"\\Z)|\\A[^\\{\"].*");
        m_region = onig_region_new();
    }
    ~EngineLoop()
    {
        onig_region_free(m_region, 1);
        onig_free(m_tokenizer);
        onig_free(m_refiner);
    }

    // Tokens of every level; -1 on an engine error.
    long long AllLevels(const char* text, int length)
    {
        long long tokens = 0;
        std::vector<std::pair<const char*, int>> pending{ { text, length } };
        while (!pending.empty())
        {
            const auto [s, n] = pending.back();
            pending.pop_back();
            const OnigUChar* begin = reinterpret_cast<const OnigUChar*>(s);
            const OnigUChar* end = begin + n;
            int start = 0;
            while (start < n)
            {
                const int f = onig_search(m_tokenizer, begin, end, begin + start, end, m_region, ONIG_OPTION_NONE);
                if (f == ONIG_MISMATCH)
                    break;
                if (f < 0)
                    return -1;
                const int matched = m_region->end[0] - m_region->beg[0];
                const OnigUChar* a = begin + f;
                const int g = onig_search(m_refiner, a, a + matched, a, a + matched, m_region, ONIG_OPTION_NONE);
                if (g >= 0)
                {
                    ++tokens;
                    if (s[f] == '{')
                        pending.push_back({ s + f + g, m_region->end[0] - m_region->beg[0] });
                }
                start = f + matched;
            }
        }
        return tokens;
    }

private:
    static OnigRegex Compile(const char* pattern)
    {
        OnigRegex regex = nullptr;
        OnigErrorInfo info;
        onig_new(&regex, reinterpret_cast<const OnigUChar*>(pattern),
                 reinterpret_cast<const OnigUChar*>(pattern) + strlen(pattern), ONIG_OPTION_NONE, ONIG_ENCODING_ASCII,
                 ONIG_SYNTAX_RUBY, &info);
        return regex;
    }

    OnigRegex m_tokenizer;
    OnigRegex m_refiner;
    OnigRegion* m_region;
};

void EngineAllLevels(benchmark::State& state)
{
    const std::string& text = ModelText();
    EngineLoop engine;
    long long tokens = 0;
    for (auto _ : state)
    {
        tokens = engine.AllLevels(text.data(), int(text.size()));
        benchmark::DoNotOptimize(tokens);
    }
    if (tokens < 0)
        state.SkipWithError("engine error");
    state.counters["tokens"] = double(tokens);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The numbers of the mesh's "vertices" block: the block parser's NextFloat
// against a plain strtof scan of the same text.
const std::string& VerticesText()
{
    static const std::string text = [] {
        const std::string& model = ModelText();
        const size_t open = model.find("vertices {") + 10;
        return model.substr(open, model.find('}', open) - open);
    }();
    return text;
}

void OursFloats(benchmark::State& state)
{
    const std::string& text = VerticesText();
    for (auto _ : state)
    {
        kor::UTextParser parser(kor::UTextSpan(text.data(), int(text.size())), kor::UTextSyntax::Block());
        float sum = 0;
        while (!parser.AtEnd())
            sum += parser.NextFloat();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void StrtofFloats(benchmark::State& state)
{
    const std::string& text = VerticesText();
    for (auto _ : state)
    {
        const char* p = text.c_str();
        char* end = nullptr;
        float sum = 0;
        for (;;)
        {
            const float value = strtof(p, &end);
            if (end == p)
                break;
            sum += value;
            p = end;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

} // namespace

BENCHMARK(OursFloats)->Name("text_floats/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(StrtofFloats)->Name("text_floats/strtof")->Unit(benchmark::kMillisecond);
BENCHMARK(OursAllLevels)->Name("text_tokens/ours")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(EngineAllLevels)->Name("text_tokens/oniguruma")->Unit(benchmark::kMillisecond)->Iterations(2);

KOR_BENCH_MAIN()
