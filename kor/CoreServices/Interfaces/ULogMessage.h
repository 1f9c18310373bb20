// One log message under construction: Begin at creation, the collected text
// as a single Write and End at destruction.
#pragma once

#include "kor/Types.h"
#include "kor/CoreServices/Interfaces/ILogTarget.h"

namespace kor {

class ULogMessage
{
public:
    ULogMessage(ULogChannel& channel, const char* text = nullptr);
    ~ULogMessage();

    ULogMessage(const ULogMessage&) = delete;
    ULogMessage& operator=(const ULogMessage&) = delete;

    ULogMessage& operator<<(const char* text);
    ULogMessage& operator<<(const UString& text);
    ULogMessage& operator<<(int value);
    ULogMessage& operator<<(unsigned int value);
    ULogMessage& operator<<(__int64 value);
    ULogMessage& operator<<(unsigned __int64 value);
    // size_t and friends, which would otherwise match no overload best.
    ULogMessage& operator<<(long value) { return *this << (__int64)value; }
    ULogMessage& operator<<(unsigned long value) { return *this << (unsigned __int64)value; }
    // "%.4f"
    ULogMessage& operator<<(double value);

    const UString& GetText() const { return m_buffer; }

private:
    ULogChannel& m_channel;
    UString m_buffer;
};

} // namespace kor
