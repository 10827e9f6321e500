#include "frame/GraphicsLifetime.h"

#include "color/ColorLifetime.h"
#include "frame/ModuleState.h"
#include "raster/ImageDecoderRegistry.h"
#include "text/FontInstallation.h"

#include <TOLQLib/Diagnostics.h>
#include <ZNTFontEngine/FontEngine.h>
#include <codecs/Codecs.h>

#include <ZNTAPILib/LibraryRegistry.h>

#include <mutex>

namespace {

// The process-wide services join these two lists with their subsystems. A service
// that cannot start leaves no half-started library behind: the font engine and colour
// management end the process themselves when they fail.
using ServiceStep = void (*)();

void StartCacheUtils()
{
    static_cast<void>(InitCacheUtils());
}

// The library cannot draw text without its font engine: there is no way on.
void StartFontEngine()
{
    if (FAILED(ZNTFontEngine::InitializeTOVUFontEngine()))
        TOLQCore::FailFast("GraphicsLifetime - InitializeTOVUFontEngine failed", -1, nullptr);
}

void StopFontEngine()
{
    ZNTFontEngine::UninitializeTOVUFontEngine();
}

void StartImageDecoders()
{
    // The library's own decoders join their category before the registry reads it;
    // a codec that cannot register is simply not found later.
    static_cast<void>(codecs::RegisterCodecClasses());
    InitializeImageDecoders();
}

void StopImageDecoders()
{
    UninitializeImageDecoders();
    codecs::RevokeCodecClasses();
}

// In start-up order: font engine, image decoders, colour management, cache utilities.
constexpr ServiceStep kStartUp[] = {
    &StartFontEngine,
    &StartImageDecoders,
    &ZntColor::StartColorManagement,
    &StartCacheUtils,
};

// In shut-down order: image decoders, font engine, colour management, cache utilities
// (last, since the others leave their caches to it).
constexpr ServiceStep kShutDown[] = {
    &StopImageDecoders,
    &StopFontEngine,
    &ZntColor::StopColorManagement,
    &FinalizeCacheUtils,
};

} // namespace

// A host that exits without Shutdown leaves the services running; they stop here, at
// exit, without the listeners (whose objects may be gone by now).
ZNTGraphicsLifetime::~ZNTGraphicsLifetime()
{
    if (!m_bServicesStarted)
        return;
    SetActive(false);
    for (const ServiceStep stop : kShutDown)
        stop();
}

HRESULT ZNTGraphicsLifetime::GetCLSID(CLSID* classId)
{
    if (!classId)
        return E_POINTER;
    *classId = CLSID_ZNTGraphicsLifetime;
    return S_OK;
}

bool ZNTGraphicsLifetime::IsRunning() const noexcept
{
    const std::lock_guard lock(Module().ProcessMutex());
    return m_state == State::Running;
}

HRESULT ZNTGraphicsLifetime::Initialize()
{
    const std::lock_guard lock(Module().ProcessMutex());
    switch (m_state) {
    case State::ShuttingDown:
    case State::ShutDown:
        return ZNT_E_NOT_INITIALIZED;
    case State::Starting: // a service asked again while it starts
    case State::Running:
        return S_OK;
    case State::Loaded:
        break;
    }
    m_state = State::Starting;
    const HRESULT started = Kw::Guard([] {
        for (const ServiceStep start : kStartUp)
            start();
        return S_OK;
    });
    if (FAILED(started)) {
        m_state = State::Loaded;
        return started;
    }
    SetZNTClassFactoryInternal(static_cast<IZNTClassFactory*>(this));
    m_bServicesStarted = true;
    m_state = State::Running;
    SetActive(true);
    LockServer(TRUE);
    return S_OK;
}

HRESULT ZNTGraphicsLifetime::Shutdown()
{
    std::vector<Kw::ComPtr<IZNTShutdownListener>> listeners;
    {
        const std::lock_guard lock(Module().ProcessMutex());
        if (m_state == State::ShuttingDown || m_state == State::ShutDown)
            return S_OK;
        m_state = State::ShuttingDown;
        listeners.swap(m_listeners);
    }
    for (const auto& listener : listeners)
        listener->OnShutdown();
    listeners.clear();

    bool servicesStarted = false;
    {
        const std::lock_guard lock(Module().ProcessMutex());
        m_state = State::ShutDown;
        SetActive(false);
        servicesStarted = std::exchange(m_bServicesStarted, false);
    }
    // A library that never started has nothing to stop; it is only marked.
    if (!servicesStarted)
        return S_OK;
    SetZNTClassFactoryInternal(nullptr);
    for (const ServiceStep stop : kShutDown)
        stop();
    LockServer(FALSE);
    return S_OK;
}

HRESULT ZNTGraphicsLifetime::RegisterShutdownListener(IUnknown* listener)
{
    if (!listener)
        return E_POINTER;
    const std::lock_guard lock(Module().ProcessMutex());
    // Too late: the listeners were already called (or are being called).
    if (m_state == State::ShuttingDown || m_state == State::ShutDown)
        return ZNT_E_NOT_INITIALIZED;
    // Called without QueryInterface: the listener's first own slot is OnShutdown.
    m_listeners.emplace_back(reinterpret_cast<IZNTShutdownListener*>(listener));
    return S_OK;
}

HRESULT ZNTGraphicsLifetime::get_ColorManagement(IZNTColorManagement** colorManagement)
{
    if (!Kw::ClearOut(colorManagement))
        return E_POINTER;
    if (!IsRunning())
        return ZNT_E_NOT_INITIALIZED;
    *colorManagement = ZntColor::ColorManagementInterface();
    (*colorManagement)->AddRef();
    return S_OK;
}

HRESULT ZNTGraphicsLifetime::UpdateFontCache()
{
    if (!IsRunning())
        return ZNT_E_NOT_INITIALIZED;
    return ZNTFontEngine::UpdateFontCache(false);
}

HRESULT ZNTGraphicsLifetime::InstallFontForTemporalUse(BSTR fontFile, BSTR secondFile, IZNTFont** font)
{
    if (!Kw::ClearOut(font))
        return E_POINTER;
    if (!IsRunning())
        return ZNT_E_NOT_INITIALIZED;
    return InstallTemporaryFont(fontFile, secondFile, font);
}

HRESULT ZNTGraphicsLifetime::InstallFontForTemporalUseFromStreams(
    IStream* fontStream, IStream* secondStream, VARIANT_BOOL flag, IZNTFont** font, VARIANT_BOOL* alreadyInstalled)
{
    if (alreadyInstalled)
        *alreadyInstalled = VARIANT_FALSE;
    if (!Kw::ClearOut(font) || !fontStream)
        return E_POINTER;
    if (!IsRunning())
        return ZNT_E_NOT_INITIALIZED;
    return InstallTemporaryFontFromStreams(fontStream, secondStream, flag, font, alreadyInstalled);
}

HRESULT ZNTGraphicsLifetime::UninstallFontForTemporalUse(IZNTFont* font)
{
    if (!font)
        return E_POINTER;
    if (!IsRunning())
        return ZNT_E_NOT_INITIALIZED;
    return UninstallTemporaryFont(font);
}

HRESULT ZNTGraphicsLifetime::IsInitialized(VARIANT_BOOL* initialized)
{
    const bool running = IsRunning();
    if (initialized)
        *initialized = Kw::ToVariantBool(running);
    return running ? S_OK : S_FALSE;
}

HRESULT ZNTGraphicsLifetime::get_AuxiliaryComponent(IUnknown** component)
{
    if (!Kw::ClearOut(component))
        return E_POINTER;
    return S_OK;
}
