// The test plug-in behind the kiln tests: its InitializePlugin, its reader and
// writer modules, and the helpers the test files share.
#include "KilnTestPlugin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include "TempFolder.h"
#include "TestPlatform.h"

namespace kilntest {

// Supplies a small plug-in whose behaviour is steered by global scripts. InitializePlugin
// registers a reader and a writer module, and their factory functions wrap TestReader and
// TestWriter in translators. Tests set g_reader or g_writer before calling a translator, and the
// module methods obey the script and record their calls there. Since that state is shared by the
// whole process, each test has to reset it first. The file also holds helpers for temporary files
// and for checks that need a new process.
ReaderScript g_reader;
WriterScript g_writer;
// When set, it replaces the whole default content of InitializePlugin, so the function must fill
// in all the information and modules its test needs.
std::function<void(kiln::PluginInfo&)> g_initializeOverride;

kiln::HStatus TestReader::ReadInfo(kiln::HImageInfo& info, kor::IStream_Input& /*stream*/)
{
    // Counting comes first so that calls ending in an exception or a failure are counted too. The
    // hook runs before the failure flag is looked at, so it can log a reason for the failure that
    // follows.
    ++g_reader.readInfoCalls;
    if (g_reader.hook)
        g_reader.hook();
    if (g_reader.fail)
        return kiln::HStatus::Failure();
    info = g_reader.info;
    return kiln::HStatus::Success();
}

kiln::HStatus TestReader::Read(kiln::HImageInfo& info, kor::UArray<unsigned char>& pixels,
                               kor::IStream_Input& /*stream*/)
{
    ++g_reader.readCalls;
    if (g_reader.hook)
        g_reader.hook();
    if (g_reader.fail)
        return kiln::HStatus::Failure();
    info = g_reader.info;
    pixels.Empty();
    // The bytes are passed on as scripted, without regard to the size in the information.
    for (unsigned char b : g_reader.pixels)
        pixels.AddItem(b);
    return kiln::HStatus::Success();
}

kiln::HStatus TestWriter::Write(const kiln::HImageInfo& info, const kor::UArray<unsigned char>& pixels,
                                kor::IStream_Output& stream)
{
    ++g_writer.calls;
    g_writer.info = info;
    // Copied so that tests can look at the pixels after the translator has released its buffer.
    g_writer.pixels.assign(pixels.GetData(), pixels.GetData() + pixels.Num());
    // Written before the hook and the failure flag take effect, so even a failing write leaves
    // these 4 bytes in the file.
    if (g_writer.writeSomething)
        stream.Serialize("data", 4);
    if (g_writer.hook)
        g_writer.hook();
    return g_writer.fail ? kiln::HStatus::Failure() : kiln::HStatus::Success();
}

namespace {

void* CreateReader()
{
    // The number is the ID under which InitializePlugin registers the module, and the two must be
    // kept equal.
    return kiln::platform_3dsmax::CreateImageTranslator<TestReader>(10);
}

void* CreateWriter()
{
    return kiln::platform_3dsmax::CreateImageTranslator<TestWriter>(35);
}

} // namespace

std::string TempDir()
{
    return testcommon::TempFolder::ForProcess("kiln_tests_").Path().string();
}

std::string MakeTempFile(const std::string& name, const std::string& content)
{
    std::string path = TempDir() + "/" + name;
    // The unnamed stream is destroyed at the end of the statement, so the file is closed before
    // its path is handed out.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// The body returns an empty string for success or a description of the problem, which is printed
// to stderr and turned into exit code 1. The threadsafe style runs the test program again for the
// child, so process-wide state starts anew. Since _exit skips the usual cleanup at exit, stderr is
// flushed by hand.
void ExpectInFreshProcess(const std::function<std::string()>& body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string problem = body();
            if (!problem.empty())
                fprintf(stderr, "%s\n", problem.c_str());
            fflush(stderr);
            _exit(problem.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace kilntest

void InitializePlugin(kiln::PluginInfo& info)
{
    using namespace kiln;
    if (kilntest::g_initializeOverride)
    {
        kilntest::g_initializeOverride(info);
        return;
    }
    info.author = "Author";
    info.description = "Desc";
    info.url = "URL";
    info.note2 = "N2";
    info.version.major = 1;
    info.version.minor = 12;
    info.version.suffix = "b";
    info.modules.Append(ModuleInfoBase("TestReader", 10, MODULE_TYPE_IMAGE_READER, &kilntest::CreateReader,
                                       &platform_3dsmax::DestroyImageTranslator));
    info.modules.Append(ModuleInfoBase("TestWriter", 35, MODULE_TYPE_IMAGE_WRITER, &kilntest::CreateWriter,
                                       &platform_3dsmax::DestroyImageTranslator));
    // This entry and the three after it have null create and destroy functions, so neither may be
    // called through them. The last one repeats ID 10 of TestReader.
    info.modules.Append(ModuleInfoBase("BadID", 36, MODULE_TYPE_IMAGE_READER, nullptr, nullptr));
    info.modules.Append(ModuleInfoBase("NegativeID", -1, MODULE_TYPE_IMAGE_READER, nullptr, nullptr));
    info.modules.Append(ModuleInfoBase("BadType", 0, static_cast<MODULE_TYPE>(5), nullptr, nullptr));
    info.modules.Append(ModuleInfoBase("Duplicate", 10, MODULE_TYPE_UTILITY, nullptr, nullptr));
}
