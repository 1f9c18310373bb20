// A log message collects its text and reaches the channel as exactly one
// Begin, one Write and one End. Logging never raises: a text that cannot be
// stored for want of memory is dropped from the message.
#include "kor/CoreServices/Interfaces/ULogMessage.h"

namespace kor {

namespace {

template <class F>
void Guarded(F append)
{
    try
    {
        append();
    }
    catch (const ErrorDescription&)
    {}
}

} // namespace

ULogMessage::ULogMessage(ULogChannel& channel, const char* text) : m_channel(channel)
{
    m_channel.Begin();
    Guarded([&] { m_buffer.Append(text ? text : ""); });
}

ULogMessage::~ULogMessage()
{
    m_channel.Write(m_buffer);
    m_channel.End();
}

ULogMessage& ULogMessage::operator<<(const char* text)
{
    Guarded([&] { m_buffer.Append(text); });
    return *this;
}

ULogMessage& ULogMessage::operator<<(const UString& text)
{
    Guarded([&] { m_buffer.Append(text); });
    return *this;
}

ULogMessage& ULogMessage::operator<<(int value)
{
    Guarded([&] { m_buffer.Append(UString::FromNumber(value)); });
    return *this;
}

ULogMessage& ULogMessage::operator<<(unsigned int value)
{
    Guarded([&] { m_buffer.Append(UString::FromNumber(value)); });
    return *this;
}

ULogMessage& ULogMessage::operator<<(__int64 value)
{
    Guarded([&] { m_buffer.Append(UString::FromNumber(value)); });
    return *this;
}

ULogMessage& ULogMessage::operator<<(unsigned __int64 value)
{
    Guarded([&] { m_buffer.Append(UString::FromNumber(value)); });
    return *this;
}

ULogMessage& ULogMessage::operator<<(double value)
{
    Guarded([&] { m_buffer.Append(UString::FromNumber(value)); });
    return *this;
}

} // namespace kor
