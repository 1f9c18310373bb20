// The rez tool's output files: every file a subcommand writes is written under
// a temporary name beside its destination and renamed over it only once the
// whole write succeeded, so a failed, interrupted or refused write (a full
// disk, a file-size limit, memory running out while encoding) leaves nothing.
#include "RezCommon.h"

#include <cerrno>
#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <process.h>
#define REZ_PROCESS_ID() _getpid()
#else
#include <unistd.h>
#define REZ_PROCESS_ID() getpid()
#endif

namespace reztool {

OutputFile::OutputFile(const char* path) : m_path(path ? path : ""), m_stream(nullptr)
{
    // A name in the destination's folder, so the final rename never crosses
    // file systems; created exclusively, so no other file is ever reused.
    for (int attempt = 0; attempt < 100 && !m_stream; ++attempt)
    {
        const std::string candidate =
            m_path + "." + std::to_string((long)REZ_PROCESS_ID()) + "-" + std::to_string(attempt) + ".tmp";
        std::FILE* claim = std::fopen(candidate.c_str(), "wbx");
        if (!claim)
        {
            if (errno == EEXIST)
                continue;
            return;
        }
        std::fclose(claim);
        m_temporary = candidate;
        m_stream.reset(Files().CreateFileWriter(kor::UString(m_temporary.c_str()), false, false));
        if (!m_stream)
        {
            std::remove(m_temporary.c_str());
            m_temporary.clear();
            return;
        }
    }
}

OutputFile::~OutputFile()
{
    Discard();
}

bool OutputFile::Commit()
{
    if (!m_stream)
        return false;
    m_stream->Flush();
    m_stream->Close();
    const bool written = !m_stream->m_failed;
    m_stream.reset();
    bool renamed = written && std::rename(m_temporary.c_str(), m_path.c_str()) == 0;
#if defined(_WIN32)
    // The runtime's rename does not replace an existing file there.
    if (written && !renamed && std::remove(m_path.c_str()) == 0)
        renamed = std::rename(m_temporary.c_str(), m_path.c_str()) == 0;
#endif
    if (!renamed)
        std::remove(m_temporary.c_str());
    m_temporary.clear();
    return renamed;
}

void OutputFile::Discard()
{
    m_stream.reset();
    if (!m_temporary.empty())
        std::remove(m_temporary.c_str());
    m_temporary.clear();
}

bool TakeInOut(const char* arg, const char*& in, const char*& out)
{
    if (arg[0] == '-' && arg[1] == '-')
        return false;
    if (!in)
        in = arg;
    else if (!out)
        out = arg;
    else
        return false;
    return true;
}

std::unique_ptr<kor::IStream_Input> OpenInput(const char* path)
{
    std::unique_ptr<kor::IStream_Input> stream(Files().CreateFileReader(path));
    if (!stream)
        fprintf(stderr, "%s: cannot open\n", path);
    return stream;
}

} // namespace reztool
