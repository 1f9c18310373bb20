// What the tests read from warning channel 7: the message of one written line
// (the channel puts "WARNING: " in front and "\r\n" behind), and a target that
// collects those messages from the current core services while it lives.
#pragma once

#include "kor/CoreServices/Interfaces/ICoreServices.h"
#include "kor/CoreServices/Interfaces/ILogTarget.h"

#include <string>
#include <vector>

namespace testcommon {

// A written warning line without the channel's prefix and closing line end.
inline std::string WarningMessage(std::string line)
{
    const std::string prefix = "WARNING: ";
    if (line.compare(0, prefix.size(), prefix) == 0)
        line.erase(0, prefix.size());
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
        line.erase(line.size() - 2);
    return line;
}

// Records every message that reaches channel 7 while it lives.
class WarningRecorder : public kor::ILogTarget
{
public:
    WarningRecorder() { kor::g_getCoreServices().GetLog(7).AddTarget(this); }
    ~WarningRecorder() override { kor::g_getCoreServices().GetLog(7).RemoveTarget(this); }
    void Lock() override {}
    void Unlock() override {}
    void Begin() override { m_current.clear(); }
    void Write(const kor::UString& text) override { m_current += text.GetTextOrEmpty(); }
    void End() override { messages.push_back(WarningMessage(m_current)); }

    std::vector<std::string> messages;

private:
    std::string m_current;
};

} // namespace testcommon
