// Shared pieces of the bench_* programs: finding and reading test data, and a
// main that runs the Google Benchmark table and then prints one comparison
// line per peer. Benchmarks are named GROUP/ours and GROUP/PEER and report
// throughput with state.SetBytesProcessed; a counter "out_bytes" (an output
// size) is compared as well.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/common/TestData.h"

namespace benchcommon {

typedef std::vector<unsigned char> Bytes;

// The tests' finder of ../shared/testdata (KOR_TESTDATA overrides), or empty.
using testcommon::TestDataDir;

inline Bytes ReadFile(const std::filesystem::path& path)
{
    return testcommon::ReadFileBytes(path);
}

// Files of a test data subfolder with the given extension, sorted.
inline std::vector<std::filesystem::path> TestFiles(const char* subfolder, const char* extension)
{
    std::vector<std::filesystem::path> files;
    const std::filesystem::path dir = TestDataDir() / subfolder;
    if (TestDataDir().empty() || !std::filesystem::exists(dir))
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == extension)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Collects the figures of GROUP/NAME runs while the console table prints.
// With --benchmark_repetitions the figures of a benchmark come from its
// median row (noise on a shared machine moves the mean more); the stddev and
// cv rows are spreads, not rates, and never count. Without aggregates the
// repetitions' own rows are averaged.
class ComparingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                continue;
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median")
                continue;
            const std::string name = run.run_name.function_name;
            const size_t slash = name.find('/');
            if (slash == std::string::npos)
                continue;
            Figures& f = m_groups[name.substr(0, slash)][name.substr(slash + 1)];
            if (aggregate && !f.fromMedian)
                f = Figures{ 0, 0, 0, true };
            else if (!aggregate && f.fromMedian)
                continue;
            ++f.runs;
            auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end())
                f.rate += (rate->second.value - f.rate) / f.runs;
            auto size = run.counters.find("out_bytes");
            if (size != run.counters.end())
                f.size = size->second.value;
        }
    }

    // One line per (group, peer): throughput, and output size where reported.
    std::string Summary() const
    {
        std::string text;
        char line[512];
        for (const auto& group : m_groups)
        {
            auto ours = group.second.find("ours");
            if (ours == group.second.end())
                continue;
            for (const auto& peer : group.second)
            {
                if (peer.first == "ours")
                    continue;
                if (ours->second.rate > 0 && peer.second.rate > 0)
                {
                    std::snprintf(line, sizeof(line), "%s_vs_%s ours=%.1f MB/s peer=%.1f MB/s ratio=%.2f\n",
                                  group.first.c_str(), peer.first.c_str(), ours->second.rate / 1e6,
                                  peer.second.rate / 1e6, ours->second.rate / peer.second.rate);
                    text += line;
                }
                if (ours->second.size > 0 && peer.second.size > 0)
                {
                    std::snprintf(line, sizeof(line), "%s_size_vs_%s ours=%.0f bytes peer=%.0f bytes ratio=%.3f\n",
                                  group.first.c_str(), peer.first.c_str(), ours->second.size, peer.second.size,
                                  ours->second.size / peer.second.size);
                    text += line;
                }
            }
        }
        return text;
    }

private:
    struct Figures
    {
        double rate = 0; // running mean of the rows counted
        double size = 0;
        int runs = 0;
        bool fromMedian = false;
    };
    std::map<std::string, std::map<std::string, Figures>> m_groups;
};

// main of every bench_* program. --kor_summary=FILE appends the comparison
// lines to FILE as well (bench/run gathers them there).
inline int RunAndCompare(int argc, char** argv)
{
    std::string summaryFile;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--kor_summary=", 14) == 0)
            summaryFile = argv[i] + 14;
        else
            args.push_back(argv[i]);
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    ComparingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const std::string summary = reporter.Summary();
    std::fputs(summary.c_str(), stdout);
    if (!summaryFile.empty())
        if (FILE* f = std::fopen(summaryFile.c_str(), "a"))
        {
            std::fputs(summary.c_str(), f);
            std::fclose(f);
        }
    return 0;
}

} // namespace benchcommon

#define KOR_BENCH_MAIN()                                                                                               \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        return benchcommon::RunAndCompare(argc, argv);                                                                 \
    }
