// File paths (UTF-8 on the system side, UTF-16 in interfaces) and directory listing.
#pragma once

#include "KwCore/Strings.h"

#include <string>
#include <vector>

namespace FileSystemPath {

// Whether path names an existing file or folder.
bool Exists(Kw::StringView path) noexcept;
bool IsDirectory(Kw::StringView path) noexcept;
// Joins with "/" (never "\"); a folder ending in "/" gets no second one.
Kw::String Join(Kw::StringView folder, Kw::StringView name);

} // namespace FileSystemPath

// The entries of one folder, in the order the system lists them.
class DirectoryCursor
{
public:
    struct Entry
    {
        Kw::String path; // the folder joined with the entry's name
        bool isDirectory = false;
        bool isDotEntry = false; // "." or ".."
    };

    // Lists folder; an unreadable folder gives no entries.
    explicit DirectoryCursor(Kw::StringView folder);

    // The next entry; false after the last.
    bool Next(Entry& entry);

private:
    std::vector<Entry> m_entries;
    std::size_t m_next = 0;
};
