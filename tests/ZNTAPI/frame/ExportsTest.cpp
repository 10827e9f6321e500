// What libZNTAPI.so shows a host: its entry points and its platform helpers, nothing
// else. Read with nm, as a linker or a loader sees it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <set>
#include <string>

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

} // namespace

TEST(LibraryExports, OnlyTheEntryPointsAndHelpers)
{
    const auto symbols = DefinedDynamicSymbols(ZNT_LIBRARY);
    for (const char* entry : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer",
             "tovuDllRegisterServer", "tovuDllUnregisterServer"})
        EXPECT_EQ(symbols.count(entry), 1u) << entry;

    // The C helpers a host may call, and the linker's own markers.
    // The stream creators and the run-time class registration are C++ functions.
    const std::regex intended("(Dll|tovuDll)\\w+|Sys\\w+|SafeArray\\w+|Co[A-Z]\\w+|"
                              "StringFromGUID2|CLSIDFromString|ProgIDFromCLSID|GetGlobalInterfaceTable|"
                              "_Z\\d+Create\\w*ZNT\\w*Stream\\w*|_ZN8Platform\\d+(Register|Revoke)RuntimeClass\\w*|"
                              "_init|_fini|_edata|_end|__bss_start");
    for (const auto& symbol : symbols)
        EXPECT_TRUE(std::regex_match(symbol, intended)) << "exported by accident: " << symbol;
}
