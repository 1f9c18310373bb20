// Basic types, export macro and identifiers shared by every header of the host SDK stand-in.
// Windows handle types are kept out on purpose: the SDK passes window and module handles
// as opaque pointers, so it compiles beside any windows.h without clashing typedefs.
#pragma once

#include <cstddef>

#if defined(_WIN32)
#define HOSTSDK_API __declspec(dllimport)
#else
#define HOSTSDK_API __attribute__((visibility("default")))
#endif
#if defined(HOSTSDK_BUILDING) && defined(_WIN32)
#undef HOSTSDK_API
#define HOSTSDK_API __declspec(dllexport)
#endif

// The host's text character.
typedef char MCHAR;

// Opaque host handles: a window of the host UI and a loaded module.
typedef void* HostWindow;
typedef void* HostInstance;

// Result codes of the bitmap calls.
typedef unsigned short BMMRES;

// Super class identifier: the family a plug-in class belongs to.
typedef unsigned int SClass_ID;

// Super classes the host knows.
const SClass_ID UTILITY_CLASS_ID = 0x1020;     // utility plug-in
const SClass_ID SCENE_IMPORT_CLASS_ID = 0xA10; // scene import
const SClass_ID SCENE_EXPORT_CLASS_ID = 0xA20; // scene export
const SClass_ID BMM_IO_CLASS_ID = 0xB30;       // bitmap input/output

// Class identifier: two 32-bit parts, unique across all plug-ins of the host.
class Class_ID
{
public:
    Class_ID() : m_a(0xFFFFFFFFu), m_b(0xFFFFFFFFu) {}
    Class_ID(unsigned int a, unsigned int b) : m_a(a), m_b(b) {}
    unsigned int PartA() const { return m_a; }
    unsigned int PartB() const { return m_b; }
    void SetPartA(unsigned int a) { m_a = a; }
    void SetPartB(unsigned int b) { m_b = b; }
    bool operator==(const Class_ID& o) const { return m_a == o.m_a && m_b == o.m_b; }
    bool operator!=(const Class_ID& o) const { return !(*this == o); }
    bool operator<(const Class_ID& o) const { return m_a < o.m_a || (m_a == o.m_a && m_b < o.m_b); }

private:
    unsigned int m_a;
    unsigned int m_b;
};

// Identifier of an extension interface (function publishing, bitmap I/O extensions).
class Interface_ID
{
public:
    Interface_ID() : m_a(0xFFFFFFFFu), m_b(0xFFFFFFFFu) {}
    Interface_ID(unsigned int a, unsigned int b) : m_a(a), m_b(b) {}
    unsigned int PartA() const { return m_a; }
    unsigned int PartB() const { return m_b; }
    bool operator==(const Interface_ID& o) const { return m_a == o.m_a && m_b == o.m_b; }
    bool operator!=(const Interface_ID& o) const { return !(*this == o); }

private:
    unsigned int m_a;
    unsigned int m_b;
};
