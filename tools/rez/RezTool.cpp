// The rez tool: a command line over the resource library. "info" offers each
// file to the resource kinds in the library's probe order (images first) and
// prints the line of the kind that claims it; the other subcommands belong to
// one kind each. Loader messages (warning channel 7) are echoed on stderr.
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "RezCommon.h"
#include "kor/CoreServices/Interfaces/ICoreServices.h"
#include "kor/CoreServices/Interfaces/ILogTarget.h"
#include "kor/Utils/ErrorDescription.h"

namespace reztool {

namespace {

// Writes each log message to stderr, turning the channel's "\r\n" into "\n".
class StderrLogTarget : public kor::ILogTarget
{
public:
    void Lock() override {}
    void Unlock() override {}
    void Begin() override {}
    void Write(const kor::UString& text) override
    {
        const char* p = text.GetText();
        if (!p)
            return;
        for (; *p; ++p)
            if (*p != '\r')
                fputc(*p, stderr);
    }
    void End() override { fflush(stderr); }
};

StderrLogTarget g_stderrTarget;

// The kinds asked by "info", in the library's probe order.
const InfoProbe g_infoProbes[] = {
    InfoImage,
    InfoModel,
    InfoMap,
};

// Why a path cannot be read, in the words a user expects, or null when it
// names a regular file (or an archive entry, which only the file system knows).
const char* UnreadableReason(const char* path)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return nullptr;
    if (S_ISDIR(st.st_mode))
        return "is a folder, not a file";
    if (!S_ISREG(st.st_mode))
        return "is not a regular file";
    return nullptr;
}

int Info(int argc, char** argv)
{
    if (argc < 1)
        return Usage();
    int status = EXIT_OK;
    for (int i = 0; i < argc; ++i)
    {
        if (const char* reason = UnreadableReason(argv[i]))
        {
            fprintf(stderr, "%s: %s\n", argv[i], reason);
            status = EXIT_FAILED;
            continue;
        }
        kor::IStream_Input* stream = Files().CreateFileReader(argv[i]);
        if (!stream)
        {
            fprintf(stderr, "%s: cannot open (no such file, or not readable)\n", argv[i]);
            status = EXIT_FAILED;
            continue;
        }
        int result = NOT_THIS_KIND;
        for (InfoProbe probe : g_infoProbes)
        {
            stream->Rewind();
            result = probe(argv[i], *stream);
            if (result != NOT_THIS_KIND)
                break;
        }
        if (result == NOT_THIS_KIND)
        {
            fprintf(stderr, "%s: not a format this tool reads\n", argv[i]);
            result = EXIT_FAILED;
        }
        if (result != EXIT_OK)
            status = EXIT_FAILED;
        delete stream;
    }
    return status;
}

int Dump(int argc, char** argv)
{
    if (argc < 1 || argc > 2)
        return Usage();
    const int result = DumpModelOrMap(argc, argv);
    if (result == NOT_THIS_KIND)
    {
        fprintf(stderr, "%s: not a format this tool reads\n", argv[0]);
        return EXIT_FAILED;
    }
    return result;
}

int Convert(int argc, char** argv)
{
    const char* in = nullptr;
    for (int i = 0; i < argc && !in; ++i)
        if (argv[i][0] != '-')
            in = argv[i];
    const int result = in && IsModelFile(in) ? ConvertModel(argc, argv) : ConvertImage(argc, argv);
    if (result == NOT_THIS_KIND)
    {
        fprintf(stderr, "%s: not a format this tool reads\n", argc > 0 ? argv[0] : "");
        return EXIT_FAILED;
    }
    return result;
}

} // namespace

kor::IFileSystem& Files()
{
    return kor::g_getCoreServices().GetFileSystem();
}

namespace {

const char g_usage[] =
    "usage: rez info FILE...\n"
    "       rez convert IN OUT [--quality 0-100] [--alpha-jpeg] [--alpha-quality 0-100]\n"
    "         (OUT's extension chooses the writer: png, jng, tga, bmp)\n"
    "       rez convert MODEL OUT [--text]   (a model in the binary encoding, or as text)\n"
    "       rez dump IN [OUT]   (a model's or map's contents as text, to OUT or stdout)\n"
    "       rez tokens [--header] FILE\n"
    "       rez --help | --version\n";

} // namespace

int Usage()
{
    fputs(g_usage, stderr);
    return EXIT_USAGE;
}

} // namespace reztool

int main(int argc, char** argv)
{
    using namespace reztool;
    if (argc < 2)
        return Usage();
    if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)
    {
        fputs(g_usage, stdout);
        return EXIT_OK;
    }
    if (strcmp(argv[1], "--version") == 0)
    {
        printf("rez %s\n", KOR_VERSION);
        return EXIT_OK;
    }
    kor::ICoreServices& services = kor::g_getCoreServices();
    services.GetLog(7).AddTarget(&g_stderrTarget);
    services.GetFileSystem().Init();
    int status = EXIT_USAGE;
    try
    {
        if (strcmp(argv[1], "info") == 0)
            status = Info(argc - 2, argv + 2);
        else if (strcmp(argv[1], "convert") == 0)
            status = Convert(argc - 2, argv + 2);
        else if (strcmp(argv[1], "dump") == 0)
            status = Dump(argc - 2, argv + 2);
        else if (strcmp(argv[1], "tokens") == 0)
            status = Tokens(argc - 2, argv + 2);
        else
            status = Usage();
    }
    catch (const kor::ErrorDescription& error)
    {
        char report[2048];
        error.GetReport(report, sizeof(report));
        fprintf(stderr, "%s\n", report);
        status = EXIT_FAILED;
    }
    services.GetLog(7).RemoveTarget(&g_stderrTarget);
    return status;
}
