// The module's replacement operators, seen from outside: a module built like
// the plug-in is loaded, and its allocations must land in its own core
// services pool (and only there), with the four location texts.
#include "kor/CoreServices/Implementations/UMemoryPool.h"

#include <gtest/gtest.h>

#include "TestPaths.h"
#include "TestPlatform.h"

#include <string>

namespace {

class CoreModuleOperators : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_module = testcommon::LoadModule(testcommon::BuildPath("KOR_TEST_MODULE_PATH"));
        ASSERT_NE(s_module, nullptr) << testcommon::LastLoadError();
    }

    template <class F>
    static F Function(const char* name)
    {
        void* symbol = testcommon::FindSymbol(s_module, name);
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<F>(symbol);
    }

    static kor::UMemoryPool::Statistics Statistics()
    {
        kor::UMemoryPool::Statistics s;
        Function<void (*)(kor::UMemoryPool::Statistics*)>("kor_test_statistics")(&s);
        return s;
    }

    static void* s_module;
};

void* CoreModuleOperators::s_module = nullptr;

} // namespace

TEST_F(CoreModuleOperators, OnlyTheTestFunctionsAreExported)
{
    // The module's operators stay inside it: looking them up through the
    // module finds the process's own.
    EXPECT_EQ(testcommon::FindSymbol(s_module, "_Znwm"), testcommon::FindProcessSymbol("_Znwm"));
    EXPECT_EQ(testcommon::FindSymbol(s_module, "_ZdlPv"), testcommon::FindProcessSymbol("_ZdlPv"));
    EXPECT_EQ(testcommon::FindSymbol(s_module, "_ZN3kor16g_getCoreServicesE"), nullptr);
}

TEST_F(CoreModuleOperators, AllocationsLandInTheModulePool)
{
    auto newBytes = Function<void* (*)(unsigned int)>("kor_test_new_bytes");
    auto deleteBytes = Function<void (*)(void*)>("kor_test_delete_bytes");
    const kor::UMemoryPool::Statistics before = Statistics();
    void* block = newBytes(1000);
    ASSERT_NE(block, nullptr);
    memset(block, 0x5a, 1000);
    const kor::UMemoryPool::Statistics during = Statistics();
    EXPECT_EQ(during.m_currentAllocations, before.m_currentAllocations + 1);
    EXPECT_EQ(during.m_cumulatedAllocations, before.m_cumulatedAllocations + 1);
    EXPECT_GE(during.m_bytesInUse, before.m_bytesInUse + 1000);
    EXPECT_GE(during.m_maximumSize, 1000u);
    deleteBytes(block);
    const kor::UMemoryPool::Statistics after = Statistics();
    EXPECT_EQ(after.m_currentAllocations, before.m_currentAllocations);
    EXPECT_EQ(after.m_bytesInUse, before.m_bytesInUse);

    // Containers inside the module go through the same operators.
    EXPECT_EQ(Function<int (*)()>("kor_test_containers")(), 9);
    const kor::UMemoryPool::Statistics containers = Statistics();
    EXPECT_GT(containers.m_cumulatedAllocations, after.m_cumulatedAllocations);
    EXPECT_EQ(containers.m_currentAllocations, before.m_currentAllocations);
}

TEST_F(CoreModuleOperators, ZeroSizeAndOversizedRequestsGiveNull)
{
    auto operatorNew = Function<void* (*)(unsigned long long)>("kor_test_operator_new");
    auto operatorDelete = Function<void (*)(void*)>("kor_test_operator_delete");
    const kor::UMemoryPool::Statistics before = Statistics();
    EXPECT_EQ(operatorNew(0), nullptr);
    const kor::UMemoryPool::Statistics zero = Statistics();
    EXPECT_EQ(zero.m_currentZeroSize, before.m_currentZeroSize + 1);
    EXPECT_GE(zero.m_maximumZeroSize, 1u);
    operatorDelete(nullptr);
    const kor::UMemoryPool::Statistics released = Statistics();
    EXPECT_EQ(released.m_currentZeroSize, before.m_currentZeroSize);
    EXPECT_EQ(released.m_maximumZeroSize, zero.m_maximumZeroSize);
    // Beyond the pool's 32-bit sizes: null, no exception, no counter change.
    EXPECT_EQ(operatorNew(0x100000000ull), nullptr);
    EXPECT_EQ(Statistics().m_cumulatedAllocations, released.m_cumulatedAllocations);
}

TEST_F(CoreModuleOperators, LocationTextsAndFailingPool)
{
    auto recording = Function<void (*)(int, int)>("kor_test_recording");
    recording(1, 0);
    char locations[4][64];
    Function<void (*)(char[4][64])>("kor_test_locations")(locations);
    EXPECT_STREQ(locations[0], "global operator new");
    EXPECT_STREQ(locations[1], "global operator new[]");
    EXPECT_STREQ(locations[2], "global operator delete");
    EXPECT_STREQ(locations[3], "global operator delete[]");
    recording(0, 0);

    // A pool that refuses: new gives null without constructing, and array
    // growth raises BAD_ALLOC instead of writing through null.
    recording(1, 1);
    const int constructedNothrow = Function<int (*)()>("kor_test_failed_nothrow_new_constructs")();
    const int constructed = Function<int (*)()>("kor_test_failed_new_constructs")();
    const int growth = Function<int (*)()>("kor_test_array_growth_fails")();
    recording(0, 0);
    EXPECT_EQ(constructedNothrow, 0);
#if !defined(__clang__)
    EXPECT_EQ(constructed, 0); // only where -fcheck-new takes effect
#else
    (void)constructed;
#endif
    EXPECT_EQ(growth, 1);
}
