// The rez tool: a command line over the resource library. "info" offers each
// file to the resource kinds in the library's probe order (images first) and
// prints the line of the kind that claims it; the other subcommands belong to
// one kind each. Loader messages (warning channel 7) are echoed on stderr.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <vector>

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
    InfoImage, InfoSound, InfoFont, InfoModel, InfoMap,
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
    std::vector<char*> files;
    for (int i = 0; i < argc; ++i)
    {
        const int taken = ParseFontOption(argc, argv, i);
        if (taken < 0 || (taken == 0 && argv[i][0] == '-' && argv[i][1] == '-'))
            return Usage();
        if (taken == 0)
            files.push_back(argv[i]);
    }
    argc = int(files.size());
    argv = files.data();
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
        const std::unique_ptr<kor::IStream_Input> stream(Files().CreateFileReader(argv[i]));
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
    }
    return status;
}

// The n-th (1-based) argument that is not an option or an option's value.
const char* PositionalArgument(int argc, char** argv, int n)
{
    int seen = 0;
    for (int i = 0; i < argc; ++i)
    {
        if (argv[i][0] == '-' && argv[i][1] == '-')
        {
            // The options of "convert" that take a value.
            if (strcmp(argv[i], "--quality") == 0 || strcmp(argv[i], "--alpha-quality") == 0)
                ++i;
            continue;
        }
        if (++seen == n)
            return argv[i];
    }
    return nullptr;
}

int Convert(int argc, char** argv)
{
    const char* in = PositionalArgument(argc, argv, 1);
    const char* out = PositionalArgument(argc, argv, 2);
    const bool toSound = out && HasWavExtension(out);
    const int result = toSound                 ? ConvertSound(argc, argv)
                       : in && IsModelFile(in) ? ConvertModel(argc, argv)
                                               : ConvertImage(argc, argv);
    if (result == NOT_THIS_KIND && !toSound && in && IsSoundFile(in))
    {
        fprintf(stderr, "%s: is a sound; it converts only to a .wav output\n", in);
        return EXIT_FAILED;
    }
    if (result == NOT_THIS_KIND && toSound && in && IsModelFile(in))
    {
        fprintf(stderr, "%s: is a model; a .wav output takes a sound (WAV, AIFF or Ogg Vorbis)\n", in);
        return EXIT_FAILED;
    }
    if (result == NOT_THIS_KIND)
    {
        fprintf(stderr, "%s: not a format this tool reads\n", in ? in : "");
        return EXIT_FAILED;
    }
    return result;
}

int Dump(int argc, char** argv)
{
    if (argc < 1 || argc > 2)
        return Usage();
    if (const char* reason = UnreadableReason(argv[0]))
    {
        fprintf(stderr, "%s: %s\n", argv[0], reason);
        return EXIT_FAILED;
    }
    // Images first, as the library probes: their pixels as they are; then
    // models and maps as text.
    int result = DumpImage(argc, argv);
    if (result == NOT_THIS_KIND)
        result = DumpModelOrMap(argc, argv);
    if (result == NOT_THIS_KIND)
    {
        fprintf(stderr, "%s: not a format this tool reads\n", argv[0]);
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
    "usage: rez info FILE... [--size PX] [--chars TEXT | --chars-file FILE]\n"
    "         (fonts are laid out for the size and characters; default 32, U+0020-U+007E)\n"
    "       rez convert IN OUT [--quality 0-100] [--alpha-jpeg] [--alpha-quality 0-100]\n"
    "         (OUT's extension chooses the writer: png, jng, tga, bmp)\n"
    "       rez convert SOUND OUT.wav   (WAV, AIFF or Ogg Vorbis to PCM WAV)\n"
    "       rez convert MODEL OUT [--text]   (a model in the binary encoding, or as text)\n"
    "       rez dump IN [OUT]   (an image's pixel array as it is, or a model's or map's\n"
    "         contents as text; to OUT, or stdout without OUT)\n"
    "       rez tokens [--header] FILE\n"
    "       rez outline FONT [CHAR...] [--size PX]   (CHAR: a character, U+XXXX or #GLYPH)\n"
    "       rez font FONT OUT.png [--size PX] [--chars TEXT | --chars-file FILE] [--levels] [--flip]\n"
    "       rez --help | --version\n";

// "out of memory reading " and the files the command reads: its first
// operand that is not an option or an option's value ('all': every such
// operand, one blank apart). Printed piece by piece, since memory is short.
void ReportOutOfMemory(int argc, char** argv, bool all)
{
    static const char* const withValue[] = { "--quality", "--alpha-quality", "--size", "--chars", "--chars-file" };
    fputs("out of memory reading", stderr);
    for (int i = 0; i < argc; ++i)
    {
        if (argv[i][0] == '-' && argv[i][1] == '-')
        {
            for (const char* option : withValue)
                if (strcmp(argv[i], option) == 0)
                    ++i;
            continue;
        }
        fputc(' ', stderr);
        fputs(argv[i], stderr);
        if (!all)
            break;
    }
    fputc('\n', stderr);
}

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
#if defined(SIGXFSZ)
    // A write past the file-size limit fails (and the partial output goes)
    // instead of killing the tool in the middle of it.
    signal(SIGXFSZ, SIG_IGN);
#endif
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
        else if (strcmp(argv[1], "outline") == 0)
            status = OutlineFont(argc - 2, argv + 2);
        else if (strcmp(argv[1], "dump") == 0)
            status = Dump(argc - 2, argv + 2);
        else if (strcmp(argv[1], "tokens") == 0)
            status = Tokens(argc - 2, argv + 2);
        else if (strcmp(argv[1], "font") == 0)
            status = RenderFont(argc - 2, argv + 2);
        else
            status = Usage();
    }
    catch (const kor::ErrorDescription& error)
    {
        // The library's own out-of-memory error says no more than that.
        if (error.GetType() == kor::ErrorDescription::BAD_ALLOC)
            ReportOutOfMemory(argc - 2, argv + 2, strcmp(argv[1], "info") == 0);
        else
        {
            char report[2048];
            error.GetReport(report, sizeof(report));
            fprintf(stderr, "%s\n", report);
        }
        status = EXIT_FAILED;
    }
    // Whatever else a command lets out ends it with one line; the files it
    // was writing went as the exception passed them.
    catch (const std::bad_alloc&)
    {
        ReportOutOfMemory(argc - 2, argv + 2, strcmp(argv[1], "info") == 0);
        status = EXIT_FAILED;
    }
    catch (const std::exception& error)
    {
        fprintf(stderr, "%s\n", error.what());
        status = EXIT_FAILED;
    }
    services.GetLog(7).RemoveTarget(&g_stderrTarget);
    return status;
}
