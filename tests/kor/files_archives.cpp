// ZIP entries read through the archive fallback of both file systems, against
// archives made by the independent zip command (stored and deflated entries, a
// nested archive, a comment, trailing bytes, names with either separator), the
// three warnings, hand-made archives for the truncation and duplicate rules, and
// damaged archives that must read as empty or short entries, never crash.
#include "DeflateTestUtil.h"
#include "FilesTestSupport.h"

#include "kor/CoreServices/Implementations/ANSI/UFileSystem_ANSI.h"
#include "kor/CoreServices/Implementations/Windows/UFileSystem_Windows.h"
#include "kor/Utils/UStream_Archive.h"
#include "kor/Utils/UStream_Memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using filestest::Drain;
using filestest::ReadBytes;
using filestest::TempDir;
using filestest::WarningCapture;
using filestest::WriteBytes;

// The source files and the archives zip makes of them, built once.
class ZipFixtures
{
public:
    static ZipFixtures& Get()
    {
        static ZipFixtures fixtures;
        return fixtures;
    }

    bool ok = false;
    TempDir dir;

    std::string Source(const std::string& name) const { return ReadBytes(dir / ("src/" + name)); }

private:
    ZipFixtures()
    {
        std::filesystem::create_directories(dir.Path() / "src/sub");
        std::filesystem::create_directories(dir.Path() / "in/deep");
        std::string text;
        for (int i = 0; i < 50; ++i)
            text += "hello archive " + std::to_string(i) + "\n";
        WriteBytes(dir / "src/a.txt", text);
        std::string big;
        unsigned int state = 12345;
        for (int i = 0; i < 300000; ++i)
        {
            state = state * 1103515245u + 12345u;
            big += i < 150000 ? char(state >> 24) : char('a' + (i / 1000) % 26); // random, then compressible
        }
        WriteBytes(dir / "src/big.bin", big);
        WriteBytes(dir / "src/sub/s.txt", "in a folder");
        WriteBytes(dir / "src/empty.txt", "");
        WriteBytes(dir / "src/back\\slash.txt", "a backslash in the stored name");
        WriteBytes(dir / "in/b.bin", big.substr(1000, 5000));
        WriteBytes(dir / "in/deep/c.txt", "nested twice");
        const std::string d = "'" + dir.Path().string() + "'";
        const std::string files = "a.txt big.bin sub empty.txt 'back\\slash.txt'";
        std::string script =
            "set -e; cd " + d + "/src; zip -q -0 -r ../stored.zip " + files + "; zip -q -9 -r ../deflated.zip " +
            files +
            "; cp ../deflated.zip ../commented.zip; echo 'a comment for the archive' | zip -q -z ../commented.zip; " +
            "cd ../in; zip -q -r ../inner.zip b.bin deep; cd ..; cp src/a.txt a.txt; zip -q outer.zip inner.zip "
            "a.txt; " +
            "cp stored.zip trailing.zip; head -c 70000 /dev/zero | tr '\\0' 'T' >> trailing.zip";
        ok = std::system(("sh -c \"" + Escape(script) + "\" >/dev/null 2>&1").c_str()) == 0;
        WriteBytes(dir / "no.zip", std::string(5000, 'N'));
    }

    static std::string Escape(const std::string& s)
    {
        std::string out;
        for (char c : s)
        {
            if (c == '"' || c == '\\' || c == '$' || c == '`')
                out += '\\';
            out += c;
        }
        return out;
    }
};

template <class FileSystem>
class ZipThroughFileSystem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!ZipFixtures::Get().ok)
            GTEST_SKIP() << "the zip command could not make the fixtures";
    }
    std::unique_ptr<kor::IStream_Input> Open(const std::string& path)
    {
        return std::unique_ptr<kor::IStream_Input>(m_fs.CreateFileReader(kor::UString(path.c_str())));
    }
    FileSystem m_fs;
};

typedef ::testing::Types<kor::UFileSystem_ANSI, kor::platform_windows::UFileSystem_Windows> FileSystemTypes;
TYPED_TEST_SUITE(ZipThroughFileSystem, FileSystemTypes);

TYPED_TEST(ZipThroughFileSystem, EntriesReadBackByteForByte)
{
    ZipFixtures& z = ZipFixtures::Get();
    struct Case
    {
        const char* archive;
        const char* path; // after the archive name
        const char* entry;
        const char* source;
    };
    const Case cases[] = {
        { "stored.zip", "/a.txt", "a.txt", "a.txt" },
        { "stored.zip", "\\big.bin", "big.bin", "big.bin" },
        { "stored.zip", "/sub/s.txt", "sub/s.txt", "sub/s.txt" },
        { "stored.zip", "\\sub/s.txt", "sub/s.txt", "sub/s.txt" },
        { "stored.zip", "/back\\slash.txt", "back\\slash.txt", "back\\slash.txt" },
        { "stored.zip", "\\back\\slash.txt", "back\\slash.txt", "back\\slash.txt" },
        { "deflated.zip", "/a.txt", "a.txt", "a.txt" },
        { "deflated.zip", "\\big.bin", "big.bin", "big.bin" },
        { "deflated.zip", "/sub/s.txt", "sub/s.txt", "sub/s.txt" },
        { "deflated.zip", "/back\\slash.txt", "back\\slash.txt", "back\\slash.txt" },
        { "commented.zip", "/big.bin", "big.bin", "big.bin" },
        { "commented.zip", "\\a.txt", "a.txt", "a.txt" },
        { "trailing.zip", "/big.bin", "big.bin", "big.bin" },
        { "trailing.zip", "\\sub/s.txt", "sub/s.txt", "sub/s.txt" },
        { "outer.zip", "/a.txt", "a.txt", "a.txt" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.archive) + c.path);
        std::unique_ptr<kor::IStream_Input> in = this->Open((z.dir / c.archive) + c.path);
        ASSERT_TRUE(in);
        const std::string expected = z.Source(c.source);
        EXPECT_EQ(in->GetName(), c.entry);
        EXPECT_EQ(in->GetSize(), expected.size());
        EXPECT_EQ(in->IsOpen(), !expected.empty());
        EXPECT_TRUE(Drain(*in) == expected);
        EXPECT_TRUE(in->IsEnd());
        EXPECT_TRUE(in->m_failed); // the last read found the end
    }
    // An empty entry opens and reads as empty.
    std::unique_ptr<kor::IStream_Input> empty = this->Open(z.dir / "deflated.zip/empty.txt");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetSize(), 0u);
}

TYPED_TEST(ZipThroughFileSystem, NestedArchives)
{
    ZipFixtures& z = ZipFixtures::Get();
    const std::string b = ReadBytes(z.dir / "in/b.bin");
    for (const char* path : { "/inner.zip/b.bin", "\\inner.zip\\b.bin", "/inner.zip\\b.bin" })
    {
        SCOPED_TRACE(path);
        std::unique_ptr<kor::IStream_Input> in = this->Open((z.dir / "outer.zip") + path);
        ASSERT_TRUE(in);
        EXPECT_EQ(in->GetSize(), b.size());
        EXPECT_TRUE(Drain(*in) == b);
    }
    std::unique_ptr<kor::IStream_Input> deep = this->Open(z.dir / "outer.zip/inner.zip/deep/c.txt");
    ASSERT_TRUE(deep);
    EXPECT_EQ(Drain(*deep), "nested twice");
    // The stream can be moved about like any other.
    deep->Rewind();
    deep->Skip(7);
    char word[5] = {};
    EXPECT_EQ(deep->Serialize(word, 5), 5u);
    EXPECT_EQ(std::string(word, 5), "twice");
    deep->StepBack(100);
    EXPECT_EQ(deep->GetPosition(), 0u);
}

TYPED_TEST(ZipThroughFileSystem, TheThreeWarnings)
{
    ZipFixtures& z = ZipFixtures::Get();
    WarningCapture capture;

    std::unique_ptr<kor::IStream_Input> none = this->Open(z.dir / "no.zip/x.png");
    ASSERT_TRUE(none); // the archive stream comes back even when it has nothing
    EXPECT_FALSE(none->IsOpen());
    EXPECT_EQ(none->GetSize(), 0u);
    std::vector<std::string> messages = capture.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Can't handle file \"" + (z.dir / "no.zip") + "\". No central directory found.");
    EXPECT_EQ(messages[1], "The file \"x.png\" can't be found inside the archive \"" + (z.dir / "no.zip") + "\".");

    // Names are separator-sensitive: sub\s.txt is not sub/s.txt.
    capture.Clear();
    std::unique_ptr<kor::IStream_Input> other = this->Open(z.dir / "stored.zip/sub\\s.txt");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->GetSize(), 0u);
    messages = capture.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "The file \"sub\\s.txt\" can't be found inside the archive \"" + (z.dir / "stored.zip") + "\".");

    // Method 12 in the central directory record of a.txt.
    std::string bytes = ReadBytes(z.dir / "stored.zip");
    size_t record = bytes.find(std::string("PK\x01\x02", 4));
    while (record != std::string::npos && bytes.compare(record + 46, 5, "a.txt") != 0)
        record = bytes.find(std::string("PK\x01\x02", 4), record + 1);
    ASSERT_NE(record, std::string::npos);
    bytes[record + 10] = 12;
    bytes[record + 11] = 0;
    WriteBytes(z.dir / "method12.zip", bytes);
    capture.Clear();
    std::unique_ptr<kor::IStream_Input> m12 = this->Open(z.dir / "method12.zip/a.txt");
    ASSERT_TRUE(m12);
    EXPECT_EQ(m12->GetSize(), 0u);
    messages = capture.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Can't handle file \"a.txt\" in archive \"" + (z.dir / "method12.zip") +
                               "\". Unsupported compression method used.");
    // The other entries of that archive still read.
    std::unique_ptr<kor::IStream_Input> big = this->Open(z.dir / "method12.zip/big.bin");
    EXPECT_TRUE(Drain(*big) == z.Source("big.bin"));
}

TYPED_TEST(ZipThroughFileSystem, FallbackNeedsAFilePrefix)
{
    ZipFixtures& z = ZipFixtures::Get();
    EXPECT_EQ(this->Open(z.dir / "missing.zip/a.txt"), nullptr);
    // A directory is no archive: the search goes on with the shorter prefixes.
    EXPECT_EQ(this->Open(z.dir / "src/sub/x"), nullptr);
    std::unique_ptr<kor::IStream_Input> plain = this->Open(z.dir / "src/a.txt");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetName(), kor::UString((z.dir / "src/a.txt").c_str())); // a plain file wins
}

// Little-endian pieces of hand-made archives.
void Put16(std::string& s, unsigned v)
{
    s += char(v & 0xFF);
    s += char(v >> 8 & 0xFF);
}
void Put32(std::string& s, unsigned v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

std::string CentralRecord(const std::string& name, unsigned method, unsigned packed, unsigned size, unsigned offset)
{
    std::string s("PK\x01\x02", 4);
    Put16(s, 20);
    Put16(s, 20);
    Put16(s, 0);
    Put16(s, method);
    Put32(s, 0);
    Put32(s, 0); // crc is not checked
    Put32(s, packed);
    Put32(s, size);
    Put16(s, unsigned(name.size()));
    Put16(s, 0);
    Put16(s, 0);
    Put16(s, 0);
    Put16(s, 0);
    Put32(s, 0);
    Put32(s, offset);
    return s + name;
}

std::string LocalHeader(const std::string& name)
{
    std::string s("PK\x03\x04", 4);
    s.append(22, '\0');
    Put16(s, unsigned(name.size()));
    Put16(s, 0);
    return s + name;
}

std::string EndRecord(unsigned records, unsigned offset)
{
    std::string s("PK\x05\x06", 4);
    Put16(s, 0);
    Put16(s, 0);
    Put16(s, records);
    Put16(s, records);
    Put32(s, 0);
    Put32(s, offset);
    Put16(s, 0);
    return s;
}

std::string ReadEntry(const std::string& archive, const char* name, unsigned long long* size = nullptr)
{
    kor::UStream_MemoryInput source(archive.data(), archive.size());
    kor::UStream_Archive entry(source, kor::UString(name));
    if (size)
        *size = entry.GetSize();
    return Drain(entry);
}

TEST(ZipRules, StoredEntryCutShortByTheFileReadsAsZeros)
{
    // Directory first, entry data last: the entry runs past the end of the file.
    const std::string name = "t.bin";
    const unsigned directorySize = 46 + 5;
    std::string archive =
        CentralRecord(name, 0, 12, 12, directorySize + 22) + EndRecord(1, 0) + LocalHeader(name) + "12345";
    unsigned long long size = 0;
    EXPECT_EQ(ReadEntry(archive, "t.bin", &size), std::string("12345") + std::string(7, '\0'));
    EXPECT_EQ(size, 12u);
    // A size beyond the whole archive cannot be genuine: only what exists is served.
    archive = CentralRecord(name, 0, 0x7FFFFFF0, 0x7FFFFFF0, directorySize + 22) + EndRecord(1, 0) + LocalHeader(name) +
              "12345";
    EXPECT_EQ(ReadEntry(archive, "t.bin", &size), "12345");
    EXPECT_EQ(size, 5u);
}

TEST(ZipRules, LaterRecordOfTheSameNameWins)
{
    std::string archive = LocalHeader("n") + "first" + LocalHeader("n") + "second";
    const unsigned second = 31 + 5;
    const unsigned directory = unsigned(archive.size());
    archive += CentralRecord("n", 0, 5, 5, 0) + CentralRecord("n", 0, 6, 6, second) + EndRecord(2, directory);
    EXPECT_EQ(ReadEntry(archive, "n"), "second");
}

TEST(ZipRules, EndRecordAtOffsetZeroIsNeverAccepted)
{
    WarningCapture capture;
    const std::string empty = EndRecord(0, 0); // what an empty archive is
    EXPECT_EQ(ReadEntry(empty, "x"), "");
    ASSERT_FALSE(capture.Messages().empty());
    EXPECT_EQ(capture.Messages()[0], "Can't handle file \"\". No central directory found.");
    // One byte in front makes it a valid, empty archive.
    capture.Clear();
    EXPECT_EQ(ReadEntry(" " + empty, "x"), "");
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(capture.Messages()[0], "The file \"x\" can't be found inside the archive \"\".");
}

TEST(ZipRules, CountsAndOffsetsBeyondTheFile)
{
    std::string archive = LocalHeader("a") + "AAAA";
    const unsigned directory = unsigned(archive.size());
    archive += CentralRecord("a", 0, 4, 4, 0) + CentralRecord("far", 0, 4, 4, 0x7FFFFFFF) +
               CentralRecord("huge", 8, 0xFFFFFFFF, 0xFFFFFFFF, 0);
    archive += EndRecord(65535, directory); // far more records than there are
    EXPECT_EQ(ReadEntry(archive, "a"), "AAAA");
    EXPECT_EQ(ReadEntry(archive, "far"), "");
    ReadEntry(archive, "huge"); // garbage for the decoder: whatever it makes, within bounds
    std::string badDirectory = archive.substr(0, archive.size() - 6);
    Put32(badDirectory, 0xFFFFFF00);
    Put16(badDirectory, 0);
    EXPECT_EQ(ReadEntry(badDirectory, "a"), "");
}

// An archive of one stored entry whose central directory lists it under every
// name given: the hostile way to make many paths lead to one archive.
std::string AliasArchive(const std::string& data, const std::vector<std::string>& names)
{
    std::string archive = LocalHeader(names[0]) + data;
    const unsigned directory = unsigned(archive.size());
    for (const std::string& name : names)
        archive += CentralRecord(name, 0, unsigned(data.size()), unsigned(data.size()), 0);
    return archive + EndRecord(unsigned(names.size()), directory);
}

std::string Repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Seventeen levels, each naming its one inner archive a, a/a, ..., a/.../a:
// a path of k segments can be cut into levels in 2^k ways, and a search that
// tries every cut took seconds at k = 16 and minutes beyond. Each archive is
// now searched for each rest of the path once; a path with one answer still
// finds it, and one with none fails with the message of a missing entry.
TEST(ZipRules, PathsThroughManyAliasesAreSearchedOnce)
{
    std::vector<std::string> aliases;
    for (int k = 1; k <= 17; ++k)
        aliases.push_back(Repeat("a/", k - 1) + "a");
    std::string archive = AliasArchive("leaf", { "x" });
    std::vector<std::string> levels;
    for (int level = 0; level < 17; ++level)
    {
        archive = AliasArchive(archive, aliases);
        levels.push_back(archive);
    }

    {
        WarningCapture capture;
        unsigned long long size = 1;
        EXPECT_EQ(ReadEntry(archive, (Repeat("a/", 20) + "missing").c_str(), &size), "");
        EXPECT_EQ(size, 0u);
        const std::vector<std::string> messages = capture.Messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_LT(messages.size(), 2000u); // one per archive and rest of the path, not 2^20
        for (const std::string& m : messages)
            EXPECT_NE(m.find("missing\" can't be found inside the archive"), std::string::npos) << m;
    }
    // Twelve levels down, x is the only answer: every level takes one segment.
    const std::string twelve = levels[11];
    EXPECT_EQ(ReadEntry(twelve, (Repeat("a/", 12) + "x").c_str()), "leaf");
    // A longer name of the same archive is taken first, as before.
    EXPECT_EQ(ReadEntry(twelve, (Repeat("a/", 11) + "a").c_str()), levels[10]);
}

// Fifteen stored archives inside one deflated entry, the innermost entry
// 16 MiB: the archives on the way are windows onto the decoded entry, and only
// the innermost entry is copied out, once (each level used to hold a copy of
// everything inside it, 15 copies). Its bytes must arrive exactly, and the
// stream works as any other.
TEST(ZipRules, NestedStoredArchivesServeTheInnermostEntry)
{
    std::string payload(16u << 20, '\0');
    for (size_t i = 0; i < payload.size(); i += 4096)
        payload[i] = char('A' + (i / 4096) % 26);
    payload.replace(payload.size() - 4, 4, "tail");
    std::string level = AliasArchive(payload, { "x.bin" });
    for (int i = 1; i < 15; ++i)
        level = AliasArchive(level, { "l.zip" });
    const deflate_test::Bytes packed = deflate_test::ZlibDeflate(deflate_test::Bytes(level.begin(), level.end()), 1);
    std::string outer = LocalHeader("o.zip") + std::string(packed.begin(), packed.end());
    const unsigned directory = unsigned(outer.size());
    outer += CentralRecord("o.zip", 8, unsigned(packed.size()), unsigned(level.size()), 0) + EndRecord(1, directory);
    level.clear();

    const std::string path = "o.zip/" + Repeat("l.zip/", 14) + "x.bin";
    kor::UStream_MemoryInput source(outer.data(), outer.size());
    kor::UStream_Archive entry(source, kor::UString(path.c_str()));
    ASSERT_EQ(entry.GetSize(), payload.size());
    EXPECT_TRUE(Drain(entry) == payload);
    entry.Rewind();
    entry.Skip(4096 * 3);
    char letter = 0;
    EXPECT_EQ(entry.Serialize(&letter, 1), 1u);
    EXPECT_EQ(letter, 'D');

    // The same chain stored all the way (windows onto the source stream), to
    // the nesting limit: sixteen archives inside the outermost, not seventeen.
    std::string stored = AliasArchive("inner bytes", { "x.bin" });
    for (int i = 0; i < 16; ++i)
        stored = AliasArchive(stored, { "l.zip" });
    EXPECT_EQ(ReadEntry(stored, (Repeat("l.zip/", 16) + "x.bin").c_str()), "inner bytes");
    stored = AliasArchive(stored, { "l.zip" });
    EXPECT_EQ(ReadEntry(stored, (Repeat("l.zip/", 17) + "x.bin").c_str()), "");
}

// Every byte of small real archives damaged in turn, and every truncation: each
// entry must read as something within its reported size, never crash.
TEST(ZipRules, DamagedArchivesNeverCrash)
{
    ZipFixtures& z = ZipFixtures::Get();
    if (!z.ok)
        GTEST_SKIP() << "the zip command could not make the fixtures";
    const std::string d = "'" + z.dir.Path().string() + "'";
    ASSERT_EQ(
        std::system(("cd " + d +
                     "/src && zip -q -9 ../small.zip a.txt sub/s.txt && zip -q -0 ../small0.zip sub/s.txt empty.txt")
                        .c_str()),
        0);
    const char* names[] = { "a.txt", "sub/s.txt", "empty.txt", "sub\\s.txt", "a.txt/x" };
    for (const char* archiveName : { "small.zip", "small0.zip", "outer.zip" })
    {
        const std::string original = ReadBytes(z.dir / archiveName);
        auto check = [&](const std::string& bytes) {
            for (const char* name : names)
            {
                unsigned long long size = 0;
                const std::string got = ReadEntry(bytes, name, &size);
                EXPECT_EQ(got.size(), size);
            }
        };
        const size_t step = original.size() > 2000 ? 7 : 1;
        for (size_t i = 0; i < original.size(); i += step)
        {
            for (char value : { char(0xFF), char(0x00), char(0x80) })
            {
                std::string damaged = original;
                damaged[i] = value;
                check(damaged);
            }
            check(original.substr(0, i));
        }
    }
}

} // namespace

// The archive fallback on an archive of our own making (no zip command needed, so
// it runs everywhere), with either separator: a backslash wins over any later
// slash, on every system, so a folder written with slashes and an entry named
// after a backslash still reach the archive, and a slash after the last
// backslash never does.
template <class FileSystem>
class ZipFallbackSeparators : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.Path().empty());
        std::string archive;
        std::vector<unsigned> offsets;
        const std::vector<std::pair<std::string, std::string>> entries = { { "img.png", "PIXELS" },
                                                                           { "sub/x.txt", "in sub" } };
        for (const auto& entry : entries)
        {
            offsets.push_back(unsigned(archive.size()));
            archive += LocalHeader(entry.first) + entry.second;
        }
        const unsigned central = unsigned(archive.size());
        for (size_t i = 0; i < entries.size(); ++i)
        {
            const unsigned size = unsigned(entries[i].second.size());
            archive += CentralRecord(entries[i].first, 0, size, size, offsets[i]);
        }
        archive += EndRecord(unsigned(entries.size()), central);
        WriteBytes(m_dir / "pack.zip", archive);
    }

    // The entry's bytes, or "(null)" when no stream opens.
    std::string Read(const std::string& path)
    {
        std::unique_ptr<kor::IStream_Input> in(m_fs.CreateFileReader(kor::UString(path.c_str())));
        return in ? Drain(*in) : "(null)";
    }

    TempDir m_dir;
    FileSystem m_fs;
};
TYPED_TEST_SUITE(ZipFallbackSeparators, FileSystemTypes);

TYPED_TEST(ZipFallbackSeparators, EitherSeparatorReachesTheArchive)
{
    const std::string slashes = this->m_dir.Path().generic_string();
    const std::string native = (this->m_dir.Path() / "pack.zip").string();
    const char* const separator = testcommon::kWindows ? "\\" : "/";
    const struct
    {
        std::string path, expected;
    } cases[] = {
        { slashes + "/pack.zip/sub/x.txt", "in sub" }, { slashes + "/pack.zip\\img.png", "PIXELS" },
        { native + separator + "img.png", "PIXELS" },  { slashes + "/pack.zip/img.png", "PIXELS" },
        { slashes + "\\pack.zip/img.png", "(null)" }, // the backslash wins: the folder is tried, then nothing
        { slashes + "/pack.zip/missing.txt", "" },    // an archive without the entry reads as empty
    };
    WarningCapture warnings;
    for (const auto& c : cases)
        EXPECT_EQ(this->Read(c.path), c.expected) << c.path;
}
