// What every part of the rez tool shares: the file system, the stderr echo of
// loader messages, option parsing helpers, and the probe signature by which a
// resource kind claims a file. Each kind keeps its subcommands in its own file
// (RezImage.cpp, and one per further kind), declared here.
#pragma once

#include "kor/CoreServices/Interfaces/IFileSystem.h"
#include "kor/Utils/IStream.h"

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
// Prints the usage and answers EXIT_USAGE.
int Usage();

// "info" for one opened file: prints its line and answers an exit status, or
// NOT_THIS_KIND without reading past the signature.
typedef int (*InfoProbe)(const char* path, kor::IStream_Input& stream);

int InfoImage(const char* path, kor::IStream_Input& stream);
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

// "convert IN OUT [options]" for images: argv holds the arguments after the
// subcommand. Answers NOT_THIS_KIND when IN is not an image.
int ConvertImage(int argc, char** argv);

// "tokens [--header] FILE": the text parser's top-level tokens of FILE, one
// line "OUTER_START OUTER_LENGTH INNER_START INNER_LENGTH" each (RezText.cpp).
int Tokens(int argc, char** argv);

} // namespace reztool
