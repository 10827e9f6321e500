#include "geometry/DrawingTransformationManager.h"

#include <KwCore/ComObject.h>
#include <KwCore/Status.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace ZNT {
namespace {

using Kestrum::DPoint;
using Kestrum::DRect;
using Matrix = Kestrum::Transformation2D;

constexpr double kDegreesToRadians = 0.017453292519943295;
// The zoom limits are the single-precision extremes, kept as doubles.
constexpr double kMinimumZoom = std::bit_cast<double>(0x37F0000010000010ull);
constexpr double kMaximumZoom = std::bit_cast<double>(0x47EFFFFFE0000000ull);

DPoint Centre(const DRect& rect)
{
    return {(rect.xmin + rect.xmax) * 0.5, (rect.ymin + rect.ymax) * 0.5};
}

class DrawingTransformationManager final
    : public Kw::ComObject<DrawingTransformationManager, IZNTDrawingTransformationManager>
{
public:
    DrawingTransformationManager()
    {
        Clear();
        m_State.zoom = 1.0;
        m_State.userFactor = 1.0;
    }

    HRESULT Clone(IZNTDrawingTransformationManager** copy) override
    {
        RETURN_IF_NULL(copy);
        *copy = nullptr;
        return Kw::Guard([&] {
            auto manager = Kw::MakeObject<DrawingTransformationManager>();
            CopyInto(*manager);
            *copy = manager.Detach();
            return S_OK;
        });
    }
    HRESULT CopyTo(IZNTDrawingTransformationManager* target) override
    {
        RETURN_IF_NULL(target);
        auto* manager = dynamic_cast<DrawingTransformationManager*>(target);
        RETURN_HR_IF(E_INVALIDARG, !manager);
        CopyInto(*manager);
        return S_OK;
    }
    HRESULT IsEqual(IZNTDrawingTransformationManager* other, VARIANT_BOOL* equal) override
    {
        RETURN_IF_NULL(other);
        auto* manager = dynamic_cast<DrawingTransformationManager*>(other);
        RETURN_HR_IF(E_INVALIDARG, !manager);
        // Byte-wise on purpose: two empty rectangles match, -0.0 and 0.0 do not.
        constexpr std::size_t compared = offsetof(tovuZNTDrawingTransformationState, flipY);
        const bool same = std::memcmp(&m_State, &manager->m_State, compared) == 0
            && m_State.flipY == manager->m_State.flipY && m_bKeepAspect == manager->m_bKeepAspect
            && m_bKeepCenter == manager->m_bKeepCenter;
        if (equal)
            *equal = Kw::ToVariantBool(same);
        return same ? S_OK : S_FALSE;
    }
    HRESULT QueryState(tovuZNTDrawingTransformationState* state) override
    {
        RETURN_IF_NULL(state);
        *state = m_State;
        return S_OK;
    }
    HRESULT get_UserFactor(double* factor) override { return Out(factor, m_State.userFactor); }
    HRESULT put_UserFactor(double factor) override
    {
        m_State.userFactor = factor;
        return S_OK;
    }
    HRESULT get_KeepAspectRatio(VARIANT_BOOL* keep) override { return Out(keep, m_bKeepAspect); }
    HRESULT put_KeepAspectRatio(VARIANT_BOOL keep) override
    {
        m_bKeepAspect = keep;
        return S_OK;
    }
    HRESULT get_FlipY(VARIANT_BOOL* flip) override { return Out(flip, m_State.flipY); }
    HRESULT put_FlipY(VARIANT_BOOL flip) override
    {
        m_State.flipY = flip;
        return S_OK;
    }
    HRESULT get_KeepCenter(VARIANT_BOOL* keep) override { return Out(keep, m_bKeepCenter); }
    HRESULT put_KeepCenter(VARIANT_BOOL keep) override
    {
        m_bKeepCenter = keep;
        return S_OK;
    }
    HRESULT get_Rotation(double* degrees) override { return Out(degrees, m_State.rotation); }
    HRESULT SetRotation(double degrees, DPoint* centre) override
    {
        if (centre) {
            m_State.worldCenter = *centre;
        } else {
            DRect visible;
            QueryVisibleBounds(&visible);
            m_State.worldCenter = Centre(visible);
            m_State.deviceCenter = Centre(m_State.deviceFrame);
        }
        m_State.rotation = degrees;
        return S_OK;
    }
    HRESULT get_Scale(double* zoom) override { return Out(zoom, m_State.zoom); }
    HRESULT QueryAxisScales(double* scaleX, double* scaleY) override
    {
        if (scaleX)
            *scaleX = m_State.scaleX;
        if (scaleY)
            *scaleY = m_State.scaleY;
        return S_OK;
    }
    HRESULT QueryWorldBounds(DRect* rect) override { return Out(rect, m_State.worldBounds); }
    HRESULT put_WorldBounds(DRect* rect) override { return SetBounds(rect, nullptr); }
    HRESULT QueryDeviceFrame(DRect* rect) override { return Out(rect, m_State.deviceFrame); }
    HRESULT put_DeviceFrame(DRect* rect) override { return SetBounds(nullptr, rect); }
    HRESULT SetBounds(DRect* world, DRect* device) override
    {
        if (world)
            m_State.worldBounds = *world;
        if (!IsUndefined() && m_bKeepCenter) {
            // The world point at the frame's centre stays there.
            DPoint centre = Centre(m_State.deviceFrame);
            DPoint worldPoint;
            DeviceToWorld(&centre, &worldPoint);
            if (device)
                m_State.deviceFrame = *device;
            Recompute(true, &worldPoint);
        } else {
            if (device)
                m_State.deviceFrame = *device;
            Recompute(m_bKeepCenter != VARIANT_FALSE, nullptr);
        }
        return S_OK;
    }
    HRESULT QueryWorldBoundsInDevice(DRect* rect) override
    {
        RETURN_IF_NULL(rect);
        *rect = m_State.worldBounds;
        Transformation().TransformRect(*rect);
        return S_OK;
    }
    HRESULT QueryVisibleBounds(DRect* rect) override
    {
        RETURN_IF_NULL(rect);
        *rect = m_State.deviceFrame;
        Inverse().TransformRect(*rect);
        return S_OK;
    }
    HRESULT Zoom(DPoint* devicePoint, double factor) override
    {
        RETURN_IF_NULL(devicePoint);
        const Matrix inverse = Inverse();
        const bool limited = ApplyZoom(factor, kMinimumZoom, kMaximumZoom);
        m_State.worldCenter = inverse.Apply(*devicePoint);
        m_State.scaleX *= factor;
        m_State.scaleY *= factor;
        m_State.deviceCenter = *devicePoint;
        return limited ? S_FALSE : S_OK;
    }
    HRESULT ZoomToRect(DRect* rect, VARIANT_BOOL zoomIn) override
    {
        RETURN_IF_NULL(rect);
        DPoint centre = Centre(*rect);
        const double width = rect->Width();
        const double height = rect->Height();
        if (width == 0.0 || height == 0.0)
            return Zoom(&centre, zoomIn != VARIANT_FALSE ? 2.0 : 0.5);
        m_State.worldCenter = Inverse().Apply(centre);
        m_State.deviceCenter = Centre(m_State.deviceFrame);
        const double frameWidth = m_State.deviceFrame.Width();
        const double frameHeight = m_State.deviceFrame.Height();
        double factor;
        bool limited;
        if (zoomIn != VARIANT_FALSE) {
            factor = std::min(frameHeight / height, frameWidth / width);
            limited = ApplyZoom(factor, -INFINITY, kMaximumZoom);
        } else {
            factor = std::min(height / frameHeight, width / frameWidth);
            limited = ApplyZoom(factor, kMinimumZoom, INFINITY);
        }
        m_State.scaleX *= factor;
        m_State.scaleY *= factor;
        return limited ? S_FALSE : S_OK;
    }
    HRESULT get_Center(DPoint* centre) override { return Out(centre, m_State.worldCenter); }
    HRESULT put_Center(DPoint* centre) override { return In(centre, m_State.worldCenter); }
    HRESULT get_DeviceCenter(DPoint* centre) override { return Out(centre, m_State.deviceCenter); }
    HRESULT put_DeviceCenter(DPoint* centre) override { return In(centre, m_State.deviceCenter); }
    HRESULT MoveDeviceCenter(DPoint* delta) override
    {
        RETURN_IF_NULL(delta);
        m_State.deviceCenter = m_State.deviceCenter + *delta;
        return S_OK;
    }
    HRESULT ResetView() override
    {
        m_State.zoom = 1.0;
        m_State.deviceCenter = {};
        m_State.worldCenter = {};
        Recompute(true, nullptr);
        return S_OK;
    }
    HRESULT Reset() override
    {
        Clear();
        m_State.zoom = 1.0;
        m_State.userFactor = 1.0;
        m_State.deviceCenter = {};
        m_State.worldCenter = {};
        m_State.shear = 0.0;
        m_State.reserved = 0.0;
        m_State.rotation = 0.0;
        return S_OK;
    }
    HRESULT Clear() override
    {
        m_State.worldBounds.SetEmpty();
        m_State.deviceFrame.SetEmpty();
        m_State.scaleX = DRect::EmptyValue();
        return S_OK;
    }
    HRESULT get_IsUndefined(VARIANT_BOOL* undefined) override
    {
        // VARIANT_TRUE pairs with S_FALSE here: callers test the status for "defined".
        const bool isUndefined = IsUndefined();
        if (undefined)
            *undefined = Kw::ToVariantBool(isUndefined);
        return isUndefined ? S_FALSE : S_OK;
    }
    HRESULT WorldToDevice(DPoint* in, DPoint* out) override { return Map(Transformation(), in, out); }
    HRESULT DeviceToWorld(DPoint* in, DPoint* out) override { return Map(Inverse(), in, out); }
    HRESULT WorldToDeviceRect(DRect* in, DRect* out) override { return Map(Transformation(), in, out); }
    HRESULT DeviceToWorldRect(DRect* in, DRect* out) override { return Map(Inverse(), in, out); }
    HRESULT QueryTransformation(Matrix* out) override { return Out(out, Transformation()); }

private:
    template <class T, class U> static HRESULT Out(T* out, const U& value)
    {
        RETURN_IF_NULL(out);
        *out = value;
        return S_OK;
    }
    template <class T> static HRESULT In(const T* in, T& value)
    {
        RETURN_IF_NULL(in);
        value = *in;
        return S_OK;
    }
    static HRESULT Map(const Matrix& m, DPoint* in, DPoint* out)
    {
        RETURN_IF_NULL(in);
        RETURN_IF_NULL(out);
        *out = m.Apply(*in);
        return S_OK;
    }
    static HRESULT Map(const Matrix& m, DRect* in, DRect* out)
    {
        RETURN_IF_NULL(in);
        RETURN_IF_NULL(out);
        *out = *in;
        m.TransformRect(*out);
        return S_OK;
    }

    bool IsUndefined() const { return std::isnan(m_State.scaleX); }

    Matrix Transformation() const
    {
        const auto& s = m_State;
        Matrix m{s.scaleX, s.scaleX * 0.0, -s.worldCenter.x * s.scaleX, s.scaleY * 0.0, s.scaleY,
            -s.worldCenter.y * s.scaleY};
        m.Append(Matrix{1.0, s.shear, 0.0, s.shear, 1.0, 0.0});
        Matrix rotation;
        rotation.SetRotation(s.rotation * kDegreesToRadians);
        m.Append(rotation);
        if (s.flipY != VARIANT_FALSE) {
            m.c = -m.c;
            m.d = -m.d;
            m.ty = -m.ty;
        }
        m.tx += s.deviceCenter.x;
        m.ty += s.deviceCenter.y;
        return m;
    }
    Matrix Inverse() const
    {
        Matrix inverse;
        Transformation().Invert(inverse);
        return inverse;
    }

    // zoom := zoom × factor within (minimum, maximum). At a limit the factor shrinks
    // to limit / old zoom, which stays finite even for a factor of 0 or infinity.
    bool ApplyZoom(double& factor, double minimum, double maximum)
    {
        const double oldZoom = m_State.zoom;
        const double zoom = oldZoom * factor;
        double limit;
        if (!(zoom > minimum))
            limit = minimum;
        else if (!(zoom < maximum))
            limit = maximum;
        else {
            m_State.zoom = zoom;
            return false;
        }
        factor = limit / oldZoom;
        m_State.zoom = limit;
        return true;
    }

    void Recompute(bool force, const DPoint* worldPoint)
    {
        if (!force && !IsUndefined())
            return;
        if (m_State.worldBounds.IsEmpty() || m_State.deviceFrame.IsEmpty())
            return;
        m_State.scaleX = m_State.scaleY = 1.0;
        DRect mapped = m_State.worldBounds;
        Transformation().TransformRect(mapped);
        const double width = mapped.Width();
        const double height = mapped.Height();
        if (width == 0.0 || height == 0.0)
            return;
        m_State.scaleX = m_State.deviceFrame.Width() * m_State.zoom / width;
        m_State.scaleY = m_State.deviceFrame.Height() * m_State.zoom / height;
        if (m_bKeepAspect != VARIANT_FALSE)
            m_State.scaleX = m_State.scaleY = std::min(m_State.scaleX, m_State.scaleY);
        m_State.deviceCenter = Centre(m_State.deviceFrame);
        m_State.worldCenter = worldPoint ? *worldPoint : Centre(m_State.worldBounds);
    }

    void CopyInto(DrawingTransformationManager& target) const
    {
        target.m_State = m_State;
        target.m_bKeepAspect = m_bKeepAspect;
        target.m_bKeepCenter = m_bKeepCenter;
    }

    tovuZNTDrawingTransformationState m_State{};
    VARIANT_BOOL m_bKeepAspect = VARIANT_TRUE;
    VARIANT_BOOL m_bKeepCenter = VARIANT_TRUE;
};

} // namespace

HRESULT CreateDrawingTransformationManager(IUnknown* outer, REFIID riid, void** object) noexcept
{
    RETURN_IF_NULL(object);
    *object = nullptr;
    RETURN_HR_IF(CLASS_E_NOAGGREGATION, outer != nullptr);
    return Kw::Guard([&] {
        auto manager = Kw::MakeObject<DrawingTransformationManager>();
        return manager->QueryInterface(riid, object);
    });
}

} // namespace ZNT
