// The graphics lifetime: starts the library's process-wide services on first demand
// and stops them once, when the host asks. After Shutdown the library never starts
// again in the same process: start-up, the class factory's creators and font
// installation answer ZNT_E_NOT_INITIALIZED.
//
// Locks: a caller of start-up may hold an engine lock and the lifetime's creation
// mutex; start-up takes the process mutex, then whatever the services take (colour
// management's mutex). Code that holds colour management's mutex therefore never
// starts the library: it gets the lifetime first. Shut-down calls the listeners with
// no lock held.
#pragma once

#include "frame/LibraryClassFactory.h"
#include "frame/ProcessSingleton.h"

#include <ZNTAPILib/FTMarshaller.h>

#include <vector>

class ZNTGraphicsLifetime final
    : public ProcessSingleton<ZNTGraphicsLifetime, IZNTGraphicsLifetime, ZNTClassFactory, ZNTFTMarshaller>
{
public:
    ZNTGraphicsLifetime() = default;
    // Stops the services that are still running (the host never called Shutdown).
    ~ZNTGraphicsLifetime();

    // ZNTStaticProcessSingleton: the start-up; S_OK when running (also for a nested call
    // while starting), ZNT_E_NOT_INITIALIZED after Shutdown.
    HRESULT Initialize() override;
    HRESULT GetCLSID(CLSID* classId) override;
    const WCHAR* GetClassName() override { return u"ZNTGraphicsLifetime"; }

    // IZNTGraphicsLifetime
    HRESULT RegisterShutdownListener(IUnknown* listener) override;
    HRESULT get_ColorManagement(IZNTColorManagement** colorManagement) override;
    HRESULT UpdateFontCache() override;
    HRESULT InstallFontForTemporalUse(BSTR fontFile, BSTR secondFile, IZNTFont** font) override;
    HRESULT InstallFontForTemporalUseFromStreams(IStream* fontStream, IStream* secondStream, VARIANT_BOOL flag,
        IZNTFont** font, VARIANT_BOOL* alreadyInstalled) override;
    HRESULT UninstallFontForTemporalUse(IZNTFont* font) override;
    HRESULT IsInitialized(VARIANT_BOOL* initialized) override;
    HRESULT get_AuxiliaryComponent(IUnknown** component) override;
    HRESULT Shutdown() override;

    // Started and not shut down.
    bool IsRunning() const noexcept;

private:
    enum class State
    {
        Loaded,
        Starting,
        Running,
        ShuttingDown,
        ShutDown,
    };

    State m_state = State::Loaded;
    bool m_bServicesStarted = false;
    std::vector<Kw::ComPtr<IZNTShutdownListener>> m_listeners;
};
