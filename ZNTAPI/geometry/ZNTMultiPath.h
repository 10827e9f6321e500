// ZNTMultiPath: an ordered list of paths, drawn, measured, transformed, combined and
// saved as one geometry. Members are held by reference: a path inserted by reference
// stays shared with whoever else holds it. The multipath keeps its own Z and M
// awareness and imposes it on every path it takes in.
//
// An absent member (only loading creates one) acts as an empty path.
#pragma once

#include "geometry/GeometryObject.h"

#include <ZNTAPILib/CancelTrackerSupport.h>
#include <ZNTAPILib/FTMarshaller.h>
#include <ZNTRuntime.h>

#include <deque>

namespace ZNT {

class ZNTPath;

class ZNTMultiPath final : public GeometryObject<ZNTMultiPath, IZNTMultiPath, IClone, IPersistStream, ZNTFTMarshaller>,
                           public ICancelTrackerSupport
{
public:
    static HRESULT Create(GeometryEngine& engine, IZNTMultiPath** multiPath) noexcept;
    static ZNTMultiPath* FromInterface(IZNTMultiPath* multiPath) noexcept;

    explicit ZNTMultiPath(GeometryEngine& engine) noexcept;

    HRESULT QueryInterface(REFIID riid, void** object) override { return GeometryObject::QueryInterface(riid, object); }
    ULONG AddRef() override { return GeometryObject::AddRef(); }
    ULONG Release() override { return GeometryObject::Release(); }

    // IZNTGeometry
    HRESULT get_GeometryType(tovuZNTGeometryType* type) override;
    HRESULT IsEmpty(VARIANT_BOOL* empty) override;
    HRESULT SetEmpty() override;
    HRESULT Transform(const Kestrum::Transformation2D* transform) override;
    HRESULT QueryBounds(Kestrum::DRect* rect) override;
    HRESULT QueryBoundsQuick(Kestrum::DRect* rect) override;
    HRESULT QueryTransformedBounds(const Kestrum::Transformation2D* transform, Kestrum::DRect* rect) override;
    HRESULT QueryTransformedBoundsQuick(const Kestrum::Transformation2D* transform, Kestrum::DRect* rect) override;
    HRESULT SetCachedBounds(const Kestrum::DRect* rect) override;
    HRESULT QueryCentroid(VARIANT_BOOL flag, Kestrum::DPoint* centroid, VARIANT_BOOL* found) override;
    HRESULT CloneGeometry(IZNTGeometry** copy) override;
    HRESULT get_ZAware(VARIANT_BOOL* aware) override;
    HRESULT AddZs() override;
    HRESULT DropZs() override;
    HRESULT get_MAware(VARIANT_BOOL* aware) override;
    HRESULT AddMs() override;
    HRESULT DropMs() override;

    // IZNTMultiPath
    HRESULT get_Path(LONG index, IZNTPath** path) override;
    HRESULT get_PathCount(ULONG* count) override;
    HRESULT InsertPathCopy(LONG index, IZNTPath* path) override;
    HRESULT InsertPath(LONG index, IZNTPath* path) override;
    HRESULT AddPath(LONG index, IZNTPath* path) override;
    HRESULT RemovePaths(LONG index, LONG count) override;
    HRESULT Clone(IZNTMultiPath** copy) override;
    HRESULT InsertMultiPathCopy(LONG index, IZNTMultiPath* source) override;
    HRESULT MoveMultiPathToEnd(IZNTMultiPath* source) override;
    HRESULT CombinePaths(IZNTPath* result, Kestrum::GeometricCombineOp operation, ICancelTracker* tracker,
        Kestrum::GeomAlgorithm algorithm, double tolerance) override;
    HRESULT put_Representation(tovuZNTPathRepresentation representation) override;
    HRESULT AreAllPathsImmutable() override;

    // IClone
    HRESULT Clone(IClone** copy) override;
    HRESULT Assign(IClone* source) override;
    HRESULT IsEqual(IClone* other, VARIANT_BOOL* equal) override;
    HRESULT IsIdentical(IClone* other, VARIANT_BOOL* identical) override;

    // IPersistStream
    HRESULT GetClassID(CLSID* classId) override;
    HRESULT IsDirty() override;
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, BOOL clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

    // ICancelTrackerSupport, reached inside the library only.
    HRESULT putref_CancelTracker(ICancelTracker* tracker) override;
    HRESULT get_CancelTracker(ICancelTracker** tracker) override;
    const CancelTrackerHolder* CancelSupport() noexcept { return &m_CancelHolder; }

private:
    struct Entry
    {
        bool changed = true; // inserted since the last clearing Save
        Kw::ComPtr<IZNTPath> path; // null for an absent member
    };

    HRESULT NormalizeIndex(LONG& index) const noexcept;
    void Align(IZNTPath* path) const noexcept;
    HRESULT CopyOf(IZNTPath* source, Kw::ComPtr<IZNTPath>& copy) const noexcept;
    HRESULT InsertEntries(LONG index, std::deque<Entry>& entries) noexcept;
    template <class Slot> HRESULT BoundsUnion(Kestrum::DRect* rect, Slot&& slot);
    HRESULT ImposeZ() noexcept;
    bool IsCanceledByHolder() noexcept;

    std::deque<Entry> m_Paths;
    bool m_bDirty = true;
    bool m_bZAware = false;
    bool m_bMAware = false;
    CancelTrackerHolder m_CancelHolder;

    friend class MultiPathCombination;
};

} // namespace ZNT
