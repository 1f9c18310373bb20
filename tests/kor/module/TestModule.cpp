// The test module: C entry points that allocate through the module's own
// operators and report what the module's core services pool saw, plus a
// recording pool that keeps the location text of each request.
#include "kor/CoreServices/Implementations/UCoreServices.h"
#include "kor/CoreServices/Implementations/UMemoryPool.h"
#include "kor/Utils/UArray.h"
#include "kor/Utils/UBaseString.h"

#include <cstring>
#include <new>

namespace {

// Keeps the last location text; can be told to refuse every request.
class RecordingPool : public kor::UMemoryPool
{
public:
    void* Allocate(unsigned int size, const char* location) override
    {
        m_lastLocation = location;
        return m_fail ? nullptr : UMemoryPool::Allocate(size, location);
    }
    void Release(void* pointer, const char* location) override
    {
        m_lastLocation = location;
        UMemoryPool::Release(pointer, location);
    }
    const char* m_lastLocation = nullptr;
    bool m_fail = false;
};

// The default object with its pool replaced by the recording one.
class RecordingServices : public kor::ICoreServices
{
public:
    explicit RecordingServices(kor::ICoreServices& inner) : m_inner(inner) {}
    kor::IMemoryPool* CreateMemoryPool(int sizeHint) override { return m_inner.CreateMemoryPool(sizeHint); }
    kor::IMemoryAllocator& GetAllocator() override { return m_inner.GetAllocator(); }
    kor::IMemoryPool& GetMemoryPool() override { return m_pool; }
    kor::IFileSystem& GetFileSystem() override { return m_inner.GetFileSystem(); }
    kor::ULogChannel& GetLog(int level) override { return m_inner.GetLog(level); }
    kor::ILogTarget& GetLogTarget(int level) override { return m_inner.GetLogTarget(level); }
    kor::ILogTarget* SetLogTarget(int level, kor::ILogTarget* target) override
    {
        return m_inner.SetLogTarget(level, target);
    }
    bool Init(int sizeHint) override { return m_inner.Init(sizeHint); }
    RecordingPool m_pool;

private:
    kor::ICoreServices& m_inner;
};

RecordingServices* g_recording = nullptr;
kor::CoreServicesAccessor g_previousAccessor = nullptr;

kor::ICoreServices& RecordingAccessor()
{
    return *g_recording;
}

struct Counted
{
    Counted() { ++s_alive; }
    ~Counted() { --s_alive; }
    static int s_alive;
    char m_payload[24];
};
int Counted::s_alive = 0;

// Keeps the compiler from eliding a new/delete pair whose pointer does not
// otherwise leave the function, so the operators really run.
void Escape(void* pointer)
{
    asm volatile("" : : "r"(pointer) : "memory");
}

} // namespace

// What the module shows its loader: a DLL's exports, a shared object's visible symbols.
#if defined(_WIN32)
#define KOR_TEST_EXPORT __declspec(dllexport)
#else
#define KOR_TEST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Counters of the pool the module's operators use right now.
KOR_TEST_EXPORT void kor_test_statistics(kor::UMemoryPool::Statistics* out)
{
    *out = static_cast<kor::UMemoryPool&>(kor::g_getCoreServices().GetMemoryPool()).GetStatistics();
}

KOR_TEST_EXPORT void* kor_test_new_bytes(unsigned int size)
{
    return new char[size];
}

KOR_TEST_EXPORT void kor_test_delete_bytes(void* pointer)
{
    delete[] static_cast<char*>(pointer);
}

KOR_TEST_EXPORT void* kor_test_operator_new(unsigned long long size)
{
    return ::operator new(size);
}

KOR_TEST_EXPORT void kor_test_operator_delete(void* pointer)
{
    ::operator delete(pointer);
}

// Makes and destroys a string and an array of strings; returns the text length.
KOR_TEST_EXPORT int kor_test_containers()
{
    kor::UArray<kor::UString> names;
    names.Add(3);
    names[0] = "alpha";
    names[1] = names[0] + "beta";
    names[2].Append(names[1]);
    return names[2].Length();
}

// Starts or stops routing the module's allocations to the recording pool.
KOR_TEST_EXPORT void kor_test_recording(int on, int fail)
{
    if (on)
    {
        static RecordingServices services(kor::g_getCoreServices());
        g_recording = &services;
        g_recording->m_pool.m_fail = fail != 0;
        g_previousAccessor = kor::SetCoreServicesAccessor(RecordingAccessor);
    }
    else if (g_previousAccessor)
    {
        kor::SetCoreServicesAccessor(g_previousAccessor);
        g_previousAccessor = nullptr;
    }
}

KOR_TEST_EXPORT const char* kor_test_last_location()
{
    return g_recording ? g_recording->m_pool.m_lastLocation : nullptr;
}

// The four operators one after the other; each location text is copied out.
KOR_TEST_EXPORT void kor_test_locations(char out[4][64])
{
    auto copy = [&](int i) {
        strncpy(out[i], kor_test_last_location() ? kor_test_last_location() : "", 63);
        out[i][63] = 0;
    };
    Counted* one = new Counted;
    Escape(one);
    copy(0);
    delete one;
    copy(2);
    Counted* many = new Counted[3];
    Escape(many);
    copy(1);
    delete[] many;
    copy(3);
}

// new of an object while the pool refuses: null, and no constructor ran.
// The plain form relies on -fcheck-new, which GCC honours and Clang 14
// ignores; module code therefore allocates with the nothrow form, which the
// language itself checks.
KOR_TEST_EXPORT int kor_test_failed_new_constructs()
{
    const int before = Counted::s_alive;
    Counted* object = new Counted;
    const int result = object ? -1 : Counted::s_alive - before;
    delete object;
    return result;
}

KOR_TEST_EXPORT int kor_test_failed_nothrow_new_constructs()
{
    const int before = Counted::s_alive;
    // Through a volatile pointer, so Clang cannot elide the allocation pair.
    Counted* volatile object = new (std::nothrow) Counted;
    const int result = object ? -1 : Counted::s_alive - before;
    delete object;
    return result;
}

// An array growth while the pool refuses: 1 for a BAD_ALLOC error with the
// array left as it was, 0 otherwise.
KOR_TEST_EXPORT int kor_test_array_growth_fails()
{
    kor::UArray<int> values;
    try
    {
        values.Add(10);
    }
    catch (const kor::ErrorDescription& error)
    {
        return error.GetType() == kor::ErrorDescription::BAD_ALLOC && values.Num() == 0 && values.Max() == 0 &&
               !values.GetData();
    }
    return 0;
}

} // extern "C"
