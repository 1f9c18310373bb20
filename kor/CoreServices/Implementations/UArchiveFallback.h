// The archive fallback shared by the file systems' CreateFileReader: when a path
// names no file, its leading parts are tried as ZIP archives, the rest of the path
// being the entry name. A backslash always wins over a later forward slash.
#pragma once

#include "kor/Utils/IStream.h"
#include "kor/Utils/UBaseString.h"
#include "kor/Utils/UStream_Archive.h"
#include <memory>
#include <new>

namespace kor {

// Closes a stream before destroying it.
struct CloseAndDelete
{
    void operator()(IStream_Input* stream) const
    {
        stream->Close();
        delete stream;
    }
};

// openPrefix (prefix) → a new input stream on that file (named by the prefix), or
// null. Returns the archive stream of the first prefix that opens (even when the
// archive or its entry cannot be read: it then reads as empty), or null.
template <class OpenPrefix>
IStream_Input* OpenArchiveEntry(const UString& path, OpenPrefix openPrefix)
{
    const char* text = path.GetTextOrEmpty();
    int cut = path.Length();
    for (;;)
    {
        int separator = -1;
        for (int i = cut - 1; i >= 0 && separator < 0; --i)
            if (text[i] == '\\')
                separator = i;
        for (int i = cut - 1; i >= 0 && separator < 0; --i)
            if (text[i] == '/')
                separator = i;
        if (separator < 0)
            return nullptr;

        const UString prefix = path.Substring(0, separator);
        if (IStream_Input* archive = openPrefix(prefix))
        {
            // The temporary stream goes however construction ends.
            const std::unique_ptr<IStream_Input, CloseAndDelete> temporary(archive);
            return new (std::nothrow) UStream_Archive(*archive, path.Substring(separator + 1, -1));
        }
        if (separator == 0)
            return nullptr;
        cut = separator;
    }
}

} // namespace kor
