// What libZNTAPI.so shows a host: its entry points and its platform helpers, nothing
// else. Read with nm, as a linker or a loader sees it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace {

std::set<std::string> DefinedDynamicSymbols(const std::string& library)
{
    std::set<std::string> symbols;
    const std::string command = "nm -D --defined-only '" + library + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return symbols;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::string text(line);
        const auto space = text.rfind(' ');
        std::string name = text.substr(space + 1);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        if (const auto at = name.find('@'); at != std::string::npos)
            name.resize(at);
        symbols.insert(name);
    }
    return symbols;
}

bool StartsWith(const std::string& text, std::string_view prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The C helpers a host may call, the stream creators and the run-time class
// registration (C++ functions), and the linker's own markers.
bool IsIntended(const std::string& symbol)
{
    static const std::set<std::string> exact{"StringFromGUID2", "CLSIDFromString", "ProgIDFromCLSID",
        "GetGlobalInterfaceTable", "make_color_effect_matrix", "_init", "_fini", "_edata", "_end", "__bss_start"};
    static const std::string_view prefixes[] = {"Dll", "tovuDll", "Sys", "SafeArray", "CoTaskMem", "CoGetClassObject",
        "CoCreate", "_ZN8Platform20RegisterRuntimeClass", "_ZN8Platform18RevokeRuntimeClass"};
    if (exact.count(symbol))
        return true;
    for (const auto prefix : prefixes)
        if (StartsWith(symbol, prefix))
            return true;
    // Create...ZNT...Stream, mangled as a function of the global namespace.
    return StartsWith(symbol, "_Z") && symbol.find("Create") != std::string::npos
        && symbol.find("ZNT") != std::string::npos && symbol.find("Stream") != std::string::npos
        && !StartsWith(symbol, "_ZN");
}

} // namespace

TEST(LibraryExports, OnlyTheEntryPointsAndHelpers)
{
    const auto symbols = DefinedDynamicSymbols(ZNT_LIBRARY);
    for (const char* entry : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer",
             "tovuDllRegisterServer", "tovuDllUnregisterServer", "make_color_effect_matrix"})
        EXPECT_EQ(symbols.count(entry), 1u) << entry;

    // The C helpers a host may call, and the linker's own markers.
    for (const auto& symbol : symbols)
        EXPECT_TRUE(IsIntended(symbol)) << "exported by accident: " << symbol;
}
