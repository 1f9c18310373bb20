// A temporary folder that a test removes with everything in it when it is done,
// on every path out (a failed assertion returns through the destructor too), so
// a test run leaves nothing in the system's temporary folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "TestPlatform.h"

namespace testcommon {

class TempFolder
{
public:
    // A new, empty folder named prefix and a random number; Path() is empty when
    // none could be made.
    explicit TempFolder(const std::string& prefix) : m_path(MakeTempDir(prefix)), m_owned(true) {}
    ~TempFolder()
    {
        if (m_owned && !m_path.empty())
            RemoveAll(m_path);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The path of a file inside the folder, as text.
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

    // One folder of the given prefix for the whole test program, removed when the
    // program ends. A second process of the same program (a death test's child,
    // a test run again in a second process) finds the first one's folder through
    // the environment and leaves it to the first: such a child ends with _exit,
    // past every destructor, so a folder of its own would stay behind.
    static const TempFolder& ForProcess(const std::string& prefix)
    {
        static std::map<std::string, std::unique_ptr<TempFolder>> folders;
        std::unique_ptr<TempFolder>& folder = folders[prefix];
        if (!folder)
            folder.reset(new TempFolder(prefix, Inherit{}));
        return *folder;
    }

private:
    static void RemoveAll(const std::filesystem::path& path)
    {
        std::error_code error;
        std::filesystem::remove_all(path, error);
        if (!error)
            return;
        // A copy of a read-only file (the shared test data has no write bits)
        // keeps the read-only attribute, and Windows deletes no such file:
        // everything is made writable and removed again.
        for (auto entry = std::filesystem::recursive_directory_iterator(path, error);
             !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error))
        {
            std::error_code ignored;
            std::filesystem::permissions(entry->path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(path, error);
    }

    struct Inherit
    {};
    TempFolder(const std::string& prefix, Inherit)
    {
        const std::string variable = "TESTCOMMON_FOLDER_" + prefix;
        std::error_code error;
        if (const char* inherited = std::getenv(variable.c_str()))
            if (*inherited && std::filesystem::is_directory(inherited, error))
            {
                m_path = inherited;
                return;
            }
        m_path = MakeTempDir(prefix);
        m_owned = true;
        if (!m_path.empty())
        {
#if defined(_WIN32)
            _putenv_s(variable.c_str(), m_path.string().c_str());
#else
            setenv(variable.c_str(), m_path.string().c_str(), 1);
#endif
        }
    }

    std::filesystem::path m_path;
    bool m_owned = false;
};

} // namespace testcommon
