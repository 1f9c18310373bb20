// URegex over Oniguruma: compile with the ASCII encoding and the Ruby syntax,
// search a subject span, and turn the engine's error codes into its own texts.
#include "kor/Utils/URegex.h"

#include <oniguruma.h>

#include <cstring>

namespace kor {

namespace {

// Oniguruma is set up once per process, for the only encoding used here.
void InitializeEngine()
{
    static const bool done = [] {
        OnigEncoding encodings[1] = { ONIG_ENCODING_ASCII };
        onig_initialize(encodings, 1);
        return true;
    }();
    (void)done;
}

inline OnigRegex Regex(void* regex)
{
    return static_cast<OnigRegex>(regex);
}

inline OnigRegion* Region(void* region)
{
    return static_cast<OnigRegion*>(region);
}

} // namespace

template <class C>
URegex<C>::URegex(const char* pattern)
    : m_pattern(pattern), m_regex(nullptr), m_region(nullptr), m_options(ONIG_OPTION_NONE)
{
    KOR_GUARD_BEGIN("kor::URegex<unsigned char>::URegex")
    CreateOnigRegex();
    KOR_GUARD_END
}

template <class C>
URegex<C>::~URegex()
{
    if (m_region)
        onig_region_free(Region(m_region), 1);
    if (m_regex)
        onig_free(Regex(m_regex));
}

template <class C>
void URegex<C>::CreateOnigRegex()
{
    InitializeEngine();
    // An empty pattern is the empty range; a null one as well.
    const OnigUChar* begin = reinterpret_cast<const OnigUChar*>(m_pattern.GetTextOrEmpty());
    const OnigUChar* end = begin + m_pattern.Length();
    OnigErrorInfo info;
    memset(&info, 0, sizeof(info));
    OnigRegex regex = nullptr;
    const int result = onig_new(&regex, begin, end, m_options, ONIG_ENCODING_ASCII, ONIG_SYNTAX_RUBY, &info);
    if (result != ONIG_NORMAL)
    {
        OnigUChar text[ONIG_MAX_ERROR_MESSAGE_LEN + 1];
        const int length = onig_error_code_to_str(text, result, &info);
        text[length > 0 && length <= ONIG_MAX_ERROR_MESSAGE_LEN ? length : 0] = 0;
        throw ErrorDescription(145, "kor/Utils/URegex", "kor::URegex<unsigned char>::CreateOnigRegex",
                               reinterpret_cast<const char*>(text));
    }
    OnigRegion* region = onig_region_new();
    if (!region)
    {
        onig_free(regex);
        RaiseBadAlloc(__LINE__, __FILE__, "kor::URegex<unsigned char>::CreateOnigRegex", "out of memory");
    }
    m_regex = regex;
    m_region = region;
}

template <class C>
int URegex<C>::Search(const C* subject, int length, int start, int& matchLength)
{
    matchLength = 0;
    if (length < 0 || start < 0 || start > length)
        return SEARCH_MISMATCH;
    // A null subject can only be the empty one; the engine wants a real address.
    static const C empty[1] = { 0 };
    const OnigUChar* text = reinterpret_cast<const OnigUChar*>(subject ? subject : empty);
    const OnigUChar* end = text + length;
    OnigRegion* region = Region(m_region);
    const int found = onig_search(Regex(m_regex), text, end, text + start, end, region, ONIG_OPTION_NONE);
    if (found >= 0)
        matchLength = region->end[0] - region->beg[0];
    return found;
}

template <class C>
bool URegex<C>::GetGroup(int group, int& start, int& length) const
{
    const OnigRegion* region = Region(m_region);
    if (group < 0 || group >= region->num_regs || region->beg[group] < 0)
        return false;
    start = region->beg[group];
    length = region->end[group] - region->beg[group];
    return true;
}

template <class C>
UBaseString<C> URegex<C>::ErrorText(int code)
{
    // Codes that name a part of a pattern read the (empty) error information.
    OnigErrorInfo info;
    memset(&info, 0, sizeof(info));
    OnigUChar text[ONIG_MAX_ERROR_MESSAGE_LEN + 1];
    const int length = onig_error_code_to_str(text, code, &info);
    text[length > 0 && length <= ONIG_MAX_ERROR_MESSAGE_LEN ? length : 0] = 0;
    return UBaseString<C>(reinterpret_cast<const char*>(text));
}

template class URegex<unsigned char>;

} // namespace kor
