// What every part of the rez tool shares: the file system, the stderr echo of
// loader messages, option parsing helpers, and the probe signature by which a
// resource kind claims a file. Each kind keeps its subcommands in its own file
// (RezImage.cpp, RezFont.cpp, and one per further kind), declared here.
#pragma once

#include "kor/CoreServices/Interfaces/IFileSystem.h"
#include "kor/Utils/IStream.h"

#include <memory>
#include <string>

namespace rez {
class LData_Image;
class LOptions_Image;
} // namespace rez

namespace reztool {

// Exit statuses: 0 success, 1 the file or the library failed, 2 bad usage.
enum
{
    EXIT_OK = 0,
    EXIT_FAILED = 1,
    EXIT_USAGE = 2,
    // A probe's answer when the file is not of its kind: the next kind is asked.
    NOT_THIS_KIND = -1
};

kor::IFileSystem& Files();

// A subcommand's positional operand: fills the first of 'in' and 'out' still
// empty. False (bad usage) for an option nobody took or a third operand.
bool TakeInOut(const char* arg, const char*& in, const char*& out);
// Opens a file to read through the file system ("-": the bytes of stdin,
// read once), or prints "PATH: cannot open" and answers null.
std::unique_ptr<kor::IStream_Input> OpenInput(const char* path);
// The same without a message.
std::unique_ptr<kor::IStream_Input> OpenQuietly(const char* path);

// A file a subcommand writes: the stream writes a temporary file in the same
// folder, and only Commit puts it in place under the real name. Without a
// successful Commit (a failed write, an early return, an exception passing)
// the temporary goes and an existing file of that name stays as it was.
class OutputFile
{
public:
    explicit OutputFile(const char* path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The stream to write, or null when no temporary file could be made.
    kor::IStream_Output* Stream() { return m_stream.get(); }
    // Flushes and closes the stream and renames the temporary over the path;
    // false (and nothing left behind) when any of that failed.
    bool Commit();
    // Drops the temporary file.
    void Discard();

private:
    std::string m_path;
    std::string m_temporary;
    std::unique_ptr<kor::IStream_Output> m_stream;
    int m_signalSlot; // where a signal handler finds the temporary's name, or -1
    bool m_toStdout;  // "-": the bytes gather in memory and go to stdout
    bool m_direct;    // an existing FIFO or device: written in place
};
// Bad usage: "rez: REASON" (printf-style) and a one-line pointer to --help
// on stderr, and EXIT_USAGE; UsageHint only the pointer, after a reason
// printed already.
int UsageHint();
int UsageError(const char* format, ...);
// A failure line "SUBJECT: MESSAGE" on stderr, after the loader messages
// held back by --quiet (they explain it). In "info --json" the message
// becomes the file's error object instead.
void Report(const char* subject, const char* format, ...);
// The settings every subcommand shares: --quiet holds loader messages back
// until something fails; --json turns "info" lines into JSON objects.
struct ToolSettings
{
    bool quiet = false;
    bool json = false;
    const char* outputFormat = nullptr; // the extension "-" as OUT stands for (--to)
};
extern ToolSettings g_settings;
// Ends one file's work: with --quiet, the loader messages held back for it
// are dropped (they were advice, since nothing failed).
void DropHeldMessages();
// One UTF-8 sequence at p, of at most 'available' bytes: its length, with
// its code point in 'code', when it is a whole shortest-form sequence of a
// Unicode scalar value; 0 otherwise (malformed, overlong, a surrogate, past
// U+10FFFF). 'more' says the lead byte asks for more bytes than 'available'.
size_t DecodeUtf8(const unsigned char* p, size_t available, unsigned& code, bool& more);
// A string as JSON text: quoted, the quote, the backslash and control
// characters escaped; valid UTF-8 stays as it is and every other byte becomes
// the character of its value (U+0080 to U+00FF), so no byte of a name is lost.
std::string JsonString(const char* text);

// The facts "info" gives about one file, as JSON members in order.
class InfoFields
{
public:
    InfoFields& Text(const char* key, const char* value);
    InfoFields& Number(const char* key, unsigned long long value);
    InfoFields& Real(const char* key, double value);
    InfoFields& Flag(const char* key, bool value);
    const std::string& Json() const { return m_json; }

private:
    void Key(const char* key);
    std::string m_json;
};
// Prints one file's "info" result: "PATH: " and the text line (printf-style),
// or with --json the object {"file":PATH, the fields, "fileSize":BYTES}.
void PrintInfo(const char* path, kor::IStream_Input& stream, const InfoFields& fields, const char* format, ...);

// OUT's extension in lower case without the dot ("" for none); for "-", the
// format --to names.
std::string OutputExtension(const char* path);

// "info" for one opened file: prints its line and answers an exit status, or
// NOT_THIS_KIND without reading past the signature.
typedef int (*InfoProbe)(const char* path, kor::IStream_Input& stream);

int InfoImage(const char* path, kor::IStream_Input& stream);
int InfoSound(const char* path, kor::IStream_Input& stream);
int InfoModel(const char* path, kor::IStream_Input& stream);
int InfoMap(const char* path, kor::IStream_Input& stream);

// True when the file is a model (the image loaders do not claim it and the
// model loader does): "convert" then belongs to ConvertModel.
bool IsModelFile(const char* path);
// "convert MODEL OUT [--text]": the model in the binary encoding, or as text.
int ConvertModel(int argc, char** argv);
// "dump IN [OUT]" for models and maps: the loaded record as text, one line
// per item; NOT_THIS_KIND when IN is neither.
int DumpModelOrMap(int argc, char** argv);
int InfoFont(const char* path, kor::IStream_Input& stream);

// What a font is rendered for: the pixel size and the characters (UTF-16 code
// units, NUL-terminated). "info" and "font" share the options that set it.
struct FontRequest
{
    float size = 32.0f;
    unsigned short* characters = nullptr; // null: U+0020 to U+007E
};
extern FontRequest g_fontRequest;
// Takes --size PX, --chars TEXT or --chars-file FILE at argv[i] (advancing i
// past its value): 1 when taken, 0 when argv[i] is no font option, -1 for a
// bad value (the reason printed).
int ParseFontOption(int argc, char** argv, int& i);

// "convert IN OUT [options]" for images: argv holds the arguments after the
// subcommand. Answers NOT_THIS_KIND when IN is not an image.
int ConvertImage(int argc, char** argv);

// True when OUT's extension names an image writer (png, jng, tga, bmp, ...).
bool IsImageOutput(const char* path);
// Writes the image through 'output' with the writer OUT's extension names,
// first converting pixels that writer cannot store (16-bit to 8-bit, grey to
// RGB where it has no grey, float scaled by 2^exposure, clamped to 0-1 and
// sRGB-encoded, rounded to nearest). Prints any failure; an exit status.
int SaveImage(rez::LData_Image& image, OutputFile& output, const char* out, const rez::LOptions_Image& options,
              double exposure);

// "dump IN [OUT]" for images: the loaded record's pixel array as it is (rows
// top-down, width x height x bytes per pixel) into OUT, or stdout without
// OUT. Answers NOT_THIS_KIND when IN is not an image.
int DumpImage(int argc, char** argv);

// "convert IN OUT.wav": a sound as a PCM WAV file. Answers NOT_THIS_KIND
// when IN is neither a sound nor an image (an image gets its own line).
int ConvertSound(int argc, char** argv);
// True when the path ends in ".wav" (any case).
bool HasWavExtension(const char* path);
// True when a sound loader recognises the file.
bool IsSoundFile(const char* path);
// "outline FONT [CHAR...] [--size PX]": the font's summary line, then per
// character its glyph, metrics and outline segments.
int OutlineFont(int argc, char** argv);

// "tokens [--header] FILE": the text parser's top-level tokens of FILE, one
// line "OUTER_START OUTER_LENGTH INNER_START INNER_LENGTH" each (RezText.cpp).
int Tokens(int argc, char** argv);
// "font FONT OUT.png [--size PX] [--chars TEXT | --chars-file FILE] [--levels]
// [--flip]": renders the glyph texture, prints the info line and one line per
// glyph, writes level 0 (and with --levels every level) as grey PNG.
int RenderFont(int argc, char** argv);

} // namespace reztool
