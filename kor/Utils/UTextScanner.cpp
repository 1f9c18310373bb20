// Token finders of the text parser. The block scanner reproduces what the
// engine's backtracking makes of the block syntax's tokenizer
//   ("[^"]*")|(\{(?:\g<1>|[^\{\}]|\g<2>)*\})|[^\s"\{\}]+
// Inside a block the engine has one real choice, at each quote: take the
// quoted string up to the next quote as a whole (tried first) or the quote as
// a plain character; braces and other characters leave it none. It answers
// the first way, in that order of choices, that closes the block. So the
// scanner walks the block's braces and quotes and takes a quoted string
// whenever the block can still close after it, which the closing depths of
// the index (computed once, from the end backwards) tell in one look. The
// header syntax's expressions each come down to one forward scan.
#include "kor/Utils/UTextScanner.h"

#include "kor/Portability.h"
#include "kor/Utils/UBytes.h"
#include "kor/Utils/USize.h"

#include <cstring>

#if KOR_SSE2
#include <emmintrin.h>
#endif

namespace kor {

namespace {

// Character classes of the block syntax: white space is Oniguruma's \s in
// ASCII (tab, line feed, vertical tab, form feed, carriage return, blank).
enum
{
    CHAR_SPACE = 1,
    CHAR_SPECIAL = 2, // { } "
    CHAR_WORD = 4
};

struct CharClasses
{
    unsigned char m_class[256];

    CharClasses()
    {
        for (int c = 0; c < 256; ++c)
            m_class[c] = CHAR_WORD;
        for (int c = 9; c <= 13; ++c)
            m_class[c] = CHAR_SPACE;
        m_class[(unsigned char)' '] = CHAR_SPACE;
        m_class[(unsigned char)'{'] = CHAR_SPECIAL;
        m_class[(unsigned char)'}'] = CHAR_SPECIAL;
        m_class[(unsigned char)'"'] = CHAR_SPECIAL;
    }
};

const CharClasses g_classes;

// Calls f(position) for every brace and quote of [from, length), in order.
template <class F>
KOR_FORCE_INLINE void ForEachSpecial(const unsigned char* text, int from, int length, F f)
{
    int p = from;
#if KOR_SSE2
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    const __m128i quote = _mm_set1_epi8('"');
    for (; p + 16 <= length; p += 16)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, open), _mm_cmpeq_epi8(bytes, close)),
                                          _mm_cmpeq_epi8(bytes, quote));
        uint32_t mask = uint32_t(_mm_movemask_epi8(hits));
        while (mask)
        {
            f(p + int(CountTrailingZeros32(mask)));
            mask &= mask - 1;
        }
    }
#endif
    const unsigned char* classes = g_classes.m_class;
    for (; p < length; ++p)
        if (classes[text[p]] == CHAR_SPECIAL)
            f(p);
}

} // namespace

UTextScanner_Block::UTextScanner_Block(const unsigned char* text, int length)
    : m_text(text), m_length(length), m_indexed(false), m_indexFrom(0), m_cursor(0), m_tooLarge(false)
{}

bool UTextScanner_Block::Find(int start, UTextToken& token)
{
    const unsigned char* classes = g_classes.m_class;
    int p = start;
    for (;;)
    {
        if (m_tooLarge)
            return false;
        while (p < m_length && classes[m_text[p]] == CHAR_SPACE)
            ++p;
        if (p >= m_length)
            return false;
        const unsigned char c = m_text[p];
        if (c == '"')
        {
            const void* close = memchr(m_text + p + 1, '"', size_t(m_length - p - 1));
            if (close)
            {
                const int end = int(static_cast<const unsigned char*>(close) - m_text) + 1;
                token.m_outerStart = p;
                token.m_outerLength = end - p;
                token.m_innerStart = p + 1;
                token.m_innerLength = end - p - 2;
                return true;
            }
            // A quote without a partner starts nothing.
            ++p;
            continue;
        }
        if (c == '{')
        {
            const int end = MatchBlock(p);
            if (end >= 0)
            {
                token.m_outerStart = p;
                token.m_outerLength = end - p;
                token.m_innerStart = p + 1;
                token.m_innerLength = end - p - 2;
                return true;
            }
            ++p;
            continue;
        }
        if (c == '}')
        {
            ++p;
            continue;
        }
        int q = p + 1;
        while (q < m_length && classes[m_text[q]] == CHAR_WORD)
            ++q;
        token.m_outerStart = p;
        token.m_outerLength = q - p;
        token.m_innerStart = p;
        token.m_innerLength = q - p;
        return true;
    }
}

int UTextScanner_Block::MatchBlock(int open)
{
    if (!m_indexed)
        BuildIndex(open);
    if (m_tooLarge)
        return -1;
    const int count = m_specials.Num();
    const int* specials = m_specials.GetData();
    const int* closable = m_closable.GetData();
    while (m_cursor < count && specials[m_cursor] < open)
        ++m_cursor;
    if (m_cursor >= count || specials[m_cursor] != open || closable[m_cursor] < 1)
        return -1;
    // The walk keeps one invariant: the block can still close from where it
    // stands, so it always does.
    int depth = 1;
    int k = m_cursor + 1;
    while (k < count)
    {
        const unsigned char c = m_text[specials[k]];
        if (c == '{')
        {
            ++depth;
            ++k;
        }
        else if (c == '}')
        {
            if (--depth == 0)
                return specials[k] + 1;
            ++k;
        }
        else
        {
            int partner = k + 1;
            while (partner < count && m_text[specials[partner]] != '"')
                ++partner;
            if (partner < count && closable[partner] >= depth)
                k = partner + 1;
            else
                ++k;
        }
    }
    return -1;
}

void UTextScanner_Block::BuildIndex(int from)
{
    m_indexed = true;
    m_indexFrom = from;
    m_cursor = 0;
    // Each index entry holds a position and a depth, 4 bytes each, in two
    // containers: count them first, so the size is checked before anything
    // is allocated (and allocated once).
    uint64_t count = 0;
    ForEachSpecial(m_text, from, m_length, [&count](int) { ++count; });
    uint64_t bytes = 0;
    if (!CheckedSize(count, sizeof(int), 1, bytes))
    {
        m_tooLarge = true;
        return;
    }
    m_specials.SetMax(int(count));
    m_specials.AddUninitialized(int(count));
    int* positions = m_specials.GetData();
    int filled = 0;
    ForEachSpecial(m_text, from, m_length, [positions, &filled](int p) { positions[filled++] = p; });

    // Closing depths from the end backwards. 'after' is the depth of the text
    // after the current special; a "{" needs one close more, a "}" gives one,
    // and a quote offers the better of stepping over it and of skipping to
    // just past its partner (the next quote).
    const int specialCount = m_specials.Num();
    m_closable.SetMax(specialCount);
    m_closable.AddUninitialized(specialCount);
    const int* specials = m_specials.GetData();
    int* closable = m_closable.GetData();
    int after = 0;
    int partnerAfter = -1;
    for (int j = specialCount - 1; j >= 0; --j)
    {
        closable[j] = after;
        const unsigned char c = m_text[specials[j]];
        if (c == '{')
            after = after > 0 ? after - 1 : 0;
        else if (c == '}')
            after = after + 1;
        else
        {
            const int here = closable[j];
            if (partnerAfter > after)
                after = partnerAfter;
            partnerAfter = here;
        }
    }
}

UTextScanner_Header::UTextScanner_Header(const unsigned char* text, int length) : m_text(text), m_length(length)
{}

bool UTextScanner_Header::Find(int start, UTextToken& token)
{
    const unsigned char* classes = g_classes.m_class;
    int p = start;
    while (p < m_length)
    {
        const unsigned char c = m_text[p];
        if (classes[c] == CHAR_SPACE || c == '=')
        {
            ++p;
            continue;
        }
        // The tokenizer. At "#" its first alternative always matches: the
        // lazy run stops before the next "#", before a line feed ("$"), or
        // at the end ("." takes no line feed). Otherwise a run of anything
        // but white space and "=".
        int end = p + 1;
        if (c == '#')
            while (end < m_length && m_text[end] != '#' && m_text[end] != '\n')
                ++end;
        else
            while (end < m_length && classes[m_text[end]] != CHAR_SPACE && m_text[end] != '=')
                ++end;
        const int length = end - p;
        p = end;
        // The first refiner can only match at the span's start ("^", and no
        // span holds a line feed): it drops "#" followed by anything but "?".
        const unsigned char* span = m_text + (end - length);
        if (span[0] == '#' && length >= 2 && span[1] != '?')
            continue;
        // The second: the whole word when it starts with anything but "#"
        // and no "?" follows; otherwise the rest after the first "#?".
        int inner = -1;
        if (span[0] != '#' && !(length >= 2 && span[1] == '?'))
            inner = 0;
        else
            for (int i = 2; i < length; ++i)
                if (span[i - 2] == '#' && span[i - 1] == '?')
                {
                    inner = i;
                    break;
                }
        if (inner < 0)
            continue;
        token.m_outerStart = end - length;
        token.m_outerLength = length;
        token.m_innerStart = end - length + inner;
        token.m_innerLength = length - inner;
        return true;
    }
    return false;
}

// The members own what is made, so a rejected expression or a failed
// allocation part way frees the expressions made before it.
UTextScanner_Regex::UTextScanner_Regex(const UTextSyntax& syntax)
{
    KOR_OPERATION("kor::UTextScanner_Regex::UTextScanner_Regex");
    m_tokenizer.reset(new URegex<unsigned char>(syntax.m_tokenizer));
    if (!m_tokenizer)
        RaiseBadAlloc(__LINE__, __FILE__, g_korOperationName, "out of memory");
    for (int i = 0; i < syntax.m_refinerCount; ++i)
    {
        std::unique_ptr<URegex<unsigned char>> refiner(new URegex<unsigned char>(syntax.m_refiners[i]));
        if (!refiner)
            RaiseBadAlloc(__LINE__, __FILE__, g_korOperationName, "out of memory");
        const int slot = m_refiners.Add();
        m_refiners[slot] = std::move(refiner);
    }
}

UTextScanner_Regex::~UTextScanner_Regex()
{}

int UTextScanner_Regex::Find(const unsigned char* text, int length, int start, UTextToken& token, int& next, int& error)
{
    error = 0;
    while (start < length)
    {
        int matchLength = 0;
        const int found = m_tokenizer->Search(text, length, start, matchLength);
        if (found == URegex<unsigned char>::SEARCH_MISMATCH)
            break;
        if (found < 0)
        {
            error = found;
            next = length;
            return FIND_ERROR;
        }
        // An empty match would be found again at the same place: the search
        // moves on by one character.
        start = found + (matchLength > 0 ? matchLength : 1);
        int spanStart = found;
        int spanLength = matchLength;
        bool kept = true;
        for (int i = 0; i < m_refiners.Num() && kept; ++i)
        {
            int refinedLength = 0;
            const int refined = m_refiners[i]->Search(text + spanStart, spanLength, 0, refinedLength);
            if (refined == URegex<unsigned char>::SEARCH_MISMATCH)
                kept = false;
            else if (refined < 0)
            {
                error = refined;
                next = length;
                return FIND_ERROR;
            }
            else
            {
                spanStart += refined;
                spanLength = refinedLength;
            }
        }
        if (kept)
        {
            token.m_outerStart = found;
            token.m_outerLength = matchLength;
            token.m_innerStart = spanStart;
            token.m_innerLength = spanLength;
            next = start;
            return FIND_TOKEN;
        }
    }
    next = length;
    return FIND_NONE;
}

} // namespace kor
