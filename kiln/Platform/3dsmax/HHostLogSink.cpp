// The three host log sinks (information, warning, error) and the one place
// that writes an entry into the host's system log.
#include "kiln/Platform/3dsmax/HHostLogSink.h"

#include "kiln/Headers/InitializePlugin_Base.h"

#include "max.h"

#include <cstring>

namespace kiln::platform_3dsmax {

void WriteHostLogEntry(unsigned int entryType, const char* text)
{
    Interface* core = GetCOREInterface();
    LogSys* log = core ? core->Log() : nullptr;
    // Passed as data: a '%' in a file name must not reach the host as a format.
    if (log)
        log->LogEntry(entryType, NO_DIALOG, nullptr, "%s", text ? text : "");
}

HHostLogSink::HHostLogSink(unsigned int entryType) : m_entryType(entryType)
{}

HHostLogSink::~HHostLogSink()
{}

void HHostLogSink::Lock()
{
    m_lock.lock();
}

void HHostLogSink::Unlock()
{
    m_lock.unlock();
}

void HHostLogSink::Begin()
{
    Lock();
    // A message begun inside another on the same thread joins the open one.
    if (m_depth++ == 0)
        m_pending.Empty();
}

void HHostLogSink::Write(const kor::UString& text)
{
    const char* piece = text.GetText();
    if (!piece || !*piece)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_depth == 0)
    {
        // A piece outside Begin and End is a message of its own.
        kor::UString single(piece);
        m_pending = single;
        Flush();
        return;
    }
    m_pending.Append(piece);
}

void HHostLogSink::End()
{
    if (m_depth > 0 && --m_depth == 0)
        Flush();
    Unlock();
}

void HHostLogSink::Flush()
{
    // A message with no text at all (channel 0) makes no entry.
    if (m_pending.IsNull())
        return;
    int length = m_pending.Length();
    char* text = m_pending.GetBuffer();
    if (length >= 2 && text[length - 2] == '\r' && text[length - 1] == '\n')
        text[length - 2] = 0;
    WriteHostLogEntry(m_entryType, text);
    m_pending.Empty();
}

namespace {

HHostLogSink s_informationSink(SYSLOG_INFO);
HHostLogSink s_warningSink(SYSLOG_WARN);
HHostLogSink s_errorSink(SYSLOG_ERROR);

} // namespace

} // namespace kiln::platform_3dsmax

namespace kiln {

kor::ILogTarget* GetHostLogSink(HostLogKind kind)
{
    switch (kind)
    {
    case HOST_LOG_INFORMATION:
        return &platform_3dsmax::s_informationSink;
    case HOST_LOG_WARNING:
        return &platform_3dsmax::s_warningSink;
    case HOST_LOG_ERROR:
        return &platform_3dsmax::s_errorSink;
    }
    return nullptr;
}

} // namespace kiln
