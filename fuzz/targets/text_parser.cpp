// Fuzzes the text parser in both syntaxes. The input is read as a stream
// text; every token of every level is taken (block tokens parsed again, as
// the model and map readers do), with texts, integers and floats read and the
// spans checked against the text. Short inputs (of modest nesting, for
// blocks) also go through the engine with the syntaxes' own expressions: the
// dedicated scanners must give exactly the engine's tokens.
#include "kor/Utils/UStream_Memory.h"
#include "kor/Utils/UTextParser.h"

#include <oniguruma.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Span
{
    const char* text;
    int length;
};

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Reads every token of one level; block tokens' inner texts go on 'pending'.
void ReadLevel(kor::UTextParser& parser, std::vector<Span>* pending, std::vector<kor::UTextToken>* tokens)
{
    kor::UString text;
    int previousEnd = 0;
    int index = 0;
    while (!parser.AtEnd())
    {
        kor::UTextToken token;
        Check(parser.GetToken(token));
        Check(token.m_outerStart >= previousEnd && token.m_outerLength > 0);
        Check(token.m_outerStart + token.m_outerLength <= parser.GetLength());
        Check(token.m_innerStart >= token.m_outerStart && token.m_innerLength >= 0);
        Check(token.m_innerStart + token.m_innerLength <= token.m_outerStart + token.m_outerLength);
        previousEnd = token.m_outerStart + token.m_outerLength;
        if (tokens)
            tokens->push_back(token);
        const bool block = parser.GetText()[token.m_outerStart] == '{';
        switch (index++ % 4)
        {
        case 0:
            parser.NextText(text);
            Check(!text.IsNull() && text.Length() == token.m_innerLength);
            break;
        case 1:
            (void)parser.NextInteger();
            break;
        case 2:
            (void)parser.NextFloat();
            break;
        default:
            if (block && pending)
            {
                const kor::UTextSpan span = parser.NextSpan();
                pending->push_back({ span.m_text, span.m_length });
            }
            else
                parser.Skip();
        }
        Check(parser.GetConsumedEnd() == previousEnd);
    }
    (void)parser.NextInteger();
    (void)parser.NextFloat();
    parser.NextText(text);
    Check(text.Length() == 0 && !text.IsNull());
}

// A syntax of the system without its dedicated scanner (the engine finds its tokens).
kor::UTextSyntax ThroughEngine(const kor::UTextSyntax& syntax)
{
    return { syntax.m_tokenizer, syntax.m_refiners, syntax.m_refinerCount, kor::TEXT_SCANNER_ENGINE };
}

// The dedicated scanner's tokens must be the engine's (unless the engine gave up).
void CompareWithEngine(const uint8_t* data, size_t size, const kor::UTextSyntax& syntax)
{
    const kor::UTextSyntax engineSyntax = ThroughEngine(syntax);
    kor::UStream_MemoryInput a(size ? data : nullptr, size), b(size ? data : nullptr, size);
    kor::UTextParser scanner(&a, syntax);
    kor::UTextParser engine(&b, engineSyntax);
    std::vector<kor::UTextToken> ours, theirs;
    ReadLevel(scanner, nullptr, &ours);
    ReadLevel(engine, nullptr, &theirs);
    if (engine.HasFailed())
        return;
    Check(ours.size() == theirs.size());
    for (size_t i = 0; i < ours.size(); ++i)
        Check(memcmp(&ours[i], &theirs[i], sizeof(kor::UTextToken)) == 0);
}

// An upper bound of the engine's call nesting: every "{" may open a level
// (quoted braces do not close one for the engine).
int OpenBraces(const uint8_t* data, size_t size)
{
    int count = 0;
    for (size_t i = 0; i < size; ++i)
        count += data[i] == '{';
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The engine gives up on an input after fewer retries than by default
    // (its exponential cases would take a tenth of a second each); where it
    // gives up the comparison is skipped.
    static const bool limited = [] {
        onig_set_retry_limit_in_match(100000);
        return true;
    }();
    (void)limited;
    // Every level of the block syntax, each level a parser of its own.
    {
        kor::UStream_MemoryInput stream(size ? data : nullptr, size);
        kor::UTextParser root(&stream, kor::UTextSyntax::Block());
        Check(stream.GetPosition() == 0);
        Check(!root.HasFailed());
        std::vector<Span> pending;
        ReadLevel(root, &pending, nullptr);
        while (!pending.empty())
        {
            const Span span = pending.back();
            pending.pop_back();
            kor::UTextParser level(kor::UTextSpan(span.text, span.length), kor::UTextSyntax::Block());
            ReadLevel(level, &pending, nullptr);
        }
    }

    {
        kor::UStream_MemoryInput stream(size ? data : nullptr, size);
        kor::UTextParser header(&stream, kor::UTextSyntax::Header());
        Check(!header.HasFailed());
        ReadLevel(header, nullptr, nullptr);
    }

    // The scanners against the engine (whose call nesting stops at 20 levels
    // and whose retries are limited: only small, shallow inputs).
    if (size <= 256 && OpenBraces(data, size) <= 16)
        CompareWithEngine(data, size, kor::UTextSyntax::Block());
    if (size <= 4096)
        CompareWithEngine(data, size, kor::UTextSyntax::Header());
    return 0;
}
