// Runs a libFuzzer target over every file of a corpus folder without libFuzzer,
// so the ordinary (and sanitizer) builds replay each corpus, and each folder of
// crash reproducers, as a test. An input passes when the target returns: bad
// data must fail cleanly, so a crash, a trap or a sanitizer report (which ends
// the process) fails the test, and the file being replayed is named first.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    size_t count = 0;
    for (int i = 1; i < argc; ++i)
    {
        std::filesystem::path root(argv[i]);
        if (!std::filesystem::exists(root))
        {
            std::fprintf(stderr, "%s: no such corpus\n", argv[i]);
            continue;
        }
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(root))
        {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        }
        else
            files.push_back(root);
        std::sort(files.begin(), files.end());
        for (const auto& file : files)
        {
            // Named before it runs, so the output of a crash says which file it was.
            std::fprintf(stderr, "replaying %s\n", file.string().c_str());
            std::ifstream in(file, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(bytes.empty() ? nullptr : bytes.data(), bytes.size());
            ++count;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    // A corpus that is missing or empty proves nothing: fail so it is noticed.
    return count > 0 ? 0 : 1;
}
