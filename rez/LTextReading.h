// What the text readers of the model and map formats share: the signature
// test from a short prefix of the stream, a parser over the rest of a stream
// (in place when the stream lends its bytes), and the bounds that keep their
// work in proportion to the text: a budget for what they build, and counts
// whose records are built only when needed.
#pragma once

#include <cstdint>
#include <new>
#include <optional>

#include "kor/Utils/IStream.h"
#include "kor/Utils/UTextParser.h"
#include "rez/LOwned.h"

namespace rez {

// True when the stream's text opens with the tokens 'first' and 'second'
// (block syntax), as a stream parser would find them; the stream position is
// unchanged. A prefix of the stream decides for every ordinary opening.
bool TextOpensWith(kor::IStream_Input& stream, const char* first, const char* second);

// Starts 'parser' on the rest of the stream with the block syntax. A memory
// stream's bytes are parsed where they lie, exactly as far as a stream
// parser would read them (to the first NUL or the end); other streams are
// read once into the parser's own text. The position is unchanged.
void StartTextParser(kor::IStream_Input& stream, std::optional<kor::UTextParser>& parser);

// The text after the tokens a parser has handed out.
inline uint64_t TextLeft(const kor::UTextParser& parser)
{
    return uint64_t(parser.GetLength() - parser.GetConsumedEnd());
}

// What a reader may still build, in units of the least text a thing takes (a
// number one byte), as many units as its text has bytes. A valid file spends
// less (its numbers are one blank apart), so only a file that makes the
// reader build the same things again and again runs out.
class LTextBudget
{
public:
    explicit LTextBudget(uint64_t units) : m_left(units) {}

    bool Take(uint64_t units)
    {
        if (units > m_left)
            return false;
        m_left -= units;
        return true;
    }

private:
    uint64_t m_left;
};

enum TEXT_BUILD
{
    TEXT_BUILD_OK,
    TEXT_BUILD_OVER_BUDGET,
    TEXT_BUILD_NO_MEMORY
};

// A declared count and its records: Declare sets the count and drops the old
// records, Build makes the new ones when a block first needs them (or the
// text ends), paid from the budget at 'unitsPerRecord' each (the least text a
// record takes). A declaration repeated with nothing between therefore costs
// only its own tokens.
template <class T, class N>
class LTextDeclared
{
public:
    LTextDeclared(N& count, LOwnedArray<T>& records, uint64_t unitsPerRecord)
        : m_count(count), m_records(records), m_unitsPerRecord(unitsPerRecord), m_pending(false)
    {}

    // 'count' is not negative.
    void Declare(int count)
    {
        m_count = N(count);
        m_records = nullptr;
        m_pending = count != 0;
    }

    TEXT_BUILD Build(LTextBudget& budget)
    {
        if (!m_pending)
            return TEXT_BUILD_OK;
        m_pending = false;
        // The count passed its bound, so the product does not overflow.
        if (!budget.Take(uint64_t(m_count) * m_unitsPerRecord))
            return TEXT_BUILD_OVER_BUDGET;
        m_records = new (std::nothrow) T[size_t(m_count)];
        return m_records ? TEXT_BUILD_OK : TEXT_BUILD_NO_MEMORY;
    }

private:
    N& m_count;
    LOwnedArray<T>& m_records;
    uint64_t m_unitsPerRecord;
    bool m_pending;
};

} // namespace rez
