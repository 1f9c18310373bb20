// One plug-in module as the host sees it: the loaded library, its five entry points, its
// description and the class descriptors it offers, read the way the host reads them.
#pragma once

#include <string>
#include <vector>

#include "max.h"

namespace jnghost {

// What the host learned of one class descriptor.
struct ClassEntry
{
    ClassDesc* desc = nullptr;
    std::string name;
    std::string category;
    Class_ID classID;
    SClass_ID superClassID = 0;
    int isPublic = 0;
    // Filled for bitmap I/O classes (super class 0xB30) from a probe instance.
    bool bitmapIO = false;
    unsigned int capability = 0;
    std::vector<std::string> extensions;
    std::string longDesc;
    std::string shortDesc;
    std::string author;
    std::string copyright;
    std::string other1;
    std::string other2;
    unsigned int version = 0;
};

class PluginModule
{
public:
    PluginModule() = default;
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // Loads the module and reads its description and classes. False with a message when the
    // file is no plug-in, its version word is not this host's, or it fails while answering.
    bool Open(const std::string& path, std::string& error);
    // Sends the shutdown notification and unloads. Answers whether the library stayed
    // resident in the process afterwards (a module that cannot be unloaded).
    bool Close();
    bool IsOpen() const { return m_handle != nullptr; }

    const std::string& Path() const { return m_path; }
    const std::string& Description() const { return m_description; }
    unsigned int VersionWord() const { return m_version; }
    int AutoDefer() const { return m_autoDefer; }
    const std::vector<ClassEntry>& Classes() const { return m_classes; }

    // The bitmap I/O class with the given capability bit for a file name's extension, or the
    // class named className, or the class for extension forcedExt (whichever is given).
    const ClassEntry* ChooseBitmapClass(const std::string& fileName, unsigned int capability,
                                        const std::string& className, const std::string& forcedExt,
                                        std::string& error) const;

    // A new translator of a bitmap I/O class, or null with a message. The caller deletes it.
    BitmapIO* CreateTranslator(const ClassEntry& entry, std::string& error) const;

private:
    bool ReadClasses(std::string& error);

    void* m_handle = nullptr;
    std::string m_path;
    LibDescriptionProc m_libDescription = nullptr;
    LibNumberClassesProc m_libNumberClasses = nullptr;
    LibClassDescProc m_libClassDesc = nullptr;
    LibVersionProc m_libVersion = nullptr;
    CanAutoDeferProc m_canAutoDefer = nullptr;
    std::string m_description;
    unsigned int m_version = 0;
    int m_autoDefer = 0;
    std::vector<ClassEntry> m_classes;
};

// Text of the exception being handled (inside a catch block): what() of a standard
// exception, otherwise the exception's type name.
std::string CurrentExceptionText();

// The extension of a file name (after the last '.' of its last path component), lower case.
std::string ExtensionOf(const std::string& fileName);

} // namespace jnghost
