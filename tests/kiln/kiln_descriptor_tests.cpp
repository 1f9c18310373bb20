// Module records, the lookup by unique ID, the class ID table and the class
// descriptors the exports hand to the host.
#include "KilnTestPlugin.h"

#include "kor/Utils/ErrorDescription.h"

#include "hostsdk_host.h"
#include "max.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace kiln;
using kiln::platform_3dsmax::g_3dsmaxClassIDs;

namespace {

// Checks the module list and the class descriptors that are built from it. Tests that need the
// registered modules call Export_LibNumberClasses first, because that call runs the start-up which
// fills the list; the test of the empty list runs in a new process instead. Descriptors are
// fetched by index, and their answers and the objects they create are compared with the record
// behind them. Errors arrive as kor::ErrorDescription and their texts are compared in full, while
// the host's heap counter shows whether created objects are released.
ClassDesc* Descriptor(int i)
{
    return platform_3dsmax::Export_LibClassDesc(i);
}

// Returns the text of a raised kor::ErrorDescription; any other exception passes through to the
// test. If nothing is raised, the fixed text at the end matches none of the expected messages, so
// a missing error fails the comparison and is visible in the output.
std::string RaisedMessage(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const kor::ErrorDescription& e)
    {
        return e.GetMessage();
    }
    return "(nothing raised)";
}

} // namespace

// 3ds Max identifies a plug-in class by this pair of numbers, so a changed entry would present the
// same module to the host as a different class.
TEST(KilnClassIDs, TableKeepsTheFamilysValues)
{
    struct Row
    {
        int id;
        unsigned int a, b;
    };
    const Row rows[] = {
        { 0, 0x059E2283, 0x538C3AF8 },  { 1, 0x0E2211E1, 0x008D00FF },  { 9, 0x1D5E1C41, 0x47C60C99 },
        { 10, 0x45E96F0A, 0x176B3DE8 }, { 11, 0x1F681C8E, 0x0D5E5B19 }, { 14, 0x00AA6465, 0x05111026 },
        { 22, 0x514E70CE, 0x544636E4 }, { 30, 0x00A10827, 0x44541240 }, { 35, 0x77FC4DF3, 0x79890045 },
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ(g_3dsmaxClassIDs[r.id].PartA(), r.a) << "entry " << r.id;
        EXPECT_EQ(g_3dsmaxClassIDs[r.id].PartB(), r.b) << "entry " << r.id;
    }
    // The set drops repeated pairs. IDs 0 to 35 make 36 entries, so a size of 36 means that no two
    // of them share a class ID.
    std::set<std::pair<unsigned int, unsigned int>> distinct;
    for (const Class_ID& id : g_3dsmaxClassIDs)
        distinct.insert({ id.PartA(), id.PartB() });
    EXPECT_EQ(distinct.size(), 36u);
}

TEST(KilnModuleList, AppendKeepsOrderAndRemoveLastEmpties)
{
    ModuleInfoList list;
    // Removing from an empty list is allowed and answers false.
    EXPECT_FALSE(list.RemoveLast());
    {
        ModuleInfoBase a("a", 1, MODULE_TYPE_UTILITY, nullptr, nullptr);
        ModuleInfoBase b("b", 2, MODULE_TYPE_IMAGE_READER, nullptr, nullptr);
        list.Append(a);
        list.Append(b);
    } // the list keeps its own copies
    ASSERT_EQ(list.Num(), 2);
    EXPECT_STREQ(list.First()->m_info.m_name.GetText(), "a");
    EXPECT_STREQ(list.First()->m_next->m_info.m_name.GetText(), "b");
    // The backward link matters because RemoveLast has to make the previous node the last one, as
    // the check after the first removal shows.
    EXPECT_EQ(list.Last()->m_previous, list.First());
    EXPECT_TRUE(list.RemoveLast());
    EXPECT_STREQ(list.Last()->m_info.m_name.GetText(), "a");
    EXPECT_TRUE(list.RemoveLast());
    EXPECT_FALSE(list.RemoveLast());
    EXPECT_EQ(list.Num(), 0);
    EXPECT_EQ(list.First(), nullptr);
}

TEST(KilnModuleList, LookupOnEmptyListRaisesTheJoinedMessage)
{
    // Before start-up the record is empty.
    kilntest::ExpectInFreshProcess([] {
        // The body answers an empty text on success, so a wrong message is passed back as the
        // reason for the failure. The expected text has no space after the number.
        std::string m = RaisedMessage([] { ModuleInfoBase::GetModuleInfoBaseFor(10); });
        return m == "Error - module with ID 10doesn't exist." ? std::string() : "got: " + m;
    });
}

TEST(KilnModuleList, LookupReturnsTheFirstRecordWithTheID)
{
    platform_3dsmax::Export_LibNumberClasses();
    // Two records carry ID 10, the reader at index 0 and the duplicate at index 5; the lookup
    // stops at the first.
    EXPECT_STREQ(ModuleInfoBase::GetModuleInfoBaseFor(10).m_name.GetText(), "TestReader");
    EXPECT_STREQ(ModuleInfoBase::GetModuleInfoBaseFor(-1).m_name.GetText(), "NegativeID");
    EXPECT_EQ(RaisedMessage([] { ModuleInfoBase::GetModuleInfoBaseFor(7); }), "Error - module with ID 7doesn't exist.");
    // The message prints the ID as an unsigned 32-bit number, so -2 appears as 4294967296 - 2 =
    // 4294967294.
    EXPECT_EQ(RaisedMessage([] { ModuleInfoBase::GetModuleInfoBaseFor(-2); }),
              "Error - module with ID 4294967294doesn't exist.");
}

TEST(KilnDescriptor, AnswersFromItsRecord)
{
    // This call also runs the start-up, and the count must be right before the indexes below mean
    // anything.
    ASSERT_EQ(platform_3dsmax::Export_LibNumberClasses(), kilntest::MODULE_COUNT);
    ClassDesc* reader = Descriptor(kilntest::MODULE_READER);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->ClassID(), Class_ID(0x45E96F0A, 0x176B3DE8));
    EXPECT_EQ(reader->SuperClassID(), 0xB30u);
    EXPECT_STREQ(reader->ClassName(), "TestReader");
    EXPECT_STREQ(reader->Category(), "TestReader");
    EXPECT_EQ(reader->IsPublic(), 1);

    ClassDesc* writer = Descriptor(kilntest::MODULE_WRITER);
    EXPECT_EQ(writer->ClassID(), g_3dsmaxClassIDs[35]);
    EXPECT_EQ(writer->SuperClassID(), 0xB30u);
    // The duplicate shares its ID with the reader but has another super class. Its descriptor
    // therefore has to use its own record and not look one up by ID, which would find the reader.
    EXPECT_EQ(Descriptor(kilntest::MODULE_DUPLICATE)->SuperClassID(), 0x1020u);
    // One past the end and a negative index both answer null instead of raising.
    EXPECT_EQ(Descriptor(kilntest::MODULE_COUNT), nullptr);
    EXPECT_EQ(Descriptor(-1), nullptr);
}

TEST(KilnDescriptor, OutOfTableIDsAndUnknownKindsRaise)
{
    platform_3dsmax::Export_LibNumberClasses();
    const std::string idFailure = "'assure' failed: m_module->m_uniqueID < ARRAY_COUNT(g_3dsmaxClassIDs)";
    EXPECT_EQ(RaisedMessage([] { Descriptor(kilntest::MODULE_ID_36)->ClassID(); }), idFailure);
    // -1 fails the same upper-bound check as 36, because the unsigned comparison turns it into a
    // very large number.
    EXPECT_EQ(RaisedMessage([] { Descriptor(kilntest::MODULE_ID_MINUS_1)->ClassID(); }), idFailure);
    EXPECT_EQ(RaisedMessage([] { Descriptor(kilntest::MODULE_TYPE_5)->SuperClassID(); }), "'assure' failed: false");
    // RaisedMessage keeps just the message, so the call is repeated here to reach the history. The
    // line before has already required that it raises.
    try
    {
        Descriptor(kilntest::MODULE_TYPE_5)->SuperClassID();
    }
    catch (const kor::ErrorDescription& e)
    {
        EXPECT_STREQ(e.GetHistory(), "`anonymous-namespace'::GenericClassDescription::SuperClassID()");
    }
}

TEST(KilnDescriptor, CreateMakesDistinctObjectsWithOwnRecordCopies)
{
    platform_3dsmax::Export_LibNumberClasses();
    ClassDesc* desc = Descriptor(kilntest::MODULE_READER);
    const long heapBefore = hostsdk::LiveHeapObjects();
    // Create answers an untyped pointer, so this cast is right only if the descriptor hands out
    // the BitmapIO part of the object.
    auto* a = static_cast<BitmapIO*>(desc->Create(0));
    auto* b = static_cast<BitmapIO*>(desc->Create(1));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a, b);
    EXPECT_EQ(hostsdk::LiveHeapObjects(), heapBefore + 2); // on the host heap
    // The module part is another base of the same object; the dynamic cast finds it, or gives null
    // if the object has none.
    auto* ma = dynamic_cast<platform_3dsmax::HPluginModule*>(a);
    auto* mb = dynamic_cast<platform_3dsmax::HPluginModule*>(b);
    ASSERT_TRUE(ma && mb && ma->GetModuleInfo() && mb->GetModuleInfo());
    EXPECT_NE(ma->GetModuleInfo(), mb->GetModuleInfo());
    // The object's record must not be the registered one either, so an object never shares its
    // record with the list.
    EXPECT_NE(ma->GetModuleInfo(), &ModuleInfoBase::GetModuleInfoBaseFor(10));
    EXPECT_STREQ(ma->GetModuleInfo()->m_name.GetText(), "TestReader");
    platform_3dsmax::DestroyImageTranslator(a);
    platform_3dsmax::DestroyImageTranslator(b);
    platform_3dsmax::DestroyImageTranslator(nullptr);
    EXPECT_EQ(hostsdk::LiveHeapObjects(), heapBefore);
}

TEST(KilnDescriptor, CreateOnAFullHostHeapAnswersNull)
{
    platform_3dsmax::Export_LibNumberClasses();
    // The failure is armed after start-up, so that start-up cannot run into it, and switched off
    // at the end for the tests that follow.
    hostsdk::FailHeapAllocations(1);
    EXPECT_EQ(Descriptor(kilntest::MODULE_READER)->Create(0), nullptr);
    hostsdk::FailHeapAllocations(0);
}
