/*
 * Manages the lifetime of a canvas's state blocks and of the link back to the canvas. A new block
 * starts as a copy of another's plain state but owns its resources alone. The life tracker guards
 * a bare canvas pointer with a mutex, so that its holders can ask for the canvas after it may have
 * gone.
 */
#include "canvas/CanvasData.h"

#include "canvas/Canvas.h"

#include <mutex>

namespace ZNT {

ZNTCanvasDataBase::~ZNTCanvasDataBase()
{
    // The text subsystem made the processors and destroys them.
    if (g_pCanvasTextObjects) {
        for (std::uint64_t i = textObjects.Size(); i-- > 0;)
            if (textObjects[i])
                g_pCanvasTextObjects->DestroyProcessor(textObjects[i]);
        if (textProcessor)
            g_pCanvasTextObjects->DestroyProcessor(textProcessor);
    }
    if (stroke)
        stroke->ReleaseFromData();
    if (fill)
        fill->ReleaseFromData();
    DestroyParameterStack(parameterStack);
}

HRESULT ZNTCanvasDataBase::Initialize(ZNTCanvasDataBase* source) noexcept
{
    if (!source)
        return E_POINTER;
    static_cast<ZNTCanvasPOD&>(*this) = static_cast<const ZNTCanvasPOD&>(*source);
    // The copy above also took the source's owning pointers. They are cleared so that the two
    // destructors do not release the same stroke, fill or stack twice.
    parameterStack = nullptr;
    stroke = nullptr;
    fill = nullptr;
    textProcessor = nullptr;
    extraMemoryCookie = 0;
    return S_OK;
}

Kw::ComPtr<IZNTCanvas2> ZNTCanvasLifeTracker::GetCanvas() noexcept
{
    const std::lock_guard lock(m_Mutex);
    // A canvas whose count already reached 0 is being destroyed: it is not handed out.
    if (!m_pCanvas || !m_pCanvas->TryAddRef())
        return nullptr;
    return Kw::ComPtr<IZNTCanvas2>::Adopt(m_pCanvas);
}

bool ZNTCanvasLifeTracker::IsCanvasAlive() noexcept
{
    const std::lock_guard lock(m_Mutex);
    return m_pCanvas != nullptr;
}

void ZNTCanvasLifeTracker::Invalidate() noexcept
{
    const std::lock_guard lock(m_Mutex);
    m_pCanvas = nullptr;
}

} // namespace ZNT
