// Text output of the text formats' writers: decimal integers and "%.4f"
// floats. A float times 10000 is exact in a double (24 + 14 bits), so for the
// usual magnitudes the four decimals come from one exact rounding (half to
// even, as printf rounds an exact tie) instead of a printf call per number.
#include "kor/Utils/UTextParser.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace kor {

int UTextParser::FormatUnsigned(char* buffer, unsigned int value)
{
    char digits[12];
    int count = 0;
    do
    {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    for (int i = 0; i < count; ++i)
        buffer[i] = digits[count - 1 - i];
    buffer[count] = 0;
    return count;
}

int UTextParser::FormatFloat(char* buffer, float value)
{
    const double v = value;
    // Beyond 1e9 the scaled value would pass 2^53; printf takes those, and
    // infinities and NaNs.
    if (!(std::fabs(v) < 1e9))
    {
        const int length = snprintf(buffer, FLOAT_TEXT_SIZE, "%.4f", v);
        return length < 0 ? 0 : (length < FLOAT_TEXT_SIZE ? length : FLOAT_TEXT_SIZE - 1);
    }
    const double scaled = std::fabs(v) * 10000.0;
    double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    const unsigned __int64 units = (unsigned __int64)whole;
    char* out = buffer;
    if (std::signbit(v))
        *out++ = '-';
    unsigned __int64 integral = units / 10000;
    const unsigned int decimals = unsigned(units % 10000);
    char digits[24];
    int count = 0;
    do
    {
        digits[count++] = char('0' + integral % 10);
        integral /= 10;
    } while (integral);
    while (count)
        *out++ = digits[--count];
    *out++ = '.';
    out[0] = char('0' + decimals / 1000);
    out[1] = char('0' + decimals / 100 % 10);
    out[2] = char('0' + decimals / 10 % 10);
    out[3] = char('0' + decimals % 10);
    out[4] = 0;
    return int(out + 4 - buffer);
}

bool UTextParser::WriteUnsigned(IStream_Output& stream, unsigned int value)
{
    char buffer[12];
    const int length = FormatUnsigned(buffer, value);
    return stream.Serialize(buffer, (unsigned __int64)(length)) == (unsigned __int64)(length);
}

bool UTextParser::WriteFloat(IStream_Output& stream, float value)
{
    char buffer[FLOAT_TEXT_SIZE];
    const int length = FormatFloat(buffer, value);
    return stream.Serialize(buffer, (unsigned __int64)(length)) == (unsigned __int64)(length);
}

bool UTextParser::WriteThreeFloats(IStream_Output& stream, const float* values)
{
    char buffer[3 * FLOAT_TEXT_SIZE];
    int length = FormatFloat(buffer, values[0]);
    buffer[length++] = ' ';
    length += FormatFloat(buffer + length, values[1]);
    buffer[length++] = ' ';
    length += FormatFloat(buffer + length, values[2]);
    return stream.Serialize(buffer, (unsigned __int64)(length)) == (unsigned __int64)(length);
}

bool UTextParser::WriteText(IStream_Output& stream, const char* text)
{
    if (!text)
        return true;
    const size_t length = strlen(text);
    return stream.Serialize(text, (unsigned __int64)(length)) == (unsigned __int64)(length);
}

} // namespace kor
