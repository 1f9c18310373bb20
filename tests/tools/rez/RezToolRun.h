// Runs the rez tool as a user does and collects its exit status and output,
// for every test of the tool's subcommands.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TestPlatform.h"

#include "TestPaths.h"

#define REZ_TOOL_PATH testcommon::BuildPath("REZ_TOOL_PATH")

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
    // A fresh pair of files per run: a finished program's files may still be
    // held for a moment on some systems.
    static int runs = 0;
    const std::string tag = std::to_string(testcommon::ProcessId()) + "_" + std::to_string(++runs);
    const std::filesystem::path out = dir / ("rez_tool_out_" + tag), err = dir / ("rez_tool_err_" + tag);
    // The timeout only ends a tool that hangs, so such a fault fails the test.
    const std::string command =
        testcommon::WithTimeout(60, testcommon::ShellQuote(testcommon::ProgramPath(REZ_TOOL_PATH)) + " " + args) +
        " >" + testcommon::ShellQuote(out.string()) + " 2>" + testcommon::ShellQuote(err.string());
    const int status = testcommon::RunShell(command);
    RunResult r{ status, testcommon::FromTextMode(Slurp(out)), testcommon::FromTextMode(Slurp(err)) };
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
}

inline std::string Quote(const std::filesystem::path& p)
{
    return testcommon::ShellQuote(p.string());
}

} // namespace reztooltest
