// The shared pieces of the text readers. The signature test reads a short
// prefix instead of the whole stream: a loader's CanLoad is asked of every
// file the registries probe, and a large model used to be read twice over
// before its first token was looked at.
#include "rez/LTextReading.h"

#include <cstring>

#include "kor/Utils/UStream_Memory.h"
#include "kor/Utils/USize.h"
#include "kor/Utils/UStream_Steps.h"

namespace rez {

namespace {

enum ANSWER
{
    ANSWER_NO,
    ANSWER_YES,
    ANSWER_UNDECIDED
};

// Whether a text opens with the two words, judged from its first 'length'
// bytes ('whole' when those are all of it). A prefix decides when it holds
// both tokens whole, each a word or a quoted string that ends before the
// prefix does, with nothing before them that more text could turn into a
// token (a "{" or a quote the prefix does not close): the tokens of the whole
// text then begin the same way.
ANSWER JudgePrefix(const char* text, int length, bool whole, const char* const (&words)[2])
{
    kor::UTextParser parser(kor::UTextSpan(text, length), kor::UTextSyntax::Block());
    int from = 0;
    for (const char* word : words)
    {
        kor::UTextToken token;
        if (!parser.GetToken(token))
            return whole ? ANSWER_NO : ANSWER_UNDECIDED;
        if (!whole)
        {
            const int end = token.m_outerStart + token.m_outerLength;
            if (text[token.m_outerStart] == '{' || end >= length)
                return ANSWER_UNDECIDED;
            for (int i = from; i < token.m_outerStart; ++i)
                if (text[i] == '{' || text[i] == '"')
                    return ANSWER_UNDECIDED;
            from = end;
        }
        if (!parser.PeekIs(word))
            return ANSWER_NO;
        parser.Skip();
    }
    return ANSWER_YES;
}

} // namespace

bool TextOpensWith(kor::IStream_Input& stream, const char* first, const char* second)
{
    const char* const words[2] = { first, second };
    char prefix[512];
    const uint64_t got = kor::PeekBytes(stream, prefix, sizeof prefix);
    const char* nul = static_cast<const char*>(std::memchr(prefix, 0, size_t(got)));
    const int length = nul ? int(nul - prefix) : int(got);
    const ANSWER answer = JudgePrefix(prefix, length, nul || got < sizeof prefix, words);
    if (answer != ANSWER_UNDECIDED)
        return answer == ANSWER_YES;
    std::optional<kor::UTextParser> parser;
    StartTextParser(stream, parser);
    for (const char* word : words)
    {
        if (!parser->PeekIs(word))
            return false;
        parser->Skip();
    }
    return true;
}

void StartTextParser(kor::IStream_Input& stream, std::optional<kor::UTextParser>& parser)
{
    const kor::UStream_MemoryInput* memory = dynamic_cast<kor::UStream_MemoryInput*>(&stream);
    if (memory && memory->GetData())
    {
        const uint64_t size = stream.GetSize(), position = stream.GetPosition();
        const uint64_t left = position < size ? size - position : 0;
        const uint64_t limit = kor::CONTAINER_LIMIT - 1;
        const char* start = reinterpret_cast<const char*>(memory->GetData()) + (position < size ? position : size);
        // Past the container limit only a NUL before it makes a text; the
        // stream parser refuses the rest as it always did.
        if (left <= limit || std::memchr(start, 0, size_t(limit)))
        {
            parser.emplace(kor::UTextSpan(start, int(left < limit ? left : limit)), kor::UTextSyntax::Block());
            return;
        }
    }
    parser.emplace(&stream, kor::UTextSyntax::Block());
}

} // namespace rez
