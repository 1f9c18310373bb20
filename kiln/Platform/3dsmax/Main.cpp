// The plug-in's host entry: the lazy start-up run by the first export call,
// the library description, one class descriptor per module record, the host
// class ID table, and the teardown on the host's shutdown notification.
#include "kiln/Platform/3dsmax/Main.h"

#include "kiln/Headers/InitializePlugin_Base.h"
#include "kor/CoreServices/Interfaces/ULogMessage.h"
#include "kor/Utils/ErrorDescription.h"
#include "kor/Utils/UArray.h"

#include "max.h"

#include <windows.h>

namespace kiln::platform_3dsmax {

// Indexed by a module's m_uniqueID: ID 3 stands for Class_ID(0x52E853E9, 0x2D5C760C). New entries
// go at the end, together with a larger CLASS_ID_COUNT; raising the count alone would fill up with
// default-constructed entries.
const Class_ID g_3dsmaxClassIDs[CLASS_ID_COUNT] = {
    Class_ID(0x059E2283, 0x538C3AF8), Class_ID(0x0E2211E1, 0x008D00FF), Class_ID(0x05C512CC, 0x5A172442),
    Class_ID(0x52E853E9, 0x2D5C760C), Class_ID(0x28691014, 0x0AA95119), Class_ID(0x4A9D3CBA, 0x5D56181C),
    Class_ID(0x0C0F6628, 0x41ED0923), Class_ID(0x5B6558D4, 0x5B422EFD), Class_ID(0x1E221688, 0x260B0210),
    Class_ID(0x1D5E1C41, 0x47C60C99), Class_ID(0x45E96F0A, 0x176B3DE8), Class_ID(0x1F681C8E, 0x0D5E5B19),
    Class_ID(0x1C9504CE, 0x6F5876CB), Class_ID(0x2EAE6608, 0x5BAC3E17), Class_ID(0x00AA6465, 0x05111026),
    Class_ID(0x7F0127A3, 0x546C5B36), Class_ID(0x2F505FE7, 0x41AF7C5C), Class_ID(0x01767262, 0x31E42D78),
    Class_ID(0x0CF30200, 0x6E8A2FC8), Class_ID(0x1E0D1853, 0x17E0534A), Class_ID(0x78F0264F, 0x440E7630),
    Class_ID(0x4E40086C, 0x51892443), Class_ID(0x514E70CE, 0x544636E4), Class_ID(0x0C1C0417, 0x72ED6689),
    Class_ID(0x431E3790, 0x56902AFA), Class_ID(0x6AFA3DB2, 0x2B101899), Class_ID(0x731F3345, 0x6C3E4B85),
    Class_ID(0x5E29637B, 0x30544706), Class_ID(0x0B6D2121, 0x400D72E1), Class_ID(0x70366DE6, 0x6B18356F),
    Class_ID(0x00A10827, 0x44541240), Class_ID(0x330E5AA9, 0x4C4205A7), Class_ID(0x6BDC2E27, 0x1F250FB7),
    Class_ID(0x1B4C1FF2, 0x5E1B17BF), Class_ID(0x48BC51F2, 0x514E7A32), Class_ID(0x77FC4DF3, 0x79890045),
};

namespace {

// The host's class descriptor for one module record. The record lives in the
// module list, which outlives every descriptor.
class GenericClassDescription : public ClassDesc
{
public:
    GenericClassDescription() : m_module(nullptr) {}
    explicit GenericClassDescription(const ModuleInfoBase* module) : m_module(module) {}
    GenericClassDescription(const GenericClassDescription& other) = default;
    GenericClassDescription& operator=(const GenericClassDescription& other) = default;

    int IsPublic() override { return 1; }

    void* Create(int /*loading*/) override { return m_module->m_create(); }

    const MCHAR* ClassName() override { return TextOf(m_module->m_name); }

    SClass_ID SuperClassID() override
    {
        KOR_OPERATION("`anonymous-namespace'::GenericClassDescription::SuperClassID");
        // Readers and writers share one host superclass; the host tells them apart through
        // Capability of the created object.
        switch (static_cast<unsigned int>(m_module->m_type))
        {
        case MODULE_TYPE_UTILITY:
            return UTILITY_CLASS_ID;
        case MODULE_TYPE_SCENE_IMPORTER:
            return SCENE_IMPORT_CLASS_ID;
        case MODULE_TYPE_SCENE_EXPORTER:
            return SCENE_EXPORT_CLASS_ID;
        case MODULE_TYPE_IMAGE_READER:
        case MODULE_TYPE_IMAGE_WRITER:
            return BMM_IO_CLASS_ID;
        }
        assure(false);
        return 0;
    }

    Class_ID ClassID() override
    {
        // Taken as unsigned, so a negative ID fails as well.
        if (static_cast<unsigned int>(m_module->m_uniqueID) >= CLASS_ID_COUNT)
            kor::RaiseError(__LINE__, __FILE__, "`anonymous-namespace'::GenericClassDescription::ClassID",
                            "'assure' failed: m_module->m_uniqueID < ARRAY_COUNT(g_3dsmaxClassIDs)");
        return g_3dsmaxClassIDs[m_module->m_uniqueID];
    }

    const MCHAR* Category() override { return TextOf(m_module->m_name); }

private:
    const ModuleInfoBase* m_module;
};

kor::UString g_libraryDescription;
// Export_LibClassDesc hands out addresses of these elements, so the array must not grow or be
// rebuilt while the host holds one. Start-up fills it before the first address leaves, and the
// shutdown callback empties it.
kor::UArray<GenericClassDescription> g_classDescriptions;
bool g_pluginInitialized = false;

void ShutdownCallback(void* param, NotifyInfo* info);

// Joins the non-empty fields with single spaces and ends with the version. Author "A", description
// "B", version 1.2 and suffix "b", with the rest empty, give "A B 1.2b"; the suffix follows
// without a space.
void BuildLibraryDescription()
{
    const PluginInfo& p = g_pluginInfo;
    g_libraryDescription = "";
    if (p.author.Length())
        g_libraryDescription.Append(p.author);
    const kor::UString* fields[] = { &p.description, &p.copyright, &p.note1, &p.url, &p.email, &p.note2 };
    for (const kor::UString* field : fields)
        if (field->Length())
            g_libraryDescription.Append(" ").Append(*field);
    g_libraryDescription.Append(" ")
        .Append(kor::UString::FromNumber(static_cast<unsigned int>(p.version.major)))
        .Append(".")
        .Append(kor::UString::FromNumber(static_cast<unsigned int>(p.version.minor)));
    if (p.version.suffix.Length())
        g_libraryDescription.Append(p.version.suffix);
}

// Keeps list order, so index i is the i-th module record. A descriptor stores the address of the
// record inside its node, so the nodes must stay in place as long as the descriptors exist.
void RebuildClassDescriptions()
{
    g_classDescriptions.Empty();
    for (const ModuleInfoList::Node* node = g_pluginInfo.modules.First(); node; node = node->m_next)
        g_classDescriptions.AddItem(GenericClassDescription(&node->m_info));
}

// The module handle is the allocation base of the region holding our own code.
HostInstance FindOwnModuleHandle()
{
    MEMORY_BASIC_INFORMATION region;
    // Asks for the memory region around this function's own code. For a loaded module its
    // allocation base is the load address, which Windows uses as the module handle, so this finds
    // the plug-in and not the host program. Zero means the query failed.
    if (VirtualQuery(reinterpret_cast<LPCVOID>(&FindOwnModuleHandle), &region, sizeof(region)) == 0)
        return nullptr;
    return region.AllocationBase;
}

// InitializePlugin_Base comes first, because the description and the descriptors are built from
// g_pluginInfo afterwards. The flag is set last, so if a step throws, the next export call that
// needs start-up begins again.
void InitializePluginOnce()
{
    if (g_pluginInitialized)
        return;
    InitializePlugin_Base();
    InitCustomControls(FindOwnModuleHandle());
    BuildLibraryDescription();
    RebuildClassDescriptions();
    if (!RegisterNotification(&ShutdownCallback, nullptr, NOTIFY_SYSTEM_SHUTDOWN))
    {
        {
            kor::ULogMessage message(kor::g_getCoreServices().GetLog(5),
                                     "Couldn't register callback upon program shutdown.");
        }
        // Without the registration the shutdown callback will not run, so the earlier accessor is
        // put back here. The inner braces end the message's lifetime first, while the plug-in's
        // own services are still in place.
        if (g_previousCoreServicesAccessor)
            kor::g_getCoreServices = g_previousCoreServicesAccessor;
    }
    g_pluginInitialized = true;
}

void ShutdownCallback(void* /*param*/, NotifyInfo* /*info*/)
{
    // g_pluginInitialized stays set, so an export called after this does not start the plug-in
    // again: it finds an empty description, zero classes and no descriptors.
    UnRegisterNotification(&ShutdownCallback, nullptr, NOTIFY_SYSTEM_SHUTDOWN);
    g_libraryDescription = "";
    // Descriptors point into the module list, so they go first.
    g_classDescriptions.Empty();
    g_pluginInfo.modules.Empty();
    // Comes last, so that the string and lists above are emptied while the plug-in's services are
    // still in force.
    if (g_previousCoreServicesAccessor)
        kor::g_getCoreServices = g_previousCoreServicesAccessor;
}

} // namespace

const MCHAR* Export_LibDescription()
{
    InitializePluginOnce();
    return TextOf(g_libraryDescription);
}

int Export_LibNumberClasses()
{
    InitializePluginOnce();
    return g_pluginInfo.modules.Num();
}

ClassDesc* Export_LibClassDesc(int i)
{
    InitializePluginOnce();
    if (i < 0 || i >= g_classDescriptions.Num())
        return nullptr;
    return &g_classDescriptions[i];
}

unsigned int Export_LibVersion()
{
    InitializePluginOnce();
    return VERSION_3DSMAX;
}

int Export_CanAutoDefer()
{
    // Zero asks the host to load the plug-in at once instead of deferring it; nothing has to be
    // started for that answer.
    return 0;
}

bool IsPluginInitialized()
{
    return g_pluginInitialized;
}

} // namespace kiln::platform_3dsmax
