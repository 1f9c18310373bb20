// Loading a plug-in module the way the host does: the module, its five entry points, the
// version check, the description, and one probe instance per bitmap I/O class to learn its
// capability and extensions. Every call into the module is guarded: an exception that
// leaves the module is reported, never allowed to end the host.
#include "PluginModule.h"

#include "ModuleLoader.h"

#include <cxxabi.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace jnghost {

// Turns a plug-in module on disk into a list of described classes and hands out instances of them.
// Open loads the module, resolves and questions its entry points and has ReadClasses fill
// m_classes; ChooseBitmapClass then picks an entry, from which CreateTranslator makes an object.
// The entries keep descriptor pointers obtained from the module, so entries and objects must not
// be used after Close. Failures come back as text in an error argument, with CurrentExceptionText
// wording those that were thrown.
std::string CurrentExceptionText()
{
    try
    {
        // Rethrows the exception being handled to sort it by type. With none in flight this would
        // call std::terminate, so call this function only from within a catch block.
        throw;
    }
    catch (const std::exception& e)
    {
        return std::string("exception: ") + e.what();
    }
    catch (...)
    {
        std::type_info* type = abi::__cxa_current_exception_type();
        if (!type)
            return "unknown exception";
        int status = 0;
        // The demangled name is allocated with malloc, so it is copied into the text before being
        // freed. A thrown int reads "exception of type int"; if demangling fails, the raw name is
        // used.
        char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        std::string text = std::string("exception of type ") + (status == 0 && name ? name : type->name());
        std::free(name);
        return text;
    }
}

// Only a dot after the last slash counts: "a.b/file" has no extension, "a.b/file.TGA" gives "tga".
std::string ExtensionOf(const std::string& fileName)
{
    size_t slash = fileName.find_last_of('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || dot < start)
        return "";
    std::string ext = fileName.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

namespace {

// Building a std::string from null is undefined, so null becomes empty text. The copy also
// outlives the instance that supplied the characters.
std::string Text(const MCHAR* s)
{
    return s ? s : "";
}

// Drops a single leading dot and lowers the case, so that ".TGA" and "tga" compare equal.
std::string NormaliseExt(std::string ext)
{
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// On failure the name is appended to the list in error and proc is left as it was.
template <class T>
bool Resolve(void* handle, const char* name, T& proc, std::string& error)
{
    void* p = FindEntryPoint(handle, name);
    if (!p)
    {
        error += error.empty() ? "" : ", ";
        error += name;
        return false;
    }
    proc = reinterpret_cast<T>(p);
    return true;
}

} // namespace

PluginModule::~PluginModule()
{
    if (m_handle)
        Close();
}

// On false the module has been closed again and error says why; on true it stays loaded until
// Close or the destructor.
bool PluginModule::Open(const std::string& path, std::string& error)
{
    m_path = path;
    std::string why;
    m_handle = LoadModule(path, why);
    if (!m_handle)
    {
        error = "cannot load plug-in \"" + path + "\": " + why;
        return false;
    }
    std::string missing;
    bool ok = Resolve(m_handle, "LibDescription", m_libDescription, missing);
    // The call stands before "&& ok" so that each lookup runs even after a failure and the message
    // lists all missing names at once.
    ok = Resolve(m_handle, "LibNumberClasses", m_libNumberClasses, missing) && ok;
    ok = Resolve(m_handle, "LibClassDesc", m_libClassDesc, missing) && ok;
    ok = Resolve(m_handle, "LibVersion", m_libVersion, missing) && ok;
    ok = Resolve(m_handle, "CanAutoDefer", m_canAutoDefer, missing) && ok;
    if (!ok)
    {
        error = "\"" + path + "\" is not a plug-in module: missing " + missing;
        Close();
        return false;
    }
    try
    {
        // Asked first: the answer decides whether the module is loaded fully now. This host
        // has no class cache to defer with, so a deferrable module is loaded fully as well.
        m_autoDefer = m_canAutoDefer();
        m_version = m_libVersion();
        // Only an exact match passes, and it is checked before any class descriptor is asked for.
        if (m_version != VERSION_3DSMAX)
        {
            // The path is the caller's and may be long: only the numbers go through a buffer.
            char numbers[96];
            std::snprintf(numbers, sizeof numbers, " has version word %u (0x%08X); this host needs %u (0x%08X)",
                          m_version, m_version, VERSION_3DSMAX, VERSION_3DSMAX);
            error = "plug-in \"" + path + "\"" + numbers;
            Close();
            return false;
        }
        m_description = Text(m_libDescription());
    }
    catch (...)
    {
        error = "plug-in \"" + path + "\" failed while describing itself: " + CurrentExceptionText();
        Close();
        return false;
    }
    // A failure can leave m_classes partly filled; Close empties it.
    if (!ReadClasses(error))
    {
        Close();
        return false;
    }
    return true;
}

bool PluginModule::ReadClasses(std::string& error)
{
    m_classes.clear();
    int count = 0;
    try
    {
        count = m_libNumberClasses();
    }
    catch (...)
    {
        error = "LibNumberClasses failed: " + CurrentExceptionText();
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        ClassEntry entry;
        try
        {
            entry.desc = m_libClassDesc(i);
            if (!entry.desc)
            {
                error = "LibClassDesc(" + std::to_string(i) + ") answered null";
                return false;
            }
            entry.name = Text(entry.desc->ClassName());
            entry.category = Text(entry.desc->Category());
            entry.classID = entry.desc->ClassID();
            entry.superClassID = entry.desc->SuperClassID();
            entry.isPublic = entry.desc->IsPublic();
        }
        catch (...)
        {
            error = "class descriptor " + std::to_string(i) + " failed: " + CurrentExceptionText();
            return false;
        }
        if (entry.superClassID == BMM_IO_CLASS_ID)
        {
            entry.bitmapIO = true;
            std::string why;
            // The probe lives only in this block. It is destroyed on the early returns too, before
            // Open can unload the code of its destructor.
            const std::unique_ptr<BitmapIO> probe(CreateTranslator(entry, why));
            if (!probe)
            {
                error = "class \"" + entry.name + "\": " + why;
                return false;
            }
            try
            {
                entry.capability = probe->Capability();
                int n = probe->ExtCount();
                for (int k = 0; k < n; ++k)
                    entry.extensions.push_back(Text(probe->Ext(k)));
                entry.longDesc = Text(probe->LongDesc());
                entry.shortDesc = Text(probe->ShortDesc());
                entry.author = Text(probe->AuthorName());
                entry.copyright = Text(probe->CopyrightMessage());
                entry.other1 = Text(probe->OtherMessage1());
                entry.other2 = Text(probe->OtherMessage2());
                entry.version = probe->Version();
            }
            catch (...)
            {
                error = "class \"" + entry.name + "\" failed while describing itself: " + CurrentExceptionText();
                return false;
            }
        }
        m_classes.push_back(entry);
    }
    return true;
}

// The result points into m_classes, so it is valid until Close or another ReadClasses. A given
// class name overrides the extension search, and such a class need not have BMMIO_EXTENSION.
const ClassEntry* PluginModule::ChooseBitmapClass(const std::string& fileName, unsigned int capability,
                                                  const std::string& className, const std::string& forcedExt,
                                                  std::string& error) const
{
    const char* role = capability == BMMIO_WRITER ? "writer" : "reader";
    if (!className.empty())
    {
        for (const ClassEntry& c : m_classes)
        {
            if (c.name != className)
                continue;
            // The first class of that name decides: if it lacks the role, no later one is tried.
            if (!c.bitmapIO || !(c.capability & capability))
            {
                error = "class \"" + className + "\" is no bitmap " + role;
                return nullptr;
            }
            return &c;
        }
        error = "the plug-in has no class \"" + className + "\"";
        return nullptr;
    }
    // A forced extension replaces that of the file name. If several classes list the extension,
    // the module's own order decides.
    std::string ext = forcedExt.empty() ? ExtensionOf(fileName) : NormaliseExt(forcedExt);
    for (const ClassEntry& c : m_classes)
    {
        if (!c.bitmapIO || !(c.capability & capability) || !(c.capability & BMMIO_EXTENSION))
            continue;
        for (const std::string& e : c.extensions)
            if (NormaliseExt(e) == ext)
                return &c;
    }
    error = std::string("no bitmap ") + role + " class of the plug-in handles the extension \"" + ext + "\"";
    return nullptr;
}

// The caller owns the returned object, as the unique_ptr in ReadClasses shows. Null comes with a
// reason in error.
BitmapIO* PluginModule::CreateTranslator(const ClassEntry& entry, std::string& error) const
{
    void* object = nullptr;
    try
    {
        object = entry.desc->Create(0);
    }
    catch (...)
    {
        error = "creating an instance failed: " + CurrentExceptionText();
        return nullptr;
    }
    if (!object)
    {
        error = "the class descriptor created no instance";
        return nullptr;
    }
    // The cast from void* checks nothing, so entry must be a class whose superclass is
    // BMM_IO_CLASS_ID.
    return static_cast<BitmapIO*>(object);
}

// Returns whether the module is still mapped after the unload, not whether closing succeeded;
// false also means that nothing was open.
bool PluginModule::Close()
{
    if (!m_handle)
        return false;
    // The module's shutdown callback runs while its code is still mapped.
    try
    {
        BroadcastNotification(NOTIFY_SYSTEM_SHUTDOWN);
    }
    catch (...)
    {
        std::fprintf(stderr, "jnghost: the shutdown notification raised %s\n", CurrentExceptionText().c_str());
    }
    // The entries and procedure pointers refer to the module, so they are dropped before it is
    // unloaded. m_path stays, since the residency check needs it.
    m_classes.clear();
    m_libDescription = nullptr;
    m_libNumberClasses = nullptr;
    m_libClassDesc = nullptr;
    m_libVersion = nullptr;
    m_canAutoDefer = nullptr;
    UnloadModule(m_handle);
    m_handle = nullptr;
    return IsModuleResident(m_path);
}

} // namespace jnghost
