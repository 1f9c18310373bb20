// The plug-in's lazy start-up through its exports, the library description,
// the routing of log levels into the host's system log, and the teardown on
// the host's shutdown notification. Each scenario runs in a fresh process.
#include "TestPlatform.h"
#include "KilnTestPlugin.h"

#include "kor/CoreServices/Interfaces/ULogMessage.h"
#include "kor/Utils/ErrorDescription.h"

#include "hostsdk_host.h"
#include "max.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace kiln;
namespace p3 = kiln::platform_3dsmax;

namespace {

// Collects failed checks of a scenario that runs in a child process.
struct Checks
{
    // Failed checks are gathered as text, because a gtest failure raised in the child process
    // would not be counted by the parent. An empty text means the scenario passed.
    std::ostringstream problems;
    // Both types need == and stream output. C strings have to be wrapped in std::string by the
    // caller, since two char pointers would be compared by address.
    template <class A, class B>
    void Equal(const A& actual, const B& expected, const char* what)
    {
        if (!(actual == expected))
            problems << what << ": got " << actual << ", expected " << expected << "\n";
    }
    // Records the problem and returns, so the code after a failed check still runs and has to
    // guard its own accesses.
    void True(bool ok, const char* what)
    {
        if (!ok)
            problems << what << "\n";
    }
    std::string Result() const { return problems.str(); }
};

// The range check turns a missing entry into a text mismatch, so a short log does not lead to a
// LogAt call past its end.
std::string Entry(int i)
{
    return i < hostsdk::LogCount() ? hostsdk::LogAt(i).text : "(no entry)";
}

} // namespace

TEST(KilnStartup, FirstExportInitialisesOnceAndShutdownTearsDown)
{
    kilntest::ExpectInFreshProcess([] {
        Checks c;
        // This has to be the first export called: the checks below it show that it answers without
        // starting the plug-in, which could not be seen once another export had run.
        c.Equal(p3::Export_CanAutoDefer(), 0, "CanAutoDefer");
        c.Equal(hostsdk::InitCustomControlsCalls(), 0, "CanAutoDefer must not initialise");
        c.True(!p3::IsPluginInitialized(), "not initialised before the first export");
        // Saved before start-up replaces the accessor, to be compared with what the shutdown puts
        // back.
        kor::CoreServicesAccessor before = kor::g_getCoreServices;

        // The first export in this scenario that starts the plug-in, so the state checks that
        // follow all describe the effect of this one call.
        c.Equal(p3::Export_LibVersion(), 589829376u, "LibVersion");
        c.True(p3::IsPluginInitialized(), "initialised");
        c.Equal(hostsdk::InitCustomControlsCalls(), 1, "InitCustomControls calls");
        c.True(hostsdk::LastCustomControlsModule() != nullptr, "module handle passed");
        // VirtualQuery's allocation base of our code is the module the system loaded.
        c.True(hostsdk::LastCustomControlsModule() ==
                   testcommon::ModuleBaseOf(reinterpret_cast<const void*>(&p3::Export_LibVersion)),
               "module handle is the base of the module holding the plug-in's code");
        c.Equal(hostsdk::RegisteredNotificationCount(NOTIFY_SYSTEM_SHUTDOWN), 1, "shutdown callback");
        // The accessor is a function and g_pluginCoreServices is the object. Start-up has to make
        // the first return the second.
        kor::ICoreServices* services = g_pluginCoreServices;
        c.True(services && &kor::g_getCoreServices() == services, "plug-in core services current");

        // A repeated call must find the plug-in running. The same object address and an unchanged
        // call count show that nothing was built twice.
        c.Equal(p3::Export_LibVersion(), 589829376u, "second LibVersion");
        c.True(g_pluginCoreServices == services, "no second core services object");
        c.Equal(hostsdk::InitCustomControlsCalls(), 1, "no second initialisation");
        c.Equal(p3::Export_LibNumberClasses(), int(kilntest::MODULE_COUNT), "classes");
        // The fields that InitializePlugin fills are joined in the order author, description, URL,
        // note and version, with 1, 12 and "b" becoming "1.12b". The e-mail is left unset there
        // and adds neither text nor a blank.
        c.Equal(std::string(p3::Export_LibDescription()), std::string("Author Desc URL N2 1.12b"), "description");

        // The broadcast stands for the host closing down. The exports stay callable afterwards but
        // report an empty library: no classes, an empty description and a null descriptor.
        BroadcastNotification(NOTIFY_SYSTEM_SHUTDOWN);
        c.Equal(p3::Export_LibNumberClasses(), 0, "classes after shutdown");
        c.Equal(std::string(p3::Export_LibDescription()), std::string(""), "description after shutdown");
        c.True(p3::Export_LibClassDesc(0) == nullptr, "no descriptor after shutdown");
        c.Equal(hostsdk::RegisteredNotificationCount(NOTIFY_SYSTEM_SHUTDOWN), 0, "callback unregistered");
        c.True(kor::g_getCoreServices == before, "previous accessor restored");
        // Three exports have run since the shutdown, so a count still at 1 shows that none of them
        // brought the plug-in up again.
        c.Equal(hostsdk::InitCustomControlsCalls(), 1, "exports do not initialise again");
        // Shutdown puts the old accessor back but leaves the pointer to the plug-in's own object
        // as it was.
        c.True(g_pluginCoreServices == services, "core services kept until unload");
        return c.Result();
    });
}

TEST(KilnStartup, RefusedRegistrationLogsAnErrorAndFallsBack)
{
    kilntest::ExpectInFreshProcess([] {
        Checks c;
        kor::CoreServicesAccessor before = kor::g_getCoreServices;
        // Has to be set before the first export, because the callback is registered during that
        // call.
        hostsdk::SetRefuseNotificationRegistration(true);
        c.Equal(p3::Export_LibNumberClasses(), int(kilntest::MODULE_COUNT), "classes");
        c.True(p3::IsPluginInitialized(), "initialisation completes");
        c.Equal(hostsdk::LogCount(), 1, "log entries");
        // A failed Equal does not end the scenario, so entry 0 may be read only after the count
        // has been tested again.
        if (hostsdk::LogCount() >= 1)
        {
            c.Equal(hostsdk::LogAt(0).type, SYSLOG_ERROR, "entry type");
            c.Equal(hostsdk::LogAt(0).text, std::string("Couldn't register callback upon program shutdown."),
                    "entry text");
        }
        // Start-up counts as complete here although the plug-in's accessor is no longer installed:
        // with the callback refused, the earlier accessor is put back at once and not at shutdown.
        c.True(kor::g_getCoreServices == before, "default core services active again");
        return c.Result();
    });
}

TEST(KilnStartup, FailuresLeaveTheExportAndTheNextCallStartsAgain)
{
    kilntest::ExpectInFreshProcess([] {
        Checks c;
        // Kept so that the second attempt can get past the step that the first one fails at.
        kor::CoreServicesCreator creator = kor::g_createCoreServices;
        kor::g_createCoreServices = [](int) -> kor::ICoreServices* {
            return nullptr;
        };
        try
        {
            p3::Export_LibVersion();
            // Reached only when the export returns normally. True does not throw, so the handler
            // below cannot hide this failure.
            c.True(false, "no core services must raise");
        }
        catch (const kor::ErrorDescription& e)
        {
            c.Equal(std::string(e.GetMessage()), std::string("unable to create the os core service object"), "message");
            // The history names the operation that raised, which places the failure in the base
            // start-up, ahead of the plug-in's own InitializePlugin.
            c.Equal(std::string(e.GetHistory()), std::string("InitializePlugin_Base()"), "history");
        }
        c.True(!p3::IsPluginInitialized(), "still not initialised");
        // Without this the next attempt would stop at the same point and never reach the override
        // set below.
        kor::g_createCoreServices = creator;

        // The second failure comes later than the first: core services exist by now and the
        // plug-in's own function raises.
        kilntest::g_initializeOverride = [](PluginInfo&) {
            KOR_OPERATION("InitializePlugin");
            KOR_RAISE("plug-in refuses");
        };
        try
        {
            p3::Export_LibNumberClasses();
            c.True(false, "a raising InitializePlugin must leave the export");
        }
        catch (const kor::ErrorDescription& e)
        {
            c.Equal(std::string(e.GetMessage()), std::string("plug-in refuses"), "message");
        }
        c.True(!p3::IsPluginInitialized(), "still not initialised");

        // An empty function makes InitializePlugin fill in its usual data again, so the module
        // count below can match.
        kilntest::g_initializeOverride = nullptr;
        c.Equal(p3::Export_LibNumberClasses(), int(kilntest::MODULE_COUNT), "third call initialises");
        c.True(p3::IsPluginInitialized(), "initialised now");
        // The repeated start-up must not have saved its own accessor as the previous one.
        BroadcastNotification(NOTIFY_SYSTEM_SHUTDOWN);
        c.True(kor::g_getCoreServices == &kor::GetDefaultCoreServices, "default accessor back");
        return c.Result();
    });
}

TEST(KilnStartup, DescriptionLeavesNoDoubledBlanks)
{
    kilntest::ExpectInFreshProcess([] {
        // The override replaces the whole default fill, so the author, URL and note stay unset and
        // the major version stays 0.
        kilntest::g_initializeOverride = [](PluginInfo& info) {
            info.description = "JNG image loader";
            info.email = "e@example.invalid";
            info.version.minor = 8;
        };
        // Each blank comes with its field, so an empty author leaves only the
        // description's own leading blank.
        std::string d = p3::Export_LibDescription();
        return d == " JNG image loader e@example.invalid 0.8" ? std::string() : "got \"" + d + "\"";
    });
}

TEST(KilnLogSinks, EachMessageBecomesOneHostEntry)
{
    // This test runs in the main test process, where the plug-in may already be up. The export
    // starts it if needed, and clearing the log afterwards drops whatever start-up wrote.
    p3::Export_LibNumberClasses();
    hostsdk::ClearLog();
    kor::ICoreServices& core = kor::g_getCoreServices();
    {
        // Each message lives in its own block, so it is finished before the next one begins and
        // the host entries come in this order. The pieces streamed into one message must arrive as
        // a single entry.
        kor::ULogMessage m(core.GetLog(7), "Can't handle file \"");
        m << "a.jng"
          << "\" ...";
    }
    {
        // A line break inside a message is followed by nine blanks, the width of "DEBUG:   ", so
        // that the second line starts under the first.
        kor::ULogMessage m(core.GetLog(2), "a\r\nb");
    }
    {
        // The percent sign must come through unchanged, which shows that the text is not used as a
        // format string.
        kor::ULogMessage m(core.GetLog(3), "info 100%s");
    }
    {
        kor::ULogMessage m(core.GetLog(5), "bad");
    }
    {
        kor::ULogMessage m(core.GetLog(4), "four");
    } // reaches the holder of level 3
    {
        // No entry is expected for this level, which is why seven messages give six entries.
        kor::ULogMessage m(core.GetLog(1), "nowhere");
    }
    {
        // The indent follows a line break even when no text comes after it, so the entry ends in
        // nine blanks.
        kor::ULogMessage m(core.GetLog(7), "ends\r\n");
    }

    // Stops the test on a wrong count, because the loop below reads six entries by index.
    ASSERT_EQ(hostsdk::LogCount(), 6);
    struct Row
    {
        unsigned int type;
        const char* text;
    };
    // The rows follow the levels 7, 2, 3, 5, 4 and 7. Of these, 7 and 2 add a prefix while 3, 4
    // and 5 pass the text as it is.
    const Row rows[] = {
        { SYSLOG_WARN, "WARNING: Can't handle file \"a.jng\" ..." },
        { SYSLOG_INFO, "DEBUG:   a\r\n         b" },
        { SYSLOG_INFO, "info 100%s" },
        { SYSLOG_ERROR, "bad" },
        { SYSLOG_INFO, "four" },
        { SYSLOG_WARN, "WARNING: ends\r\n         " },
    };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(hostsdk::LogAt(i).type, rows[i].type) << i;
        EXPECT_EQ(Entry(i), rows[i].text) << i;
        EXPECT_FALSE(hostsdk::LogAt(i).dialog);
        EXPECT_EQ(hostsdk::LogAt(i).title, "");
    }
}
