// Runs the rez tool as a user does and collects its exit status and output,
// for every test of the tool's subcommands.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#ifndef REZ_TOOL_PATH
#error "REZ_TOOL_PATH must name the rez tool"
#endif

namespace reztooltest {

struct RunResult
{
    int status;
    std::string out, err;
};

inline std::string Slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline RunResult RunTool(const std::string& args)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string tag = std::to_string(::getpid());
    const std::filesystem::path out = dir / ("rez_tool_out_" + tag), err = dir / ("rez_tool_err_" + tag);
    // The timeout only ends a tool that hangs, so such a fault fails the test.
    const std::string command =
        "timeout 60 " + std::string(REZ_TOOL_PATH) + " " + args + " >" + out.string() + " 2>" + err.string();
    const int raw = std::system(command.c_str());
    RunResult r{ WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err) };
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
}

inline std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

} // namespace reztooltest
