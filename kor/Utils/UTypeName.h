// Type names as they appear in operation names of templates, for instance
// "class kor::UBaseString<unsigned char>" inside
// "kor::UArray<class kor::UBaseString<unsigned char> >::~UArray".
// Builtin types and the core's own templates have fixed texts; other class
// types get "class " and the compiler's name of the type, unless their owner
// specialises UTypeName (see KOR_TYPE_NAME).
#pragma once

#include "kor/Types.h"

#include <cstring>
#include <type_traits>

namespace kor {

namespace detail {

// Appends 'text' to the NUL-terminated 'buffer' of 'size' bytes, cutting it to fit.
inline void AppendText(char* buffer, size_t size, const char* text)
{
    size_t used = strlen(buffer);
    while (*text && used + 1 < size)
        buffer[used++] = *text++;
    buffer[used] = 0;
}

// The compiler's own spelling of T, taken from the function signature text.
template <class T>
const char* CompilerTypeName()
{
    static char name[256];
    // Taken here, not inside the lambda, whose signature does not name T.
    static const char* const signature = __PRETTY_FUNCTION__;
    static const bool done = [] {
        const char* text = signature;
        const char* start = strstr(text, "T = ");
        if (!start)
        {
            AppendText(name, sizeof(name), "(unknown type)");
            return true;
        }
        start += 4;
        size_t length = 0;
        int depth = 0;
        while (start[length] && !(depth == 0 && (start[length] == ';' || start[length] == ']')))
        {
            if (start[length] == '<')
                ++depth;
            if (start[length] == '>')
                --depth;
            ++length;
        }
        if (length >= sizeof(name))
            length = sizeof(name) - 1;
        memcpy(name, start, length);
        name[length] = 0;
        return true;
    }();
    (void)done;
    return name;
}

} // namespace detail

template <class T, class Enable = void>
struct UTypeName
{
    static const char* Get()
    {
        static char name[300];
        static const bool done = [] {
            if (std::is_class<T>::value || std::is_union<T>::value)
                detail::AppendText(name, sizeof(name), "class ");
            detail::AppendText(name, sizeof(name), detail::CompilerTypeName<T>());
            return true;
        }();
        (void)done;
        return name;
    }
};

// Gives a type a fixed text, for example KOR_TYPE_NAME(rez::Foo, "struct rez::Foo").
// Use at global namespace scope.
#define KOR_TYPE_NAME(Type, text)                                                                                      \
    template <>                                                                                                        \
    struct kor::UTypeName<Type>                                                                                        \
    {                                                                                                                  \
        static const char* Get() { return text; }                                                                      \
    }

// Pointers read "T *" as the operation names of the system write them.
template <class T>
struct UTypeName<T*>
{
    static const char* Get()
    {
        static char name[300];
        static const bool done = [] {
            detail::AppendText(name, sizeof(name), UTypeName<T>::Get());
            detail::AppendText(name, sizeof(name), " *");
            return true;
        }();
        (void)done;
        return name;
    }
};

template <>
struct UTypeName<char>
{
    static const char* Get() { return "char"; }
};
template <>
struct UTypeName<signed char>
{
    static const char* Get() { return "signed char"; }
};
template <>
struct UTypeName<unsigned char>
{
    static const char* Get() { return "unsigned char"; }
};
template <>
struct UTypeName<short>
{
    static const char* Get() { return "short"; }
};
template <>
struct UTypeName<unsigned short>
{
    static const char* Get() { return "unsigned short"; }
};
template <>
struct UTypeName<int>
{
    static const char* Get() { return "int"; }
};
template <>
struct UTypeName<unsigned int>
{
    static const char* Get() { return "unsigned int"; }
};
template <>
struct UTypeName<long>
{
    static const char* Get() { return "long"; }
};
template <>
struct UTypeName<unsigned long>
{
    static const char* Get() { return "unsigned long"; }
};
template <>
struct UTypeName<__int64>
{
    static const char* Get() { return "__int64"; }
};
template <>
struct UTypeName<unsigned __int64>
{
    static const char* Get() { return "unsigned __int64"; }
};
template <>
struct UTypeName<float>
{
    static const char* Get() { return "float"; }
};
template <>
struct UTypeName<double>
{
    static const char* Get() { return "double"; }
};
template <>
struct UTypeName<bool>
{
    static const char* Get() { return "bool"; }
};

// Builds "prefix<arg1,arg2,...>suffix" the way template names are written:
// a blank separates two closing angle brackets. The text lives in a buffer
// owned by the caller (a function-local static per instantiation).
inline void BuildTemplateName(char* buffer, size_t size, const char* prefix, const char* const* args, int argCount,
                              const char* suffix)
{
    buffer[0] = 0;
    detail::AppendText(buffer, size, prefix);
    detail::AppendText(buffer, size, "<");
    for (int i = 0; i < argCount; ++i)
    {
        if (i)
            detail::AppendText(buffer, size, ",");
        detail::AppendText(buffer, size, args[i]);
    }
    size_t used = strlen(buffer);
    if (used && buffer[used - 1] == '>')
        detail::AppendText(buffer, size, " ");
    detail::AppendText(buffer, size, ">");
    detail::AppendText(buffer, size, suffix);
}

} // namespace kor
