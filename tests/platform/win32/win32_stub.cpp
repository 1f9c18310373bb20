// The POSIX stand-in for the Windows calls, checked for the Windows behaviour the
// core library relies on: sharing modes (also across processes), copy and move
// refusing existing destinations, directory calls, the current directory's
// length rule, whole-allocation release and module bases from VirtualQuery.
#include <windows.h>

#include "TestPlatform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <thread>
#include <vector>

namespace {

class Win32Stub : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = testcommon::MakeTempDir("win32stub_");
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Path(const char* name) const { return (m_dir / name).string(); }

    void WriteText(const char* name, const std::string& text) const
    {
        std::ofstream(Path(name), std::ios::binary) << text;
    }

    std::string ReadText(const char* name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    HANDLE OpenRead(const std::string& path, DWORD share = 0) const
    {
        return CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    }

    std::filesystem::path m_dir;
};

TEST_F(Win32Stub, UnsharedFileCannotBeOpenedAgainUntilClosed)
{
    WriteText("a", "abcd");
    HANDLE first = OpenRead(Path("a"));
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenRead(Path("a"), FILE_SHARE_READ), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // A writer that would truncate is refused before it cuts anything (the content
    // is read once the file is free: Windows refuses the C runtime's open too).
    EXPECT_EQ(CreateFileA(Path("a").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // Another process is refused too.
    EXPECT_EQ(testcommon::RunTestsInSecondProcess("Win32StubSecondProcess.*", "WIN32STUB_HELD_FILE", Path("a")), 0);

    EXPECT_TRUE(CloseHandle(first));
    EXPECT_EQ(ReadText("a"), "abcd");
    HANDLE again = OpenRead(Path("a"));
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(again));
    EXPECT_FALSE(CloseHandle(again));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// The second process of the test above: the file its first process holds open
// without sharing cannot be opened here either.
TEST(Win32StubSecondProcess, FileHeldByTheFirstProcessIsRefused)
{
    const char* held = std::getenv("WIN32STUB_HELD_FILE");
    if (!held || !*held)
        GTEST_SKIP() << "run by UnsharedFileCannotBeOpenedAgainUntilClosed in a second process";
    HANDLE handle = CreateFileA(held, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
}

TEST_F(Win32Stub, SharedReadersCoexistButExcludeWriters)
{
    WriteText("a", "x");
    HANDLE r1 = OpenRead(Path("a"), FILE_SHARE_READ);
    HANDLE r2 = OpenRead(Path("a"), FILE_SHARE_READ);
    EXPECT_NE(r1, INVALID_HANDLE_VALUE);
    EXPECT_NE(r2, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileA(Path("a").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // Deleting needs FILE_SHARE_DELETE from every open handle.
    EXPECT_FALSE(DeleteFileA(Path("a").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(r1);
    CloseHandle(r2);
    EXPECT_TRUE(DeleteFileA(Path("a").c_str()));
    EXPECT_FALSE(std::filesystem::exists(Path("a")));
}

TEST_F(Win32Stub, ReadWriteSeekAndSize)
{
    HANDLE w = CreateFileA(Path("f").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(w, "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    EXPECT_FALSE(ReadFile(w, &n, 1, &n, nullptr)); // no read access
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(FlushFileBuffers(w));
    CloseHandle(w);

    HANDLE r = OpenRead(Path("f"));
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(r, &high), 11u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(SetFilePointer(r, 6, nullptr, FILE_BEGIN), 6u);
    char buffer[32] = {};
    EXPECT_TRUE(ReadFile(r, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(n, 5u);
    EXPECT_STREQ(buffer, "world");
    EXPECT_TRUE(ReadFile(r, buffer, 4, &n, nullptr)); // at the end: success, nothing read
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(SetFilePointer(r, -3, nullptr, FILE_END), 8u);
    EXPECT_EQ(SetFilePointer(r, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(SetFilePointer(r, 0, nullptr, FILE_CURRENT), 8u);   // unchanged by the failed move
    EXPECT_EQ(SetFilePointer(r, 100, nullptr, FILE_BEGIN), 100u); // past the end is allowed
    CloseHandle(r);

    // OPEN_ALWAYS keeps the content and starts at 0; it reports that the file existed.
    w = CreateFileA(Path("f").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(WriteFile(w, "J", 1, &n, nullptr));
    CloseHandle(w);
    EXPECT_EQ(ReadText("f"), "Jello world");
}

#if !defined(_WIN32)
// The stand-in's own bookkeeping of descriptors: a POSIX pipe makes the read block.
TEST_F(Win32Stub, CloseDuringAReadKeepsTheDescriptorUntilTheReadEnds)
{
    // A read blocks on a pipe while another thread closes the handle and opens
    // a file, which would get the freed descriptor number if the close let it
    // go at once: the rest of the read would then come from that file.
    const std::string fifo = Path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    WriteText("other", "BBBB");
    int writer = -1;
    std::thread opener([&] { writer = open(fifo.c_str(), O_WRONLY); });
    HANDLE pipe = CreateFileA(fifo.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    opener.join();
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    ASSERT_GE(writer, 0);

    char got[4] = {};
    DWORD count = 0;
    std::atomic<bool> reading{ false };
    BOOL ok = FALSE;
    std::thread reader([&] {
        reading = true;
        ok = ReadFile(pipe, got, 4, &count, nullptr);
    });
    while (!reading)
        std::this_thread::yield();
    usleep(50 * 1000); // let the read block inside the pipe
    EXPECT_TRUE(CloseHandle(pipe));
    EXPECT_FALSE(CloseHandle(pipe)); // gone for everybody else at once
    HANDLE other =
        CreateFileA(Path("other").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    ASSERT_EQ(write(writer, "AA", 2), 2);
    usleep(20 * 1000);
    close(writer); // end of the pipe: the read returns what it has
    reader.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::string(got, count), "AA");
    CloseHandle(other);
}
#endif

TEST_F(Win32Stub, MissingFilesAndDirectoriesGiveNoHandle)
{
    EXPECT_EQ(OpenRead(Path("missing")), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(OpenRead(m_dir.string()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    HANDLE made = CreateFileA(Path("n").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    EXPECT_NE(made, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileA(Path("n").c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    // Windows cannot delete a file that is still open: the handle goes first.
    CloseHandle(made);
}

TEST_F(Win32Stub, BackslashesSeparateLikeSlashes)
{
    std::filesystem::create_directory(m_dir / "sub");
    WriteText("sub/x", "1");
    std::string windowsPath = m_dir.string() + "\\sub\\x";
    HANDLE h = OpenRead(windowsPath);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

struct ProgressLog
{
    std::vector<long long> transferred;
    long long total = -1;
    DWORD answer = PROGRESS_CONTINUE;
};

DWORD CALLBACK RecordProgress(LARGE_INTEGER total, LARGE_INTEGER transferred, LARGE_INTEGER, LARGE_INTEGER, DWORD,
                              DWORD, HANDLE, HANDLE, LPVOID data)
{
    ProgressLog* log = static_cast<ProgressLog*>(data);
    log->total = total.QuadPart;
    log->transferred.push_back(transferred.QuadPart);
    return log->answer;
}

TEST_F(Win32Stub, CopyRespectsFailIfExistsAndReportsProgress)
{
    std::string big(200000, 'q');
    big[123] = 'Z';
    WriteText("src", big);
    WriteText("dst", "old");
    ProgressLog log;
    EXPECT_FALSE(
        CopyFileExA(Path("src").c_str(), Path("dst").c_str(), RecordProgress, &log, nullptr, COPY_FILE_FAIL_IF_EXISTS));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadText("dst"), "old");

    EXPECT_TRUE(CopyFileExA(Path("src").c_str(), Path("dst").c_str(), RecordProgress, &log, nullptr, 0));
    EXPECT_EQ(ReadText("dst"), big);
    // Windows reports the start (0 bytes) and every finished chunk, and a routine
    // may cancel. Wine (8.0) never calls the routine; the rest is checked there too.
    const bool reportsProgress = !(testcommon::RunningUnderWine() && log.transferred.empty());
    if (reportsProgress)
    {
        EXPECT_EQ(log.total, 200000);
        ASSERT_GE(log.transferred.size(), 2u);
        EXPECT_EQ(log.transferred.front(), 0);
        EXPECT_EQ(log.transferred.back(), 200000);

        // Cancelling leaves no destination behind.
        ProgressLog cancel;
        cancel.answer = PROGRESS_CANCEL;
        EXPECT_FALSE(CopyFileExA(Path("src").c_str(), Path("c").c_str(), RecordProgress, &cancel, nullptr, 0));
        EXPECT_EQ(GetLastError(), ERROR_REQUEST_ABORTED);
        EXPECT_FALSE(std::filesystem::exists(Path("c")));
    }

    // A copy onto itself would truncate its source: refused, as the source is open.
    EXPECT_FALSE(CopyFileA(Path("src").c_str(), Path("src").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(ReadText("src"), big);
    EXPECT_FALSE(CopyFileA(Path("missing").c_str(), Path("x").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Win32Stub, MoveReplacesOnlyWhenAsked)
{
    WriteText("a", "A");
    WriteText("b", "B");
    EXPECT_FALSE(MoveFileExA(Path("a").c_str(), Path("b").c_str(), MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadText("b"), "B");
    EXPECT_TRUE(MoveFileExA(Path("a").c_str(), Path("b").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadText("b"), "A");
    EXPECT_FALSE(std::filesystem::exists(Path("a")));
    EXPECT_TRUE(MoveFileExA(Path("b").c_str(), Path("c").c_str(), 0));
    EXPECT_EQ(ReadText("c"), "A");
    // An unshared open handle pins the file.
    HANDLE h = OpenRead(Path("c"));
    EXPECT_FALSE(MoveFileExA(Path("c").c_str(), Path("d").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(h);
}

TEST_F(Win32Stub, DirectoriesAndCurrentDirectory)
{
    std::string sub = Path("sub");
    EXPECT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryA(Path("no/such").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    WriteText("sub/f", "");
    EXPECT_FALSE(RemoveDirectoryA(sub.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(DeleteFileA(sub.c_str())); // not a file
    std::filesystem::remove(Path("sub/f"));

    const std::filesystem::path saved = std::filesystem::current_path();
    ASSERT_TRUE(SetCurrentDirectoryA(sub.c_str()));
    std::string expected = std::filesystem::current_path().string();
    char tiny[4];
    EXPECT_EQ(GetCurrentDirectoryA(sizeof tiny, tiny), DWORD(expected.size() + 1)); // needed, NUL included
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), DWORD(expected.size() + 1));
    std::vector<char> exact(expected.size() + 1);
    EXPECT_EQ(GetCurrentDirectoryA(DWORD(exact.size()), exact.data()), DWORD(expected.size()));
    EXPECT_EQ(std::string(exact.data()), expected);
    EXPECT_FALSE(SetCurrentDirectoryA(Path("missing").c_str()));
    std::filesystem::current_path(saved);
    EXPECT_TRUE(RemoveDirectoryA(sub.c_str()));
}

TEST(Win32StubMemory, ReleaseTakesTheWholeAllocationFromItsBase)
{
    const SIZE_T size = 300000;
    unsigned char* block =
        static_cast<unsigned char*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    for (SIZE_T i = 0; i < size; i += 4096)
        EXPECT_EQ(block[i], 0); // committed pages read as zeros
    memset(block, 0xAB, size);

    MEMORY_BASIC_INFORMATION info;
    ASSERT_EQ(VirtualQuery(block + 250000, &info, sizeof info), sizeof info);
    EXPECT_EQ(info.AllocationBase, block);
    EXPECT_EQ(info.State, MEM_COMMIT);
    EXPECT_EQ(info.Type, MEM_PRIVATE);

    EXPECT_FALSE(VirtualFree(block + 4096, 0, MEM_RELEASE)); // not the base
    EXPECT_FALSE(VirtualFree(block, size, MEM_RELEASE));     // release takes no size
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(VirtualFree(block, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(block, 0, MEM_RELEASE)); // already gone
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, ~SIZE_T(0) >> 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE), nullptr);
}

TEST(Win32StubMemory, ReserveThenCommit)
{
    char* base = static_cast<char*>(VirtualAlloc(nullptr, 1 << 20, MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(base, nullptr);
    char* page = static_cast<char*>(VirtualAlloc(base + 8192, 100, MEM_COMMIT, PAGE_READWRITE));
    EXPECT_EQ(page, base + 8192);
    page[0] = 1;
    page[99] = 2;
    EXPECT_EQ(VirtualAlloc(base + (2 << 20), 100, MEM_COMMIT, PAGE_READWRITE), nullptr); // outside
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
}

int ModuleProbe()
{
    return 42;
}

TEST(Win32StubMemory, QueryGivesTheModuleBaseOfCode)
{
    MEMORY_BASIC_INFORMATION info;
    ASSERT_EQ(VirtualQuery(reinterpret_cast<const void*>(&ModuleProbe), &info, sizeof info), sizeof info);
    const void* base = testcommon::ModuleBaseOf(reinterpret_cast<const void*>(&ModuleProbe));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(info.AllocationBase, base);
    EXPECT_EQ(info.Type, MEM_IMAGE);
    // Code of another module has that module's base.
    const void* library = testcommon::CodeOfSystemLibrary();
    MEMORY_BASIC_INFORMATION other;
    ASSERT_EQ(VirtualQuery(library, &other, sizeof other), sizeof other);
    EXPECT_NE(other.AllocationBase, info.AllocationBase);
    EXPECT_EQ(other.AllocationBase, testcommon::ModuleBaseOf(library));
    EXPECT_EQ(VirtualQuery(&info, &info, 3), 0u); // buffer too small
}

TEST(Win32StubSync, CriticalSectionIsRecursiveAndExcludesOthers)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EnterCriticalSection(&section); // the owner may enter again
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);

    long long plain = 0;
    LONG volatile counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
            {
                EnterCriticalSection(&section);
                ++plain;
                LeaveCriticalSection(&section);
                InterlockedIncrement(&counter);
                InterlockedIncrement(&counter);
                InterlockedDecrement(&counter);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(plain, 80000);
    EXPECT_EQ(counter, 80000);
    EXPECT_EQ(InterlockedExchange(&counter, 5), 80000);
    EXPECT_EQ(counter, 5);
    DeleteCriticalSection(&section);
}

} // namespace
