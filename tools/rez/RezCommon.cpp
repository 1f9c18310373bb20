// The rez tool's input and output files: every file a subcommand writes is
// written under a temporary name beside its destination and renamed over it
// only once the whole write succeeded, so a failed, interrupted or refused
// write (a full disk, a file-size limit, memory running out while encoding, a
// signal) leaves nothing. "-" stands for stdin or stdout.
#include "RezCommon.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kor/Utils/UStream_Memory.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#define REZ_PROCESS_ID() _getpid()
#else
#include <sys/stat.h>
#include <unistd.h>
#define REZ_PROCESS_ID() getpid()
#endif

namespace reztool {

namespace {

#if !defined(_WIN32)
// The temporaries a signal handler removes: names copied in before the file
// is created, so the handler only reads them and calls unlink.
const int SIGNAL_SLOTS = 4;
char g_signalPaths[SIGNAL_SLOTS][PATH_MAX + 32];
volatile sig_atomic_t g_signalArmed[SIGNAL_SLOTS];

extern "C" void RemoveTemporariesAndDie(int sig)
{
    for (int i = 0; i < SIGNAL_SLOTS; ++i)
        if (g_signalArmed[i])
            unlink(g_signalPaths[i]);
    signal(sig, SIG_DFL);
    raise(sig);
}

void InstallSignalHandlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (int sig : { SIGINT, SIGTERM, SIGHUP })
    {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = RemoveTemporariesAndDie;
        sigemptyset(&action.sa_mask);
        // A signal ignored when the tool started (nohup) stays ignored.
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &action, nullptr);
    }
}

int ArmSignalSlot(const std::string& path)
{
    if (path.size() >= sizeof g_signalPaths[0])
        return -1;
    InstallSignalHandlers();
    for (int i = 0; i < SIGNAL_SLOTS; ++i)
        if (!g_signalArmed[i])
        {
            memcpy(g_signalPaths[i], path.c_str(), path.size() + 1);
            // The name is complete before a handler can see the slot armed.
            std::atomic_signal_fence(std::memory_order_seq_cst);
            g_signalArmed[i] = 1;
            return i;
        }
    return -1;
}

void DisarmSignalSlot(int slot)
{
    if (slot >= 0)
    {
        g_signalArmed[slot] = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
}

// Where a write to 'path' should land: through a symbolic link to its
// target, so the link stays a link. 'special' is set for an existing file
// that is not a regular one (a FIFO, a device), which is written in place.
std::string ResolveDestination(const std::string& path, bool& special)
{
    special = false;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return path;
    if (!S_ISREG(st.st_mode))
    {
        special = true;
        return path;
    }
    struct stat link;
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        if (char* real = realpath(path.c_str(), nullptr))
        {
            const std::string target = real;
            free(real);
            return target;
        }
    return path;
}
#else
int ArmSignalSlot(const std::string&)
{
    return -1;
}
void DisarmSignalSlot(int)
{}
std::string ResolveDestination(const std::string& path, bool& special)
{
    special = false;
    return path;
}
#endif

// A memory stream over bytes it owns, named for the messages.
class OwnedMemoryInput : public kor::UStream_MemoryInput
{
public:
    OwnedMemoryInput(const std::string& bytes, const char* name)
        : kor::UStream_MemoryInput(bytes.data(), bytes.size()), m_name(name)
    {}
    kor::UString GetName() override { return kor::UString(m_name); }

private:
    const char* m_name;
};

// stdin, read whole on first use: the loaders probe and rewind.
const std::string* StdinBytes()
{
    static std::string bytes;
    static bool read = false, failed = false;
    if (!read)
    {
        read = true;
#if defined(_WIN32)
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        char buffer[65536];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, stdin)) > 0;)
            bytes.append(buffer, n);
        failed = ferror(stdin) != 0;
    }
    return failed ? nullptr : &bytes;
}

bool IsDash(const char* path)
{
    return path && path[0] == '-' && path[1] == 0;
}

} // namespace

ToolSettings g_settings;

OutputFile::OutputFile(const char* path)
    : m_path(path ? path : ""), m_stream(nullptr), m_signalSlot(-1), m_toStdout(IsDash(path)), m_direct(false)
{
    if (m_toStdout)
    {
        m_stream.reset(new kor::UStream_MemoryOutput());
        return;
    }
    m_path = ResolveDestination(m_path, m_direct);
    if (m_direct)
    {
        // A FIFO or a device is no file to replace: written as it is.
        m_stream.reset(Files().CreateFileWriter(kor::UString(m_path.c_str()), false, false));
        return;
    }
    // A name in the destination's folder, so the final rename never crosses
    // file systems; created exclusively, so no other file is ever reused.
    for (int attempt = 0; attempt < 100 && !m_stream; ++attempt)
    {
        const std::string candidate =
            m_path + "." + std::to_string((long)REZ_PROCESS_ID()) + "-" + std::to_string(attempt) + ".tmp";
        // Armed before the file exists, so no moment leaves it unremovable
        // (a name carrying this process's id is no other process's file).
        m_signalSlot = ArmSignalSlot(candidate);
        std::FILE* claim = std::fopen(candidate.c_str(), "wbx");
        if (!claim)
        {
            const int error = errno;
            DisarmSignalSlot(m_signalSlot);
            m_signalSlot = -1;
            if (error == EEXIST)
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
            DisarmSignalSlot(m_signalSlot);
            m_signalSlot = -1;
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
    if (m_toStdout)
    {
        const kor::UArray<unsigned char>& bytes = static_cast<kor::UStream_MemoryOutput*>(m_stream.get())->GetArray();
        const size_t n = size_t(bytes.Num());
#if defined(_WIN32)
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        const bool written =
            !m_stream->m_failed && (n == 0 || fwrite(bytes.GetData(), 1, n, stdout) == n) && fflush(stdout) == 0;
        m_stream.reset();
        return written;
    }
    m_stream->Flush();
    m_stream->Close();
    const bool written = !m_stream->m_failed;
    m_stream.reset();
    if (m_direct)
        return written;
    bool renamed = written && std::rename(m_temporary.c_str(), m_path.c_str()) == 0;
#if defined(_WIN32)
    // The runtime's rename does not replace an existing file there.
    if (written && !renamed && std::remove(m_path.c_str()) == 0)
        renamed = std::rename(m_temporary.c_str(), m_path.c_str()) == 0;
#endif
    if (!renamed)
        std::remove(m_temporary.c_str());
    m_temporary.clear();
    DisarmSignalSlot(m_signalSlot);
    m_signalSlot = -1;
    return renamed;
}

void OutputFile::Discard()
{
    m_stream.reset();
    if (!m_temporary.empty())
        std::remove(m_temporary.c_str());
    m_temporary.clear();
    DisarmSignalSlot(m_signalSlot);
    m_signalSlot = -1;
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

std::unique_ptr<kor::IStream_Input> OpenQuietly(const char* path)
{
    if (IsDash(path))
    {
        const std::string* bytes = StdinBytes();
        return std::unique_ptr<kor::IStream_Input>(bytes ? new OwnedMemoryInput(*bytes, "stdin") : nullptr);
    }
    return std::unique_ptr<kor::IStream_Input>(Files().CreateFileReader(path));
}

std::unique_ptr<kor::IStream_Input> OpenInput(const char* path)
{
    std::unique_ptr<kor::IStream_Input> stream = OpenQuietly(path);
    if (!stream)
        Report(path, "cannot open");
    return stream;
}

size_t DecodeUtf8(const unsigned char* p, size_t available, unsigned& code, bool& more)
{
    const unsigned c = available ? p[0] : 0;
    const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    more = n > available;
    code = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    if (available == 0 || n == 0 || more)
        return 0;
    for (size_t k = 1; k < n; ++k)
    {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (p[k] & 0x3F);
    }
    static const unsigned smallest[5] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (code < smallest[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return n;
}

std::string JsonString(const char* text)
{
    std::string out = "\"";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    const unsigned char* const end = p + strlen(reinterpret_cast<const char*>(p));
    while (*p)
    {
        const unsigned c = *p;
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += char(c);
            ++p;
            continue;
        }
        if (c < 0x20 || c == 0x7F)
        {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
            ++p;
            continue;
        }
        // A whole, shortest-form UTF-8 sequence passes as it is.
        unsigned code = 0;
        bool more = false;
        const size_t n = DecodeUtf8(p, size_t(end - p), code, more);
        if (n == 0)
        {
            // A stray byte: the character of its value, in UTF-8.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
            ++p;
            continue;
        }
        out.append(reinterpret_cast<const char*>(p), n);
        p += n;
    }
    return out + "\"";
}

} // namespace reztool
