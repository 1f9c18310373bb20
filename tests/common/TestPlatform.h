// The few system services the tests need beyond standard C++, for POSIX and for
// Windows, so the same test sources run on Linux (against the win32 stand-in)
// and under Wine (against the real API): temporary folders, running a program
// through the system's shell, process ids, and loading a test module.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
// Only the kernel: the user interface's macros (GetMessage...) would rename
// members of the code under test.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOUSER
#define NOUSER
#endif
#ifndef NOGDI
#define NOGDI
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace testcommon {

#if defined(_WIN32)
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

inline int ProcessId()
{
#if defined(_WIN32)
    return _getpid();
#else
    return int(getpid());
#endif
}

// A new, empty folder in the system's temporary folder, its name starting with
// prefix; an empty path when none could be made.
inline std::filesystem::path MakeTempDir(const std::string& prefix)
{
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error)
        return {};
    std::random_device seed;
    std::mt19937 random(seed() ^ unsigned(ProcessId()));
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::filesystem::path candidate = base / (prefix + std::to_string(random() % 100000000u));
        if (std::filesystem::create_directory(candidate, error))
            return candidate;
    }
    return {};
}

// One argument of a shell command line, quoted for the system's shell.
inline std::string ShellQuote(const std::string& text)
{
#if defined(_WIN32)
    // cmd.exe passes quoted text on; the program's runtime takes the quotes off.
    return "\"" + text + "\"";
#else
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
#endif
}

// A program's path as the shell should be given it: on Windows the full path
// with the drive and backslashes (a path written /like/this names the current
// drive's root, which cmd.exe does not always resolve).
inline std::string ProgramPath(const std::string& path)
{
#if defined(_WIN32)
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : std::filesystem::path(full).make_preferred().string();
#else
    return path;
#endif
}

// A command line as the shell is handed it. cmd.exe drops the first and the last
// quote of a line that starts with one, so the whole line gets one more pair.
inline std::string ShellLine(const std::string& command)
{
#if defined(_WIN32)
    return "\"" + command + "\"";
#else
    return command;
#endif
}

// The exit status of a program from what system() or pclose() returned: -1 when
// it did not end normally.
inline int ExitStatus(int raw)
{
#if defined(_WIN32)
    return raw;
#else
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
}

// A command line that the shell ends after the given seconds (exit status 124), so
// a program that hangs fails its test. Windows has no such command: there the
// test's own time limit (CTest's) ends it.
inline std::string WithTimeout(int seconds, const std::string& command)
{
#if defined(_WIN32)
    (void)seconds;
    return command;
#else
    return "timeout " + std::to_string(seconds) + " " + command;
#endif
}

// cmd.exe's status for a program it could not start. Under load, Wine's cmd now
// and then fails to find a program that is there; such a run never reached the
// program, so it is made again (no program of ours answers 9009).
constexpr int kShellCouldNotStart = 9009;

// Runs a command line through the shell; its exit status (-1: killed).
inline int RunShell(const std::string& command)
{
    int status = ExitStatus(std::system(ShellLine(command).c_str()));
    for (int again = 0; kWindows && status == kShellCouldNotStart && again < 3; ++again)
        status = ExitStatus(std::system(ShellLine(command).c_str()));
    return status;
}

// A pipe reading the standard output of a command line, and its close, which
// answers the exit status.
inline FILE* OpenReadPipe(const std::string& command)
{
#if defined(_WIN32)
    return _popen(ShellLine(command).c_str(), "rb");
#else
    return popen(command.c_str(), "r");
#endif
}

inline int CloseReadPipe(FILE* pipe)
{
#if defined(_WIN32)
    return ExitStatus(_pclose(pipe));
#else
    return ExitStatus(pclose(pipe));
#endif
}

// The null device, for output nobody reads.
inline const char* NullDevice()
{
#if defined(_WIN32)
    return "NUL";
#else
    return "/dev/null";
#endif
}

// A loadable module of the tests (a shared object or a DLL), and its symbols.
inline void* LoadModule(const char* path)
{
#if defined(_WIN32)
    return reinterpret_cast<void*>(LoadLibraryA(path));
#else
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
}

inline void* FindSymbol(void* module, const char* name)
{
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
#else
    return dlsym(module, name);
#endif
}

// What looking a symbol up in the whole process finds. A Windows process has no
// such namespace: each module's lookup sees only that module's exports.
inline void* FindProcessSymbol(const char* name)
{
#if defined(_WIN32)
    (void)name;
    return nullptr;
#else
    return dlsym(RTLD_DEFAULT, name);
#endif
}

inline std::string LastLoadError()
{
#if defined(_WIN32)
    return "error " + std::to_string(GetLastError());
#else
    const char* why = dlerror();
    return why ? why : "";
#endif
}

} // namespace testcommon

namespace testcommon {

// The path of the running test program.
inline std::string SelfPath()
{
#if defined(_WIN32)
    char buffer[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
#else
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
#endif
}

// Runs this test program again, in a second process, with only the tests that
// filter names and the environment variable name set to value; answers the
// program's exit status (0: those tests passed).
inline int RunTestsInSecondProcess(const std::string& filter, const char* name, const std::string& value)
{
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
    const int status =
        RunShell(ShellQuote(SelfPath()) + " --gtest_brief=1 --gtest_filter=" + filter + " >" + NullDevice());
#if defined(_WIN32)
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
    return status;
}

// The load address of the module (program or library) whose image holds address,
// as the system's own module list has it; null if none.
inline const void* ModuleBaseOf(const void* address)
{
#if defined(_WIN32)
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module))
        return nullptr;
    return module;
#else
    Dl_info info;
    return dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
#endif
}

// Code of a system library, not of the test program.
inline const void* CodeOfSystemLibrary()
{
#if defined(_WIN32)
    return reinterpret_cast<const void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetLastError"));
#else
    return reinterpret_cast<const void*>(&dlsym);
#endif
}

} // namespace testcommon

namespace testcommon {

// True when the Windows API of this process is Wine's (whose ntdll exports its
// version), so a test can name a known difference of Wine from Windows.
inline bool RunningUnderWine()
{
#if defined(_WIN32)
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// Program output as the tests compare it: a Windows program's text-mode streams
// end lines with CR LF, which is the same text.
inline std::string FromTextMode(std::string text)
{
#if defined(_WIN32)
    std::string::size_type at = 0;
    while ((at = text.find("\r\n", at)) != std::string::npos)
        text.erase(at, 1);
#endif
    return text;
}

} // namespace testcommon
