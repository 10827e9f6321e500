/*
 * Answers simple questions about paths and lists a folder. Paths are UTF-16 inside the program and
 * become UTF-8 for each system call. DirectoryCursor reads the whole folder in its constructor,
 * and Next hands out the stored entries.
 */
#include "KwCore/FilePath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace FileSystemPath {

// Follows symbolic links, so a link whose target is gone counts as missing, as does a path that
// cannot be converted.
bool Exists(Kw::StringView path) noexcept
{
    try {
        struct stat status
        { };
        return stat(Kw::ToUtf8(path).c_str(), &status) == 0;
    } catch (...) {
        return false;
    }
}

bool IsDirectory(Kw::StringView path) noexcept
{
    try {
        struct stat status
        { };
        return stat(Kw::ToUtf8(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    } catch (...) {
        return false;
    }
}

// "a" and "b" give "a/b", "a/" and "b" give the same, and an empty folder gives the name alone.
Kw::String Join(Kw::StringView folder, Kw::StringView name)
{
    Kw::String path(folder);
    if (!path.empty() && path.back() != u'/')
        path += u'/';
    path += name;
    return path;
}

} // namespace FileSystemPath

DirectoryCursor::DirectoryCursor(Kw::StringView folder)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(Kw::ToUtf8(folder).c_str()), closedir);
    // A folder that cannot be opened looks like an empty one.
    if (!directory)
        return;
    while (const dirent* entry = readdir(directory.get())) {
        Entry item;
        const std::string_view name = entry->d_name;
        item.path = FileSystemPath::Join(folder, Kw::FromUtf8(name));
        item.isDotEntry = name == "." || name == "..";
        // Dot entries are directories by definition, which saves the stat call.
        item.isDirectory = item.isDotEntry || FileSystemPath::IsDirectory(item.path);
        m_entries.push_back(std::move(item));
    }
}

// At the end it returns false and leaves entry as it was.
bool DirectoryCursor::Next(Entry& entry)
{
    if (m_next >= m_entries.size())
        return false;
    entry = m_entries[m_next++];
    return true;
}
