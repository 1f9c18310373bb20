// The host program's system calls on POSIX: dlopen with every symbol resolved at
// load and kept local to the module, as a DLL's are.
#include "ModuleLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace jnghost {

void* LoadModule(const std::string& path, std::string& error)
{
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
    {
        const char* why = dlerror();
        error = why ? why : "unknown reason";
    }
    return module;
}

void* FindEntryPoint(void* module, const char* name)
{
    return dlsym(module, name);
}

void UnloadModule(void* module)
{
    dlclose(module);
}

bool IsModuleResident(const std::string& path)
{
    void* again = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!again)
        return false;
    dlclose(again);
    return true;
}

std::string ExecutableDir()
{
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return ".";
    buffer[n] = 0;
    std::string path(buffer);
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool IsReadable(const std::string& path)
{
    return access(path.c_str(), R_OK) == 0;
}

} // namespace jnghost
