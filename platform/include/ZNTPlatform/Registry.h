// The registry: named keys holding typed values, kept in two UTF-8 text files.
//
// HKEY_LOCAL_MACHINE lives in the machine store (the system configuration folder);
// HKEY_CURRENT_USER in the user store (the XDG configuration folder), where
// HKEY_CLASSES_ROOT is the key "Software\Classes". The variable ZNTAPI_REGISTRY_DIR
// moves both stores into one folder (tests use it). Paths separate keys with "\";
// key and value names ignore the letter case of A to Z. Values are REG_SZ texts or
// REG_DWORD numbers.
//
// Every call reads the store afresh, so a write by another process is seen at once.
// A write takes the store's lock, writes a temporary file and renames it over the
// store, so a reader sees the old or the new store, never a part. A missing or damaged
// store reads as empty; the first write then keeps a damaged one beside the fresh store
// (".damaged"). Nothing here writes unless asked to.
#pragma once

#include <ZNTBase.h>

#include <string>
#include <string_view>

namespace Registry {

enum class Root : std::uint8_t
{
    LocalMachine,
    CurrentUser,
    ClassesRoot,
};

enum ValueType : DWORD
{
    REG_NONE = 0,
    REG_SZ = 1,
    REG_DWORD = 4,
};

// Statuses beside S_OK: the system's error numbers in facility 7.
inline constexpr HRESULT E_KEY_NOT_FOUND = static_cast<HRESULT>(0x80070002u); // key or value absent
inline constexpr HRESULT E_NO_MORE_ITEMS = static_cast<HRESULT>(0x80070103u); // enumeration ended
inline constexpr HRESULT E_KEY_HAS_SUBKEYS = static_cast<HRESULT>(0x80070005u); // delete refused
inline constexpr HRESULT E_STORE_WRITE = static_cast<HRESULT>(0x8007001Du); // the store cannot be written

struct Value
{
    ValueType type = REG_NONE;
    std::u16string text; // REG_SZ, without its terminating NUL
    DWORD number = 0; // REG_DWORD
};

// An open key: its root and full path. Copyable; holds no system resource.
class Key
{
public:
    Key() = default;

    // Opens an existing key ("" is the root itself); E_KEY_NOT_FOUND when absent.
    static HRESULT Open(Root root, std::u16string_view path, Key* key);
    // Opens a key, creating it and every missing key above it.
    static HRESULT Create(Root root, std::u16string_view path, Key* key);

    HRESULT OpenSubKey(std::u16string_view path, Key* key) const;
    HRESULT CreateSubKey(std::u16string_view path, Key* key) const;

    // The value name "" is the key's default (unnamed) value.
    HRESULT QueryValue(std::u16string_view name, Value* value) const;
    HRESULT SetString(std::u16string_view name, std::u16string_view text) const;
    HRESULT SetDword(std::u16string_view name, DWORD number) const;
    HRESULT DeleteValue(std::u16string_view name) const;

    // The name of the subkey at index (in the order of the store); E_NO_MORE_ITEMS past the last.
    HRESULT EnumSubKey(DWORD index, std::u16string* name) const;
    // Deletes a subkey without subkeys of its own (E_KEY_HAS_SUBKEYS otherwise).
    HRESULT DeleteSubKey(std::u16string_view name) const;
    // Deletes a subkey with everything below it; E_KEY_NOT_FOUND when absent.
    HRESULT DeleteTree(std::u16string_view name) const;

    Root GetRoot() const noexcept { return m_root; }
    // The path below the root as written at creation (letter case kept).
    const std::u16string& GetPath() const noexcept { return m_path; }

private:
    Key(Root root, std::u16string path)
        : m_root(root)
        , m_path(std::move(path))
    { }

    Root m_root = Root::CurrentUser;
    std::u16string m_path;
};

// The file that holds a root's keys.
std::string StorePath(Root root);

} // namespace Registry
