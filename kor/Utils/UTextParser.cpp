// The text parser's syntaxes, the stream policy and the cursor: tokens come
// one at a time from the syntax's scanner, numbers are converted in place at
// a token's outer start (the way C's atoi and atof read the text there).
#include "kor/Utils/UTextParser.h"

#include "kor/Utils/USize.h"
#include "kor/Utils/UStream_Steps.h"
#include "kor/Utils/UTextScanner.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kor {

namespace {

// The block syntax with the flags its stored form carries (m: "." also
// matches line ends; x: blanks and comments in the pattern are ignored).
const char* const g_blockRefiners[] = {
    "(?m)(?<=\\A\\{).*(?=\\}\\Z)|(?<=\\A\").*(?=\"\\Z)|\\A[^\\{\"].*",
};
const UTextSyntax g_blockSyntax = {
    "(?mx)(\"[^\"]*\")|(\\{(?:\\g<1>|[^\\{\\}]|\\g<2>)*\\})|[^\\s\"\\{\\}]+",
    g_blockRefiners,
    1,
    TEXT_SCANNER_BLOCK,
};

// The header syntax. The second refiner keeps a word when its first character
// is not "#" and no "?" follows it, so one-character words ("2" of "-Y 2")
// stay words.
const char* const g_headerRefiners[] = {
    "^(?!#[^?]).+",
    "(?:(?<=#\\?)|(?=^[^#](?!\\?))).+",
};
const UTextSyntax g_headerSyntax = {
    "(?x)(?:\\#.*?(?:(?=\\#)|$))|(?:\\#\\?.*(?:(?=\\#\\?)|$))|[^\\s=]+",
    g_headerRefiners,
    2,
    TEXT_SCANNER_HEADER,
};

// C's isspace in the "C" locale.
inline bool IsCSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int ParseInteger(const char* p, const char* end)
{
    while (p < end && IsCSpace(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    // Past 2^31 the value only matters as "too large".
    __int64 value = 0;
    for (; p < end && IsDigit(*p); ++p)
        if (value <= 0x80000000ll)
            value = value * 10 + (*p - '0');
    if (negative)
        value = -value;
    if (value > 0x7fffffffll)
        return 0x7fffffff;
    if (value < -0x80000000ll)
        return int(-0x7fffffffll - 1);
    return int(value);
}

// A double rounded to float as the hardware does, without the undefined
// conversion of values beyond the float range.
float ToFloat(double value)
{
    // FLT_MAX plus half its last place: from there on the nearest float is infinity.
    const double overflow = 3.4028235677973366e38;
    if (value >= overflow)
        return HUGE_VALF;
    if (value <= -overflow)
        return -HUGE_VALF;
    if (value > FLT_MAX)
        return FLT_MAX;
    if (value < -FLT_MAX)
        return -FLT_MAX;
    return float(value);
}

// strtod on the sequence [begin, end) copied out with a NUL (the rare numbers
// that leave the double range).
double ParseDoubleCopy(const char* begin, const char* end)
{
    char small[128];
    const size_t length = size_t(end - begin);
    if (length < sizeof(small))
    {
        memcpy(small, begin, length);
        small[length] = 0;
        return strtod(small, nullptr);
    }
    UString copy;
    copy.AppendBytes(begin, length);
    return strtod(copy.GetText(), nullptr);
}

// C's atof at 'p' (read no further than 'end'), then rounded to float. Short
// decimal numbers take the exact path (an integer of at most 53 bits and one
// multiplication or division by an exact power of ten is correctly rounded);
// the rest go through from_chars, which rounds correctly too.
float ParseFloat(const char* p, const char* end)
{
    static const double powers[23] = {
        1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
    };
    while (p < end && IsCSpace(*p))
        ++p;
    const char* const signStart = p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
    {
        // Hexadecimal: "0x" then what from_chars reads as hex; "0x" alone is 0.
        double value = 0;
        const std::from_chars_result result = std::from_chars(p + 2, end, value, std::chars_format::hex);
        if (result.ec == std::errc::result_out_of_range)
            return ToFloat(ParseDoubleCopy(signStart, result.ptr));
        if (result.ec != std::errc())
            value = 0;
        return ToFloat(negative ? -value : value);
    }

    const char* q = p;
    uint64_t mantissa = 0;
    int significant = 0;
    // Wide enough for a text of two gigabytes of zeros after the point.
    __int64 exponent = 0;
    bool anyDigit = false;
    bool exact = true;
    for (; q < end && IsDigit(*q); ++q)
    {
        anyDigit = true;
        if (mantissa == 0 && *q == '0')
            continue;
        if (significant < 19)
        {
            mantissa = mantissa * 10 + uint64_t(*q - '0');
            ++significant;
        }
        else
            exact = false;
    }
    if (q < end && *q == '.')
        for (++q; q < end && IsDigit(*q); ++q)
        {
            anyDigit = true;
            if (mantissa == 0 && *q == '0')
            {
                --exponent;
                continue;
            }
            if (significant < 19)
            {
                mantissa = mantissa * 10 + uint64_t(*q - '0');
                ++significant;
                --exponent;
            }
            else
                exact = false;
        }
    if (!anyDigit)
    {
        // No digits: only "inf", "infinity" and "nan" still convert.
        if (p < end && (*p == 'i' || *p == 'I' || *p == 'n' || *p == 'N'))
        {
            double value = 0;
            if (std::from_chars(p, end, value).ec != std::errc())
                return 0.0f;
            return ToFloat(negative ? -value : value);
        }
        return 0.0f;
    }
    if (q < end && (*q == 'e' || *q == 'E'))
    {
        const char* r = q + 1;
        bool exponentNegative = false;
        if (r < end && (*r == '+' || *r == '-'))
            exponentNegative = *r++ == '-';
        if (r < end && IsDigit(*r))
        {
            int value = 0;
            for (; r < end && IsDigit(*r); ++r)
                if (value < 100000)
                    value = value * 10 + (*r - '0');
            exponent += exponentNegative ? -value : value;
        }
    }
    if (mantissa == 0)
        return negative ? -0.0f : 0.0f;
    if (exact && mantissa <= (uint64_t(1) << 53) && exponent >= -22 && exponent <= 22)
    {
        const double value =
            exponent < 0 ? double(mantissa) / powers[int(-exponent)] : double(mantissa) * powers[int(exponent)];
        return ToFloat(negative ? -value : value);
    }
    double value = 0;
    const std::from_chars_result result = std::from_chars(p, end, value);
    if (result.ec == std::errc::result_out_of_range)
        return ToFloat(ParseDoubleCopy(signStart, result.ptr));
    if (result.ec != std::errc())
        return 0.0f;
    return ToFloat(negative ? -value : value);
}

} // namespace

bool UTextSpan::Equals(const char* word) const
{
    if (!word)
        return false;
    const size_t length = strlen(word);
    return length == size_t(m_length) && (length == 0 || memcmp(m_text, word, length) == 0);
}

const UTextSyntax& UTextSyntax::Block()
{
    return g_blockSyntax;
}

const UTextSyntax& UTextSyntax::Header()
{
    return g_headerSyntax;
}

template <class C>
TextParserPolicy_ParseStream<C>::TextParserPolicy_ParseStream(IStream_Input* text) : m_start(0), m_tooLarge(false)
{
    if (!text)
        throw ErrorDescription(369, "kor/Utils/UTextParser",
                               "kor::TextParserPolicy_ParseStream<unsigned char>::TextParserPolicy_ParseStream",
                               "'assure' failed: text");
    const unsigned __int64 position = text->GetPosition();
    const unsigned __int64 size = text->GetSize();
    m_start = position;
    unsigned __int64 left = size > position ? size - position : 0;

    // Read in chunks, so the read stops at the first NUL (a binary part after
    // a text header is not read at all) and a stream that ends early ends the
    // text. The text and its NUL must fit one container.
    const unsigned __int64 chunkSize = 1 << 20;
    const unsigned __int64 textLimit = CONTAINER_LIMIT - 1;
    if (left > 0)
        m_buffer.SetMax(int(left < (16u << 20) ? left + 1 : (16u << 20)));
    unsigned __int64 used = 0;
    while (left > 0)
    {
        unsigned __int64 chunk = left < chunkSize ? left : chunkSize;
        if (used + chunk > textLimit)
        {
            chunk = textLimit - used;
            if (chunk == 0)
            {
                m_tooLarge = true;
                break;
            }
        }
        m_buffer.AddUninitialized(int(chunk));
        unsigned char* target = m_buffer.m_array + used;
        const unsigned __int64 got = text->Serialize(target, chunk);
        const unsigned __int64 taken = got < chunk ? got : chunk;
        if (const void* nul = memchr(target, 0, size_t(taken)))
        {
            used += (unsigned __int64)(static_cast<const unsigned char*>(nul) - target);
            break;
        }
        used += taken;
        left -= taken;
        m_buffer.m_arrayNum = int(used);
        if (taken < chunk)
            break;
    }
    if (m_tooLarge)
        used = 0;
    m_buffer.m_arrayNum = int(used);
    m_buffer.AddUninitialized(1);
    m_buffer.m_array[used] = 0;

    text->Rewind();
    SkipBy(*text, int64_t(position));
}

template class TextParserPolicy_ParseStream<unsigned char>;

UTextParser::UTextParser(IStream_Input* stream, const UTextSyntax& syntax)
    : m_syntax(&syntax), m_stream(stream), m_text(nullptr), m_length(0)
{
    Start(reinterpret_cast<const char*>(m_stream.GetText()), m_stream.GetLength());
    if (m_stream.IsTooLarge())
        Fail("the text is larger than a container can hold");
}

UTextParser::UTextParser(const char* text, const UTextSyntax& syntax) : m_syntax(&syntax), m_text(nullptr), m_length(0)
{
    const size_t length = text ? strlen(text) : 0;
    if (!FitsContainer(length))
    {
        Start(nullptr, 0);
        Fail("the text is larger than a container can hold");
        return;
    }
    Start(text, int(length));
}

UTextParser::UTextParser(const UTextSpan& text, const UTextSyntax& syntax)
    : m_syntax(&syntax), m_text(nullptr), m_length(0)
{
    int length = text.m_text && text.m_length > 0 ? text.m_length : 0;
    if (length)
        if (const void* nul = memchr(text.m_text, 0, size_t(length)))
            length = int(static_cast<const char*>(nul) - text.m_text);
    Start(text.m_text, length);
}

UTextParser::~UTextParser()
{}

template <class T>
T* UTextParser::Scanner() const
{
    const std::unique_ptr<T>* owner = std::get_if<std::unique_ptr<T>>(&m_scanner);
    return owner ? owner->get() : nullptr;
}

void UTextParser::Start(const char* text, int length)
{
    KOR_OPERATION("kor::UTextParser::UTextParser");
    static const char empty[1] = { 0 };
    m_text = text ? text : empty;
    m_length = length;
    m_tokenReady = false;
    m_exhausted = false;
    m_searchStart = 0;
    m_tokenIndex = 0;
    m_consumedEnd = 0;
    m_failed = false;
    m_token = UTextToken{ 0, 0, 0, 0 };
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(m_text);
    if (m_syntax->m_scanner == TEXT_SCANNER_BLOCK)
        m_scanner = std::unique_ptr<UTextScanner_Block>(new UTextScanner_Block(bytes, m_length));
    else if (m_syntax->m_scanner == TEXT_SCANNER_HEADER)
        m_scanner = std::unique_ptr<UTextScanner_Header>(new UTextScanner_Header(bytes, m_length));
    else
        m_scanner = std::unique_ptr<UTextScanner_Regex>(new UTextScanner_Regex(*m_syntax));
    if (std::visit([](const auto& owner) { return !owner; }, m_scanner))
        RaiseBadAlloc(__LINE__, __FILE__, g_korOperationName, "out of memory");
}

void UTextParser::Fail(const char* message)
{
    m_failed = true;
    m_failure = message;
    m_exhausted = true;
    m_tokenReady = false;
}

bool UTextParser::Current()
{
    if (m_tokenReady)
        return true;
    if (m_exhausted)
        return false;
    const unsigned char* text = reinterpret_cast<const unsigned char*>(m_text);
    UTextScanner_Block* const block = Scanner<UTextScanner_Block>();
    UTextScanner_Header* const header = Scanner<UTextScanner_Header>();
    if (block || header)
    {
        const bool found = block ? block->Find(m_searchStart, m_token) : header->Find(m_searchStart, m_token);
        if (!found)
        {
            if (block && block->IsTooLarge())
                Fail("the text has more braces and quotes than a container can hold");
            m_exhausted = true;
            return false;
        }
        m_searchStart = m_token.m_outerStart + m_token.m_outerLength;
        m_tokenReady = true;
        return true;
    }
    int next = 0, error = 0;
    const int found = Scanner<UTextScanner_Regex>()->Find(text, m_length, m_searchStart, m_token, next, error);
    m_searchStart = next;
    if (found == UTextScanner_Regex::FIND_TOKEN)
    {
        m_tokenReady = true;
        return true;
    }
    if (found == UTextScanner_Regex::FIND_ERROR)
        Fail(URegex<unsigned char>::ErrorText(error).GetTextOrEmpty());
    m_exhausted = true;
    return false;
}

void UTextParser::Advance()
{
    if (!Current())
        return;
    m_consumedEnd = m_token.m_outerStart + m_token.m_outerLength;
    ++m_tokenIndex;
    m_tokenReady = false;
}

bool UTextParser::AtEnd()
{
    return !Current();
}

const UString& UTextParser::PeekText()
{
    m_scratch.Empty();
    if (Current())
        m_scratch.AppendBytes(m_text + m_token.m_innerStart, size_t(m_token.m_innerLength));
    else
        m_scratch.AppendBytes("", 0);
    return m_scratch;
}

void UTextParser::NextText(UString& out)
{
    out = PeekText();
    Advance();
}

UTextSpan UTextParser::PeekSpan()
{
    if (!Current())
        return UTextSpan(m_text + m_length, 0);
    return UTextSpan(m_text + m_token.m_innerStart, m_token.m_innerLength);
}

UTextSpan UTextParser::NextSpan()
{
    const UTextSpan span = PeekSpan();
    Advance();
    return span;
}

bool UTextParser::PeekIs(const char* word)
{
    return Current() && PeekSpan().Equals(word);
}

int UTextParser::NextInteger()
{
    if (!Current())
        return 0;
    const int value = ParseInteger(m_text + m_token.m_outerStart, m_text + m_length);
    Advance();
    return value;
}

float UTextParser::NextFloat()
{
    if (!Current())
        return 0.0f;
    const float value = ParseFloat(m_text + m_token.m_outerStart, m_text + m_length);
    Advance();
    return value;
}

void UTextParser::NextThreeFloats(float* out)
{
    out[0] = NextFloat();
    out[1] = NextFloat();
    out[2] = NextFloat();
}

void UTextParser::Skip(int n)
{
    for (int i = 0; i < n && Current(); ++i)
        Advance();
}

bool UTextParser::GetToken(UTextToken& token)
{
    if (!Current())
        return false;
    token = m_token;
    return true;
}

} // namespace kor
