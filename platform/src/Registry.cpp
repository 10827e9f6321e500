// The registry store: one UTF-8 text file per store, read whole for every call and
// written whole (under a lock, through a temporary file and a rename) for every change.
//
//     [Software\TOVU\Settings]
//     "FontFallback"=dword:00000001
//     @="the default value, with \\, \" and \n escaped"
//
// The store is small (a few hundred keys at most), so reading it afresh each time
// costs little and lets another process's change be seen at once.
#include <ZNTPlatform/Registry.h>
#include <ZNTPlatform/Utf8.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace Registry {

namespace {

// HKEY_CLASSES_ROOT has no store of its own: StoreKeyPath puts this prefix before its paths, so
// the same keys can also be reached through HKEY_CURRENT_USER.
constexpr std::u16string_view kClassesRoot = u"Software\\Classes";

struct NamedValue
{
    std::u16string name;
    Value value;
};

// One key with its full path inside the store, spelled as it was first written. Values keep their
// order; where names repeat, lookups take the first match.
struct KeyEntry
{
    std::u16string path;
    std::vector<NamedValue> values;
};

// Folds A to Z only, independent of the locale, so two names compare alike in every process that
// shares the store. Other letters, such as accented ones, stay distinct by case.
char16_t Fold(char16_t unit)
{
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit;
}

bool SameName(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}

// Removes leading, trailing and doubled separators.
std::u16string Normalize(std::u16string_view path)
{
    std::u16string result;
    for (char16_t unit : path) {
        if (unit == u'\\' && (result.empty() || result.back() == u'\\'))
            continue;
        result += unit;
    }
    if (!result.empty() && result.back() == u'\\')
        result.pop_back();
    return result;
}

// Parent is expected to be normalized already, since it is returned unchanged when child is empty.
// Join("A", "\B\") gives "A\B".
std::u16string Join(std::u16string_view parent, std::u16string_view child)
{
    if (parent.empty())
        return Normalize(child);
    if (child.empty())
        return std::u16string(parent);
    return Normalize(std::u16string(parent) + u'\\' + std::u16string(child));
}

// The path inside the store of a root's key.
std::u16string StoreKeyPath(Root root, std::u16string_view path)
{
    if (root == Root::ClassesRoot)
        return Join(kClassesRoot, path);
    return Normalize(path);
}

std::string Folder(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The content of one store in memory. m_index must match the positions in keys, so keys are added
// through Ensure and removed through RemoveTree. Pointers from Find and Ensure point into the
// vector and do not outlive the next Ensure that adds a key, or a RemoveTree.
class Store
{
public:
    std::vector<KeyEntry> keys;

    KeyEntry* Find(std::u16string_view path)
    {
        const auto found = m_index.find(Folded(path));
        return found == m_index.end() ? nullptr : &keys[found->second];
    }

    // The empty path is the root of the store, which has no entry of its own and always exists.
    bool Exists(std::u16string_view path) { return path.empty() || Find(path) != nullptr; }

    // Adds path and every key above it that is missing; answers the key.
    KeyEntry& Ensure(std::u16string_view path)
    {
        std::size_t start = 0;
        while (true) {
            // Walks the path one prefix at a time: "A\B\C" checks "A", "A\B" and "A\B\C". SubKeys
            // relies on this, because it finds a key only through that key's own entry. Path must
            // be normalized and not empty.
            const auto separator = path.find(u'\\', start);
            const auto prefix = path.substr(0, separator);
            if (!Find(prefix)) {
                m_index.emplace(Folded(prefix), keys.size());
                keys.push_back({std::u16string(prefix), {}});
            }
            if (separator == std::u16string_view::npos)
                break;
            start = separator + 1;
        }
        return *Find(path);
    }

    // Names of the direct subkeys of path, in store order.
    std::vector<std::u16string> SubKeys(std::u16string_view path)
    {
        std::vector<std::u16string> names;
        for (const auto& key : keys) {
            std::u16string_view candidate = key.path;
            if (!path.empty()) {
                // The unit after the prefix must be a separator, so "App" does not claim
                // "Apple\X". The size test comes first and keeps that index in range.
                if (candidate.size() <= path.size() + 1 || candidate[path.size()] != u'\\'
                    || !SameName(candidate.substr(0, path.size()), path))
                    continue;
                candidate.remove_prefix(path.size() + 1);
            }
            // A remaining separator marks a deeper key. Below "A", the entry "A\B" yields "B",
            // while "A\B\C" leaves "B\C" and is skipped.
            if (!candidate.empty() && candidate.find(u'\\') == std::u16string_view::npos)
                names.emplace_back(candidate);
        }
        return names;
    }

    // Removes path and everything below it.
    void RemoveTree(std::u16string_view path)
    {
        std::erase_if(keys, [&](const KeyEntry& key) {
            std::u16string_view candidate = key.path;
            if (SameName(candidate, path))
                return true;
            return candidate.size() > path.size() && candidate[path.size()] == u'\\'
                && SameName(candidate.substr(0, path.size()), path);
        });
        // Erasing moves the later keys forward, so the stored positions are stale and the index is
        // built anew.
        m_index.clear();
        for (std::size_t i = 0; i < keys.size(); ++i)
            m_index.emplace(Folded(keys[i].path), i);
    }

private:
    static std::u16string Folded(std::u16string_view path)
    {
        std::u16string folded(path);
        for (auto& unit : folded)
            unit = Fold(unit);
        return folded;
    }

    // Folded path to its place in keys: the store is read whole for every call.
    std::unordered_map<std::u16string, std::size_t> m_index;
};

// ---- Text form --------------------------------------------------------------

std::string Escape(std::string_view text)
{
    // Line breaks must be escaped because Parse works line by line. The cases here and in Unquote
    // must stay in step, since an unknown escape makes the whole store count as damaged.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Reads a quoted text starting at line[position] == '"'; advances position past it.
std::optional<std::string> Unquote(std::string_view line, std::size_t& position)
{
    if (position >= line.size() || line[position] != '"')
        return std::nullopt;
    std::string out;
    for (++position; position < line.size(); ++position) {
        const char c = line[position];
        if (c == '"') {
            ++position;
            return out;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash at the end of the line has nothing to escape, so the text is malformed.
        if (++position >= line.size())
            return std::nullopt;
        switch (line[position]) {
        case '\\':
            out += '\\';
            break;
        case '"':
            out += '"';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case '0':
            out += '\0';
            break;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Reads one value line: a quoted name, or @ for the default value, then = and the data. An empty
// result marks the line as malformed, and Parse then gives up the whole store.
std::optional<NamedValue> ParseValue(std::string_view line)
{
    NamedValue entry;
    std::size_t position = 0;
    if (line.starts_with("@")) {
        position = 1;
    } else {
        auto name = Unquote(line, position);
        if (!name)
            return std::nullopt;
        entry.name = Platform::FromUtf8(*name);
    }
    if (position >= line.size() || line[position] != '=')
        return std::nullopt;
    ++position;
    const std::string_view rest = line.substr(position);
    if (rest.starts_with("dword:")) {
        const std::string digits(rest.substr(6));
        // Exactly eight digits are required, as Format writes them, so the number fits 32 bits and
        // strtoul needs no error check: dword:0000001f gives 31.
        if (digits.size() != 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return std::nullopt;
        entry.value.type = REG_DWORD;
        entry.value.number = static_cast<DWORD>(std::strtoul(digits.c_str(), nullptr, 16));
        return entry;
    }
    auto text = Unquote(line, position);
    // The closing quote must end the line; anything after it makes the line malformed.
    if (!text || position != line.size())
        return std::nullopt;
    entry.value.type = REG_SZ;
    entry.value.text = Platform::FromUtf8(*text);
    return entry;
}

// A damaged store reads as empty; damaged tells the caller which it was.
Store Parse(const std::string& content, bool* damaged)
{
    *damaged = true;
    Store store;
    std::istringstream lines(content);
    std::string line;
    KeyEntry* current = nullptr;
    while (std::getline(lines, line)) {
        // Accepts files saved with CRLF line ends: getline removes the LF and leaves the CR.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                return {};
            const std::u16string path
                = Normalize(Platform::FromUtf8(std::string_view(line).substr(1, line.size() - 2)));
            if (path.empty())
                return {};
            // This pointer into store.keys holds until the next Ensure, which happens only at the
            // next header, where it is set again. A header that repeats an earlier key adds its
            // values to that key.
            current = &store.Ensure(path);
            continue;
        }
        auto value = ParseValue(line);
        // A value before the first header belongs to no key and counts as damage. Returning at
        // once leaves damaged at the true set on entry.
        if (!value || !current)
            return {};
        current->values.push_back(std::move(*value));
    }
    *damaged = false;
    return store;
}

std::string Format(const Store& store)
{
    std::string out = "# ZNTAPI registry store. Key and value names ignore letter case.\n";
    for (const auto& key : store.keys) {
        out += '[';
        out += Platform::ToUtf8(key.path);
        out += "]\n";
        for (const auto& value : key.values) {
            // The default value is written as a bare @, while a value actually named "@" is
            // quoted, so the two remain distinct when read back.
            if (value.name.empty())
                out += '@';
            else
                out += '"' + Escape(Platform::ToUtf8(value.name)) + '"';
            out += '=';
            if (value.value.type == REG_DWORD) {
                // "dword:" and eight digits take 14 characters, 15 with the NUL.
                char digits[16];
                std::snprintf(digits, sizeof digits, "dword:%08x", value.value.number);
                out += digits;
            } else {
                out += '"' + Escape(Platform::ToUtf8(value.value.text)) + '"';
            }
            out += '\n';
        }
    }
    return out;
}

Store Load(const std::string& file, bool* damaged = nullptr)
{
    bool unreadable = false;
    if (damaged)
        *damaged = false;
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives an empty store and is not reported as damaged, which is
    // the normal state before the first write.
    if (!in)
        return {};
    std::ostringstream content;
    content << in.rdbuf();
    Store store = Parse(content.str(), &unreadable);
    if (damaged)
        *damaged = unreadable;
    return store;
}

// Creates each missing folder from the top down, as mkdir makes one level at a time: "/a/b" tries
// "/a", then "/a/b". The empty piece before a leading slash is skipped, and a folder that already
// exists is no failure.
bool MakeFolders(const std::string& folder)
{
    std::string path;
    std::size_t start = 0;
    while (start <= folder.size()) {
        const auto slash = folder.find('/', start);
        path = folder.substr(0, slash == std::string::npos ? folder.size() : slash);
        if (!path.empty() && mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return true;
}

// Runs change on the store under its lock and writes the result; a change that
// answers a failure writes nothing.
template <class Change> HRESULT Modify(Root root, Change&& change)
{
    const std::string file = StorePath(root);
    if (!MakeFolders(Folder(file)))
        return E_STORE_WRITE;
    // The lock is a separate file because the rename below replaces the store file itself: a lock
    // held on the old file would not exclude a process that opens the new one. Each call opens the
    // lock anew, so flock also keeps threads of one process apart.
    const std::string lockName = file + ".lock";
    const int lock = open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0)
        return E_STORE_WRITE;
    flock(lock, LOCK_EX);
    HRESULT hr = S_OK;
    try {
        bool damaged = false;
        // Loaded after the lock is requested, so that the change builds on the latest store and
        // does not undo another writer's work.
        Store store = Load(file, &damaged);
        // On a damaged store, change sees no keys. Setting or deleting then answers
        // E_KEY_NOT_FOUND and leaves the file alone; of the callers here, only Key::Create can
        // succeed and start a fresh store.
        hr = change(store);
        // A write starts a fresh store; the damaged one is kept beside it, not lost.
        if (SUCCEEDED(hr) && damaged)
            std::rename(file.c_str(), (file + ".damaged").c_str());
        if (SUCCEEDED(hr)) {
            // Placed in the same folder as the store, so the rename stays within one file system
            // and swaps the file in a single step.
            const std::string temporary = file + ".tmp." + std::to_string(getpid());
            {
                // The inner block closes the stream before the rename. Flushing first brings a
                // full disk to light while the old store is still in place.
                std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
                out << Format(store);
                out.flush();
                if (!out)
                    hr = E_STORE_WRITE;
            }
            if (SUCCEEDED(hr) && std::rename(temporary.c_str(), file.c_str()) != 0)
                hr = E_STORE_WRITE;
            if (FAILED(hr))
                std::remove(temporary.c_str());
        }
    } catch (const std::bad_alloc&) {
        // Exceptions end here so that the lock is released and its descriptor closed below, and
        // callers receive a status instead.
        hr = E_OUTOFMEMORY;
    } catch (...) {
        hr = E_FAIL;
    }
    flock(lock, LOCK_UN);
    close(lock);
    return hr;
}

// Takes no lock: writers replace the file by renaming, so a reader that has opened it keeps
// reading one complete version. The Store ends with the call, so query must copy out what it
// needs.
template <class Query> HRESULT Read(Root root, Query&& query)
{
    try {
        Store store = Load(StorePath(root));
        return query(store);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

std::string EnvironmentFolder()
{
    // secure_getenv answers null in a process running with raised privileges, which then uses the
    // default places.
    const char* folder = secure_getenv("ZNTAPI_REGISTRY_DIR");
    return folder && *folder ? std::string(folder) : std::string();
}

} // namespace

std::string StorePath(Root root)
{
    const bool machine = root == Root::LocalMachine;
    if (const std::string folder = EnvironmentFolder(); !folder.empty())
        return folder + (machine ? "/machine.reg" : "/user.reg");
    if (machine)
        return "/etc/zntapi/registry.reg";
    // A relative folder is passed over, because the store's place would then depend on the working
    // directory.
    if (const char* config = secure_getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return std::string(config) + "/zntapi/registry.reg";
    const char* home = secure_getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/zntapi/registry.reg";
}

HRESULT Key::Open(Root root, std::u16string_view path, Key* key)
{
    if (!key)
        return E_POINTER;
    // The key keeps the path below its root, without the Software\Classes prefix. StoreKeyPath
    // adds that for each access, so storing it here would add it twice.
    const std::u16string normalized = Normalize(path);
    const HRESULT hr = Read(
        root, [&](Store& store) { return store.Exists(StoreKeyPath(root, normalized)) ? S_OK : E_KEY_NOT_FOUND; });
    if (SUCCEEDED(hr))
        *key = Key(root, normalized);
    return hr;
}

HRESULT Key::Create(Root root, std::u16string_view path, Key* key)
{
    if (!key)
        return E_POINTER;
    const std::u16string normalized = Normalize(path);
    const std::u16string inStore = StoreKeyPath(root, normalized);
    // Looks first without the lock, so opening an existing key needs no write access and leaves
    // the file unchanged. If another process creates the key before Modify runs, Ensure finds it
    // and adds nothing.
    HRESULT hr = Read(root, [&](Store& store) { return store.Exists(inStore) ? S_OK : E_KEY_NOT_FOUND; });
    if (hr == E_KEY_NOT_FOUND) {
        hr = Modify(root, [&](Store& store) {
            store.Ensure(inStore);
            return S_OK;
        });
    }
    if (SUCCEEDED(hr))
        *key = Key(root, normalized);
    return hr;
}

HRESULT Key::OpenSubKey(std::u16string_view path, Key* key) const
{
    return Open(m_root, Join(m_path, path), key);
}

HRESULT Key::CreateSubKey(std::u16string_view path, Key* key) const
{
    return Create(m_root, Join(m_path, path), key);
}

// Finds the key again by path on each call, so a Key whose key was deleted meanwhile answers
// E_KEY_NOT_FOUND. *value is written only when the name is found.
HRESULT Key::QueryValue(std::u16string_view name, Value* value) const
{
    if (!value)
        return E_POINTER;
    return Read(m_root, [&](Store& store) {
        KeyEntry* key = store.Find(StoreKeyPath(m_root, m_path));
        if (!key)
            return E_KEY_NOT_FOUND;
        for (const auto& entry : key->values) {
            if (SameName(entry.name, name)) {
                *value = entry.value;
                return S_OK;
            }
        }
        return E_KEY_NOT_FOUND;
    });
}

namespace {

// Expects the path inside the store, as StoreKeyPath gives it. The key must still exist: a write
// does not bring back a key that was deleted after it was opened.
HRESULT SetValue(Root root, const std::u16string& path, std::u16string_view name, const Value& value)
{
    if (path.empty())
        return E_INVALIDARG; // a root holds keys only
    return Modify(root, [&](Store& store) {
        KeyEntry* key = store.Find(path);
        if (!key)
            return E_KEY_NOT_FOUND;
        for (auto& entry : key->values) {
            // Overwriting replaces type and data but keeps the stored spelling of the name:
            // setting "SIZE" where "Size" exists leaves "Size".
            if (SameName(entry.name, name)) {
                entry.value = value;
                return S_OK;
            }
        }
        key->values.push_back({std::u16string(name), value});
        return S_OK;
    });
}

} // namespace

HRESULT Key::SetString(std::u16string_view name, std::u16string_view text) const
{
    Value value;
    value.type = REG_SZ;
    value.text = text;
    return SetValue(m_root, StoreKeyPath(m_root, m_path), name, value);
}

HRESULT Key::SetDword(std::u16string_view name, DWORD number) const
{
    Value value;
    value.type = REG_DWORD;
    value.number = number;
    return SetValue(m_root, StoreKeyPath(m_root, m_path), name, value);
}

HRESULT Key::DeleteValue(std::u16string_view name) const
{
    const std::u16string path = StoreKeyPath(m_root, m_path);
    return Modify(m_root, [&](Store& store) {
        KeyEntry* key = store.Find(path);
        if (!key)
            return E_KEY_NOT_FOUND;
        // Removes every value that matches, so a file that lists a name twice does not bring the
        // second one to light after the first is deleted.
        const auto removed
            = std::erase_if(key->values, [&](const NamedValue& entry) { return SameName(entry.name, name); });
        return removed ? S_OK : E_KEY_NOT_FOUND;
    });
}

// Each call reads the store again, so index refers to the list as it is now. Deleting subkey 0
// moves the next one into its place; a loop that deletes while counting upward would skip keys.
HRESULT Key::EnumSubKey(DWORD index, std::u16string* name) const
{
    if (!name)
        return E_POINTER;
    return Read(m_root, [&](Store& store) {
        const std::u16string path = StoreKeyPath(m_root, m_path);
        if (!store.Exists(path))
            return E_KEY_NOT_FOUND;
        const auto names = store.SubKeys(path);
        if (index >= names.size())
            return E_NO_MORE_ITEMS;
        *name = names[index];
        return S_OK;
    });
}

HRESULT Key::DeleteSubKey(std::u16string_view name) const
{
    const std::u16string path = StoreKeyPath(m_root, Join(m_path, name));
    // An empty name would make path the key itself, which must not be deleted through its own
    // handle. Names such as "\" normalize to empty and are caught as well.
    if (Normalize(name).empty())
        return E_INVALIDARG;
    return Modify(m_root, [&](Store& store) {
        if (!store.Find(path))
            return E_KEY_NOT_FOUND;
        // The test and the removal run under one lock, so no other writer can add a subkey between
        // them.
        if (!store.SubKeys(path).empty())
            return E_KEY_HAS_SUBKEYS;
        store.RemoveTree(path);
        return S_OK;
    });
}

HRESULT Key::DeleteTree(std::u16string_view name) const
{
    const std::u16string path = StoreKeyPath(m_root, Join(m_path, name));
    if (Normalize(name).empty())
        return E_INVALIDARG;
    return Modify(m_root, [&](Store& store) {
        if (!store.Find(path))
            return E_KEY_NOT_FOUND;
        // Takes the key and all its descendants out in one change, so a reader sees the whole tree
        // or none of it.
        store.RemoveTree(path);
        return S_OK;
    });
}

} // namespace Registry
