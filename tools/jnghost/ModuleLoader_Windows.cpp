// The host program's system calls on Windows: LoadLibraryA and GetProcAddress, as
// the host loads its plug-in DLLs.
#include "ModuleLoader.h"

#include <windows.h>

#include <cstdio>

namespace jnghost {

void* LoadModule(const std::string& path, std::string& error)
{
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "LoadLibrary failed with error %lu", GetLastError());
        error = buffer;
    }
    return reinterpret_cast<void*>(module);
}

void* FindEntryPoint(void* module, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void UnloadModule(void* module)
{
    FreeLibrary(static_cast<HMODULE>(module));
}

bool IsModuleResident(const std::string& path)
{
    // GetModuleHandle only asks (it takes no reference); it compares full paths
    // written with backslashes.
    char full[MAX_PATH * 4];
    DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full)
        return false;
    for (DWORD i = 0; i < n; ++i)
        if (full[i] == '/')
            full[i] = '\\';
    return GetModuleHandleA(full) != nullptr;
}

std::string ExecutableDir()
{
    char buffer[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    if (n == 0 || n >= sizeof buffer)
        return ".";
    std::string path(buffer, n);
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool IsReadable(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace jnghost
