// The text subcommand of the rez tool: "tokens" shows how the text parser cuts
// a file (the block syntax of models and maps, or with --header the header
// syntax of Radiance images), one line per top-level token with its outer and
// inner spans as byte offsets.
#include <cstdio>
#include <cstring>

#include "RezCommon.h"
#include "kor/Utils/UTextParser.h"

namespace reztool {

int Tokens(int argc, char** argv)
{
    bool header = false;
    const char* path = nullptr;
    for (int i = 0; i < argc; ++i)
    {
        if (strcmp(argv[i], "--header") == 0)
            header = true;
        else if (argv[i][0] == '-' && argv[i][1] != 0)
            return UsageError("tokens: unknown option \"%s\"", argv[i]);
        else if (!path)
            path = argv[i];
        else
            return UsageError("tokens: more than one FILE given");
    }
    if (!path)
        return UsageError("tokens: no FILE given");
    const std::unique_ptr<kor::IStream_Input> stream = OpenInput(path);
    if (!stream)
        return EXIT_FAILED;
    int status = EXIT_OK;
    {
        kor::UTextParser parser(stream.get(), header ? kor::UTextSyntax::Header() : kor::UTextSyntax::Block());
        kor::UTextToken token;
        while (parser.GetToken(token))
        {
            printf("%d %d %d %d\n", token.m_outerStart, token.m_outerLength, token.m_innerStart, token.m_innerLength);
            parser.Skip();
        }
        if (parser.HasFailed())
        {
            Report(path, "%s", parser.GetFailure().GetTextOrEmpty());
            status = EXIT_FAILED;
        }
    }
    return status;
}

} // namespace reztool
