// Shared pieces of the image tests: little-endian byte building for hand-made
// files, named memory streams, loading through one loader from memory, the
// record's pixels as stored and as R, G, B, A bytes, pixel comparison, and
// the two independent decoders used as oracles: stb_image (in process) and
// ImageMagick (as a program), each of which answers its reading or its reason
// for giving none. Format builders live beside it (PngFiles.h, JngFiles.h,
// GifFiles.h, HdrFiles.h, BmpFiles.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// stb_image and ImageMagick exist on this machine only: the Windows build
// leaves the tests that use them out and builds the others without them.
#if __has_include(<stb/stb_image.h>)
#include <stb/stb_image.h>
#include <unistd.h>
#endif

#include "SecondOpinion.h"
#include "TempFolder.h"
#include "TestData.h"
#include "WarningRecorder.h"
#include "kor/Utils/UStream_Memory.h"
#include "rez/Image/LData_Image.h"

namespace imgtest {

typedef std::vector<unsigned char> Bytes;
using testcommon::WarningRecorder;

inline void Put8(Bytes& b, unsigned v)
{
    b.push_back((unsigned char)v);
}
inline void Put16(Bytes& b, unsigned v)
{
    Put8(b, v & 0xFF);
    Put8(b, (v >> 8) & 0xFF);
}
inline void Put32(Bytes& b, unsigned v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void Append(Bytes& b, const Bytes& more)
{
    b.insert(b.end(), more.begin(), more.end());
}
inline void Set32(Bytes& b, size_t at, unsigned v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = (unsigned char)(v >> (8 * i));
}

// A decoded image as R, G, B, A bytes a pixel, top row first.
struct Rgba
{
    bool ok = false;
    int width = 0, height = 0;
    Bytes pixels;
};

// A memory stream with a name, so that messages can be checked in full, over
// its own copy of the bytes (a temporary may be handed in).
class NamedInput : public kor::UStream_MemoryInput
{
public:
    NamedInput(const Bytes& bytes, const char* name) : m_bytes(bytes), m_name(name)
    {
        m_data = m_bytes.empty() ? nullptr : m_bytes.data();
        m_size = m_bytes.size();
        m_position = 0;
    }
    kor::UString GetName() override { return kor::UString(m_name.c_str()); }

private:
    Bytes m_bytes;
    std::string m_name;
};

template <class Loader>
bool LoadBytes(const Bytes& bytes, rez::LData_Image& image, uintptr_t selector = 0, const char* name = "f")
{
    Loader loader;
    NamedInput stream(bytes, name);
    return loader.Load(stream, image, selector);
}

template <class Loader>
bool LoadInfoBytes(const Bytes& bytes, rez::LData_Image& image, uintptr_t selector = 0, const char* name = "f")
{
    Loader loader;
    NamedInput stream(bytes, name);
    return loader.LoadInfo(stream, image, selector);
}

// Messages a load writes, with the stream named "f".
template <class Loader>
std::vector<std::string> LoadMessages(const Bytes& bytes, bool& result, uintptr_t selector = 0)
{
    WarningRecorder recorder;
    rez::LData_Image image("");
    result = LoadBytes<Loader>(bytes, image, selector);
    return recorder.messages;
}

// The record's pixel array as bytes (empty without a part or pixels).
inline Bytes RecordPixels(const rez::LData_Image& image)
{
    const rez::ImageData* part = image.imageData;
    if (!part || !part->pixels)
        return Bytes();
    const size_t n = size_t(part->width) * size_t(part->height) * size_t(rez::GetBytesPerPixel(image.format));
    return Bytes(part->pixels.Get(), part->pixels.Get() + n);
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The record's pixels as R, G, B, A (grey as R = G = B, alpha 255; the X
// byte of PF_RGBX8 as alpha 255).
inline Rgba RecordRgba(const rez::LData_Image& image)
{
    Rgba out;
    const rez::ImageData* part = image.imageData;
    if (!part || !part->pixels)
        return out;
    out.ok = true;
    out.width = part->width;
    out.height = part->height;
    const size_t n = size_t(part->width) * size_t(part->height);
    out.pixels.resize(n * 4);
    for (size_t i = 0; i < n; ++i)
    {
        unsigned char* o = &out.pixels[4 * i];
        if (image.format == rez::PF_L8 || image.format == rez::PF_A8)
        {
            o[0] = o[1] = o[2] = part->pixels[i];
            o[3] = 255;
            continue;
        }
        const unsigned char* p = part->pixels + 4 * i;
        o[0] = p[3];
        o[1] = p[2];
        o[2] = p[1];
        o[3] = image.format == rez::PF_RGBX8 ? 255 : p[0];
    }
    return out;
}

// ---- comparing ---------------------------------------------------------------

enum CompareFlags
{
    COMPARE_COLOR = 0,
    COMPARE_ALPHA = 1,
    // Colour channels that came from 5 bits: compared by their top five bits
    // (each decoder widens them by its own rule).
    COMPARE_FIVE_BITS = 2,
    // 5-6-5 bit fields: red and blue by five bits, green by six.
    COMPARE_565 = 4
};

// The number of pixels whose compared channels differ; the first few are
// described in 'where'.
inline size_t CountDifferences(const Bytes& ours, const Bytes& theirs, int flags, std::string& where)
{
    if (ours.size() != theirs.size())
    {
        where = "sizes differ: " + std::to_string(ours.size()) + " and " + std::to_string(theirs.size());
        return ~size_t(0);
    }
    size_t count = 0;
    for (size_t i = 0; i + 3 < ours.size(); i += 4)
    {
        bool same = true;
        for (int c = 0; c < 3; ++c)
        {
            const int shift = (flags & COMPARE_565) ? (c == 1 ? 2 : 3) : (flags & COMPARE_FIVE_BITS) ? 3 : 0;
            same = same && (ours[i + c] >> shift) == (theirs[i + c] >> shift);
        }
        if ((flags & COMPARE_ALPHA) && ours[i + 3] != theirs[i + 3])
            same = false;
        if (!same && ++count <= 3)
            where += " pixel " + std::to_string(i / 4) + ": ours " + std::to_string(ours[i]) + "," +
                     std::to_string(ours[i + 1]) + "," + std::to_string(ours[i + 2]) + "," +
                     std::to_string(ours[i + 3]) + " theirs " + std::to_string(theirs[i]) + "," +
                     std::to_string(theirs[i + 1]) + "," + std::to_string(theirs[i + 2]) + "," +
                     std::to_string(theirs[i + 3]);
    }
    return count;
}

#define EXPECT_SAME_PIXELS(ours, theirs, flags)                                                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        std::string where_;                                                                                            \
        EXPECT_EQ(imgtest::CountDifferences((ours), (theirs), (flags), where_), 0u) << where_;                         \
    } while (0)

// ---- the peers of this machine ----------------------------------------------

#if __has_include(<stb/stb_image.h>)

// stb_image's reading of a file, or its reason for refusing it.
inline testcommon::PeerReading<Rgba> StbRead(const Bytes& file)
{
    int w = 0, h = 0, c = 0;
    unsigned char* p = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &c, 4);
    if (!p)
        return testcommon::PeerReading<Rgba>::Refused(stbi_failure_reason() ? stbi_failure_reason() : "");
    Rgba out;
    out.ok = true;
    out.width = w;
    out.height = h;
    out.pixels.assign(p, p + size_t(w) * size_t(h) * 4);
    stbi_image_free(p);
    return testcommon::PeerReading<Rgba>::Of(out);
}

// For files stb_image must read: its reading (not ok when it refused).
inline Rgba StbDecode(const Bytes& file)
{
    return StbRead(file).value;
}

// ---- ImageMagick -------------------------------------------------------------

inline const char* MagickProgram()
{
    return "/usr/bin/convert-im6.q16";
}
inline bool MagickAvailable()
{
    return access(MagickProgram(), X_OK) == 0;
}
// The peer's name in the tests' messages.
inline const char* MagickName()
{
    return "ImageMagick (convert-im6.q16)";
}

#define REQUIRE_MAGICK()                                                                                               \
    if (!imgtest::MagickAvailable())                                                                                   \
    GTEST_SKIP() << imgtest::MagickProgram() << " (ImageMagick) is not installed"

// The folder of the files handed to ImageMagick, removed when the test program ends.
inline std::filesystem::path TempDir()
{
    return testcommon::TempFolder::ForProcess("rez_image_").Path();
}

// Runs the command; answers its standard output and whether it exited with 0.
inline std::string RunCapture(const std::string& command, bool* succeeded = nullptr)
{
    std::string out;
    bool ok = false;
    if (FILE* f = popen(command.c_str(), "r"))
    {
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
            out.append(buffer, n);
        ok = pclose(f) == 0;
    }
    if (succeeded)
        *succeeded = ok;
    return out;
}

// Runs shell commands side by side in one shell and waits for all of them;
// true when every one exited with status 0.
inline bool RunAll(const std::vector<std::string>& commands)
{
    if (commands.empty())
        return true;
    std::string script = "fail=0; ";
    for (size_t i = 0; i < commands.size(); ++i)
        script += "(" + commands[i] + ") >/dev/null 2>&1 & p" + std::to_string(i) + "=$!; ";
    for (size_t i = 0; i < commands.size(); ++i)
        script += "wait $p" + std::to_string(i) + " || fail=1; ";
    script += "exit $fail";
    bool ok = false;
    RunCapture(script, &ok);
    return ok;
}

// A path in single quotes for the shell.
inline std::string Quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

// Runs the program with the arguments (the last is the output file, e.g.
// "BMP3:x.bmp" inside TempDir()) and returns that file's bytes.
inline Bytes MagickMake(const std::string& arguments, const std::string& outName, const std::string& prefix = "")
{
    const std::filesystem::path out = TempDir() / outName;
    const std::string command =
        std::string(MagickProgram()) + " " + arguments + " '" + prefix + out.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return Bytes();
    Bytes bytes = testcommon::ReadFileBytes(out);
    std::filesystem::remove(out);
    return bytes;
}

// ImageMagick's reading of a file: R, G, B, A bytes, top row first (frame
// 'frame' of a multi-image file), or the first line of what it said when it
// gave none. The size is not reported by this output, so the caller compares
// against a record of known size.
inline testcommon::PeerReading<Bytes> MagickRead(const Bytes& file, const std::string& extension, int frame = -1)
{
    if (!MagickAvailable())
        return testcommon::PeerReading<Bytes>::Refused(std::string(MagickProgram()) + " is not installed");
    static int files = 0;
    const std::string stem = "in" + std::to_string(++files);
    const std::filesystem::path in = TempDir() / (stem + "." + extension);
    const std::filesystem::path said = TempDir() / (stem + ".stderr");
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    const std::string name = in.string() + (frame >= 0 ? "[" + std::to_string(frame) + "]" : "");
    bool succeeded = false;
    const std::string out = RunCapture(std::string(MagickProgram()) + " '" + name +
                                           "' -auto-orient -depth 8 rgba:- 2>'" + said.string() + "'",
                                       &succeeded);
    const Bytes message = testcommon::ReadFileBytes(said);
    std::filesystem::remove(in);
    std::filesystem::remove(said);
    if (!succeeded || out.empty())
    {
        std::string why(message.begin(), message.end());
        why = why.substr(0, why.find('\n'));
        return testcommon::PeerReading<Bytes>::Refused(why.empty() ? "no pixels, no message" : why);
    }
    return testcommon::PeerReading<Bytes>::Of(Bytes(out.begin(), out.end()));
}

// For files ImageMagick must read (its own): its reading, empty when it gave none.
inline Bytes MagickDecode(const Bytes& file, const std::string& extension, int frame = -1)
{
    return MagickRead(file, extension, frame).value;
}

#endif // the peers of this machine

} // namespace imgtest
