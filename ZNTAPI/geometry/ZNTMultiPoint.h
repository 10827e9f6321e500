// ZNTMultiPoint: a set of points in insertion order, each with optional Z and M.
// The points are the elements of one curve store, one element each, so that the
// store's bounds, transformation and copies serve the multipoint directly.
#pragma once

#include "geometry/GeometryObject.h"

#include <Kestrum/SimplePath.h>
#include <ZNTAPILib/FTMarshaller.h>
#include <ZNTRuntime.h>

#include <new>

namespace ZNT {

class ZNTMultiPoint final : public GeometryObject<ZNTMultiPoint, IZNTMultiPoint, IClone, IPersistStream,
                                IZNTSimplePathAccess, ZNTFTMarshaller>
{
public:
    static HRESULT Create(GeometryEngine& engine, IZNTMultiPoint** multiPoint) noexcept;
    static ZNTMultiPoint* FromInterface(IZNTMultiPoint* multiPoint) noexcept;

    explicit ZNTMultiPoint(GeometryEngine& engine) noexcept;

    // Objects live in the engine's pool or on the heap; the last reference runs the
    // destructor and gives the storage back under the engine's lock.
    static void operator delete(ZNTMultiPoint* object, std::destroying_delete_t) noexcept;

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

    // IZNTMultiPoint
    HRESULT get_PointCount(ULONG* count) override;
    HRESULT AddPoints(const Kestrum::DPoint* points, LONG count) override;
    HRESULT AddMultiPoint(IZNTMultiPoint* source) override;
    HRESULT CreateEnum(IZNTMultiPointEnum** enumerator) override;
    HRESULT Clone(IZNTMultiPoint** copy) override;
    HRESULT AddPointsZ(const double* xyz, LONG count) override;
    HRESULT QueryPointsZ(double* xyz, LONG count) override;
    HRESULT PutPointsZ(const double* xyz, LONG count) override;

    // IClone
    HRESULT Clone(IClone** copy) override;
    HRESULT Assign(IClone* source) override;
    HRESULT IsEqual(IClone* other, VARIANT_BOOL* equal) override;
    HRESULT IsIdentical(IClone* other, VARIANT_BOOL* identical) override;

    // IPersistStream
    HRESULT GetClassID(CLSID* classId) override;
    HRESULT IsDirty() override { return S_OK; }
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, BOOL clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

    // IZNTSimplePathAccess
    HRESULT GetSimplePath(Kestrum::SimplePath** store) override;
    HRESULT GetLinearPath(Kestrum::LinearPath** store) override;

    Kestrum::SimplePath& Points() noexcept { return m_SimplePath; }

private:
    HRESULT LoadInt(IStream* stream);
    bool RoomFor(std::uint64_t more) const noexcept { return m_SimplePath.ElementCount() + more <= 0x7FFFFFFF; }

    Kestrum::SimplePath m_SimplePath;
};

} // namespace ZNT

namespace ZNT {
// How many multipoint enumerators live in the static area now (at most 10).
std::uint32_t MultiPointEnumeratorsInStaticArea() noexcept;
} // namespace ZNT
