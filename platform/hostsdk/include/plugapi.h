// Plug-in side of the host: the class descriptor a plug-in hands out for each of its classes,
// the version word the host checks, and the types of the five entry points a module exports.
#pragma once

#include "baseinterface.h"
#include "maxtypes.h"
#include "tab.h"

// Version word: release × 65536 + interface number × 256 + SDK revision.
#define HOST_VERSION_WORD(release, api, rev)                                                                           \
    ((unsigned int)(release)*65536u + (unsigned int)(api)*256u + (unsigned int)(rev))
const unsigned int MAX_RELEASE = 9000;
const unsigned int MAX_API_NUM = 21;
const unsigned int MAX_SDK_REV = 0;
// The only version word this host accepts from a module: 589829376 (0x23281500).
const unsigned int VERSION_3DSMAX = HOST_VERSION_WORD(MAX_RELEASE, MAX_API_NUM, MAX_SDK_REV);

// Describes one class of a plug-in to the host: name, family, identity, and a factory.
class HOSTSDK_API ClassDesc
{
public:
    ClassDesc();
    ClassDesc(const ClassDesc& other);
    ClassDesc& operator=(const ClassDesc& other);
    virtual ~ClassDesc();

    virtual int IsPublic() = 0;
    // A new instance; the host casts it to the interface of the super class (BitmapIO for 0xB30).
    virtual void* Create(int loading = 0) = 0;
    virtual const MCHAR* ClassName() = 0;
    virtual SClass_ID SuperClassID() = 0;
    virtual Class_ID ClassID() = 0;
    virtual const MCHAR* Category() = 0;

    // Defaults kept by most plug-ins.
    virtual const MCHAR* InternalName();
    virtual HostInstance HInstance();
    // A string resource of the plug-in; the default has none.
    virtual const MCHAR* GetRsrcString(long id);
    virtual FPInterface* GetInterface(Interface_ID id);
    virtual int NumInterfaces();
    virtual FPInterface* GetInterfaceAt(int i);
    // Adds a function-publishing interface (ignored when already present or null).
    virtual void AddInterface(FPInterface* fpi);

protected:
    Tab<FPInterface*> interfaces;
};

// The entry points every plug-in module exports with C linkage.
extern "C" {
typedef const MCHAR* (*LibDescriptionProc)();
typedef int (*LibNumberClassesProc)();
typedef ClassDesc* (*LibClassDescProc)(int i);
typedef unsigned int (*LibVersionProc)();
typedef int (*CanAutoDeferProc)();
}

// Marks a plug-in's entry point definitions: extern "C" and visible from the module.
#if defined(_WIN32)
#define HOST_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define HOST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif
