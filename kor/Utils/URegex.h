// One compiled regular expression over 8-bit text, backed by Oniguruma with
// the ASCII encoding and the Ruby syntax (no options: flags are written inside
// the pattern). The engine's types stay out of this header (their struct names
// are those of the C library's <regex.h>), so only URegex.cpp sees the engine.
#pragma once

#include "kor/Types.h"
#include "kor/Utils/UBaseString.h"

namespace kor {

template <class C>
class URegex
{
public:
    // The answers of Search besides a match offset.
    enum
    {
        // Nothing matched.
        SEARCH_MISMATCH = -1
        // Anything below -1 is an engine error code (see ErrorText).
    };

    // Compiles the pattern. A pattern the engine rejects raises ErrorDescription
    // with the engine's own message.
    explicit URegex(const char* pattern);
    ~URegex();

    // Searches the subject text [0, length) for the leftmost match that starts
    // at 'start' or later. The whole subject is visible to anchors and
    // look-behinds. Answers the match's start offset (its length in
    // 'matchLength'), SEARCH_MISMATCH, or a negative engine error code.
    int Search(const C* subject, int length, int start, int& matchLength);

    // The span of capture group 'group' (0: the whole match) of the last
    // successful search: false when the group did not take part.
    bool GetGroup(int group, int& start, int& length) const;

    const UBaseString<C>& GetPattern() const { return m_pattern; }

    // The engine's message for an error code of Search.
    static UBaseString<C> ErrorText(int code);

private:
    URegex(const URegex&) = delete;
    URegex& operator=(const URegex&) = delete;

    void CreateOnigRegex();

    UBaseString<C> m_pattern;
    // The engine's regex and region objects (OnigRegex, OnigRegion*).
    void* m_regex;
    void* m_region;
    unsigned int m_options;
};

} // namespace kor
