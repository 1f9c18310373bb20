// The one exception type of the system, plus the assertion, raise and history
// guard macros that produce it. The record is fixed-size and never allocates,
// so it can be raised and copied while the heap is exhausted.
#pragma once

#include <cstddef>

namespace kor {

class ErrorDescription
{
public:
    enum ErrorType
    {
        UNKNOWN = 0,
        BAD_ALLOC = 1
    };

    enum
    {
        MESSAGE_SIZE = 1024,
        FILE_SIZE = 260,
        HISTORY_SIZE = 4096
    };

    // Raising: the operation name opens the history (followed by "()").
    ErrorDescription(int line, const char* file, const char* operation, const char* message);
    // Propagation: a copy of 'other' with 'caller' appended to its history.
    ErrorDescription(const ErrorDescription& other, const char* caller);
    ErrorDescription(const ErrorDescription& other) = default;
    ErrorDescription& operator=(const ErrorDescription& other) = default;

    ErrorType GetType() const { return m_type; }
    const char* GetMessage() const { return m_message; }
    const char* GetFile() const { return m_file; }
    int GetLine() const { return m_line; }
    const char* GetHistory() const { return m_history; }

    // Only the container layer uses this, to mark allocation failures.
    void SetType(ErrorType type) { m_type = type; }

    static const char* GetTypeName(ErrorType type);

    // Writes the report text (always NUL-terminated when size > 0, cut to fit)
    // and returns the length the full report has, as snprintf does.
    int GetReport(char* buffer, size_t size) const;

private:
    ErrorType m_type;
    char m_message[MESSAGE_SIZE];
    char m_file[FILE_SIZE];
    int m_line;
    char m_history[HISTORY_SIZE];
};

// Raises an error with the operation name in scope.
[[noreturn]] void RaiseError(int line, const char* file, const char* operation, const char* message);
// Raises an error of type BAD_ALLOC.
[[noreturn]] void RaiseBadAlloc(int line, const char* file, const char* operation, const char* message);

} // namespace kor

// The operation name that assure and KOR_RAISE report. This global null is the
// fallback; KOR_OPERATION declares a local of the same name that hides it.
inline constexpr const char* g_korOperationName = nullptr;

#define KOR_OPERATION_NAME_ (g_korOperationName ? g_korOperationName : __func__)

// Names the enclosing operation for assure and KOR_RAISE (a literal or, in
// templates, any text that lives as long as the program).
#define KOR_OPERATION(name)                                                                                            \
    const char* const g_korOperationName = (name);                                                                     \
    (void)g_korOperationName

#define assure(expr)                                                                                                   \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(expr))                                                                                                   \
            ::kor::RaiseError(__LINE__, __FILE__, KOR_OPERATION_NAME_, "'assure' failed: " #expr);                     \
    } while (0)

#define KOR_RAISE(message) ::kor::RaiseError(__LINE__, __FILE__, KOR_OPERATION_NAME_, (message))

// The history guard: an ErrorDescription leaving the body gets the guard's
// name appended; any other exception becomes "unknown error" raised here.
// The body may return; it also sees the guard's name as its operation name.
#define KOR_GUARD_BEGIN(name)                                                                                          \
    {                                                                                                                  \
        const char* const g_korOperationName = (name);                                                                 \
        try                                                                                                            \
        {
#define KOR_GUARD_END                                                                                                  \
    }                                                                                                                  \
    catch (const ::kor::ErrorDescription& korGuardError)                                                               \
    {                                                                                                                  \
        throw ::kor::ErrorDescription(korGuardError, g_korOperationName);                                              \
    }                                                                                                                  \
    catch (...)                                                                                                        \
    {                                                                                                                  \
        throw ::kor::ErrorDescription(__LINE__, __FILE__, g_korOperationName, "unknown error");                        \
    }                                                                                                                  \
    }
