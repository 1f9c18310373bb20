// Construction, history appending and the report of ErrorDescription. All
// texts are cut to their fixed arrays; nothing here touches the heap.
#include "kor/Utils/ErrorDescription.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kor {

namespace {

// Copies at most 'limit' characters of 'text' and a NUL into 'target'.
void CopyCut(char* target, const char* text, size_t limit)
{
    size_t length = 0;
    if (text)
        while (length < limit && text[length])
            ++length;
    memcpy(target, text ? text : "", length);
    target[length] = 0;
}

// Appends as much of 'text' as fits into 'target' (capacity 'size' with the
// NUL), starting at 'used'; returns the new length.
size_t AppendCut(char* target, size_t used, size_t size, const char* text)
{
    while (*text && used + 1 < size)
        target[used++] = *text++;
    target[used] = 0;
    return used;
}

} // namespace

ErrorDescription::ErrorDescription(int line, const char* file, const char* operation, const char* message)
    : m_type(UNKNOWN), m_line(line)
{
    CopyCut(m_message, message, MESSAGE_SIZE - 1);

    // Only the part after the first colon is kept, so a drive letter goes.
    const char* fileText = file;
    if (fileText)
        if (const char* colon = strchr(fileText, ':'))
            fileText = colon + 1;
    CopyCut(m_file, fileText, FILE_SIZE - 1);

    m_history[0] = 0;
    if (operation)
    {
        const size_t length = strlen(operation);
        if (length <= HISTORY_SIZE - 3)
        {
            memcpy(m_history, operation, length);
            memcpy(m_history + length, "()", 3);
        }
        else
            CopyCut(m_history, operation, HISTORY_SIZE - 1);
    }
}

ErrorDescription::ErrorDescription(const ErrorDescription& other, const char* caller) : ErrorDescription(other)
{
    size_t used = strlen(m_history);
    if (!caller || !*caller)
    {
        AppendCut(m_history, used, HISTORY_SIZE, " <- (unknown)");
        return;
    }
    const size_t length = strlen(caller);
    if (used + length < HISTORY_SIZE - 6)
    {
        if (used)
            used = AppendCut(m_history, used, HISTORY_SIZE, " <- ");
        used = AppendCut(m_history, used, HISTORY_SIZE, caller);
        AppendCut(m_history, used, HISTORY_SIZE, "()");
        return;
    }
    // The entry does not fit whole: as much of each piece as fits, the
    // separator even on an empty history.
    used = AppendCut(m_history, used, HISTORY_SIZE, " <- ");
    used = AppendCut(m_history, used, HISTORY_SIZE, caller);
    AppendCut(m_history, used, HISTORY_SIZE, "()");
}

const char* ErrorDescription::GetTypeName(ErrorType type)
{
    switch (type)
    {
    case UNKNOWN:
        return "UNKNOWN";
    case BAD_ALLOC:
        return "BAD_ALLOC";
    }
    return "(invalid type)";
}

int ErrorDescription::GetReport(char* buffer, size_t size) const
{
    return snprintf(buffer, size, "Type:\r\n%s\r\n\r\nMessage:\r\n%s\r\n\r\nHistory:\r\n%s", GetTypeName(m_type),
                    m_message[0] ? m_message : "(n/a)", m_history[0] ? m_history : "(n/a)");
}

void RaiseError(int line, const char* file, const char* operation, const char* message)
{
    throw ErrorDescription(line, file, operation, message);
}

void RaiseBadAlloc(int line, const char* file, const char* operation, const char* message)
{
    ErrorDescription error(line, file, operation, message);
    error.SetType(ErrorDescription::BAD_ALLOC);
    throw error;
}

namespace detail {

void FailInDestructor(const ErrorDescription& error)
{
    char report[ErrorDescription::MESSAGE_SIZE + ErrorDescription::HISTORY_SIZE + 64];
    error.GetReport(report, sizeof(report));
    fprintf(stderr, "%s\n", report);
    fflush(stderr);
    abort();
}

} // namespace detail

} // namespace kor
