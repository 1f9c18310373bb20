// The three kinds of channel a core services object has: level 0 discards the
// text, the plain levels end every message with CR LF, and levels 2 and 7 put
// a nine-character prefix in front and indent continuation lines under it.
#pragma once

#include "kor/CoreServices/Interfaces/ILogTarget.h"

namespace kor {

// Targets still see Begin and End, but no text.
class ULogChannel_Discard : public ULogChannel
{
public:
    void Write(const UString& text) override;
};

class ULogChannel_Plain : public ULogChannel
{
public:
    void End() override;
};

class ULogChannel_Prefixed : public ULogChannel
{
public:
    // 'prefix' is a literal of nine characters ("DEBUG:   ", "WARNING: ").
    explicit ULogChannel_Prefixed(const char* prefix);

    void Begin() override;
    // Splits at every CR LF and writes nine blanks after each one.
    void Write(const UString& text) override;
    void End() override;

private:
    const char* m_prefix;
};

} // namespace kor
