// The plug-in the kiln tests run the framework with: a set of module records
// that covers the descriptor edge cases, and a reader and a writer module whose
// answers each test sets.
#pragma once

#include "kiln/Headers/InitializePlugin_Base.h"
#include "kiln/Platform/3dsmax/HPluginModule_ImageTranslator.h"
#include "kiln/Platform/3dsmax/Main.h"

#include <functional>
#include <string>
#include <vector>

namespace kilntest {

// What the test reader answers.
struct ReaderScript
{
    kiln::HImageInfo info;
    std::vector<unsigned char> pixels;
    bool fail = false;
    std::function<void()> hook; // runs inside ReadInfo and Read (may throw)
    int readInfoCalls = 0;
    int readCalls = 0;
};
extern ReaderScript g_reader;

class TestReader : public kiln::platform_3dsmax::HPluginModule_ImageTranslator_Reader
{
public:
    kor::UString GetExtension() override { return kor::UString("jng"); }
    kiln::HStatus ReadInfo(kiln::HImageInfo& info, kor::IStream_Input& stream) override;
    kiln::HStatus Read(kiln::HImageInfo& info, kor::UArray<unsigned char>& pixels, kor::IStream_Input& stream) override;
};

// What the test writer saw and answers.
struct WriterScript
{
    bool fail = false;
    bool writeSomething = true;
    std::function<void()> hook;
    int calls = 0;
    kiln::HImageInfo info;
    std::vector<unsigned char> pixels;
};
extern WriterScript g_writer;

class TestWriter : public kiln::platform_3dsmax::HPluginModule_ImageTranslator_Writer
{
public:
    using HPluginModule_ImageTranslator_Writer::Write;
    kor::UString GetExtension() override { return kor::UString("jng"); }
    kiln::HStatus Write(const kiln::HImageInfo& info, const kor::UArray<unsigned char>& pixels,
                        kor::IStream_Output& stream) override;
};

// Set before the first export call to change what InitializePlugin does.
extern std::function<void(kiln::PluginInfo&)> g_initializeOverride;

// Index of each module record in the test plug-in.
enum
{
    MODULE_READER,     // "TestReader", ID 10, image reader
    MODULE_WRITER,     // "TestWriter", ID 35, image writer
    MODULE_ID_36,      // ID 36: outside the class ID table
    MODULE_ID_MINUS_1, // ID -1
    MODULE_TYPE_5,     // kind 5: no host super class
    MODULE_DUPLICATE,  // ID 10 again, registered after the reader
    MODULE_COUNT
};

// A file whose content the test modules never look at.
std::string MakeTempFile(const std::string& name, const std::string& content = "x");
std::string TempDir();

// Runs body in a new process of this test program (the framework's start-up
// happens once per process); body answers an empty text on success or what
// went wrong.
void ExpectInFreshProcess(const std::function<std::string()>& body);

} // namespace kilntest
