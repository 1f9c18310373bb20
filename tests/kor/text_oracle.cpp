// The oracle's search loop over Oniguruma (see TextOracle.h).
#include "TextOracle.h"

#include <oniguruma.h>

#include <climits>
#include <cstring>

namespace texttest {

// Holds one tokenizer, its refiners and a shared match region, and cuts a text into tokens by
// searching from left to right and narrowing each match through the refiners in order. The
// constructor compiles all expressions and collects errors in problem; while that is not empty,
// IsValid and Tokens answer false. Each search overwrites the region, so its offsets must be read
// before the next search, and one Oracle cannot serve two calls at once.
struct Oracle::Engine
{
    OnigRegex tokenizer = nullptr;
    std::vector<OnigRegex> refiners;
    OnigRegion* region = nullptr;
    std::string problem;

    OnigRegex Compile(const char* pattern)
    {
        OnigRegex regex = nullptr;
        OnigErrorInfo info;
        const int r = onig_new(&regex, reinterpret_cast<const OnigUChar*>(pattern),
                               reinterpret_cast<const OnigUChar*>(pattern) + strlen(pattern), ONIG_OPTION_NONE,
                               ONIG_ENCODING_ASCII, ONIG_SYNTAX_RUBY, &info);
        if (r != ONIG_NORMAL)
            problem += std::string("cannot compile ") + pattern + "\n";
        return regex;
    }
};

Oracle::Oracle(const char* tokenizer, std::vector<const char*> refiners) : m_engine(new Engine)
{
    // These settings belong to the whole library, so a static initialiser applies them once,
    // before the first expression is compiled.
    static const bool setUp = [] {
        OnigEncoding encodings[1] = { ONIG_ENCODING_ASCII };
        onig_initialize(encodings, 1);
        onig_set_retry_limit_in_match(ULONG_MAX);
        onig_set_retry_limit_in_search(ULONG_MAX);
        onig_set_match_stack_limit_size(0);
        onig_set_subexp_call_max_nest_level(1 << 20);
        return true;
    }();
    (void)setUp;
    m_engine->tokenizer = m_engine->Compile(tokenizer);
    for (const char* r : refiners)
        m_engine->refiners.push_back(m_engine->Compile(r));
    m_engine->region = onig_region_new();
}

Oracle::~Oracle()
{
    onig_region_free(m_engine->region, 1);
    if (m_engine->tokenizer)
        onig_free(m_engine->tokenizer);
    for (OnigRegex r : m_engine->refiners)
        if (r)
            onig_free(r);
}

bool Oracle::IsValid(std::string& problem) const
{
    problem = m_engine->problem;
    return problem.empty();
}

bool Oracle::Tokens(const std::string& text, std::vector<Token>& tokens)
{
    tokens.clear();
    if (!m_engine->problem.empty())
        return false;
    OnigRegion* region = m_engine->region;
    const OnigUChar* s = reinterpret_cast<const OnigUChar*>(text.c_str());
    // The text ends at its first NUL, even when the string holds more.
    const OnigUChar* end = s + strlen(text.c_str());
    int start = 0;
    while (s + start < end)
    {
        const int f = onig_search(m_engine->tokenizer, s, end, s + start, end, region, ONIG_OPTION_NONE);
        if (f == ONIG_MISMATCH)
            break;
        if (f < 0)
            return false;
        // Taken before the refiners run, because they reuse the region.
        const int length = region->end[0] - region->beg[0];
        int spanStart = f, spanLength = length;
        bool kept = true;
        for (OnigRegex r : m_engine->refiners)
        {
            const OnigUChar* a = s + spanStart;
            // The refiner gets the span as if it were a whole string, so anchors such as \A match
            // at the span's start. The offset it answers counts from there, hence the addition
            // below.
            const int g = onig_search(r, a, a + spanLength, a, a + spanLength, region, ONIG_OPTION_NONE);
            if (g == ONIG_MISMATCH)
            {
                kept = false;
                break;
            }
            if (g < 0)
                return false;
            spanStart += g;
            spanLength = region->end[0] - region->beg[0];
        }
        if (kept)
            tokens.push_back({ f, length, spanStart, spanLength });
        // Moves by the tokenizer's full match, also when a refiner dropped or shortened the token.
        start = f + length;
    }
    return true;
}

} // namespace texttest
