// Host services of the SDK stand-in: the system log behind GetCOREInterface, notifications,
// custom controls, the host heap, the table, class descriptor defaults, ProcessImageIOError.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostsdk_host.h"
#include "max.h"

namespace {

// Drives the host's service calls as a plug-in would and then reads their effects back through the
// hostsdk inspection functions. The log, the registrations, the call counters and the injected
// failures outlive a single test, so the fixture resets them before and after each one, and the
// tests can expect absolute counts such as zero or three. Notification callbacks are plain
// functions that report through g_calls, which a test must point at its own vector before it
// broadcasts. The heap checks compare against a starting count instead, and the table test needs
// no host state.
class HostSdkServices : public ::testing::Test
{
protected:
    void SetUp() override { hostsdk::ResetHostState(); }
    void TearDown() override { hostsdk::ResetHostState(); }
};

TEST_F(HostSdkServices, LogKeepsTypeDialogTitleAndFormattedText)
{
    LogSys* log = GetCOREInterface()->Log();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(GetCOREInterface(), GetCOREInterface());
    // The percent signs sit in the argument, not in the format. Used as a format, the same text
    // would make the log look for an integer that was never passed.
    log->LogEntry(SYSLOG_WARN, NO_DIALOG, nullptr, "%s", "100% sure %d");
    log->LogEntry(SYSLOG_ERROR, DISPLAY_DIALOG, "Title", "%d of %s", 3, "four");
    log->LogEntry(SYSLOG_INFO, NO_DIALOG, nullptr, "%s", "");
    ASSERT_EQ(hostsdk::LogCount(), 3);
    // The records are read through references into the log, so these checks have to come before
    // ClearLog. The null title of this entry reads back as an empty string.
    const hostsdk::LogRecord& a = hostsdk::LogAt(0);
    EXPECT_EQ(a.type, SYSLOG_WARN);
    EXPECT_FALSE(a.dialog);
    EXPECT_EQ(a.title, "");
    EXPECT_EQ(a.text, "100% sure %d") << "passed as data, the text stays verbatim";
    const hostsdk::LogRecord& b = hostsdk::LogAt(1);
    EXPECT_EQ(b.type, SYSLOG_ERROR);
    EXPECT_TRUE(b.dialog);
    EXPECT_EQ(b.title, "Title");
    EXPECT_EQ(b.text, "3 of four");
    EXPECT_EQ(hostsdk::LogAt(2).text, "");
    EXPECT_STREQ(hostsdk::LogTypeName(SYSLOG_ERROR), "error");
    EXPECT_STREQ(hostsdk::LogTypeName(SYSLOG_WARN), "warning");
    EXPECT_STREQ(hostsdk::LogTypeName(SYSLOG_INFO), "info");
    EXPECT_EQ(SYSLOG_ERROR, 1u);
    EXPECT_EQ(SYSLOG_WARN, 2u);
    EXPECT_EQ(SYSLOG_INFO, 4u);
    hostsdk::ClearLog();
    EXPECT_EQ(hostsdk::LogCount(), 0);
}

TEST_F(HostSdkServices, LogObserverSeesEveryEntryAsItIsMade)
{
    std::vector<std::string> seen;
    // A lambda without captures converts to the plain function pointer needed here; the vector
    // travels through the user pointer instead.
    hostsdk::SetLogObserver(
        [](const hostsdk::LogRecord& r, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(std::string(hostsdk::LogTypeName(r.type)) + ":" +
                                                                    r.text);
        },
        &seen);
    GetCOREInterface()->Log()->LogEntry(SYSLOG_INFO, NO_DIALOG, nullptr, "%s", "one");
    GetCOREInterface()->Log()->LogEntry(SYSLOG_WARN, NO_DIALOG, nullptr, "%s", "two");
    // The observer holds the address of a local vector, so it is removed before that vector goes
    // away. The third entry shows that removal takes effect at once.
    hostsdk::SetLogObserver(nullptr, nullptr);
    GetCOREInterface()->Log()->LogEntry(SYSLOG_INFO, NO_DIALOG, nullptr, "%s", "three");
    EXPECT_EQ(seen, (std::vector<std::string>{ "info:one", "warning:two" }));
}

// Points at a local vector of the running test, since a callback receives nothing but its param
// and the notification. It is stale once that test returns, so a test that broadcasts to Record
// sets it anew.
std::vector<std::string>* g_calls;

// Writes the label, the code and a "+" if the broadcast carried data: label "a" with code 73 and a
// data pointer gives "a:73+". The param must be a null-terminated string.
void Record(void* param, NotifyInfo* info)
{
    g_calls->push_back(std::string(static_cast<const char*>(param)) + ":" + std::to_string(info->intcode) +
                       (info->callParam ? "+" : ""));
}

// Records first, then removes its own registration by the same function, param and code it was
// registered with. This changes the list while the broadcast is still going through it.
void SelfRemoving(void* param, NotifyInfo* info)
{
    Record(param, info);
    UnRegisterNotification(SelfRemoving, param, info->intcode);
}

TEST_F(HostSdkServices, BroadcastCallsRegistrationsOfTheCodeInOrder)
{
    std::vector<std::string> calls;
    g_calls = &calls;
    EXPECT_EQ(NOTIFY_SYSTEM_SHUTDOWN, 73);
    // Arrays rather than literals, because the param is a non-const void pointer.
    char a[] = "a", b[] = "b", c[] = "c";
    EXPECT_TRUE(RegisterNotification(Record, a, NOTIFY_SYSTEM_SHUTDOWN));
    EXPECT_TRUE(RegisterNotification(Record, b, 5));
    EXPECT_TRUE(RegisterNotification(SelfRemoving, c, NOTIFY_SYSTEM_SHUTDOWN));
    EXPECT_TRUE(RegisterNotification(Record, a, NOTIFY_SYSTEM_SHUTDOWN)) << "again: still one registration";
    // The two are Record with "a" and SelfRemoving with "c"; "b" is registered under code 5 and
    // does not count here.
    EXPECT_EQ(hostsdk::RegisteredNotificationCount(NOTIFY_SYSTEM_SHUTDOWN), 2);
    int data = 0;
    // The first broadcast reaches a and c with data, and c removes itself during it. The second
    // carries no data and reaches a alone, which gives "a:73+", "c:73+", "a:73".
    BroadcastNotification(NOTIFY_SYSTEM_SHUTDOWN, &data);
    BroadcastNotification(NOTIFY_SYSTEM_SHUTDOWN);
    EXPECT_EQ(calls, (std::vector<std::string>{ "a:73+", "c:73+", "a:73" }));
    EXPECT_TRUE(UnRegisterNotification(Record, a, NOTIFY_SYSTEM_SHUTDOWN));
    EXPECT_FALSE(UnRegisterNotification(Record, a, NOTIFY_SYSTEM_SHUTDOWN)) << "gone";
    EXPECT_FALSE(UnRegisterNotification(Record, b, NOTIFY_SYSTEM_SHUTDOWN)) << "other code";
    calls.clear();
    BroadcastNotification(NOTIFY_SYSTEM_SHUTDOWN);
    EXPECT_TRUE(calls.empty());
    // Without a code the count covers all codes; what is left is "b" under code 5, which the
    // fixture clears afterwards.
    EXPECT_EQ(hostsdk::RegisteredNotificationCount(), 1);
}

// Finds the other registration by its param, so both must be registered with the same pointer.
void RemovesTheOther(void* param, NotifyInfo*)
{
    UnRegisterNotification(Record, param, NOTIFY_SYSTEM_SHUTDOWN);
}

TEST_F(HostSdkServices, ARegistrationRemovedDuringTheBroadcastIsNotCalled)
{
    std::vector<std::string> calls;
    g_calls = &calls;
    char a[] = "a";
    // The remover has to be registered first. Calls go in order of registration, so the other way
    // round Record would already have run before it was removed.
    RegisterNotification(RemovesTheOther, a, NOTIFY_SYSTEM_SHUTDOWN);
    RegisterNotification(Record, a, NOTIFY_SYSTEM_SHUTDOWN);
    BroadcastNotification(NOTIFY_SYSTEM_SHUTDOWN);
    EXPECT_TRUE(calls.empty());
}

TEST_F(HostSdkServices, RefusedRegistrationAnswersZero)
{
    hostsdk::SetRefuseNotificationRegistration(true);
    EXPECT_EQ(RegisterNotification(Record, nullptr, NOTIFY_SYSTEM_SHUTDOWN), 0);
    EXPECT_EQ(hostsdk::RegisteredNotificationCount(), 0);
    // Refusal is switched off again so that the next zero comes from the null callback and not
    // from the switch.
    hostsdk::SetRefuseNotificationRegistration(false);
    EXPECT_EQ(RegisterNotification(nullptr, nullptr, NOTIFY_SYSTEM_SHUTDOWN), 0);
}

TEST_F(HostSdkServices, InitCustomControlsIsCounted)
{
    int module = 0;
    EXPECT_EQ(hostsdk::InitCustomControlsCalls(), 0);
    EXPECT_NE(InitCustomControls(&module), 0);
    EXPECT_EQ(hostsdk::InitCustomControlsCalls(), 1);
    EXPECT_EQ(hostsdk::LastCustomControlsModule(), &module);
}

// Takes its allocation from the host heap through the base class and counts constructor runs, so a
// test can tell whether a failed allocation still reached the constructor.
struct Counted : MaxHeapOperators
{
    static int constructed;
    Counted() { ++constructed; }
    virtual ~Counted() = default;
};
int Counted::constructed = 0;

TEST_F(HostSdkServices, HostHeapCountsObjectsAndFailsWithNull)
{
    long live = hostsdk::LiveHeapObjects();
    Counted* c = new Counted;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(hostsdk::LiveHeapObjects(), live + 1);
    delete c;
    EXPECT_EQ(hostsdk::LiveHeapObjects(), live);
    // The first object has already raised the counter to 1, so it starts again before the failing
    // allocation.
    Counted::constructed = 0;
    hostsdk::FailHeapAllocations(1);
    // A new expression skips the constructor and yields null only if its operator new is declared
    // non-throwing. Otherwise the constructor would run on a null pointer.
    Counted* failed = new Counted;
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(Counted::constructed, 0) << "no constructor on a null allocation";
    EXPECT_EQ(hostsdk::LiveHeapObjects(), live);
}

TEST_F(HostSdkServices, ImageIOErrorIsLoggedAndItsCodeReturned)
{
    BitmapInfo bi("/some/out.jng");
    EXPECT_EQ(ProcessImageIOError(&bi, BMMRES_INTERNALERROR), BMMRES_INTERNALERROR);
    EXPECT_EQ(BMMRES_INTERNALERROR, 12);
    // A null bitmap info is accepted: the code still comes back and is logged, and the message
    // leaves out the part with the file name.
    EXPECT_EQ(ProcessImageIOError(nullptr, BMMRES_IOERROR), BMMRES_IOERROR);
    EXPECT_EQ(hostsdk::ImageIOErrorCalls(), 2);
    EXPECT_EQ(hostsdk::LastImageIOError(), BMMRES_IOERROR);
    ASSERT_EQ(hostsdk::LogCount(), 2);
    EXPECT_EQ(hostsdk::LogAt(0).type, SYSLOG_ERROR);
    EXPECT_EQ(hostsdk::LogAt(0).text, "Image I/O error 12 (Internal error) on \"/some/out.jng\"");
    EXPECT_EQ(hostsdk::LogAt(1).text, "Image I/O error 5 (Input/output error)");
}

struct Fp : FPInterface
{
    explicit Fp(unsigned int a) : id(a, 1) {}
    Interface_ID GetID() override { return id; }
    Interface_ID id;
};

struct Desc : ClassDesc
{
    int IsPublic() override { return 1; }
    void* Create(int) override { return nullptr; }
    const MCHAR* ClassName() override { return "Desc"; }
    SClass_ID SuperClassID() override { return BMM_IO_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(1, 2); }
    const MCHAR* Category() override { return "Desc"; }
};

TEST_F(HostSdkServices, ClassDescriptorKeepsAndCopiesItsInterfaces)
{
    // These live on the stack while the descriptor and its copy keep pointers to them, so neither
    // descriptor may delete its interfaces.
    Fp one(1), two(2);
    Desc d;
    // Four calls leave two entries: the repeated pointer and the null are ignored.
    d.AddInterface(&one);
    d.AddInterface(&one);
    d.AddInterface(nullptr);
    d.AddInterface(&two);
    EXPECT_EQ(d.NumInterfaces(), 2);
    EXPECT_EQ(d.GetInterface(Interface_ID(2, 1)), &two);
    EXPECT_EQ(d.GetInterface(Interface_ID(3, 1)), nullptr);
    Desc copy(d);
    d.AddInterface(new Fp(3)); // not seen by the copy
    // Entries 0 and 1 are one and two, so the new interface is at index 2. The test allocated it
    // and deletes it; d still lists the pointer, so that entry must not be used again.
    delete d.GetInterfaceAt(2);
    EXPECT_EQ(copy.NumInterfaces(), 2);
    EXPECT_EQ(copy.GetInterfaceAt(1), &two);
    EXPECT_EQ(copy.GetInterfaceAt(2), nullptr);
    EXPECT_EQ(copy.GetRsrcString(1), nullptr);
    EXPECT_EQ(VERSION_3DSMAX, 589829376u);
    EXPECT_EQ(BMM_IO_CLASS_ID, 0xB30u);
    EXPECT_EQ(Class_ID(0x45E96F0A, 0x176B3DE8), Class_ID(0x45E96F0A, 0x176B3DE8));
    EXPECT_NE(Class_ID(1, 2), Class_ID(2, 1));
}

TEST_F(HostSdkServices, TableAppendsDeletesAndCopies)
{
    Tab<int> t;
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(t.Append(i), i);
    // Removes the values 10 to 14 and returns the remaining count, 95; the value 15 moves down to
    // index 10.
    EXPECT_EQ(t.Delete(10, 5), 95);
    EXPECT_EQ(t[10], 15);
    // Just five elements remain from index 90 on, so the count of 50 is cut to 5. A negative start
    // removes nothing.
    EXPECT_EQ(t.Delete(90, 50), 90);
    EXPECT_EQ(t.Delete(-1, 1), 90);
    Tab<int> u(t);
    // Changed after the copy was made: u still reads 0, so it has elements of its own, until the
    // assignment brings over 42.
    t[0] = 42;
    EXPECT_EQ(u.Count(), 90);
    EXPECT_EQ(u[0], 0);
    u = t;
    EXPECT_EQ(u[0], 42);
}

} // namespace
