// Kestrum: the polyline store.
//
// A LinearPath holds line-only figures as plain arrays: the points of all
// figures one after the other, parallel Z and M arrays when aware, and per
// figure the index of its first point and a closed flag. The flag word has the
// layout of SimplePath's (PathFlags); its code bits are 8 (and 1 when a figure
// has a segment).
//
// A store either owns its arrays (growing on the library heap) or works on
// arrays of the caller with fixed capacities; such a store cannot grow, and
// an operation that needs more room fails with E_OUTOFMEMORY and leaves it
// unchanged. Failures are statuses: S_OK or an error.
#pragma once

#include "Kestrum/FastArray.h"
#include "Kestrum/Geometry.h"
#include "Kestrum/SimplePath.h"

#include <ZNTBase.h>

#include <cstdint>

namespace Kestrum {

class LinearPath
{
public:
    LinearPath() noexcept;
    // A store on caller arrays of the given capacities. The arrays must outlive
    // the store; the store starts empty.
    LinearPath(DPoint* points, std::uint32_t pointCapacity, std::uint32_t* figureStarts, std::uint8_t* closedFlags,
        std::uint32_t figureCapacity) noexcept;
    ~LinearPath();
    LinearPath(const LinearPath&) = delete;
    LinearPath& operator=(const LinearPath&) = delete;

    // --- Content -------------------------------------------------------------

    std::uint32_t PointCount() const noexcept { return m_PointCount; }
    std::uint32_t FigureCount() const noexcept { return m_FigureCount; }
    bool IsEmpty() const noexcept { return m_PointCount == 0; }
    std::uint32_t FigureStart(std::uint32_t figure) const noexcept { return m_pStarts[figure]; }
    std::uint32_t GetFigurePointCount(std::uint32_t figure) const noexcept;
    bool IsFigureClosed(std::uint32_t figure) const noexcept { return m_pClosed[figure] != 0; }
    void SetFigureClosed(std::uint32_t figure, bool closed) noexcept;
    // Sets every figure's closed flag.
    void CloseAllFigures() noexcept;

    const DPoint* Points() const noexcept { return m_pPoints; }
    DPoint* Points() noexcept { return m_pPoints; }
    // Null unless aware.
    const double* Zs() const noexcept { return IsZAware() ? m_Z.Data() : nullptr; }
    double* Zs() noexcept { return IsZAware() ? m_Z.Data() : nullptr; }
    const double* Ms() const noexcept { return IsMAware() ? m_M.Data() : nullptr; }
    double* Ms() noexcept { return IsMAware() ? m_M.Data() : nullptr; }

    std::uint32_t GetFlags() const noexcept { return m_Flags; }
    // Replaces the flag word except the code bits.
    void SetFlags(std::uint32_t flags) noexcept;
    std::uint32_t ElementTypes() const noexcept { return m_Flags & PathFlags::kCodes; }

    // Removes every figure and resets flag word and bounds. releaseMemory gives
    // owned arrays back.
    void Clear(bool releaseMemory = false) noexcept;
    // Room for this many points and figures in all.
    HRESULT ReserveMemory(std::uint32_t points, std::uint32_t figures) noexcept;

    // Appends a figure of count ≥ 1 points; z and m (count values each) are
    // taken when given and the store is aware, else 0.
    HRESULT AddFigure(const DPoint* points, std::uint32_t count, bool closed, const double* z = nullptr,
        const double* m = nullptr) noexcept;
    // Appends a figure of count ≥ 1 points that the caller writes next, at the address
    // answered (valid until the store changes); z and m are 0. Null when memory is short.
    DPoint* AppendFigure(std::uint32_t count, bool closed) noexcept;
    // Appends one point to the last figure (a new figure when there is none).
    HRESULT AddPoint(DPoint point, double z = 0.0, double m = 0.0) noexcept;

    // --- Z and M -------------------------------------------------------------

    // Nothing when already aware; otherwise aware with every value := value
    // (when setValue, else 0). E_OUTOFMEMORY; caller arrays cannot become aware.
    HRESULT AddZs(bool setValue, double value) noexcept;
    void DropZs() noexcept;
    bool IsZAware() const noexcept { return (m_Flags & PathFlags::kZAware) != 0; }
    HRESULT AddMs(bool setValue, double value) noexcept;
    void DropMs() noexcept;
    bool IsMAware() const noexcept { return (m_Flags & PathFlags::kMAware) != 0; }

    // --- Bounds --------------------------------------------------------------

    void GetBounds(DRect& bounds) const noexcept;
    HRESULT QueryTransformedBoundsQuick(const Transformation2D& transform, DRect& bounds) const noexcept;
    void SetCachedBounds(const DRect& bounds) noexcept;
    void InvalidateCachedBounds() noexcept { m_BoundsState = BoundsState::NotValid; }
    BoundsState GetBoundsState() const noexcept { return m_BoundsState; }
    bool AreCachedBoundsValid() const noexcept;

    // --- Geometry ------------------------------------------------------------

    void Transform(const Transformation2D& transform) noexcept;
    void Reverse() noexcept;
    bool IsEveryFigureClosed() const noexcept;
    bool IsEveryFigureOpen() const noexcept;
    bool IsRectangle(
        const Transformation2D& transform, double toleranceX, double toleranceY, DRect& rect) const noexcept;

    // --- Conversion ----------------------------------------------------------

    // this := the figures of a line-only curve store (E_FAIL when it has curves;
    // E_OUTOFMEMORY when caller arrays are too small). Flag word, Z and M are carried.
    HRESULT AssignSimplePath(const SimplePath& source) noexcept;
    // target := these figures as move-to and line elements (replacing its content).
    HRESULT CopyTo(SimplePath& target) const noexcept;
    // this := a copy of source.
    HRESULT CopyFrom(const LinearPath& source) noexcept;
    // Appends source's figures; source may be this store.
    HRESULT AddPath(const LinearPath& source) noexcept;
    // Exchanges the content of two owning stores; E_FAIL for caller arrays.
    HRESULT Swap(LinearPath& other) noexcept;

    // out := the figures mapped by transform, dropping points closer than
    // tolerance to the previous kept point (a figure keeps at least its first
    // point; a closed figure also drops a last point that closes onto its
    // first). keepLast keeps every figure's last point even when close.
    HRESULT TransformAndFilterClosePoints(
        const Transformation2D& transform, double tolerance, bool keepLast, LinearPath& out) const noexcept;
    HRESULT TransformAndFilterClosePoints(
        const Transformation2D& transform, double tolerance, bool keepLast, SimplePath& out) const noexcept;

private:
    bool Owns() const noexcept { return m_bOwnsArrays; }
    bool EnsurePoints(std::uint64_t count) noexcept;
    bool EnsureFigures(std::uint64_t count) noexcept;
    void Changed() noexcept;
    void RecountCodes() noexcept;

    bool m_bOwnsArrays = true;
    DPoint* m_pPoints = nullptr;
    std::uint32_t* m_pStarts = nullptr;
    std::uint8_t* m_pClosed = nullptr;
    std::uint32_t m_PointCapacity = 0;
    std::uint32_t m_FigureCapacity = 0;
    std::uint32_t m_PointCount = 0;
    std::uint32_t m_FigureCount = 0;
    std::uint32_t m_Flags = 0;
    BoundsState m_BoundsState = BoundsState::NotValid;
    DRect m_CachedBounds;
    FastArray<DPoint, 1> m_OwnPoints;
    FastArray<std::uint32_t, 1> m_OwnStarts;
    FastArray<std::uint8_t, 8> m_OwnClosed;
    FastArray<double, 1> m_Z;
    FastArray<double, 1> m_M;
};

} // namespace Kestrum
