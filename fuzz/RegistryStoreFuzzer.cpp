// Reads a store file of outside bytes: it either parses or reads as empty, and every
// key found can be opened, listed and queried.
#include <ZNTPlatform/Registry.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Walk(const Registry::Key& key, int depth)
{
    Registry::Value value;
    key.QueryValue(u"", &value);
    key.QueryValue(u"FontFallback", &value);
    std::u16string name;
    for (DWORD index = 0; depth < 8 && SUCCEEDED(key.EnumSubKey(index, &name)); ++index) {
        Registry::Key sub;
        if (SUCCEEDED(key.OpenSubKey(name, &sub)))
            Walk(sub, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string folder = [] {
        std::string path = "/tmp/znt-registry-fuzz-" + std::to_string(getpid());
        mkdir(path.c_str(), 0700);
        setenv("ZNTAPI_REGISTRY_DIR", path.c_str(), 1);
        return path;
    }();
    std::ofstream(Registry::StorePath(Registry::Root::CurrentUser), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Registry::Key root;
    if (SUCCEEDED(Registry::Key::Open(Registry::Root::CurrentUser, u"", &root)))
        Walk(root, 0);
    return 0;
}
