// Log targets that lead into the host's system log. A message arrives as
// several pieces (prefix, text, line end); the sink gathers them and makes one
// host entry per message.
#pragma once

#include "kor/CoreServices/Interfaces/ILogTarget.h"

#include <mutex>

namespace kiln::platform_3dsmax {

class HHostLogSink : public kor::ILogTarget
{
public:
    // entryType: the host's log entry type (4 information, 2 warning, 1 error).
    explicit HHostLogSink(unsigned int entryType);
    ~HHostLogSink() override;

    void Lock() override;
    void Unlock() override;
    // Takes the sink's lock until End, so messages from several channels or
    // threads never mix in one entry.
    void Begin() override;
    void Write(const kor::UString& text) override;
    // Makes the host entry from the pieces, without the message's closing
    // line end, and releases the lock.
    void End() override;

    unsigned int GetEntryType() const { return m_entryType; }

private:
    void Flush();

    std::recursive_mutex m_lock;
    unsigned int m_entryType;
    int m_depth = 0;
    kor::UString m_pending;
};

// Writes one entry with the given type to the host's system log, verbatim.
void WriteHostLogEntry(unsigned int entryType, const char* text);

} // namespace kiln::platform_3dsmax
