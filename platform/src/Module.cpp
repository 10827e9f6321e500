// Module paths through the dynamic loader; no length limit.
#include <ZNTPlatform/Module.h>

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

namespace Platform {

std::string ModulePathOf(const void* address)
{
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    // The main program may be named relatively; the system knows its full path.
    if (path.front() != '/') {
        char resolved[4096];
        if (realpath(path.c_str(), resolved))
            path = resolved;
    }
    return path;
}

std::string ModuleFolderOf(const void* address)
{
    std::string path = ModulePathOf(address);
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    path.resize(slash + 1);
    return path;
}

} // namespace Platform
