// The few operating-system calls of the host program: loading and unloading a
// plug-in module, finding its entry points, and the program's own folder. One
// implementation per system (ModuleLoader_Posix.cpp with dlopen,
// ModuleLoader_Windows.cpp with LoadLibraryA); the build picks one.
#pragma once

#include <string>

namespace jnghost {

// The loaded module, or null with the system's reason in `error`.
void* LoadModule(const std::string& path, std::string& error);
// The address of an exported entry point, or null.
void* FindEntryPoint(void* module, const char* name);
void UnloadModule(void* module);
// Whether the module of that path is still mapped into the process (after its last
// unload: a module that cannot be unloaded).
bool IsModuleResident(const std::string& path);

// The folder of the running program, without a trailing separator ("." if unknown).
std::string ExecutableDir();
// Whether a file can be opened for reading.
bool IsReadable(const std::string& path);

} // namespace jnghost
