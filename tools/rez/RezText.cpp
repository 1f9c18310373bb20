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
        else if (!path && argv[i][0] != '-')
            path = argv[i];
        else
            return Usage();
    }
    if (!path)
        return Usage();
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
            fprintf(stderr, "%s: %s\n", path, parser.GetFailure().GetTextOrEmpty());
            status = EXIT_FAILED;
        }
    }
    return status;
}

} // namespace reztool
