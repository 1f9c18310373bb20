// The text parser of the text resource formats: a text (the rest of a stream,
// or a span of a caller's text) is cut into tokens by a syntax, and the tokens
// are handed out front to back through a cursor as texts, integers and floats.
// Tokens are found on demand, so a reader that stops early (a signature test)
// costs only the tokens it took. A brace block is one token whose inner text a
// reader parses again with a parser of its own (NextSpan), without a copy.
//
//   UTextParser parser(&stream, UTextSyntax::Block());   // stream left in place
//   while (!parser.AtEnd())
//       if (parser.PeekIs("mesh"))
//       {
//           parser.Skip();
//           const int index = parser.NextInteger();
//           UTextParser block(parser.NextSpan(), UTextSyntax::Block());
//           ... block.NextFloat(), block.NextText(name) ...
//       }
//       else
//           parser.Skip();
//   if (parser.HasFailed()) ... the file is broken (GetFailure says why)
#pragma once

#include <memory>
#include <variant>

#include "kor/Types.h"
#include "kor/Utils/IStream.h"
#include "kor/Utils/UBaseString.h"

namespace kor {

class UTextScanner_Block;
class UTextScanner_Header;
class UTextScanner_Regex;

// A stretch of text that is not NUL-terminated: a token's inner text.
struct UTextSpan
{
    UTextSpan() : m_text(nullptr), m_length(0) {}
    UTextSpan(const char* text, int length) : m_text(text), m_length(length) {}

    // True when the span holds exactly the NUL-terminated 'word'.
    bool Equals(const char* word) const;

    const char* m_text;
    int m_length;
};

// One token: the outer span is what the tokenizer matched, the inner span what
// the refiners left of it; byte offsets into the parser's text.
struct UTextToken
{
    int m_outerStart;
    int m_outerLength;
    int m_innerStart;
    int m_innerLength;
};

// Who finds a syntax's tokens: the engine, or a dedicated scanner that finds
// exactly the engine's tokens for the expressions of one of the system's
// syntaxes, in linear time and constant stack, on texts of any size (and for
// blocks, at any depth of nesting).
enum TEXT_SCANNER
{
    TEXT_SCANNER_ENGINE = 0,
    TEXT_SCANNER_BLOCK = 1,
    TEXT_SCANNER_HEADER = 2
};

// How a text is cut: a tokenizer expression and refining expressions applied
// in order (Oniguruma, Ruby syntax; see URegex). The two syntaxes of the
// system are Block() and Header(); a caller may describe another one (with
// TEXT_SCANNER_ENGINE), whose expression texts must outlive every parser that
// uses it. The engine's own limits apply to those: its backtracking stack
// grows with a token's length, and a search that passes its retry limit fails
// the read.
struct UTextSyntax
{
    const char* m_tokenizer;
    const char* const* m_refiners;
    int m_refinerCount;
    TEXT_SCANNER m_scanner;

    // Words, quoted strings ("..." without inner quotes) and brace blocks
    // ({...}, nested, quoted strings inside may hold braces); the inner text
    // of a quoted string or block is its content without the delimiters.
    static const UTextSyntax& Block();
    // Radiance-style header lines: "#?NAME" gives NAME, comments ("#" to the
    // next "#" or the line end) give nothing, other text splits at white
    // space and "=".
    static const UTextSyntax& Header();
};

// Reads the rest of a stream as one text: from the stream's position up to
// its first NUL, its end, or the container limit, whichever comes first, then
// puts the stream back where it was.
template <class C>
class TextParserPolicy_ParseStream
{
public:
    TextParserPolicy_ParseStream() : m_start(0), m_tooLarge(false) {}
    explicit TextParserPolicy_ParseStream(IStream_Input* text);

    const C* GetText() const { return reinterpret_cast<const C*>(m_buffer.GetTextOrEmpty()); }
    int GetLength() const { return m_buffer.Length(); }
    // The stream position the text starts at.
    unsigned __int64 GetStart() const { return m_start; }
    // True when the text had no end within the container limit (not read).
    bool IsTooLarge() const { return m_tooLarge; }

private:
    UBaseString<C> m_buffer;
    unsigned __int64 m_start;
    bool m_tooLarge;
};

class UTextParser
{
public:
    // A stream parser: the text is the rest of the stream (see
    // TextParserPolicy_ParseStream); the stream's position is unchanged.
    // A null stream raises ErrorDescription "'assure' failed: text".
    UTextParser(IStream_Input* stream, const UTextSyntax& syntax);
    // A block parser over a NUL-terminated text the caller keeps alive.
    UTextParser(const char* text, const UTextSyntax& syntax);
    // A block parser over a span (up to its first NUL) the caller keeps alive,
    // typically NextSpan() of another parser.
    UTextParser(const UTextSpan& text, const UTextSyntax& syntax);
    ~UTextParser();

    // True when no token is left (also after a failure).
    bool AtEnd();

    // The current token's inner text into 'out' (and the parser's own
    // string), then advance. Every text read this way is set, even an empty
    // one ("" of count 1); at end it is "".
    void NextText(UString& out);
    // The current token's inner text, without advancing ("" at end); valid
    // until the next call on the parser.
    const UString& PeekText();
    // The current token's inner text as a span into the parser's text, then
    // advance (an empty span at end). A block token's span is what a block
    // parser takes; it lives as long as this parser's text.
    UTextSpan NextSpan();
    UTextSpan PeekSpan();
    // True when the current token's inner text is exactly 'word'.
    bool PeekIs(const char* word);

    // C's atoi at the current token's outer start, saturated to 32 bits
    // (white space, a sign, decimal digits; none give 0); then advance. At
    // end: 0.
    int NextInteger();
    // C's atof at the current token's outer start, rounded to float (the
    // decimal point is always "."); then advance. At end: 0.
    float NextFloat();
    void NextThreeFloats(float* out);
    // Advances n times (not past the end).
    void Skip(int n = 1);

    // The current token's spans; false at end.
    bool GetToken(UTextToken& token);
    // How many tokens were handed out (by Next..., Skip).
    int GetTokenIndex() const { return m_tokenIndex; }
    // The text offset just past the outer span of the last token handed out
    // (0 before the first): where whatever follows the consumed tokens begins.
    // A line-based header's last token is followed by the rest of its line.
    int GetConsumedEnd() const { return m_consumedEnd; }
    // For a stream parser, the stream position of GetConsumedEnd(): rewind the
    // stream and skip this many bytes to read what follows the tokens.
    unsigned __int64 GetConsumedStreamPosition() const { return m_stream.GetStart() + (unsigned __int64)m_consumedEnd; }

    // True when tokenizing failed: an engine error (Oniguruma's message in
    // GetFailure) or a stream text over the container limit. The tokens found
    // before stay valid; afterwards the parser is at end. Readers treat a
    // failure as a broken file.
    bool HasFailed() const { return m_failed; }
    const UString& GetFailure() const { return m_failure; }

    const char* GetText() const { return m_text; }
    int GetLength() const { return m_length; }
    const UTextSyntax& GetSyntax() const { return *m_syntax; }

    // Text output for writers: each answers true when the stream took every
    // byte. Unsigned integers in decimal; floats with "%.4f"; three floats one
    // blank apart; a NUL-terminated text without its NUL.
    static bool WriteUnsigned(IStream_Output& stream, unsigned int value);
    static bool WriteFloat(IStream_Output& stream, float value);
    static bool WriteThreeFloats(IStream_Output& stream, const float* values);
    static bool WriteText(IStream_Output& stream, const char* text);
    // The same texts into a caller's buffer (NUL-terminated); answer their
    // length. A float needs at most FLOAT_TEXT_SIZE bytes, an integer 11.
    enum
    {
        FLOAT_TEXT_SIZE = 64
    };
    static int FormatUnsigned(char* buffer, unsigned int value);
    static int FormatFloat(char* buffer, float value);

private:
    UTextParser(const UTextParser&) = delete;
    UTextParser& operator=(const UTextParser&) = delete;

    void Start(const char* text, int length);
    // Finds the current token if it is not known yet; false when none is left.
    bool Current();
    void Advance();
    void Fail(const char* message);
    // The scanner when it is of kind T, else null.
    template <class T>
    T* Scanner() const;

    const UTextSyntax* m_syntax;
    TextParserPolicy_ParseStream<unsigned char> m_stream;
    const char* m_text;
    int m_length;
    UString m_scratch;
    // The one scanner the syntax asks for (its owner), made by Start.
    std::variant<std::unique_ptr<UTextScanner_Block>, std::unique_ptr<UTextScanner_Header>,
                 std::unique_ptr<UTextScanner_Regex>>
        m_scanner;
    UTextToken m_token;
    bool m_tokenReady;
    bool m_exhausted;
    int m_searchStart;
    int m_tokenIndex;
    int m_consumedEnd;
    bool m_failed;
    UString m_failure;
};

} // namespace kor
