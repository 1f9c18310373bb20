// Shared helpers of the file and archive tests: a temporary folder, whole-file
// reads and writes, and a capture of the warning channel (a core services object
// made current, with a recording target on the holder of level 7).
#pragma once

#include "CoreRecordingTarget.h"
#include "TempFolder.h"
#include "TestPlatform.h"
#include "WarningRecorder.h"

#include "kor/CoreServices/Interfaces/ICoreServices.h"
#include "kor/Utils/IStream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace filestest {

class TempDir : public testcommon::TempFolder
{
public:
    TempDir() : TempFolder("kor_files_") {}
};

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads a stream from its position to its end.
inline std::string Drain(kor::IStream_Input& stream)
{
    std::string bytes;
    char chunk[4096];
    for (;;)
    {
        const unsigned long long got = stream.Serialize(chunk, sizeof chunk);
        if (got == 0)
            break;
        bytes.append(chunk, size_t(got));
    }
    return bytes;
}

// While alive, the current core services object is an initialised one whose
// warning channel reaches a recording target.
class WarningCapture
{
public:
    WarningCapture()
    {
        s_services = kor::CreateCoreServices_Default(4096);
        m_previous = kor::SetCoreServicesAccessor(&Current);
        s_services->SetLogTarget(7, &m_target);
    }
    ~WarningCapture()
    {
        s_services->SetLogTarget(7, nullptr);
        kor::SetCoreServicesAccessor(m_previous);
        delete s_services;
        s_services = nullptr;
    }
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;

    // Each message's text without the channel's prefix and closing line end.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> messages;
        std::string current;
        for (const std::string& piece : m_target.m_pieces)
        {
            if (piece == "<B>")
                current.clear();
            else if (piece == "<E>")
                messages.push_back(testcommon::WarningMessage(current));
            else if (piece != "<L>" && piece != "<U>")
                current += piece;
        }
        return messages;
    }

    void Clear() { m_target.m_pieces.clear(); }

private:
    static kor::ICoreServices& Current() { return *s_services; }

    static inline kor::ICoreServices* s_services = nullptr;
    kor::CoreServicesAccessor m_previous;
    RecordingTarget m_target;
};

} // namespace filestest
