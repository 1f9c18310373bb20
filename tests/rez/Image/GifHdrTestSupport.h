// Shared pieces of the GIF and Radiance tests: named memory streams, running
// ImageMagick to make fixtures and to decode them, and a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "SecondOpinion.h"
#include "TempFolder.h"
#include "TestData.h"
#include "WarningRecorder.h"
#include "kor/Utils/UStream_Memory.h"
#include "rez/Image/LData_Image.h"

namespace imgtest {

typedef std::vector<unsigned char> Bytes;

using testcommon::WarningRecorder;

// A memory stream with a name, over its own copy of the bytes, so that
// messages can be checked in full.
class NamedInput : public kor::UStream_MemoryInput
{
public:
    NamedInput(const Bytes& bytes, const char* name) : m_bytes(bytes), m_name(name)
    {
        m_data = m_bytes.empty() ? nullptr : m_bytes.data();
        m_size = m_bytes.size();
        m_position = 0;
    }
    kor::UString GetName() override { return kor::UString(m_name.c_str()); }

private:
    Bytes m_bytes;
    std::string m_name;
};

// The record's pixel array as bytes (empty without a part or pixels).
inline Bytes RecordPixels(const rez::LData_Image& image)
{
    const rez::ImageData* part = image.imageData;
    if (!part || !part->pixels)
        return Bytes();
    const size_t n = size_t(part->width) * size_t(part->height) * size_t(rez::GetBytesPerPixel(image.format));
    return Bytes(part->pixels.Get(), part->pixels.Get() + n);
}

// ImageMagick 6 under its versioned name (a plain "convert" on this machine
// may be something else).
inline const char* ImageMagick()
{
    return "convert-im6.q16";
}

inline bool HaveImageMagick()
{
    static const int have = std::system("convert-im6.q16 -version >/dev/null 2>&1") == 0 ? 1 : 0;
    return have == 1;
}

// Runs a shell command and returns its standard output; 'ok' tells whether
// it exited with status 0.
inline Bytes RunCapture(const std::string& command, bool& ok)
{
    Bytes out;
    FILE* pipe = popen(command.c_str(), "r");
    ok = false;
    if (!pipe)
        return out;
    unsigned char buffer[65536];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.insert(out.end(), buffer, buffer + got);
    ok = pclose(pipe) == 0;
    return out;
}

// Runs shell commands side by side in one shell and waits for all of them;
// true when every one exited with status 0.
inline bool RunAll(const std::vector<std::string>& commands)
{
    if (commands.empty())
        return true;
    std::string script = "fail=0; ";
    for (size_t i = 0; i < commands.size(); ++i)
        script += "(" + commands[i] + ") >/dev/null 2>&1 & p" + std::to_string(i) + "=$!; ";
    for (size_t i = 0; i < commands.size(); ++i)
        script += "wait $p" + std::to_string(i) + " || fail=1; ";
    script += "exit $fail";
    bool ok = false;
    RunCapture(script, ok);
    return ok;
}

// A path in single quotes for the shell.
inline std::string Quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

// A folder of its own under the system's temporary folder, removed with
// everything in it when the object goes.
class ScratchDir : public testcommon::TempFolder
{
public:
    ScratchDir() : TempFolder("rezimg") {}
};

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace imgtest

// Skips the current test when ImageMagick is not installed.
#define REQUIRE_IMAGEMAGICK()                                                                                          \
    if (!imgtest::HaveImageMagick())                                                                                   \
    GTEST_SKIP() << "ImageMagick (convert-im6.q16) is not installed"
