// The rez tool: a command line over the resource library. "info" offers each
// file to the resource kinds in the library's probe order (images first) and
// prints the line of the kind that claims it; the other subcommands belong to
// one kind each. Loader messages (warning channel 7) are echoed on stderr.
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "RezCommon.h"
#include "kor/CoreServices/Interfaces/ICoreServices.h"
#include "kor/CoreServices/Interfaces/ILogTarget.h"
#include "kor/Utils/ErrorDescription.h"

namespace reztool {

namespace {

// Writes each log message to stderr, turning the channel's "\r\n" into "\n".
// With --quiet the messages are held until the file's work ends: printed
// before a failure line, dropped when nothing failed.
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
            {
                if (g_settings.quiet)
                    m_held += *p;
                else
                    fputc(*p, stderr);
            }
    }
    void End() override { fflush(stderr); }

    void PrintHeld()
    {
        fputs(m_held.c_str(), stderr);
        m_held.clear();
    }
    void DropHeld() { m_held.clear(); }

private:
    std::string m_held;
};

StderrLogTarget g_stderrTarget;

// "info --json": the failure of the file being looked at, kept for its
// error object instead of a line on stderr.
bool g_collectError = false;
std::string g_collectedError;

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
        if (strcmp(argv[i], "--json") == 0)
        {
            g_settings.json = true;
            continue;
        }
        const int taken = ParseFontOption(argc, argv, i);
        if (taken < 0)
            return UsageHint();
        if (taken == 0 && argv[i][0] == '-' && argv[i][1] == '-')
            return UsageError("info: unknown option \"%s\"", argv[i]);
        if (taken == 0)
            files.push_back(argv[i]);
    }
    if (files.empty())
        return UsageError("info: no FILE given");
    int status = EXIT_OK;
    for (char* path : files)
    {
        g_collectError = g_settings.json;
        g_collectedError.clear();
        int result = NOT_THIS_KIND;
        const std::unique_ptr<kor::IStream_Input> stream(strcmp(path, "-") == 0 ? OpenQuietly(path) : nullptr);
        const char* reason = stream ? nullptr : UnreadableReason(path);
        if (reason)
        {
            Report(path, "%s", reason);
            result = EXIT_FAILED;
        }
        std::unique_ptr<kor::IStream_Input> file;
        kor::IStream_Input* input = stream.get();
        if (!reason && !input)
        {
            file.reset(Files().CreateFileReader(path));
            input = file.get();
            if (!input)
            {
                Report(path, "cannot open (no such file, or not readable)");
                result = EXIT_FAILED;
            }
        }
        for (InfoProbe probe : g_infoProbes)
        {
            if (!input || result != NOT_THIS_KIND)
                break;
            input->Rewind();
            result = probe(path, *input);
        }
        if (result == NOT_THIS_KIND)
        {
            Report(path, "not a format this tool reads");
            result = EXIT_FAILED;
        }
        g_collectError = false;
        if (result != EXIT_OK)
        {
            status = EXIT_FAILED;
            if (g_settings.json)
                printf("{\"file\":%s,\"error\":%s}\n", JsonString(path).c_str(),
                       JsonString(g_collectedError.c_str()).c_str());
        }
        DropHeldMessages();
    }
    return status;
}

// The options of "convert" that take a value.
bool TakesValue(const char* option)
{
    return strcmp(option, "--quality") == 0 || strcmp(option, "--alpha-quality") == 0 ||
           strcmp(option, "--exposure") == 0 || strcmp(option, "--to") == 0 || strcmp(option, "--out-dir") == 0;
}

// The n-th (1-based) argument that is not an option or an option's value.
const char* PositionalArgument(int argc, char** argv, int n)
{
    int seen = 0;
    for (int i = 0; i < argc; ++i)
    {
        if (argv[i][0] == '-' && argv[i][1] == '-')
        {
            if (TakesValue(argv[i]))
                ++i;
            continue;
        }
        if (++seen == n)
            return argv[i];
    }
    return nullptr;
}

// One conversion: argv holds IN, OUT and the options for it.
int ConvertOne(int argc, char** argv)
{
    const char* in = PositionalArgument(argc, argv, 1);
    const char* out = PositionalArgument(argc, argv, 2);
    const bool toSound = out && HasWavExtension(out);
    const int result = toSound                 ? ConvertSound(argc, argv)
                       : in && IsModelFile(in) ? ConvertModel(argc, argv)
                                               : ConvertImage(argc, argv);
    if (result == NOT_THIS_KIND && !toSound && in && IsSoundFile(in))
    {
        Report(in, "is a sound; it converts only to a .wav output");
        return EXIT_FAILED;
    }
    if (result == NOT_THIS_KIND && toSound && in && IsModelFile(in))
    {
        Report(in, "is a model; a .wav output takes a sound (WAV, AIFF or Ogg Vorbis)");
        return EXIT_FAILED;
    }
    if (result == NOT_THIS_KIND)
    {
        Report(in ? in : "", "not a format this tool reads");
        return EXIT_FAILED;
    }
    return result;
}

// The file name part of a path (after the last slash, or backslash on Windows).
std::string BaseName(const std::string& path)
{
    size_t cut = path.find_last_of('/');
#if defined(_WIN32)
    const size_t back = path.find_last_of('\\');
    if (back != std::string::npos && (cut == std::string::npos || back > cut))
        cut = back;
#endif
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The output of a batch conversion: IN's base name with the extension of
// FORMAT, in DIR or beside IN.
std::string BatchOutput(const std::string& in, const std::string& format, const char* dir)
{
    const std::string base = BaseName(in);
    const size_t dot = base.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
    std::string folder = dir ? std::string(dir) : in.substr(0, in.size() - base.size());
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + stem + "." + format;
}

// "convert IN OUT [options]", or with --to FORMAT "convert IN... [--out-dir
// DIR]": every IN to its own output, one failure line per file.
int Convert(int argc, char** argv)
{
    const char* to = nullptr;
    const char* outDir = nullptr;
    std::vector<char*> options, positionals;
    for (int i = 0; i < argc; ++i)
    {
        if (argv[i][0] == '-' && argv[i][1] == '-')
        {
            const bool value = TakesValue(argv[i]);
            if (value && i + 1 >= argc)
                return UsageError("convert: %s needs a value", argv[i]);
            if (strcmp(argv[i], "--to") == 0)
                to = argv[++i];
            else if (strcmp(argv[i], "--out-dir") == 0)
                outDir = argv[++i];
            else
            {
                options.push_back(argv[i]);
                if (value)
                    options.push_back(argv[++i]);
            }
            continue;
        }
        positionals.push_back(argv[i]);
    }
    if (to && to[0] == '.')
        ++to; // ".png" means png
    if (to && (!*to || strchr(to, '/') || strchr(to, '.')))
        return UsageError("convert: --to takes an extension such as png, not \"%s\"", to);
    if (!to)
    {
        if (outDir)
            return UsageError("convert: --out-dir needs --to FORMAT");
        if (positionals.size() != 2)
            return UsageError(positionals.size() < 2
                                  ? "convert: IN and OUT needed"
                                  : "convert: more than IN and OUT given (several inputs need --to FORMAT)");
        if (strcmp(positionals[1], "-") == 0)
            return UsageError("convert: writing to stdout (-) needs --to FORMAT");
        std::vector<char*> args = { positionals[0], positionals[1] };
        args.insert(args.end(), options.begin(), options.end());
        return ConvertOne(int(args.size()), args.data());
    }
    if (positionals.empty())
        return UsageError("convert: no IN given");
    // "IN -" writes IN to stdout; otherwise every operand is an input.
    const bool toStdout = !outDir && positionals.size() == 2 && strcmp(positionals[1], "-") == 0;
    if (toStdout)
        positionals.pop_back();
    // "-" is stdout, in the format --to names.
    g_settings.outputFormat = to;
    int status = EXIT_OK;
    for (char* in : positionals)
    {
        const bool dash = strcmp(in, "-") == 0;
        std::string out =
            toStdout || (dash && !outDir) ? std::string("-") : BatchOutput(dash ? "stdin" : in, to, outDir);
        if (out != "-" && out == in)
        {
            Report(in, "the output would replace the input (use --out-dir)");
            status = EXIT_FAILED;
            continue;
        }
        std::vector<char*> args = { in, out.data() };
        args.insert(args.end(), options.begin(), options.end());
        const int result = ConvertOne(int(args.size()), args.data());
        if (result == EXIT_USAGE)
            return result;
        if (result != EXIT_OK)
            status = EXIT_FAILED;
        DropHeldMessages();
    }
    return status;
}

int Dump(int argc, char** argv)
{
    if (argc < 1)
        return UsageError("dump: no IN given");
    if (argc > 2)
        return UsageError("dump: more than IN and OUT given");
    if (const char* reason = UnreadableReason(argv[0]))
    {
        Report(argv[0], "%s", reason);
        return EXIT_FAILED;
    }
    // Images first, as the library probes: their pixels as they are; then
    // models and maps as text.
    int result = DumpImage(argc, argv);
    if (result == NOT_THIS_KIND)
        result = DumpModelOrMap(argc, argv);
    if (result == NOT_THIS_KIND)
    {
        Report(argv[0], "not a format this tool reads");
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
    "usage: rez info FILE... [--json] [--size PX] [--chars TEXT | --chars-file FILE]\n"
    "         (one line per file; --json: one JSON object per line, with every field;\n"
    "          fonts are laid out for the size and characters; default 32, U+0020-U+007E)\n"
    "       rez convert IN OUT [--quality 0-100] [--alpha-jpeg] [--alpha-quality 0-100] [--exposure STOPS]\n"
    "         (OUT's extension chooses the writer: png, jng, tga, bmp; JNG quality 92 unless\n"
    "          --quality says; images the writer cannot store are converted: 16-bit to 8-bit,\n"
    "          grey to RGB for BMP, Radiance scaled by 2^STOPS, clamped to 0-1, sRGB-encoded)\n"
    "       rez convert IN... --to EXT [--out-dir DIR] [options]\n"
    "         (each IN to its base name with .EXT, beside it or in DIR; - is stdin or stdout)\n"
    "       rez convert SOUND OUT.wav\n"
    "         (WAV, AIFF or Ogg Vorbis to PCM WAV; more than two channels as\n"
    "          WAVE_FORMAT_EXTENSIBLE, Ogg Vorbis channels moved to WAV order)\n"
    "       rez convert MODEL OUT.mdl|OUT.txt [--text]   (the binary encoding, or text for .txt)\n"
    "       rez dump IN [OUT]   (an image's pixel array as it is, or a model's or map's\n"
    "         contents as text; to OUT, or stdout without OUT)\n"
    "       rez tokens [--header] FILE\n"
    "       rez outline FONT [CHAR...] [--size PX]   (CHAR: a character, U+XXXX or #GLYPH)\n"
    "       rez font FONT OUT [--size PX] [--chars TEXT | --chars-file FILE] [--levels] [--flip]\n"
    "         (OUT's extension chooses the writer as for convert)\n"
    "       rez --help | --version\n"
    "     --quiet (any command): loader warnings only when the file fails\n"
    "     FILE, IN: a path, or a path into a ZIP archive (pack.zip/textures/a.jng)\n";

const char* g_command = nullptr; // the subcommand being run, for its usage lines

// "out of memory reading " and the files the command reads: its first
// operand that is not an option or an option's value ('all': every such
// operand, one blank apart). Printed piece by piece, since memory is short.
void ReportOutOfMemory(int argc, char** argv, bool all)
{
    static const char* const withValue[] = { "--quality",    "--alpha-quality", "--size", "--chars",
                                             "--chars-file", "--exposure",      "--to",   "--out-dir" };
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

int UsageHint()
{
    // The command's own lines of the usage (not their explanations), then
    // where the rest is.
    bool any = false;
    const std::string wanted = g_command ? std::string("rez ") + g_command + " " : std::string();
    for (const char* line = g_usage; *line && !wanted.empty();)
    {
        const char* end = strchr(line, '\n');
        const std::string text(line, end ? size_t(end - line) : strlen(line));
        const size_t start = text.find("rez ");
        if (start != std::string::npos && start <= 7 && text.compare(start, wanted.size(), wanted) == 0)
        {
            fprintf(stderr, "%s %s\n", any ? "      " : "usage:", text.c_str() + start);
            any = true;
        }
        line = end ? end + 1 : line + text.size();
    }
    if (!any)
        fputs("usage: rez COMMAND ARGS...\n", stderr);
    fputs("(rez --help explains every command and option)\n", stderr);
    return EXIT_USAGE;
}

int UsageError(const char* format, ...)
{
    fputs("rez: ", stderr);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
    return UsageHint();
}

void Report(const char* subject, const char* format, ...)
{
    char message[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (g_collectError)
    {
        if (g_collectedError.empty())
            g_collectedError = message;
        return;
    }
    g_stderrTarget.PrintHeld();
    fprintf(stderr, "%s: %s\n", subject, message);
}

void DropHeldMessages()
{
    g_stderrTarget.DropHeld();
}

std::string OutputExtension(const char* path)
{
    if (path && strcmp(path, "-") == 0)
        return g_settings.outputFormat ? g_settings.outputFormat : "";
    const char* dot = path ? strrchr(path, '.') : nullptr;
    const char* slash = path ? strrchr(path, '/') : nullptr;
    if (!dot || (slash && dot < slash))
        return "";
    std::string extension = dot + 1;
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return extension;
}

void InfoFields::Key(const char* key)
{
    m_json += m_json.empty() ? "\"" : ",\"";
    m_json += key;
    m_json += "\":";
}

InfoFields& InfoFields::Text(const char* key, const char* value)
{
    Key(key);
    m_json += JsonString(value);
    return *this;
}

InfoFields& InfoFields::Number(const char* key, unsigned long long value)
{
    Key(key);
    m_json += std::to_string(value);
    return *this;
}

InfoFields& InfoFields::Real(const char* key, double value)
{
    char text[64];
    snprintf(text, sizeof text, "%.9g", value);
    Key(key);
    m_json += text;
    return *this;
}

InfoFields& InfoFields::Flag(const char* key, bool value)
{
    Key(key);
    m_json += value ? "true" : "false";
    return *this;
}

void PrintInfo(const char* path, kor::IStream_Input& stream, const InfoFields& fields, const char* format, ...)
{
    if (g_settings.json)
    {
        printf("{\"file\":%s,%s,\"fileSize\":%llu}\n", JsonString(path).c_str(), fields.Json().c_str(),
               (unsigned long long)stream.GetSize());
        return;
    }
    printf("%s: ", path);
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    putchar('\n');
}

} // namespace reztool

int main(int argc, char** argv)
{
    using namespace reztool;
    // --quiet applies to every command, wherever it stands.
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (strcmp(argv[i], "--quiet") == 0)
            g_settings.quiet = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    if (argc < 2)
        return UsageError("no command given");
    if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "help") == 0)
    {
        fputs(g_usage, stdout);
        return EXIT_OK;
    }
    if (strcmp(argv[1], "--version") == 0)
    {
        printf("rez %s\n", KOR_VERSION);
        return EXIT_OK;
    }
    static const char* const commands[] = { "info", "convert", "outline", "dump", "tokens", "font" };
    bool known = false;
    for (const char* command : commands)
        known = known || strcmp(argv[1], command) == 0;
    if (!known)
        return UsageError("unknown command \"%s\"", argv[1]);
    g_command = argv[1];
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
    }
    catch (const kor::ErrorDescription& error)
    {
        // The library's own out-of-memory error says no more than that;
        // any other is one line, as every other failure reads.
        if (error.GetType() == kor::ErrorDescription::BAD_ALLOC)
            ReportOutOfMemory(argc - 2, argv + 2, strcmp(argv[1], "info") == 0);
        else
        {
            g_stderrTarget.PrintHeld();
            fprintf(stderr, "rez: %s\n", error.GetMessage());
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
        fprintf(stderr, "rez: %s\n", error.what());
        status = EXIT_FAILED;
    }
    if (status != EXIT_OK)
        g_stderrTarget.PrintHeld();
    services.GetLog(7).RemoveTarget(&g_stderrTarget);
    return status;
}
