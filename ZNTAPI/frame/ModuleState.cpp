/*
 * Defines the one module object as a static of this file, so its constructor runs at load and its
 * destructor at exit. Construction reads the font-fallback setting and hands it to the formatted
 * texts; destruction reports the engines still listed.
 */
#include "frame/ModuleState.h"

#include "frame/Engine.h"
#include "frame/RegistryPaths.h"
#include "text/FormattedText.h"

#include <KwCore/Assert.h>
#include <ZNTAPILib/DebugPrint.h>
#include <ZNTAPILib/LibraryRegistry.h>
#include <ZNTPlatform/Registry.h>

#include <mutex>

bool ReadFontFallbackDefault()
{
    std::u16string path;
    MapRegistryPath(kSettingsKey, &path);
    Registry::Key settings;
    if (FAILED(Registry::Key::Open(Registry::Root::CurrentUser, path, &settings)))
        return true;
    Registry::Value value;
    if (FAILED(settings.QueryValue(u"FontFallback", &value)) || value.type != Registry::REG_DWORD)
        return true;
    return value.number != 0;
}

namespace {

// Built when the library is loaded, before any class object is asked for.
ModuleState g_module;

} // namespace

ModuleState& Module() noexcept
{
    return g_module;
}

ModuleState::ModuleState()
    : m_bFontFallback(ReadFontFallbackDefault())
    , m_classes(*this)
{
    // The text class gets its own copy of the default, so later registry changes do not reach it.
    ZNTFormattedText::SetFontFallbackDefault(m_bFontFallback);
}

ModuleState::~ModuleState()
{
    // Called for its side effect, with the result ignored. It must precede the report, or the
    // engine it drops would be listed as a leak.
    DllCanUnloadNow();
    PrintEngineLeaks();
}

ModuleState::SubsystemShutdown::~SubsystemShutdown()
{
    // Runs after m_classes and before m_lifetime are destroyed, because the member is declared
    // between them.
    ShutdownZNTSubsystem();
}

void ModuleState::PrintEngineLeaks()
{
    const bool raiseAssertions = IsAssertLoggingEnabled();
    const std::lock_guard lock(m_processMutex);
    OutputDebugPrintf("Starting ZNTEngine leak diagnostics...\n");
    for (const EngineListEntry& entry : *m_engines) {
        if (ReportLeaksInEngine(entry.engine->Interface(), raiseAssertions))
            OutputDebugPrintf("ZNTEngine %p (from the thread id: %u) is not released before unloading of the "
                              "ZNTAPI.dll.\n",
                static_cast<void*>(entry.engine->Interface()), entry.creatingThread);
    }
    OutputDebugPrintf("ZNTEngine leak diagnostics completed.\n");
}
