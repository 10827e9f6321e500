// The files that code of this process was loaded from.
#pragma once

#include <string>

namespace Platform {

// The full path (UTF-8) of the shared object or executable that holds address,
// found through the dynamic loader; empty when the loader does not know it.
std::string ModulePathOf(const void* address);
// The folder of that path, ending in "/"; empty when unknown.
std::string ModuleFolderOf(const void* address);

} // namespace Platform
