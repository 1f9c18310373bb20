// jnghost: a stand-in for the host application. It loads a bitmap plug-in module the way
// the host does, asks it to describe, identify, load and save images, keeps the host's
// system log, and sends the shutdown notification before it unloads the module.
#include <chrono>
#include <memory>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "ModuleLoader.h"
#include "PluginModule.h"
#include "PngFiles.h"
#include "hostsdk_host.h"
#include "max.h"

#ifndef JNGHOST_PLUGIN_RELATIVE
// This path is joined to the folder of the executable, not to the current directory, so the
// default module is found from wherever the program is started.
#define JNGHOST_PLUGIN_RELATIVE "../../jng_plugin/jng_plugin.so"
#endif
#ifndef JNGHOST_PLUGIN_ABSOLUTE
#define JNGHOST_PLUGIN_ABSOLUTE ""
#endif

namespace {

const char kUsage[] =
    "usage: jnghost [--plugin FILE] [--log] [--timing] [--class NAME | --as EXT] [--reload N] COMMAND\n"
    "       jnghost --help | --version\n"
    "  describe                    the plug-in's description and classes\n"
    "  info IMAGE...               size and storage type of each image\n"
    "  load IMAGE -o OUT.png       load into host storage, write it as 16-bit PNG (PNG is the only output)\n"
    "  save IN.png OUT.EXT         save a PNG through the plug-in's writer for EXT\n"
    "  --plugin FILE the plug-in module to load (default: the one built beside this program)\n"
    "  --log         echo the host's system log on stderr as it is written; without it, the log\n"
    "                of a call that fails is shown\n"
    "  --class NAME  use the bitmap class NAME whatever the file's extension\n"
    "  --as EXT      choose the class as if the file had extension EXT\n"
    "  --reload N    run the command N more times, unloading and reloading the module between\n"
    "  --timing      print how long the plug-in calls and the PNG writing took, on stderr\n"
    "  --version     print the program's version\n"
    "storage=N (NAME) is the host storage type the plug-in chose: 3 BMM_GRAY_8 and 4 BMM_GRAY_16 (grey),\n"
    "8 BMM_TRUE_24 and 9 BMM_TRUE_48 (RGB), 6 BMM_TRUE_32 and 7 BMM_TRUE_64 (RGBA), 17 BMM_FLOAT_RGBA_32\n"
    "and 18 BMM_FLOAT_GRAY_32 (floating point); 8, 16 or 32 bits per sample.\n"
    "Exit status: 0 success, 1 a failure of the plug-in or a file, 2 bad usage.\n";

enum
{
    EXIT_OK = 0,
    EXIT_FAILED = 1,
    EXIT_USAGE = 2
};

// main fills this from the command line and settles it before the first round: plugin has been
// defaulted by then, and at most one of className and forcedExt is set. words[0] is the command,
// so operands start at index 1.
struct Options
{
    std::string plugin;
    bool echoLog = false;
    std::string className;
    std::string forcedExt;
    // Extra rounds after the first, 0 to 1000: the value 2 gives three rounds in all.
    int reload = 0;
    bool timing = false;
    std::string output;
    std::vector<std::string> words; // command and its operands
};

// Returns the usage status itself, so a caller can write `return Usage(...)` and end with exit
// status 2. A null problem prints the usage text alone.
int Usage(const char* problem)
{
    if (problem)
        std::fprintf(stderr, "jnghost: %s\n", problem);
    std::fputs(kUsage, stderr);
    return EXIT_USAGE;
}

// The plug-in built beside the program: found relative to the executable, else where the
// build put it.
std::string DefaultPlugin()
{
    std::string relative = jnghost::ExecutableDir() + "/" + JNGHOST_PLUGIN_RELATIVE;
    if (jnghost::IsReadable(relative))
        return relative;
    // The absolute path is tried only when it is not empty and can be read.
    if (JNGHOST_PLUGIN_ABSOLUTE[0] && jnghost::IsReadable(JNGHOST_PLUGIN_ABSOLUTE))
        return JNGHOST_PLUGIN_ABSOLUTE;
    // Neither candidate could be read. The relative path still goes on to PluginModule::Open,
    // whose error message RunRound prints.
    return relative;
}

// What the plug-in is working on, for the log lines it writes meanwhile: the file and what the
// host asked of it ("cannot load the image"). Empty outside the calls about one file.
struct Subject
{
    std::string file;
    // Only the pointer is kept, so the text must outlive the scope that sets it; the commands pass
    // string literals.
    const char* failure = "";
};
// Global because EntryLine may run from the log observer in the middle of a plug-in call, where no
// command could hand it the file name.
Subject g_subject;

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. `from` must not be empty: an empty one matches at every position and the
// loop would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The message of an error record (the plug-in's report of a raised error: "Type:", the type,
// "Message:", the message, "History:", the calls it left, each block ending in CR LF CR LF),
// or false when the text is no such record.
bool ErrorRecordMessage(const std::string& text, std::string& message)
{
    static const std::string type = "Type:\r\n";
    static const std::string head = "\r\n\r\nMessage:\r\n";
    static const std::string tail = "\r\n\r\nHistory:\r\n";
    // The type block must stand at the very start; a message that merely quotes such a block
    // further in is not taken for a record.
    if (text.compare(0, type.size(), type) != 0)
        return false;
    size_t start = text.find(head);
    // A missing "Message:" block passes npos on to `end`, so the single test below covers both
    // missing markers. `message` is left untouched when the answer is false.
    size_t end = start == std::string::npos ? start : text.find(tail, start + head.size());
    if (end == std::string::npos)
        return false;
    start += head.size();
    message = text.substr(start, end - start);
    // With no usable message the type name stands in for it. The text between "Type:" and the next
    // line end is taken, so a record of type "IOError" with the message "(n/a)" yields "IOError".
    if (message.empty() || message == "(n/a)")
        message = text.substr(type.size(), text.find("\r\n", type.size()) - type.size()); // the type alone
    // A message of several lines is joined into one: "bad\r\nfile" becomes "bad file".
    ReplaceAll(message, "\r\n", " ");
    return true;
}

// One log entry as a person reads it: the level once (the core library's channels put their
// own "WARNING: " or "DEBUG:   " before the text), plain line ends, and an error record as one
// line that names the file.
std::string EntryLine(const hostsdk::LogRecord& r)
{
    std::string level = hostsdk::LogTypeName(r.type);
    std::string text = r.text;
    static const std::string warning = "WARNING: ";
    static const std::string debug = "DEBUG:   ";
    std::string message;
    // The record test comes first because it replaces the whole text, while the two prefixes are
    // only cut off. With the file a.jng, the failure "cannot load the image" and the message "bad
    // file", the text becomes "a.jng: cannot load the image (bad file)".
    if (ErrorRecordMessage(text, message))
        text = g_subject.file.empty() ? message : g_subject.file + ": " + g_subject.failure + " (" + message + ")";
    else if (text.compare(0, warning.size(), warning) == 0)
        text.erase(0, warning.size());
    else if (text.compare(0, debug.size(), debug) == 0)
    {
        // Here the prefix also overrides the level of the record: "DEBUG:   scan done\r\n" comes
        // out as "[debug] scan done". A "WARNING: " prefix is dropped without touching the level.
        text.erase(0, debug.size());
        level = "debug";
    }
    ReplaceAll(text, "\r\n", "\n");
    // Entries may bring their own line ends; they are stripped so that the one newline added below
    // is the only one at the end.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return "[" + level + "] " + text + "\n";
}

void PrintEntry(const hostsdk::LogRecord& r)
{
    std::fputs(EntryLine(r).c_str(), stderr);
}

// Has the signature of the log observer; main registers it with a null context, hence the ignored
// second argument. It runs while an entry is being written, so g_subject still names the file in
// work.
void EchoEntry(const hostsdk::LogRecord& r, void*)
{
    PrintEntry(r);
}

// The host log since entry `from`, on stderr (unless it is already echoed as it is written).
// Answers how many entries there are, shown or echoed.
int ShowLogSince(const Options& o, int from)
{
    // `from` is a LogCount taken before the calls of interest. With from 12 and a count of 15,
    // entries 12, 13 and 14 are printed and 3 is returned. The count is the same when echoing is
    // on, so ResultText can rely on it in both modes.
    int count = hostsdk::LogCount();
    if (!o.echoLog)
        for (int i = from; i < count; ++i)
            PrintEntry(hostsdk::LogAt(i));
    return count - from;
}

// A result code with its text. "Error already reported" is only true when the plug-in wrote
// to the log; otherwise the line says that nothing came.
std::string ResultText(BMMRES code, int logged)
{
    std::string text = std::to_string(code) + " (" + BMMResultText(code);
    // Zero entries since the start of the operation contradict a code that claims the error was
    // already reported, so the line says so.
    if (code == BMMRES_ERRORTAKENCARE && logged == 0)
        text += ", but the plug-in logged nothing";
    return text + ")";
}

// Sets the subject for the calls about one file and clears it on every path out.
struct SubjectScope
{
    SubjectScope(const std::string& file, const char* failure)
    {
        g_subject.file = file;
        g_subject.failure = failure;
    }
    // Clears the subject instead of restoring an earlier one, so scopes must not be nested: the
    // inner one would leave the outer without its file name.
    ~SubjectScope() { g_subject = Subject(); }
    // A copy would clear the global subject when it dies, while the original scope is still
    // running.
    SubjectScope(const SubjectScope&) = delete;
    SubjectScope& operator=(const SubjectScope&) = delete;
};

double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Deletes a translator on every path out of a command; a destructor that
// throws is reported, not let out of the host.
struct TranslatorDeleter
{
    // Runs inside the destructor of a unique_ptr, which is noexcept: an exception that got past
    // this function would terminate the program, even on an ordinary return path.
    void operator()(BitmapIO* io) const
    {
        try
        {
            delete io;
        }
        catch (...)
        {
            std::fprintf(stderr, "jnghost: deleting a translator raised %s\n", jnghost::CurrentExceptionText().c_str());
        }
    }
};

// Holds what CreateTranslator returns, which the caller must delete. It has to be gone before the
// module is unloaded, since the destructor of the translator is code of the module; keeping it
// local to a command ensures that.
struct Translator
{
    std::unique_ptr<BitmapIO, TranslatorDeleter> io;
};

// Destroys a host bitmap (and its storage) on every path out of a command.
struct OwnedBitmap
{
    // Null until a command has a bitmap, and then nothing is deleted. Do not copy this struct:
    // each copy would hand the same pointer to DelBitmap.
    Bitmap* map = nullptr;
    ~OwnedBitmap()
    {
        if (map)
            TheManager->DelBitmap(map);
    }
};

// The name of a host storage type, as the SDK's constants call it.
const char* StorageName(int type)
{
    // Indexed by the storage type value, so the order matters: entry 3 is BMM_GRAY_8 and entry 18
    // BMM_FLOAT_GRAY_32.
    static const char* const names[] = { "BMM_NO_TYPE",    "BMM_LINE_ART",      "BMM_PALETTED",     "BMM_GRAY_8",
                                         "BMM_GRAY_16",    "BMM_TRUE_16",       "BMM_TRUE_32",      "BMM_TRUE_64",
                                         "BMM_TRUE_24",    "BMM_TRUE_48",       "BMM_YUV_422",      "BMM_BMP_4",
                                         "BMM_PAD_24",     "BMM_LOGLUV_32",     "BMM_LOGLUV_24",    "BMM_LOGLUV_24A",
                                         "BMM_REALPIX_32", "BMM_FLOAT_RGBA_32", "BMM_FLOAT_GRAY_32" };
    // Catches a missing or surplus name at compile time (19 names for the values 0 to 18), but not
    // two names that are swapped.
    static_assert(sizeof names / sizeof names[0] == BMM_FLOAT_GRAY_32 + 1, "one name per storage type");
    // The type comes from the plug-in and can be any number; the range is checked before indexing,
    // so -1 or 19 gives "unknown".
    return type >= 0 && type <= BMM_FLOAT_GRAY_32 ? names[type] : "unknown";
}

// "storage=N (NAME)" of the info, load and save lines.
std::string StorageText(int type)
{
    return "storage=" + std::to_string(type) + " (" + StorageName(type) + ")";
}

std::string ClassIDText(const Class_ID& id)
{
    // The text takes 24 characters and the terminator when both parts have 32 bits, so 48 bytes
    // leave room to spare.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "(0x%08X, 0x%08X)", id.PartA(), id.PartB());
    return buffer;
}

// Prints what Open already gathered and calls nothing in the plug-in, so it has no failure to
// report.
int Describe(const jnghost::PluginModule& module)
{
    std::printf("plugin: %s\n", module.Path().c_str());
    std::printf("description: %s\n", module.Description().c_str());
    std::printf("version word: %u (0x%08X)\n", module.VersionWord(), module.VersionWord());
    std::printf("can auto defer: %d\n", module.AutoDefer());
    std::printf("classes: %zu\n", module.Classes().size());
    int i = 0;
    for (const jnghost::ClassEntry& c : module.Classes())
    {
        std::printf("class %d: %s\n", i++, c.name.c_str());
        std::printf("  class id: %s\n", ClassIDText(c.classID).c_str());
        std::printf("  super class id: 0x%X\n", c.superClassID);
        std::printf("  category: %s\n", c.category.c_str());
        std::printf("  public: %d\n", c.isPublic);
        // The remaining fields are filled only for bitmap I/O classes; for others they would just
        // show their defaults.
        if (!c.bitmapIO)
            continue;
        std::printf("  capability: %u (%s%s%s)\n", c.capability, c.capability & BMMIO_READER ? "reader " : "",
                    c.capability & BMMIO_WRITER ? "writer " : "", c.capability & BMMIO_EXTENSION ? "by-extension" : "");
        std::string exts;
        for (const std::string& e : c.extensions)
            exts += (exts.empty() ? "" : " ") + e;
        std::printf("  extensions: %s\n", exts.c_str());
        std::printf("  long description: %s\n", c.longDesc.c_str());
        std::printf("  short description: %s\n", c.shortDesc.c_str());
        std::printf("  author: %s\n", c.author.c_str());
        std::printf("  copyright: %s\n", c.copyright.c_str());
        std::printf("  message 1: %s\n", c.other1.c_str());
        std::printf("  message 2: %s\n", c.other2.c_str());
        std::printf("  version: %u\n", c.version);
    }
    return EXIT_OK;
}

// Wraps ChooseBitmapClass and prints its message, so a caller that gets null only has to return a
// failure.
const jnghost::ClassEntry* Choose(const Options& o, const jnghost::PluginModule& module, const std::string& file,
                                  unsigned int capability)
{
    std::string error;
    const jnghost::ClassEntry* c = module.ChooseBitmapClass(file, capability, o.className, o.forcedExt, error);
    if (!c)
        std::fprintf(stderr, "jnghost: %s: %s\n", file.c_str(), error.c_str());
    return c;
}

int Info(const Options& o, const jnghost::PluginModule& module)
{
    // A failed image does not stop the loop; the remaining ones are still tried, and one failure
    // is enough to make the whole command fail.
    int status = EXIT_OK;
    for (size_t i = 1; i < o.words.size(); ++i)
    {
        const std::string& image = o.words[i];
        // Taken anew for each image, so that a failure shows the entries of this image and not
        // those of the images before it.
        int logFrom = hostsdk::LogCount();
        // Declared before the translator and therefore destroyed after it: entries logged while
        // the translator is deleted still name the image.
        SubjectScope subject(image, "cannot read the image");
        const jnghost::ClassEntry* c = Choose(o, module, image, BMMIO_READER);
        if (!c)
        {
            status = EXIT_FAILED;
            continue;
        }
        std::string error;
        Translator t;
        t.io.reset(module.CreateTranslator(*c, error));
        if (!t.io)
        {
            std::fprintf(stderr, "jnghost: %s: %s\n", image.c_str(), error.c_str());
            status = EXIT_FAILED;
            continue;
        }
        BitmapInfo bi(image.c_str());
        BMMRES result;
        try
        {
            result = t.io->GetImageInfo(&bi);
        }
        catch (...)
        {
            std::fprintf(stderr, "jnghost: %s: GetImageInfo raised %s\n", image.c_str(),
                         jnghost::CurrentExceptionText().c_str());
            ShowLogSince(o, logFrom);
            status = EXIT_FAILED;
            continue;
        }
        if (result != BMMRES_SUCCESS)
        {
            std::printf("%s: result=%u\n", image.c_str(), result);
            // stdout may be buffered while stderr is not. Flushing here keeps the result line
            // ahead of the log when both go to the same place.
            std::fflush(stdout);
            int logged = ShowLogSince(o, logFrom); // the reason first, then the code
            std::fprintf(stderr, "jnghost: %s: result %s\n", image.c_str(), ResultText(result, logged).c_str());
            status = EXIT_FAILED;
            continue;
        }
        std::printf("%s: %ux%u %s\n", image.c_str(), bi.Width(), bi.Height(), StorageText(bi.Type()).c_str());
    }
    return status;
}

int Load(const Options& o, const jnghost::PluginModule& module)
{
    if (o.words.size() != 2 || o.output.empty())
        return Usage("load needs one IMAGE and -o OUT.png");
    const std::string& image = o.words[1];
    // Taken before the class is chosen and the translator created, so entries written during those
    // steps are shown too if Load fails later.
    int logFrom = hostsdk::LogCount();
    SubjectScope subject(image, "cannot load the image");
    const jnghost::ClassEntry* c = Choose(o, module, image, BMMIO_READER);
    if (!c)
        return EXIT_FAILED;
    std::string error;
    Translator t;
    t.io.reset(module.CreateTranslator(*c, error));
    if (!t.io)
    {
        std::fprintf(stderr, "jnghost: %s: %s\n", image.c_str(), error.c_str());
        return EXIT_FAILED;
    }
    // Declared after the translator, so the bitmap and its storage are destroyed first, while the
    // translator still exists.
    OwnedBitmap bitmap;
    bitmap.map = TheManager->NewBitmap();
    if (!bitmap.map)
    {
        std::fprintf(stderr, "jnghost: out of memory\n");
        return EXIT_FAILED;
    }
    BitmapInfo bi(image.c_str());
    // Starts as success so that a plug-in which returns no storage and leaves the status alone can
    // be recognised below.
    BMMRES status = BMMRES_SUCCESS;
    BitmapStorage* storage = nullptr;
    auto started = std::chrono::steady_clock::now();
    try
    {
        storage = t.io->Load(&bi, bitmap.map, &status);
    }
    catch (...)
    {
        std::fprintf(stderr, "jnghost: %s: Load raised %s\n", image.c_str(), jnghost::CurrentExceptionText().c_str());
        ShowLogSince(o, logFrom);
        return EXIT_FAILED;
    }
    if (!storage)
    {
        if (status == BMMRES_SUCCESS)
            status = BMMRES_MEMORYERROR;       // no storage and no reason given
        int logged = ShowLogSince(o, logFrom); // the reason first, then the code
        std::fprintf(stderr, "%s: result=%u\njnghost: %s: load failed with status %s\n", image.c_str(), status,
                     image.c_str(), ResultText(status, logged).c_str());
        return EXIT_FAILED;
    }
    // Done before the storage is checked, so that each return from here on releases it through
    // OwnedBitmap.
    bitmap.map->SetStorage(storage); // the host owns the storage from here on
    // Storage that is not allocated or has no area is refused here, before the PNG writer would
    // ask it for pixels.
    if (!storage->IsAllocated() || storage->Width() <= 0 || storage->Height() <= 0)
    {
        std::fprintf(stderr, "jnghost: %s: the plug-in returned storage without pixels\n", image.c_str());
        return EXIT_FAILED;
    }
    // Read before the clock is restarted, so the load and PNG times do not overlap.
    double loadMs = MillisecondsSince(started);
    started = std::chrono::steady_clock::now();
    if (!jnghost::WriteStoragePng(*storage, o.output, error))
    {
        std::fprintf(stderr, "jnghost: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    // Reached only after the PNG was written; a failed load or write prints no timing.
    if (o.timing)
        std::fprintf(stderr, "timing: Load %.3f ms, PNG %.3f ms\n", loadMs, MillisecondsSince(started));
    std::printf("%s: %dx%d %s alpha=%s\n", image.c_str(), storage->Width(), storage->Height(),
                StorageText(storage->Type()).c_str(), storage->HasAlpha() ? "yes" : "no");
    return EXIT_OK;
}

int Save(const Options& o, const jnghost::PluginModule& module)
{
    if (o.words.size() != 3)
        return Usage("save needs IN.png and OUT");
    const std::string& in = o.words[1];
    const std::string& out = o.words[2];
    int logFrom = hostsdk::LogCount();
    SubjectScope subject(out, "cannot save the image");
    // The writer is chosen from the output name before the input is read, so an unsupported
    // extension fails without decoding the PNG.
    const jnghost::ClassEntry* c = Choose(o, module, out, BMMIO_WRITER);
    if (!c)
        return EXIT_FAILED;
    std::string error;
    // Declared before the translator, the reverse of Load: the translator is handed this bitmap in
    // OpenOutput and is destroyed first, while the bitmap still exists.
    OwnedBitmap bitmap;
    bitmap.map = jnghost::ReadPngBitmap(in, error);
    if (!bitmap.map)
    {
        std::fprintf(stderr, "jnghost: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    Translator t;
    t.io.reset(module.CreateTranslator(*c, error));
    if (!t.io)
    {
        std::fprintf(stderr, "jnghost: %s: %s\n", out.c_str(), error.c_str());
        return EXIT_FAILED;
    }
    BitmapInfo bi(out.c_str());
    bi.CopyImageInfo(&bitmap.map->Storage()->bi);
    // Set after the copy, so that the info names the output file whatever the copied info brought
    // along.
    bi.SetName(out.c_str());
    // Names the call in progress for both the exception message and the failure line, so it must
    // be updated before each further call whose failure should carry its own name.
    const char* step = "OpenOutput";
    BMMRES result = BMMRES_SUCCESS;
    try
    {
        result = t.io->OpenOutput(&bi, bitmap.map);
        if (result == BMMRES_SUCCESS)
        {
            step = "Write";
            result = t.io->Write(BMM_SINGLEFRAME);
        }
        // Called whether or not OpenOutput and Write succeeded, as long as neither raised an
        // exception.
        int closed = t.io->Close(0);
        // A zero from Close counts only when all went well before. If Write fails and Close then
        // returns 0 as well, the code and the step of Write are what is reported.
        if (result == BMMRES_SUCCESS && !closed)
        {
            step = "Close";
            result = BMMRES_IOERROR;
        }
    }
    catch (...)
    {
        std::fprintf(stderr, "jnghost: %s: %s raised %s\n", out.c_str(), step, jnghost::CurrentExceptionText().c_str());
        ShowLogSince(o, logFrom);
        return EXIT_FAILED;
    }
    if (result != BMMRES_SUCCESS)
    {
        int logged = ShowLogSince(o, logFrom); // the reason first, then the code
        std::fprintf(stderr, "%s: result=%u\njnghost: %s: %s failed with result %s\n", out.c_str(), result, out.c_str(),
                     step, ResultText(result, logged).c_str());
        return EXIT_FAILED;
    }
    BitmapStorage* s = bitmap.map->Storage();
    std::printf("%s: %dx%d %s alpha=%s saved\n", out.c_str(), s->Width(), s->Height(), StorageText(s->Type()).c_str(),
                s->HasAlpha() ? "yes" : "no");
    return EXIT_OK;
}

// Needs a command that main has already checked: words is not empty, and any name not matched here
// runs Save. A new command must be added both there and here.
int RunCommand(const Options& o, const jnghost::PluginModule& module)
{
    const std::string& cmd = o.words[0];
    if (cmd == "describe")
        return Describe(module);
    if (cmd == "info")
        return Info(o, module);
    if (cmd == "load")
        return Load(o, module);
    return Save(o, module);
}

// One round: load the module, run the command, free everything, unload.
int RunRound(const Options& o, int round)
{
    // Taken before Open, so that what the module logs while loading is shown if Open fails.
    int logFrom = hostsdk::LogCount();
    jnghost::PluginModule module;
    std::string error;
    if (!module.Open(o.plugin, error))
    {
        std::fprintf(stderr, "jnghost: %s\n", error.c_str());
        ShowLogSince(o, logFrom);
        return EXIT_FAILED;
    }
    // The translators and bitmaps are locals of the commands, so they are gone when this returns.
    // That must stay so: Close unloads the code their destructors may need.
    int status = RunCommand(o, module);
    bool resident = module.Close();
    if (hostsdk::RegisteredNotificationCount() > 0)
    {
        // A callback left behind would point into unloaded code at the next broadcast.
        std::fprintf(stderr, "jnghost: warning: the module left %d notification registration(s) after shutdown\n",
                     hostsdk::RegisteredNotificationCount());
        // Also brings the count back to zero, so that the next round warns only about
        // registrations of its own.
        hostsdk::ClearNotifications();
    }
    // Counted after Close, so that objects the module frees during shutdown are not taken for
    // leaks. A leak turns even a successful command into a failure.
    if (hostsdk::LiveHeapObjects() != 0 || hostsdk::LiveStorages() != 0 || TheManager->LiveBitmaps() != 0)
    {
        std::fprintf(stderr, "jnghost: leak after round %d: %ld host heap object(s), %ld storage(s), %d bitmap(s)\n",
                     round, hostsdk::LiveHeapObjects(), hostsdk::LiveStorages(), TheManager->LiveBitmaps());
        status = EXIT_FAILED;
    }
    // A resident module keeps its static data, so the following rounds do not start from a freshly
    // loaded one. Without --reload this makes no difference and nothing is said.
    if (resident && o.reload > 0)
        std::fprintf(stderr, "jnghost: note: the module stayed resident after unloading (round %d)\n", round);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    // Options may stand before or after the command and its operands; when one that takes a value
    // is repeated, the last value wins.
    for (int i = 1; i < argc; ++i)
    {
        std::string a = argv[i];
        // Takes the next argument by advancing the loop index, even one that begins with a dash:
        // "--plugin --log" loads a file called "--log". Null means the option was the last
        // argument.
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc)
                return nullptr;
            (void)what;
            return argv[++i];
        };
        if (a == "--plugin")
        {
            const char* v = value("FILE");
            if (!v)
                return Usage("--plugin needs a FILE");
            o.plugin = v;
        }
        else if (a == "--log")
        {
            o.echoLog = true;
        }
        else if (a == "--class")
        {
            const char* v = value("NAME");
            if (!v)
                return Usage("--class needs a NAME");
            o.className = v;
        }
        else if (a == "--as")
        {
            const char* v = value("EXT");
            if (!v)
                return Usage("--as needs an EXT");
            o.forcedExt = v;
        }
        else if (a == "--reload")
        {
            const char* v = value("N");
            char* end = nullptr;
            long n = v ? std::strtol(v, &end, 10) : -1;
            // The null test must come first, because `end` is still null when no value was given.
            // "5x" is refused since parsing stops at the x, and a number too large for long is
            // clamped by strtol and fails the range test.
            if (!v || *end || n < 0 || n > 1000)
                return Usage("--reload needs a count from 0 to 1000");
            o.reload = static_cast<int>(n);
        }
        else if (a == "--timing")
        {
            o.timing = true;
        }
        else if (a == "-o")
        {
            const char* v = value("OUT");
            if (!v)
                return Usage("-o needs a file name");
            o.output = v;
        }
        else if (a == "-h" || a == "--help")
        {
            std::fputs(kUsage, stdout);
            // Returns at once, so arguments after --help are not looked at, while a bad one before
            // it has already ended in a usage error.
            return EXIT_OK;
        }
        else if (a == "--version")
        {
            std::printf("jnghost %s\n", KOR_VERSION);
            return EXIT_OK;
        }
        else if (a.size() > 1 && a[0] == '-')
        {
            // A lone "-" is one character long and passes as an operand; "--" has no special
            // meaning and is refused as unknown.
            return Usage(("unknown option " + a).c_str());
        }
        else
        {
            o.words.push_back(a);
        }
    }
    if (o.words.empty())
        return Usage("no command");
    // Operands and option combinations are checked before any module is loaded, so a usage error
    // exits with 2 without running plug-in code.
    const std::string& cmd = o.words[0];
    if (cmd == "describe")
    {
        if (o.words.size() != 1)
            return Usage("describe takes no operands");
    }
    else if (cmd == "info")
    {
        if (o.words.size() < 2)
            return Usage("info needs at least one IMAGE");
    }
    else if (cmd == "load")
    {
        if (o.words.size() != 2 || o.output.empty())
            return Usage("load needs one IMAGE and -o OUT.png");
        // The host storage is written with libpng only: another extension would name the wrong format.
        if (jnghost::ExtensionOf(o.output) != "png")
            return Usage(("load writes PNG only: OUT must end in .png, not \"" + o.output + "\"").c_str());
    }
    else if (cmd == "save")
    {
        if (o.words.size() != 3)
            return Usage("save needs IN.png and OUT");
    }
    else
    {
        return Usage(("unknown command " + cmd).c_str());
    }
    if (!o.className.empty() && !o.forcedExt.empty())
        return Usage("--class and --as exclude each other");
    if (!o.output.empty() && cmd != "load")
        return Usage("-o belongs to load");
    // An explicit but empty --plugin value also ends up with the default.
    if (o.plugin.empty())
        o.plugin = DefaultPlugin();
    // Installed before the first round, so that entries written while the module loads are echoed
    // as well.
    if (o.echoLog)
        hostsdk::SetLogObserver(EchoEntry, nullptr);

    int status = EXIT_OK;
    try
    {
        for (int round = 0; round <= o.reload; ++round)
        {
            int s = RunRound(o, round);
            // Only failures are stored: a later round that succeeds does not hide an earlier one
            // that failed.
            if (s != EXIT_OK)
                status = s;
            // Pushes out the results of this round before the next one can write to stderr.
            std::fflush(stdout);
        }
    }
    // Whatever the host itself lets out ends the run with one line (printed
    // piece by piece: memory may be short).
    catch (const std::bad_alloc&)
    {
        std::fputs("jnghost: out of memory", stderr);
        // Starts at 1 to skip the command: for "load a.jng" the line reads "jnghost: out of memory
        // reading a.jng".
        for (size_t i = 1; i < o.words.size(); ++i)
        {
            std::fputs(i == 1 ? " reading " : " ", stderr);
            std::fputs(o.words[i].c_str(), stderr);
        }
        std::fputc('\n', stderr);
        status = EXIT_FAILED;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "jnghost: %s\n", error.what());
        status = EXIT_FAILED;
    }
    // Reached after the handlers above too, since they set the status instead of returning.
    hostsdk::SetLogObserver(nullptr, nullptr);
    return status;
}
