// What the canvas tests share: an engine that makes real paths, a class factory of
// stand-in colours, a descriptor of a given size and an information canvas on them.
#pragma once

#include "FakeColor.h"

#include <canvas/Descriptors.h>
#include <canvas/InformationCanvas.h>
#include <geometry/GeometryEngine.h>
#include <geometry/ZNTPath.h>

#include <KwCore/ComObject.h>
#include <ZNTAPILib/LibraryRegistry.h>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace CanvasTest {

using Kestrum::DPoint;
using Kestrum::DRect;
using Kestrum::Transformation2D;

// The engine: its recursive lock, its element heap and real paths.
class TestEngine final : public Kw::ComObject<TestEngine, IZNTEngine>, public ZNT::GeometryEngine
{
public:
    // IZNTEngine
    // Also the geometry engine's slots.
    HRESULT CreatePath(IZNTPath** path) noexcept override { return ZNT::ZNTPath::Create(*this, path); }
    HRESULT CreateMultiPath(IZNTMultiPath**) noexcept override { return E_NOTIMPL; }
    HRESULT CreateMultiPoint(IZNTMultiPoint**) noexcept override { return E_NOTIMPL; }
    HRESULT CreateCanvas(IZNTCanvasDescriptor*, IZNTCanvas2**) override { return E_NOTIMPL; }
    HRESULT LoadFile(IStream*, IZNTFile**) override { return E_NOTIMPL; }
    HRESULT SaveFile(IZNTCanvas2*, IZNTFile**) override { return E_NOTIMPL; }
    HRESULT Reserved() override { return E_NOTIMPL; }
    HRESULT CompactMemory() override { return S_FALSE; }
    HRESULT ReleaseMemory() override { return S_FALSE; }
    // The cast picks the IZNTEngine base, since the object has two bases with addresses of their
    // own. The result pointer must not be null.
    HRESULT IsSameEngine(IZNTEngine* other, VARIANT_BOOL* same) override
    {
        *same = other == static_cast<IZNTEngine*>(this) ? VARIANT_TRUE : VARIANT_FALSE;
        // VARIANT_TRUE is -1 and VARIANT_FALSE is 0, so the flag can be used directly as the
        // condition.
        return *same ? S_OK : S_FALSE;
    }
    // The output is cleared first, so it is null whenever the call is refused. Without an object
    // in the member below the answer is E_NOTIMPL.
    HRESULT get_ColorManagement(IZNTColorManagement** management) override
    {
        *management = nullptr;
        return m_ipColorManagement ? m_ipColorManagement.CopyTo(management) : E_NOTIMPL;
    }
    // Public and empty at the start, so that a test can put a colour management object here before
    // it uses the engine.
    Kw::ComPtr<IZNTColorManagement> m_ipColorManagement;
    // The mutex is recursive: a thread that holds it may lock again and then needs as many calls
    // of Unlock. A test of blocking therefore has to take the lock on another thread.
    HRESULT Lock() override
    {
        m_Mutex.lock();
        return S_OK;
    }
    // Never waits. A busy mutex gives S_FALSE, which is a success code, so the caller must compare
    // with S_OK or read the flag. The flag pointer may be null.
    HRESULT TryLock(VARIANT_BOOL* locked) noexcept override
    {
        const bool taken = m_Mutex.try_lock();
        if (locked)
            *locked = taken ? VARIANT_TRUE : VARIANT_FALSE;
        return taken ? S_OK : S_FALSE;
    }
    // Belongs on the thread that took the lock, once for each successful Lock or TryLock.
    HRESULT Unlock() override
    {
        m_Mutex.unlock();
        return S_OK;
    }
    HRESULT get_ClassFactory(IZNTClassFactory**) override { return E_NOTIMPL; }
    // Clears the output before refusing, so a caller that ignores the result does not use an old
    // pointer.
    HRESULT GetInternalEngine(ZNTEngine** engine) override
    {
        *engine = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_StringCollectionEnabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_StringCollectionEnabled(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT CollectString(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT ClearCollectedStrings() override { return E_NOTIMPL; }
    HRESULT put_EngineFlag(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT get_EngineFlag(VARIANT_BOOL*) override { return E_NOTIMPL; }

    // GeometryEngine
    void AddEngineReference() noexcept override { AddRef(); }
    // The geometry side counts on the same COM reference count as the interface side, so a
    // geometry object that holds the engine keeps the whole object alive.
    void ReleaseEngineReference() noexcept override { Release(); }
    // Hands out a counted reference that the caller must release.
    HRESULT GetEngineInterface(IZNTEngine** engine) noexcept override
    {
        *engine = this;
        AddRef();
        return S_OK;
    }
    // Accepts objects of any origin, so tests on this engine cannot show that objects of a foreign
    // engine are turned away.
    bool IsCompatibleWith(IZNTEngineObject*) noexcept override { return true; }
    // Returns the very mutex that Lock takes, so code that comes through GeometryEngine and code
    // that comes through the COM interface shut each other out.
    Thread::recursive_mutex& Mutex() noexcept override { return m_Mutex; }
    // Ignores the tracker holder and blocks until the mutex is free, so a wait on this route
    // cannot be cancelled.
    HRESULT LockWaiting(const CancelTrackerHolder*) noexcept override { return Lock(); }
    // The heap is a member of the engine and the pointer is only lent: it is valid no longer than
    // the engine.
    Kestrum::PathElementAllocator* ElementAllocator() noexcept override { return &m_Heap; }
    void CountObject(ZNT::GeometryKind, int) noexcept override { }

    Thread::recursive_mutex& EngineMutex() { return m_Mutex; }

private:
    Thread::recursive_mutex m_Mutex;
    Kestrum::PathElementAllocator m_Heap;
};

// The library class factory, as far as canvases ask it: colours.
class TestClassFactory final : public Kw::ComObject<TestClassFactory, IZNTClassFactory>
{
public:
    // The requested colour space type is ignored, and each call makes a new colour that belongs to
    // the caller. FakeColor serves as both IZNTColor and IZNTRGBColor, so CreateRGBColor below
    // works the same way.
    HRESULT CreateColor(tovuZNTColorSpaceType, IZNTColor** color) override
    {
        *color = new FakeColor(0);
        return S_OK;
    }
    HRESULT CreateRGBColor(IZNTRGBColor** color) override
    {
        *color = new FakeColor(0);
        return S_OK;
    }
    HRESULT CreateCMYKColor(IZNTCMYKColor**) override { return E_NOTIMPL; }
    HRESULT CreateHSVColor(IZNTHSVColor**) override { return E_NOTIMPL; }
    HRESULT CreateHSLColor(IZNTHSLColor**) override { return E_NOTIMPL; }
    HRESULT CreateGrayColor(IZNTGrayColor**) override { return E_NOTIMPL; }
    HRESULT CreateLABColor(IZNTLABColor**) override { return E_NOTIMPL; }
    HRESULT CreateXYZColor(IZNTXYZColor**) override { return E_NOTIMPL; }
    HRESULT CreateColorMap(IZNTColorMap**) override { return E_NOTIMPL; }
    HRESULT CreateFont(IZNTFont**) override { return E_NOTIMPL; }
    HRESULT CreateParagraphFormat(IZNTParagraphFormat**) override { return E_NOTIMPL; }
    HRESULT CreateFormattedText(IZNTFormattedText**) override { return E_NOTIMPL; }
    HRESULT CreateTextFormatting(IZNTTextFormatting**) override { return E_NOTIMPL; }
    HRESULT CreateImage(IZNTImage**) override { return E_NOTIMPL; }
    HRESULT CreateEngine(IZNTEngine**) override { return E_NOTIMPL; }
    HRESULT CreateZNTMemoryStreamOnMemory(BYTE*, ULONGLONG, VARIANT_BOOL, IStream**) override { return E_NOTIMPL; }
    HRESULT CreateZNTMemoryStream(LONGLONG, IStream**) override { return E_NOTIMPL; }
    HRESULT CreateZNTFileStream(LPCWSTR, ULONG, LONGLONG, LONGLONG, IStream**, ULONG*) override { return E_NOTIMPL; }
    HRESULT CreateTemporaryZNTStream(ULONGLONG, LONGLONG, LONGLONG, IStream**, VARIANT_BOOL*, ULONG*) override
    {
        return E_NOTIMPL;
    }
};

// An information descriptor of the given size, without colour management.
inline Kw::ComPtr<IZNTCanvasDescriptor> MakeDescriptor(double width = 200, double height = 100)
{
    auto* descriptor = new ZNT::ZNTInformationCanvasDescriptor;
    descriptor->SetSize(width, height);
    descriptor->resolutionX = descriptor->resolutionY = 96;
    // Adopt hands the new object over to the returned pointer, which is then responsible for
    // releasing it.
    return Kw::ComPtr<IZNTCanvasDescriptor>::Adopt(descriptor);
}

// An information canvas on a test engine, with the class factory registered.
class CanvasFixture : public ::testing::Test
{
protected:
    // The factory has to be registered before the canvas is made, because canvases ask it for
    // their colours. If the ASSERT fails, GoogleTest skips the test body, so tests may use
    // m_Canvas without checking it.
    void SetUp() override
    {
        SetZNTClassFactoryInternal(m_Factory.Get());
        m_Canvas = MakeCanvas();
        ASSERT_TRUE(m_Canvas);
    }
    // Undoes SetUp in reverse: the canvas goes while the factory is still registered. Clearing the
    // registration keeps this test's factory from being used by the next one.
    void TearDown() override
    {
        m_Canvas.Reset();
        SetZNTClassFactoryInternal(nullptr);
    }

    Kw::ComPtr<IZNTCanvas2> MakeCanvas(double width = 200, double height = 100)
    {
        // The descriptor's pointer is a temporary that ends with this statement, so nothing in the
        // fixture keeps the descriptor alive afterwards.
        auto* canvas = new ZNT::ZNTInformationCanvas(m_Engine.Get(), MakeDescriptor(width, height).Get());
        auto held = Kw::ComPtr<IZNTCanvas2>::Adopt(canvas);
        // A constructor cannot return an HRESULT, so its outcome is asked for separately. The
        // check is not fatal: the canvas is returned even if creation reported an error, already
        // owned by held.
        EXPECT_EQ(canvas->CreationResult(), S_OK);
        return held;
    }
    // The downcast holds because MakeCanvas creates a class derived from ZNTCanvas. Do not call it
    // once a test has reset m_Canvas, since it dereferences that pointer.
    ZNT::ZNTCanvas& Core() { return *static_cast<ZNT::ZNTCanvas*>(m_Canvas.Get()); }
    // Makes a new path on the fixture's own engine at each call; a failure is recorded but does
    // not stop the test.
    Kw::ComPtr<IZNTPath> NewPath()
    {
        Kw::ComPtr<IZNTPath> path;
        EXPECT_EQ(m_Engine->CreatePath(path.Put()), S_OK);
        return path;
    }
    IZNTCanvas2* operator->() { return m_Canvas.Get(); }

    // The engine and the factory are declared before m_Canvas. Members are destroyed in reverse
    // order, so a canvas still held at that point goes first.
    Kw::ComPtr<TestEngine> m_Engine = Kw::MakeObject<TestEngine>();
    Kw::ComPtr<TestClassFactory> m_Factory = Kw::MakeObject<TestClassFactory>();
    Kw::ComPtr<IZNTCanvas2> m_Canvas;
};

// Takes the entries row by row, with each translation at the end of its row: x' = a * x + b * y +
// tx, y' = c * x + d * y + ty. Matrix(2, 0, 10, 0, 2, 20) sends (10, 10) to (30, 40).
inline Transformation2D Matrix(double a, double b, double tx, double c, double d, double ty)
{
    return {a, b, tx, c, d, ty};
}

} // namespace CanvasTest
