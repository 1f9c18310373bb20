// Where a test program finds the tree's sources, the folders the build makes
// and the programs and modules it runs. The build writes these paths into one
// small source of each test program (kor_test_paths in cmake/Helpers.cmake)
// rather than onto every compile line, so the compile lines of a fresh clone
// are those of the last one and its test sources come from the compiler cache.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testcommon {

struct BuildPathEntry
{
    const char* name;
    const char* path;
};

// The program's table, ended by a null name; defined in the generated source.
extern const BuildPathEntry g_buildPaths[];

// The path the build gave this program under NAME, or null when it gave none.
inline const char* FindBuildPath(const char* name)
{
    for (const BuildPathEntry* entry = g_buildPaths; entry->name; ++entry)
        if (std::strcmp(entry->name, name) == 0)
            return entry->path;
    return nullptr;
}

// The same for a path the program cannot do without: its absence is a build fault.
inline const char* BuildPath(const char* name)
{
    const char* path = FindBuildPath(name);
    if (!path)
    {
        std::fprintf(stderr, "the build gave this test program no path named %s (kor_test_paths)\n", name);
        std::abort();
    }
    return path;
}

} // namespace testcommon
