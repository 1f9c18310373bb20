// Both file systems on real files in a temporary folder: reading past the end,
// IsEnd, writers that keep or replace, Copy and Move with and without overwrite
// (where the two differ on purpose), the working-directory cache and its error,
// and a file held open under the Windows sharing rule.
#include "FilesTestSupport.h"

#include "kor/CoreServices/Implementations/ANSI/UFileSystem_ANSI.h"
#include "kor/CoreServices/Implementations/Windows/UFileSystem_Windows.h"
#include "kor/Utils/ErrorDescription.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using filestest::ReadBytes;
using filestest::TempDir;
using filestest::WriteBytes;

// What differs between the two implementations.
struct AnsiTraits
{
    typedef kor::UFileSystem_ANSI FileSystem;
    // Tests use this flag directly as the expected return value of Copy and Move when the target
    // exists and overwrite is false.
    static constexpr bool kCopyOverwritesAlways = true; // the portable Copy replaces whatever overwrite says
    static constexpr bool kKeepAppends = true;          // keep: append, not write over
    // False means a second reader opens while the first is still open, and ExistsFile keeps
    // answering true.
    static constexpr bool kExclusiveReaders = false;
    // Operation names and error histories start with this text, so it must match the class's
    // qualified name letter for letter.
    static constexpr const char* kName = "kor::UFileSystem_ANSI";
};

// This implementation is not tested on Windows alone: the FIFO test, compiled only elsewhere, runs
// over it too.
struct WindowsTraits
{
    typedef kor::platform_windows::UFileSystem_Windows FileSystem;
    static constexpr bool kCopyOverwritesAlways = false;
    // Keeping here means writing from offset 0 over the old bytes: "AB" written to a file holding
    // "hello" gives "ABllo".
    static constexpr bool kKeepAppends = false;
    // While one stream holds a file, a second reader or writer gets null, and ExistsFile,
    // GetFileSize and Delete answer as if the file were missing.
    static constexpr bool kExclusiveReaders = true;
    static constexpr const char* kName = "kor::platform_windows::UFileSystem_Windows";
};

// Shared by all tests, because the callback receives only the fraction and has nowhere else to
// leave it. Calls append, so a test that checks front() for a later copy must clear the list
// first.
std::vector<float> g_progress;
void RecordProgress(float fraction)
{
    g_progress.push_back(fraction);
}

template <class Traits>
class FileSystems : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test works on files without
    // a temporary folder.
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.Path().empty());
        g_progress.clear();
    }
    kor::UString P(const std::string& name) { return kor::UString((m_dir / name).c_str()); }

    // Declared before m_fs, so it is destroyed after it: the folder object outlives the file
    // system that works in it.
    TempDir m_dir;
    typename Traits::FileSystem m_fs;
};

typedef ::testing::Types<AnsiTraits, WindowsTraits> Implementations;
TYPED_TEST_SUITE(FileSystems, Implementations);

TYPED_TEST(FileSystems, EveryOperationIsGuardedUnderItsQualifiedName)
{
    // Slot order, and the names the histories carry.
    const char* const operations[] = { "Init",
                                       "Shutdown",
                                       "CreateFileReader",
                                       "CreateFileWriter",
                                       "GetFileSize",
                                       "ExistsFile",
                                       "Delete",
                                       "Copy",
                                       "Move",
                                       "MakeDirectory",
                                       "DeleteDirectory",
                                       "SetWorkingDirectory",
                                       "GetWorkingDirectory",
                                       "FindFiles" };
    // Ties the table to the slot count, so the loop below can index both arrays with the same i. A
    // new operation fails to compile here until its name is added in slot order.
    static_assert(sizeof(operations) / sizeof(operations[0]) == kor::FSO_COUNT);
    const char* const* names = TypeParam::FileSystem::OperationNames();
    for (int i = 0; i < kor::FSO_COUNT; ++i)
        EXPECT_EQ(std::string(names[i]), std::string(TypeParam::kName) + "::" + operations[i]);

    // A foreign exception from a progress callback leaves Copy and Move as
    // "unknown error" named by their guards (Move's copy fallback may add its own).
    WriteBytes(this->m_dir / "a", "abc");
    // Copy goes first because it leaves "a" in place for Move to use. Overwrite is true in both
    // calls, so a "b" left by the interrupted Copy does not matter to Move.
    for (bool move : { false, true })
    {
        try
        {
            // An int is no ErrorDescription and carries no text, so the guard has to turn it into
            // one with a message of its own. Without that, the catch below would not match and the
            // exception would leave the test.
            auto thrower = [](float) {
                throw 42;
            };
            if (move)
                this->m_fs.Move(this->P("b"), this->P("a"), true, thrower);
            else
                this->m_fs.Copy(this->P("b"), this->P("a"), true, thrower);
            ADD_FAILURE() << "no error raised";
        }
        catch (const kor::ErrorDescription& error)
        {
            EXPECT_STREQ(error.GetMessage(), "unknown error");
            EXPECT_EQ(std::string(error.GetHistory()),
                      std::string(TypeParam::kName) + (move ? "::Move()" : "::Copy()"));
        }
    }
}

TYPED_TEST(FileSystems, ReaderReadsPastTheEndAndReportsIsEnd)
{
    WriteBytes(this->m_dir / "four", "abcd");
    std::unique_ptr<kor::IStream_Input> in(this->m_fs.CreateFileReader(this->P("four")));
    ASSERT_TRUE(in);
    EXPECT_TRUE(in->IsOpen());
    EXPECT_EQ(in->GetName(), this->P("four"));
    EXPECT_EQ(in->GetSize(), 4u);
    char buffer[10] = {};
    EXPECT_EQ(in->Serialize(buffer, 3), 3u);
    EXPECT_FALSE(in->IsEnd()); // position 3 of 4
    in->StepBack(3);
    // Back at position 0, a request for 10 bytes delivers the 4 there are. A short read is not a
    // failure: m_failed stays false until a read that delivers nothing, as the second request for
    // 10 does.
    EXPECT_EQ(in->Serialize(buffer, 10), 4u);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_FALSE(in->m_failed);
    EXPECT_TRUE(in->IsEnd());
    EXPECT_EQ(in->Serialize(buffer, 10), 0u);
    EXPECT_TRUE(in->m_failed);

    // Reading works again after the failed read: from 0, skipping 2 lands on 'c', the third byte
    // of "abcd".
    in->Rewind();
    in->Skip(2);
    EXPECT_EQ(in->GetPosition(), 2u);
    EXPECT_EQ(in->Serialize(buffer, 1), 1u);
    EXPECT_EQ(buffer[0], 'c');
    in->SeekEnd();
    EXPECT_EQ(in->GetPosition(), 4u);
    in->Skip(6); // no bounds check past the end
    EXPECT_EQ(in->GetPosition(), 10u);
    in->Close();
    EXPECT_FALSE(in->IsOpen());
    in->Close(); // closing twice does nothing
}

TYPED_TEST(FileSystems, StepBackBeforeTheStartFails)
{
    WriteBytes(this->m_dir / "f", "xy");
    std::unique_ptr<kor::IStream_Input> in(this->m_fs.CreateFileReader(this->P("f")));
    ASSERT_TRUE(in);
    // From position 1, two steps back would lead to -1. A file stream reports that through
    // m_failed, while the archive streams tested elsewhere stop at position 0.
    in->Skip(1).StepBack(2);
    EXPECT_TRUE(in->m_failed);
}

TYPED_TEST(FileSystems, MissingFilesAndDirectories)
{
    EXPECT_EQ(this->m_fs.CreateFileReader(this->P("missing")), nullptr);
    // A relative name is looked up in the process's working directory, not in the temporary
    // folder, so no file of this name may exist there.
    EXPECT_EQ(this->m_fs.CreateFileReader(kor::UString("nosuchfile")), nullptr); // no separator at all
    EXPECT_EQ(this->m_fs.CreateFileReader(kor::UString()), nullptr);
    EXPECT_FALSE(this->m_fs.ExistsFile(this->P("missing")));
    EXPECT_EQ(this->m_fs.GetFileSize(this->P("missing")), 0u);
    ASSERT_TRUE(this->m_fs.MakeDirectory(this->P("dir")));
    EXPECT_FALSE(this->m_fs.MakeDirectory(this->P("dir")));
    EXPECT_FALSE(this->m_fs.MakeDirectory(this->P("a/b"))); // no parents made
    // The directory exists at this point, but the file operations do not count it as a file.
    // Delete refuses it too, which leaves it for DeleteDirectory to remove.
    EXPECT_FALSE(this->m_fs.ExistsFile(this->P("dir")));
    EXPECT_EQ(this->m_fs.CreateFileReader(this->P("dir")), nullptr);
    EXPECT_FALSE(this->m_fs.Delete(this->P("dir")));
    EXPECT_TRUE(this->m_fs.DeleteDirectory(this->P("dir")));
    EXPECT_FALSE(this->m_fs.DeleteDirectory(this->P("dir")));
    // Nothing is left to find: "dir" has been deleted and "a/b" was never made.
    EXPECT_EQ(this->m_fs.FindFiles(this->P(""), kor::UString("*"), true).Num(), 0);
}

// FIFOs are POSIX's: this one runs there only.
#if !defined(_WIN32)
// A FIFO without a writer: opening it for reading would wait forever, so
// every reading operation refuses it as it refuses a missing file, also as
// the archive prefix of a longer path. Should an open block all the same, a
// helper opens the writing end, so the test fails instead of hanging.
TYPED_TEST(FileSystems, FifosAreRefusedWithoutBeingOpened)
{
    const std::string fifo = this->m_dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Atomic because the test thread sets it while the helper thread polls it.
    std::atomic<bool> done(false);
    std::thread unblocker([&] {
        while (!done)
        {
            // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody has it open
            // for reading, so the helper itself never hangs. If a reader is blocked in open, this
            // call succeeds and releases it, and the close then gives that reader end of file.
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // The four results are only stored here and checked after the join. A fatal assertion in
    // between would return while the thread is still joinable, and destroying such a std::thread
    // ends the process.
    kor::IStream_Input* direct = this->m_fs.CreateFileReader(this->P("pipe"));
    kor::IStream_Input* inside = this->m_fs.CreateFileReader(this->P("pipe/entry.png"));
    const bool exists = this->m_fs.ExistsFile(this->P("pipe"));
    const unsigned __int64 size = this->m_fs.GetFileSize(this->P("pipe"));
    // Must come before the join, since the helper loops until it sees the flag.
    done = true;
    unblocker.join();
    EXPECT_EQ(direct, nullptr);
    EXPECT_EQ(inside, nullptr);
    EXPECT_FALSE(exists);
    EXPECT_EQ(size, 0u);
    // Both are null when the test passes, and deleting null does nothing. The deletes matter only
    // if a stream did open.
    delete direct;
    delete inside;
    // A regular file beside it still opens.
    WriteBytes(this->m_dir / "plain", "x");
    std::unique_ptr<kor::IStream_Input> plain(this->m_fs.CreateFileReader(this->P("plain")));
    EXPECT_TRUE(plain);
}
#endif // !_WIN32

TYPED_TEST(FileSystems, WritersReplaceOrKeep)
{
    const kor::UString path = this->P("w");
    {
        // The last argument is the keep flag. Each writer lives in its own block so that it is
        // closed before the file is read back.
        std::unique_ptr<kor::IStream_Output> out(this->m_fs.CreateFileWriter(path, true, false));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->GetName(), path);
        EXPECT_EQ(out->Serialize("hello", 5), 5u);
        // A request for zero bytes returns 0 without counting as a failure, as the m_failed check
        // after the flush shows.
        EXPECT_EQ(out->Serialize("x", 0), 0u);
        out->Flush();
        EXPECT_FALSE(out->m_failed);
    }
    EXPECT_EQ(ReadBytes(path.GetText()), "hello");
    EXPECT_TRUE(this->m_fs.ExistsFile(path));
    EXPECT_EQ(this->m_fs.GetFileSize(path), 5u);
    {
        std::unique_ptr<kor::IStream_Output> out(this->m_fs.CreateFileWriter(path, true, true));
        ASSERT_TRUE(out);
        out->Serialize("AB", 2);
    }
    EXPECT_EQ(ReadBytes(path.GetText()), TypeParam::kKeepAppends ? "helloAB" : "ABllo");
    {
        std::unique_ptr<kor::IStream_Output> out(this->m_fs.CreateFileWriter(path, true, false));
        out->Serialize("z", 1);
    }
    // Without keep the old content is dropped, not just written over: otherwise "z" would be
    // followed by the rest of the longer text.
    EXPECT_EQ(ReadBytes(path.GetText()), "z");
    EXPECT_TRUE(this->m_fs.Delete(path));
    EXPECT_FALSE(this->m_fs.Delete(path));
    // The writer creates the file but not the folders above it, so a path under a missing folder
    // gives null.
    EXPECT_EQ(this->m_fs.CreateFileWriter(this->P("no/such/dir"), true, false), nullptr);
}

TYPED_TEST(FileSystems, CopyWithAndWithoutOverwrite)
{
    std::string content;
    for (int i = 0; i < 5000; ++i)
        content += char('a' + i % 26);
    WriteBytes(this->m_dir / "src", content);
    WriteBytes(this->m_dir / "dst", "old");

    // The destination is the first argument and the source the second, in Copy and in Move alike.
    const bool replaced = this->m_fs.Copy(this->P("dst"), this->P("src"), false, RecordProgress);
    EXPECT_EQ(replaced, TypeParam::kCopyOverwritesAlways);
    EXPECT_EQ(ReadBytes(this->m_dir / "dst"), replaced ? content : "old");
    ASSERT_FALSE(g_progress.empty());
    // The 0 is reported even when the copy is then refused, so this check holds for both
    // implementations. The final 1 is expected here only after a copy that went through.
    EXPECT_EQ(g_progress.front(), 0.0f);
    if (replaced)
    {
        EXPECT_EQ(g_progress.back(), 1.0f);
    }

    // Without this, front() below would still be the first report of the previous copy.
    g_progress.clear();
    EXPECT_TRUE(this->m_fs.Copy(this->P("dst"), this->P("src"), true, RecordProgress));
    EXPECT_EQ(ReadBytes(this->m_dir / "dst"), content);
    EXPECT_EQ(g_progress.front(), 0.0f);
    EXPECT_EQ(g_progress.back(), 1.0f);
    for (size_t i = 1; i < g_progress.size(); ++i)
        EXPECT_GE(g_progress[i], g_progress[i - 1]);
    // Fractions between the first and the last, except where the system never
    // reports any (Wine's CopyFileEx does not call its progress routine).
    if (!(testcommon::RunningUnderWine() && !TypeParam::kCopyOverwritesAlways))
    {
        // More than two reports means at least one besides the first and the last. In the
        // condition above, a false kCopyOverwritesAlways serves to pick out the Windows
        // implementation.
        EXPECT_GT(g_progress.size(), 2u);
    }

    // The target does not exist yet, so both implementations succeed without overwrite, and a null
    // callback is accepted.
    EXPECT_TRUE(this->m_fs.Copy(this->P("fresh"), this->P("src"), false, nullptr));
    EXPECT_EQ(ReadBytes(this->m_dir / "fresh"), content);
    EXPECT_FALSE(this->m_fs.Copy(this->P("x"), this->P("missing"), true, nullptr));
    // A missing source must not leave an empty destination behind.
    EXPECT_FALSE(std::filesystem::exists(this->m_dir / "x"));
    // A copy onto itself fails and leaves the file whole.
    EXPECT_FALSE(this->m_fs.Copy(this->P("src"), this->P("src"), true, nullptr));
    EXPECT_EQ(ReadBytes(this->m_dir / "src"), content);
    // An empty file copies too.
    WriteBytes(this->m_dir / "empty", "");
    EXPECT_TRUE(this->m_fs.Copy(this->P("empty2"), this->P("empty"), true, RecordProgress));
    EXPECT_TRUE(std::filesystem::exists(this->m_dir / "empty2"));
    EXPECT_EQ(g_progress.back(), 1.0f);
}

TYPED_TEST(FileSystems, MoveWithAndWithoutOverwrite)
{
    WriteBytes(this->m_dir / "a", "AAA");
    WriteBytes(this->m_dir / "b", "B");
    const bool moved = this->m_fs.Move(this->P("b"), this->P("a"), false, RecordProgress);
    EXPECT_EQ(moved, TypeParam::kCopyOverwritesAlways);
    EXPECT_EQ(ReadBytes(this->m_dir / "b"), moved ? "AAA" : "B");
    EXPECT_EQ(std::filesystem::exists(this->m_dir / "a"), !moved);
    EXPECT_EQ(g_progress.front(), 0.0f);
    // Unlike Copy, Move reports both 0 and 1 even when it refuses because the target exists.
    EXPECT_EQ(g_progress.back(), 1.0f);

    // Puts both implementations in the same state: "a" is gone after a move that replaced, and
    // still holds "AAA" after a refused one.
    WriteBytes(this->m_dir / "a", "CC");
    EXPECT_TRUE(this->m_fs.Move(this->P("b"), this->P("a"), true, nullptr));
    EXPECT_EQ(ReadBytes(this->m_dir / "b"), "CC");
    EXPECT_FALSE(std::filesystem::exists(this->m_dir / "a"));
    EXPECT_TRUE(this->m_fs.Move(this->P("c"), this->P("b"), false, nullptr));
    EXPECT_EQ(ReadBytes(this->m_dir / "c"), "CC");
    EXPECT_FALSE(this->m_fs.Move(this->P("d"), this->P("missing"), true, nullptr));
    // A move onto itself loses nothing.
    this->m_fs.Move(this->P("c"), this->P("c"), true, nullptr);
    // Only the content is checked, not the return value of the move onto itself.
    EXPECT_EQ(ReadBytes(this->m_dir / "c"), "CC");
}

TYPED_TEST(FileSystems, FileHeldOpenByAnotherStream)
{
    WriteBytes(this->m_dir / "held", "data");
    std::unique_ptr<kor::IStream_Input> first(this->m_fs.CreateFileReader(this->P("held")));
    ASSERT_TRUE(first);
    std::unique_ptr<kor::IStream_Input> second(this->m_fs.CreateFileReader(this->P("held")));
    // Opened without keep, so where sharing is allowed this empties the held file. That is why the
    // other branch checks only that the file exists and not its size.
    std::unique_ptr<kor::IStream_Output> writer(this->m_fs.CreateFileWriter(this->P("held"), true, false));
    if (TypeParam::kExclusiveReaders)
    {
        EXPECT_FALSE(second);
        EXPECT_FALSE(writer);
        EXPECT_FALSE(this->m_fs.ExistsFile(this->P("held")));
        // A size of 0 can mean empty, missing or held by another stream, so callers cannot tell
        // these apart by the size alone.
        EXPECT_EQ(this->m_fs.GetFileSize(this->P("held")), 0u);
        EXPECT_FALSE(this->m_fs.Delete(this->P("held")));
        // Closing the reader lifts the lock. The size of 4 afterwards also proves that the refused
        // writer and the refused Delete left the file untouched.
        first.reset();
        EXPECT_TRUE(this->m_fs.ExistsFile(this->P("held")));
        EXPECT_EQ(this->m_fs.GetFileSize(this->P("held")), 4u);
    }
    else
    {
        EXPECT_TRUE(second);
        EXPECT_TRUE(this->m_fs.ExistsFile(this->P("held")));
    }
}

// Restores the process's working directory after a test moves it.
class WorkingDirectoryKeeper
{
public:
    WorkingDirectoryKeeper() : m_saved(std::filesystem::current_path()) {}
    // As a local of the test body, the keeper is destroyed before the fixture, so the process has
    // left the temporary folder by the time m_dir goes away. It also runs when an assertion
    // returns early or an exception passes through.
    ~WorkingDirectoryKeeper() { std::filesystem::current_path(m_saved); }

private:
    std::filesystem::path m_saved;
};

TYPED_TEST(FileSystems, WorkingDirectoryIsCached)
{
    WorkingDirectoryKeeper keeper;
    std::filesystem::current_path(this->m_dir.Path());
    // A separate object instead of m_fs, so that its whole life, Init included, falls after the
    // change of directory.
    typename TypeParam::FileSystem fs;
    EXPECT_TRUE(fs.Init());
    EXPECT_TRUE(fs.IsInitialised());
    const std::string expected = std::filesystem::current_path().string() + "/";
    EXPECT_EQ(std::string(fs.GetWorkingDirectory().GetText()), expected);
    // A change by other means is not seen.
    std::filesystem::create_directory("sub");
    std::filesystem::current_path("sub");
    EXPECT_EQ(std::string(fs.GetWorkingDirectory().GetText()), expected);
    // The accessor returns a reference to one stored string, not a new string for each call.
    EXPECT_EQ(&fs.GetWorkingDirectory(), &fs.GetWorkingDirectory());
    // The process is inside "sub" by now. Without this step the relative name below would be
    // looked up as sub/sub and fail.
    std::filesystem::current_path("..");
    EXPECT_TRUE(fs.SetWorkingDirectory(kor::UString("sub")));
    // The cache holds the text that was passed in plus a slash, not the absolute path. The failed
    // call further down leaves it unchanged.
    EXPECT_EQ(fs.GetWorkingDirectory(), "sub/");
    EXPECT_EQ(std::filesystem::current_path(), this->m_dir.Path() / "sub");
    EXPECT_FALSE(fs.SetWorkingDirectory(kor::UString("missing")));
    EXPECT_EQ(fs.GetWorkingDirectory(), "sub/");
    fs.Shutdown();
    EXPECT_FALSE(fs.IsInitialised());
}

TYPED_TEST(FileSystems, WorkingDirectoryTooLongRaisesThroughTheGuard)
{
    if (testcommon::kWindows)
        GTEST_SKIP() << "Windows keeps the working directory shorter than MAX_PATH (260) characters";
    WorkingDirectoryKeeper keeper;
    std::filesystem::current_path(this->m_dir.Path());
    // 22 levels of 200 characters plus a separator add 22 * 201 = 4422 characters, past the limit
    // of 4096. The folders are made one at a time by relative name, because the full path would be
    // too long to pass to the system.
    const std::string part(200, 'd');
    for (int i = 0; i < 22; ++i) // about 4400 characters deep
    {
        std::filesystem::create_directory(part);
        std::filesystem::current_path(part);
    }
    typename TypeParam::FileSystem fs;
    try
    {
        fs.GetWorkingDirectory();
        ADD_FAILURE() << "no error raised";
    }
    catch (const kor::ErrorDescription& error)
    {
        EXPECT_STREQ(error.GetMessage(), "current path longer than 4096 bytes");
        const std::string name = std::string(TypeParam::kName) + "::GetWorkingDirectory";
        // The history lists the innermost guard first. The name appears twice because the error
        // passes two guards under the same name, and Init adds its own as a third.
        EXPECT_EQ(std::string(error.GetHistory()), name + "() <- " + name + "()");
    }
    // Init reports the same error through its own guard.
    try
    {
        fs.Init();
        ADD_FAILURE() << "no error raised";
    }
    catch (const kor::ErrorDescription& error)
    {
        const std::string name = std::string(TypeParam::kName);
        EXPECT_EQ(std::string(error.GetHistory()),
                  name + "::GetWorkingDirectory() <- " + name + "::GetWorkingDirectory() <- " + name + "::Init()");
    }
    // Leaves the deep folder before it is removed. Its first level, m_dir / part, holds the whole
    // chain, so removing that is enough.
    std::filesystem::current_path(this->m_dir.Path());
    // Paths this deep are beyond what remove_all handles.
    EXPECT_EQ(testcommon::RunShell("rm -rf " + testcommon::ShellQuote(this->m_dir / part)), 0);
}

TEST(WindowsFileStreams, RequestsOf2GiBOrMoreBreakTheContract)
{
    TempDir dir;
    WriteBytes(dir / "f", "x");
    kor::platform_windows::UFileSystem_Windows fs;
    std::unique_ptr<kor::IStream_Input> in(fs.CreateFileReader(kor::UString((dir / "f").c_str())));
    ASSERT_TRUE(in);
    char c;
    try
    {
        // 1 << 31 is 2147483648, the smallest size the check refuses. The buffer is a single char,
        // so the error must be raised before any byte is transferred.
        in->Serialize(&c, 1ull << 31);
        ADD_FAILURE() << "no error raised";
    }
    catch (const kor::ErrorDescription& error)
    {
        EXPECT_STREQ(error.GetMessage(), "'assure' failed: size < (1<<31)");
        EXPECT_STREQ(error.GetHistory(), "kor::platform_windows::UFileWindows_SerializingPolicy_Input::Serialize()");
    }
    std::unique_ptr<kor::IStream_Output> out(fs.CreateFileWriter(kor::UString((dir / "g").c_str()), true, false));
    ASSERT_TRUE(out);
    try
    {
        // The low 32 bits of 1 << 32 are all zero, so a size cut to 32 bits before the check would
        // pass as an empty request. This shows that the full 64-bit value is compared.
        out->Serialize(&c, 1ull << 32);
        ADD_FAILURE() << "no error raised";
    }
    catch (const kor::ErrorDescription& error)
    {
        EXPECT_STREQ(error.GetHistory(), "kor::platform_windows::UFileWindows_SerializingPolicy_Output::Serialize()");
    }
}

} // namespace
