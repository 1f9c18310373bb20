// The channel kinds. Their pieces are built when a message is written, never
// when a channel is made, so a core services object is built without memory.
// Logging never raises: a piece that cannot be built for want of memory is
// left out.
#include "kor/CoreServices/Implementations/ULogChannels.h"

#include <cstring>

namespace kor {

namespace {

const char* const LINE_END = "\r\n";
const char* const INDENT = "         ";

} // namespace

void ULogChannel_Discard::Write(const UString&)
{}

void ULogChannel_Plain::End()
{
    try
    {
        WriteToTargets(UString(LINE_END));
    }
    catch (const ErrorDescription&)
    {}
    ULogChannel::End();
}

ULogChannel_Prefixed::ULogChannel_Prefixed(const char* prefix) : m_prefix(prefix)
{}

void ULogChannel_Prefixed::Begin()
{
    ULogChannel::Begin();
    try
    {
        WriteToTargets(UString(m_prefix));
    }
    catch (const ErrorDescription&)
    {}
}

void ULogChannel_Prefixed::Write(const UString& text)
{
    try
    {
        const char* rest = text.GetTextOrEmpty();
        for (;;)
        {
            const char* lineEnd = strstr(rest, LINE_END);
            if (!lineEnd)
            {
                WriteToTargets(UString(rest));
                return;
            }
            UString line;
            line.AppendBytes(rest, size_t(lineEnd + 2 - rest));
            WriteToTargets(line);
            WriteToTargets(UString(INDENT));
            rest = lineEnd + 2;
        }
    }
    catch (const ErrorDescription&)
    {}
}

void ULogChannel_Prefixed::End()
{
    try
    {
        WriteToTargets(UString(LINE_END));
    }
    catch (const ErrorDescription&)
    {}
    ULogChannel::End();
}

} // namespace kor
