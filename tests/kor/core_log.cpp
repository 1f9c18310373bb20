// Log channels, target holders and ULogMessage, observed as the exact pieces
// that reach recording targets.
#include "CoreRecordingTarget.h"

#include "kor/CoreServices/Implementations/UCoreServices_ANSI.h"
#include "kor/CoreServices/Implementations/UCoreServices_Windows.h"
#include "kor/CoreServices/Interfaces/ULogMessage.h"

#include <gtest/gtest.h>

#include <memory>

using Pieces = std::vector<std::string>;

namespace {

// Uninstalls every holder target, so tests do not see each other's targets.
class CoreLog : public ::testing::Test
{
protected:
    // The holders are shared by all core services objects, so a target left by another test would
    // still receive text here.
    void SetUp() override { ClearHolders(); }
    // Targets are local variables of the test bodies. Clearing the holders afterwards keeps them
    // from pointing at targets that no longer exist.
    void TearDown() override { ClearHolders(); }
    void ClearHolders()
    {
        for (int level = 0; level < 8; ++level)
            m_services.SetLogTarget(level, nullptr);
    }
    // Each test gets a new object, so its channels start without targets. Only the holders behind
    // them outlive a test.
    kor::UCoreServices_ANSI m_services;
};

} // namespace

TEST_F(CoreLog, PrefixedChannelIndentsContinuationLines)
{
    RecordingTarget target;
    m_services.GetLog(2).AddTarget(&target);
    {
        // The message is finished when the object is destroyed, so each one gets a scope of its
        // own and the pieces are compared after it.
        kor::ULogMessage message(m_services.GetLog(2), "a\r\nb");
    }
    // The prefix is nine characters wide and so is the indent, which puts "b" exactly under "a".
    // The closing line break comes from the message, not from the text.
    EXPECT_EQ(target.m_pieces, (Pieces{ "<B>", "DEBUG:   ", "a\r\n", "         ", "b", "\r\n", "<E>" }));

    target.m_pieces.clear();
    m_services.GetLog(7).AddTarget(&target);
    {
        kor::ULogMessage message(m_services.GetLog(7), "text\r\n");
    }
    // A line break at the end of the text opens another line: it gets the indent and an empty
    // piece, then the message's own line break.
    EXPECT_EQ(target.m_pieces, (Pieces{ "<B>", "WARNING: ", "text\r\n", "         ", "", "\r\n", "<E>" }));
}

TEST_F(CoreLog, PlainAndDiscardingChannels)
{
    RecordingTarget plain, discard;
    m_services.GetLog(3).AddTarget(&plain);
    m_services.GetLog(0).AddTarget(&discard);
    {
        kor::ULogMessage message(m_services.GetLog(3), "one\r\ntwo");
    }
    {
        kor::ULogMessage message(m_services.GetLog(0), "dropped");
    }
    // Without a prefix the text is not split at its inner line break but arrives as one piece.
    EXPECT_EQ(plain.m_pieces, (Pieces{ "<B>", "one\r\ntwo", "\r\n", "<E>" }));
    // Channel 0 still opens and closes the message on its targets, only the text between is
    // dropped.
    EXPECT_EQ(discard.m_pieces, (Pieces{ "<B>", "<E>" }));
    // Levels outside 0 to 7 fall back to the discarding channel, so a wrong level loses the text
    // instead of failing.
    EXPECT_EQ(&m_services.GetLog(-1), &m_services.GetLog(0));
    EXPECT_EQ(&m_services.GetLog(8), &m_services.GetLog(0));
}

TEST_F(CoreLog, InitWiresChannelsToHolders)
{
    RecordingTarget t2, t3, t5, t7, t4;
    // Before Init nothing is connected: messages are formatted and dropped.
    m_services.SetLogTarget(7, &t7);
    {
        kor::ULogMessage message(m_services.GetLog(7), "early");
    }
    EXPECT_TRUE(t7.m_pieces.empty());

    // Init connects the channels to the holders. The holders can be filled before or after it, as
    // t7 and the others show, because a channel points at the holder and not at the target inside.
    ASSERT_TRUE(m_services.Init(4096));
    m_services.SetLogTarget(2, &t2);
    m_services.SetLogTarget(3, &t3);
    m_services.SetLogTarget(5, &t5);
    m_services.SetLogTarget(4, &t4);
    {
        kor::ULogMessage message(m_services.GetLog(7), "X");
    }
    // The prefix is added by the channel, before the text is handed on, so both holders receive
    // the same formatted pieces.
    const Pieces warning{ "<B>", "WARNING: ", "X", "\r\n", "<E>" };
    EXPECT_EQ(t7.m_pieces, warning);
    EXPECT_EQ(t4.m_pieces, warning);
    EXPECT_TRUE(t3.m_pieces.empty());

    const struct
    {
        int level;
        // The expected texts stand in the order three, two, five, four, not by number. An empty
        // string means that nothing may arrive at that holder. Level 4 for instance reaches
        // holders 3 and 4, level 6 only holder 3.
        std::string three, two, five, four;
    } routes[] = {
        { 1, "", "", "", "" },           { 2, "", "DEBUG:   m\r\n", "", "" }, { 3, "m\r\n", "", "", "" },
        { 4, "m\r\n", "", "", "m\r\n" }, { 5, "", "", "m\r\n", "" },          { 6, "m\r\n", "", "", "" },
        { 0, "", "", "", "" },
    };
    for (const auto& route : routes)
    {
        // Emptied before each route, so that a text seen below can only come from the current
        // level.
        t2.m_pieces.clear();
        t3.m_pieces.clear();
        t4.m_pieces.clear();
        t5.m_pieces.clear();
        {
            kor::ULogMessage message(m_services.GetLog(route.level), "m");
        }
        EXPECT_EQ(t3.Text(), route.three) << route.level;
        EXPECT_EQ(t2.Text(), route.two) << route.level;
        EXPECT_EQ(t5.Text(), route.five) << route.level;
        EXPECT_EQ(t4.Text(), route.four) << route.level;
    }

    // The channels' lists name the holders in the documented order.
    kor::ULogChannel& seven = m_services.GetLog(7);
    ASSERT_EQ(seven.GetTargetNum(), 3);
    EXPECT_EQ(seven.GetTarget(0), &m_services.GetLogTarget(1));
    EXPECT_EQ(seven.GetTarget(1), &m_services.GetLogTarget(7));
    EXPECT_EQ(seven.GetTarget(2), &m_services.GetLogTarget(4));
    EXPECT_EQ(m_services.GetLog(0).GetTargetNum(), 0);

    // A second Init adds every connection again, up to four per channel.
    m_services.Init(4096);
    // Channel 1 goes from one connection to two. Channel 7 would go from three to six, but only
    // the first of the new ones finds a free place, so holder 1 stands again at index 3.
    EXPECT_EQ(m_services.GetLog(1).GetTargetNum(), 2);
    EXPECT_EQ(m_services.GetLog(4).GetTargetNum(), 4);
    EXPECT_EQ(m_services.GetLog(7).GetTargetNum(), 4);
    EXPECT_EQ(m_services.GetLog(7).GetTarget(3), &m_services.GetLogTarget(1));
}

TEST_F(CoreLog, HoldersAreSharedAndLevelsOutOfRangeFallBack)
{
    RecordingTarget t;
    // Setting a target at a wrong level is refused, it does not fall back to holder 0 as
    // GetLogTarget does. The loop below proves it: every holder still reports an empty previous
    // target.
    EXPECT_EQ(m_services.SetLogTarget(9, &t), nullptr);
    EXPECT_EQ(m_services.SetLogTarget(-1, &t), nullptr);
    for (int level = 0; level < 8; ++level)
        EXPECT_EQ(m_services.SetLogTarget(level, nullptr), nullptr) << level;
    EXPECT_EQ(m_services.SetLogTarget(7, &t), nullptr);
    // The return value is the target that was installed before, which lets a caller put it back
    // later.
    EXPECT_EQ(m_services.SetLogTarget(7, nullptr), &t);
    EXPECT_EQ(&m_services.GetLogTarget(9), &m_services.GetLogTarget(0));
    EXPECT_EQ(&m_services.GetLogTarget(-3), &m_services.GetLogTarget(0));

    // Another core services object sees the same holders.
    kor::UCoreServices_ANSI other;
    EXPECT_EQ(&other.GetLogTarget(5), &m_services.GetLogTarget(5));
    m_services.SetLogTarget(5, &t);
    // Written through one object's holder, received by the target that was installed through the
    // other.
    other.GetLogTarget(5).Begin();
    other.GetLogTarget(5).Write("z");
    other.GetLogTarget(5).End();
    EXPECT_EQ(t.m_pieces, (Pieces{ "<B>", "z", "<E>" }));
}

TEST_F(CoreLog, AddAndRemoveTargets)
{
    kor::ULogChannel channel;
    RecordingTarget a, b, c, d, e;
    // AddTarget returns the index of the new entry, or -1 once the four places are taken.
    EXPECT_EQ(channel.AddTarget(&a), 0);
    EXPECT_EQ(channel.AddTarget(&b), 1);
    EXPECT_EQ(channel.AddTarget(&c), 2);
    EXPECT_EQ(channel.AddTarget(&d), 3);
    EXPECT_EQ(channel.AddTarget(&e), -1);
    EXPECT_EQ(channel.GetTargetNum(), 4);

    EXPECT_EQ(channel.RemoveTarget(&e), nullptr);
    // Removing closes the gap: a, b, c, d becomes a, c, d with the order kept, so indexes after
    // the removed entry move down by one.
    EXPECT_EQ(channel.RemoveTarget(&b), &b);
    ASSERT_EQ(channel.GetTargetNum(), 3);
    EXPECT_EQ(channel.GetTarget(0), &a);
    EXPECT_EQ(channel.GetTarget(1), &c);
    EXPECT_EQ(channel.GetTarget(2), &d);
    EXPECT_EQ(channel.RemoveTargetAt(3), nullptr);
    // The index is unsigned, so this is what a -1 turns into. It is refused like any other index
    // past the end.
    EXPECT_EQ(channel.RemoveTargetAt(0xffffffffu), nullptr);
    EXPECT_EQ(channel.RemoveTargetAt(0), &a);
    EXPECT_EQ(channel.GetTarget(0), &c);
    EXPECT_EQ(channel.GetTarget(1), &d);
    EXPECT_EQ(channel.GetTarget(2), nullptr);

    // Channels feed channels; the base channel adds nothing to the text.
    kor::ULogChannel outer;
    // A channel can itself be a target. By now the inner one holds c and d, so the text passes
    // through two channels before it reaches c.
    outer.AddTarget(&channel);
    outer.Begin();
    outer.Write("piece");
    outer.End();
    EXPECT_EQ(c.m_pieces, (Pieces{ "<B>", "piece", "<E>" }));
    EXPECT_FALSE(outer.IsMessageOpen());
}

TEST_F(CoreLog, ChannelClosesAnOpenMessageWhenDestroyed)
{
    RecordingTarget t;
    {
        // The channel is declared after the target and in an inner scope, so the target still
        // exists when the destructor sends the missing End.
        kor::ULogChannel channel;
        channel.AddTarget(&t);
        channel.Begin();
        EXPECT_TRUE(channel.IsMessageOpen());
    }
    EXPECT_EQ(t.m_pieces, (Pieces{ "<B>", "<E>" }));
}

TEST_F(CoreLog, MessageAppendsNumbersAndTexts)
{
    RecordingTarget t;
    m_services.GetLog(1).AddTarget(&t);
    {
        kor::ULogMessage message(m_services.GetLog(1), "Can't handle file \"");
        // The values go beyond the narrower types on purpose: 4000000000 would turn negative as a
        // signed 32-bit number, and 18446744073709551615 is the largest unsigned 64-bit one.
        // Doubles get four decimals; an empty string and a null text add nothing.
        message << kor::UString("a.png") << "\" " << -12 << " " << 4000000000u << " " << (__int64)-9000000000ll << " "
                << (unsigned __int64)18446744073709551615ull << " " << 2.5 << " " << kor::UString()
                << (const char*)nullptr << 1.0 / 3.0;
    }
    EXPECT_EQ(
        t.m_pieces,
        (Pieces{ "<B>", "Can't handle file \"a.png\" -12 4000000000 -9000000000 18446744073709551615 2.5000 0.3333",
                 "\r\n", "<E>" }));
}

TEST_F(CoreLog, InstantiationNames)
{
    // The name is compared character by character, including "class " before each argument and no
    // space after the commas.
    EXPECT_STREQ(
        kor::UCoreServices_ANSI::ClassName(),
        "kor::UCoreServices<class kor::UMemoryAllocator_ANSI,class kor::UMemoryPool,class kor::UFileSystem_ANSI>");
    EXPECT_STREQ(kor::platform_windows::UCoreServices_Windows::ClassName(),
                 "kor::UCoreServices<class kor::platform_windows::UMemoryAllocator_Windows,class kor::UMemoryPool,"
                 "class kor::platform_windows::UFileSystem_Windows>");
}

TEST_F(CoreLog, CreatedPoolsAndObjects)
{
    // The caller owns the created pool, which is separate from the services object's own. The
    // block is given back before the pool is destroyed.
    std::unique_ptr<kor::IMemoryPool> pool(m_services.CreateMemoryPool(100));
    ASSERT_TRUE(pool);
    EXPECT_NE(pool.get(), &m_services.GetMemoryPool());
    void* block = pool->Allocate(16, "test");
    EXPECT_TRUE(block);
    pool->Release(block, "test");

    std::unique_ptr<kor::ICoreServices> created(kor::CreateCoreServices_Default(4096));
    ASSERT_TRUE(created);
    // The factory returns an object that is already initialised: three targets on channel 7, where
    // a merely constructed one has none.
    EXPECT_EQ(created->GetLog(7).GetTargetNum(), 3);
    EXPECT_EQ(&created->GetLogTarget(3), &m_services.GetLogTarget(3));
    EXPECT_EQ(kor::g_createCoreServices, &kor::CreateCoreServices_Default);
}

TEST_F(CoreLog, AccessorStartsWithTheDefaultObjectAndCanBeReplaced)
{
    kor::ICoreServices& first = kor::g_getCoreServices();
    EXPECT_EQ(&first, &kor::g_getCoreServices());
    // The default object is never initialised: its channels have no targets.
    EXPECT_EQ(first.GetLog(7).GetTargetNum(), 0);

    // A lambda can only become a plain function pointer if it captures nothing, so it reaches the
    // fixture's object through this static variable.
    static kor::ICoreServices* s_replacement = nullptr;
    s_replacement = &m_services;
    kor::CoreServicesAccessor previous =
        kor::SetCoreServicesAccessor([]() -> kor::ICoreServices& { return *s_replacement; });
    EXPECT_EQ(previous, &kor::GetDefaultCoreServices);
    EXPECT_EQ(&kor::g_getCoreServices(), &m_services);
    // The default accessor has to be put back, because the fixture's object is destroyed after the
    // test while the accessor remains. The call returns the lambda that it replaces.
    EXPECT_NE(kor::SetCoreServicesAccessor(previous), previous);
    EXPECT_EQ(&kor::g_getCoreServices(), &first);
}
