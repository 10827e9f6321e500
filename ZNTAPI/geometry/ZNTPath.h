// ZNTPath: the vector path of the system.
//
// A path keeps its figures in one of two stores of the geometry library: the curve
// store (a linked list of elements that holds every kind of segment) or the polyline
// store (point arrays, straight segments only). Exactly one is active; the other is
// kept empty. Figure building needs the curve form; line-only paths may live in the
// compact polyline form, which is also how they are saved when they qualify.
//
// A move-to is not added when it is asked for: MoveTo only records a pending start,
// which the next segment emits. A segment on an empty store, or after a closed
// figure, starts its figure at the pending start too, which is the origin unless a
// MoveTo said otherwise.
#pragma once

#include "geometry/GeometryObject.h"

#include <Kestrum/Curve.h>
#include <Kestrum/LinearPath.h>
#include <Kestrum/Pen.h>
#include <ZNTAPILib/CancelTrackerSupport.h>
#include <ZNTAPILib/FTMarshaller.h>
#include <ZNTRuntime.h>

#include <new>

namespace ZNT {

class ZNTPath final
    : public GeometryObject<ZNTPath, IZNTPath, IClone, IPersistStream, IZNTSimplePathAccess, ZNTFTMarshaller>,
      public ICancelTrackerSupport
{
public:
    // A new empty path of the engine, with one reference.
    static HRESULT Create(GeometryEngine& engine, IZNTPath** path) noexcept;
    // The object behind a path of this library, or null for a foreign one.
    static ZNTPath* FromInterface(IZNTPath* path) noexcept;

    explicit ZNTPath(GeometryEngine& engine) noexcept;

    // Objects live in the engine's pool or on the heap; the last reference runs the
    // destructor and gives the storage back under the engine's lock.
    static void operator delete(ZNTPath* object, std::destroying_delete_t) noexcept;
    ~ZNTPath();

    // One identity for both bases.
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

    // IZNTPath
    HRESULT CopyFrom(IZNTPath* source) override;
    HRESULT Clone(IZNTPath** copy) override;
    HRESULT Swap(IZNTPath* other) override;
    HRESULT IsEqual(IZNTPath* other, VARIANT_BOOL* equal) override;
    HRESULT Reverse() override;
    HRESULT put_FillRuleFlag(ULONG value) override;
    HRESULT get_FillRuleFlag(ULONG* value) override;
    HRESULT get_HasCurves(VARIANT_BOOL* hasCurves) override;
    HRESULT get_ElementTypes(ULONG* types) override;
    HRESULT AddPath(IZNTPath* source, const Kestrum::Transformation2D* transform) override;
    HRESULT MovePathToEnd(IZNTPath* source) override;
    HRESULT IsPointInPath(
        const Kestrum::DPoint* point, double tolerance, VARIANT_BOOL flag, VARIANT_BOOL* inside) override;
    HRESULT Snap(IZNTSnapSystem2DInternal* snapSystem) override;
    HRESULT WidenPath(IZNTStroke* stroke, double tolerance) override;
    HRESULT WidenPathEx(
        double width, tovuZNTCaps caps, tovuZNTJoins joins, float miterLimit, double tolerance) override;
    HRESULT IsValid(VARIANT_BOOL* valid) override;
    HRESULT CreateEnum(IZNTPathEnum** enumerator) override;
    HRESULT get_ElementCount(ULONG* count) override;
    HRESULT QueryElementsSafeArray(SAFEARRAY* points, SAFEARRAY* types) override;
    HRESULT QueryElements(Kestrum::DPoint* points, ULONG* types, LONG count) override;
    HRESULT QueryElementsZ(double* xyz, ULONG* types, LONG count) override;
    HRESULT CloseAllOpenFigures() override;
    HRESULT IsRectangle(const Kestrum::Transformation2D* transform, double toleranceX, double toleranceY,
        Kestrum::DRect* rect, VARIANT_BOOL* isRectangle) override;
    HRESULT get_Representation(tovuZNTPathRepresentation* representation) override;
    HRESULT put_Representation(tovuZNTPathRepresentation representation) override;
    HRESULT FlattenPath(double tolerance, VARIANT_BOOL flag1, VARIANT_BOOL flag2, VARIANT_BOOL flag3) override;
    HRESULT MoveTo(const Kestrum::DPoint* point) override;
    HRESULT MoveToXY(double x, double y) override;
    HRESULT MoveToXYZ(double x, double y, double z) override;
    HRESULT CloseFigure() override;
    HRESULT PathTo(IZNTPath* source) override;
    HRESULT LineTo(const Kestrum::DPoint* point) override;
    HRESULT LineToXY(double x, double y) override;
    HRESULT put_CurrentZ(double z) override;
    HRESULT BezierTo(
        const Kestrum::DPoint* control1, const Kestrum::DPoint* control2, const Kestrum::DPoint* end) override;
    HRESULT Bezier2To(const Kestrum::DPoint* control, const Kestrum::DPoint* end) override;
    HRESULT NURBSArcTo(double weight, const Kestrum::DPoint* control, const Kestrum::DPoint* end) override;
    HRESULT ArcTo(const Kestrum::DPoint* point1, const Kestrum::DPoint* radii, const Kestrum::DPoint* point2,
        double rotation, VARIANT_BOOL direction, Kestrum::SimplePath::enumArcType arcType) override;
    HRESULT CircularArcTo(const Kestrum::DPoint* point1, double radius, const Kestrum::DPoint* point2,
        VARIANT_BOOL direction, Kestrum::SimplePath::enumArcType arcType) override;
    HRESULT PolylineTo(const Kestrum::DPoint* points, LONG count) override;
    HRESULT PolyBezierTo(const Kestrum::DPoint* points, LONG count) override;
    HRESULT PolyBezier2To(const Kestrum::DPoint* points, LONG count) override;
    HRESULT CardinalSplineTo(
        const Kestrum::DPoint* points, LONG count, double tension, VARIANT_BOOL flag, VARIANT_BOOL closed) override;
    HRESULT AddCurve(const tovuZNTCurveParams* curve, VARIANT_BOOL moveToStart) override;
    HRESULT AddEllipse(const Kestrum::DPoint* center, const Kestrum::DPoint* radii, double rotation) override;
    HRESULT AddCircle(const Kestrum::DPoint* center, double radius) override;
    HRESULT AddPie(const Kestrum::DRect* rect, double startAngle, double sweepAngle) override;
    HRESULT AddPolygon(const Kestrum::DPoint* points, LONG count) override;
    HRESULT AddPolygonReversed(const Kestrum::DPoint* points, LONG count) override;
    HRESULT AddRect(const Kestrum::DRect* rect) override;
    HRESULT AddRectGID(const Kestrum::DRect* rect, double gid) override;
    HRESULT get_GID(double* gid) override;
    HRESULT AddRectXYWH(double x, double y, double width, double height) override;
    HRESULT AddRoundRect(const Kestrum::DRect* rect, const Kestrum::DPoint* cornerRadii) override;
    HRESULT Simplify(
        Kestrum::GeomAlgorithm algorithm, double tolerance, VARIANT_BOOL force, ICancelTracker* tracker) override;
    HRESULT Combine(IZNTPath* other, Kestrum::GeometricCombineOp operation, ICancelTracker* tracker,
        Kestrum::GeomAlgorithm algorithm, double tolerance) override;
    HRESULT Clip(const Kestrum::DRect* rect, ULONG mode) override;
    HRESULT Dice(LONG maxVertices, ICancelTracker* tracker, IZNTMultiPath** pieces) override;
    HRESULT SetElementsSafeArray(SAFEARRAY* points, SAFEARRAY* types) override;
    HRESULT SetElements(const Kestrum::DPoint* points, const ULONG* types, LONG count) override;
    HRESULT PutElementsZ(const double* xyz, const ULONG* types, LONG count) override;
    HRESULT SplitVertexManipulator(double value1, double value2, ULONG mode) override;
    HRESULT OutlineToUserStyle(const double* dashTemplate, LONG count, double offset, double delta,
        tovuZNTStrokeTemplateOpts options, const Kestrum::DRect* clip, IZNTPath* result, double* endOffset) override;
    HRESULT IsEveryFigureClosed(VARIANT_BOOL* closed) override;
    HRESULT IsEveryFigureOpen(VARIANT_BOOL* open) override;
    HRESULT GetPathObject(ZNTPath** path) override;
    HRESULT put_Immutable(VARIANT_BOOL immutable) override;
    HRESULT get_Immutable(VARIANT_BOOL* immutable) override;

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

    // IZNTSimplePathAccess
    HRESULT GetSimplePath(Kestrum::SimplePath** store) override;
    HRESULT GetLinearPath(Kestrum::LinearPath** store) override;

    // ICancelTrackerSupport, reached inside the library only.
    HRESULT putref_CancelTracker(ICancelTracker* tracker) override;
    HRESULT get_CancelTracker(ICancelTracker** tracker) override;

    const CancelTrackerHolder* CancelSupport() noexcept { return &m_CancelHolder; }

    // The stores, read directly by the multipath and the enumerators.
    bool IsLinear() const noexcept { return m_bLinear; }
    Kestrum::SimplePath& Curves() noexcept { return m_SimplePath; }
    Kestrum::LinearPath& Polylines() noexcept { return m_LinearPath; }
    std::uint32_t ActiveFlags() const noexcept { return m_bLinear ? m_LinearPath.GetFlags() : m_SimplePath.GetFlags(); }
    bool IsCanceledByHolder() noexcept;

private:
    // Callers hold the engine's mutex.
    HRESULT SwitchRepresentation(bool toLinear) noexcept;
    void EmitPendingStart() noexcept;
    HRESULT SegmentResult() const noexcept;
    void ClearStores() noexcept;
    bool IsEmptyInt() const noexcept;
    HRESULT AddPolygonImpl(const Kestrum::DPoint* points, LONG count, bool reversed);
    HRESULT QueryTransformedBoundsImpl(const Kestrum::Transformation2D* transform, Kestrum::DRect* rect, bool quick);
    HRESULT Widen(const Kestrum::TPenDescriptor& pen, std::uint32_t penFlags, double tolerance);
    HRESULT LoadInt(IStream* stream);
    HRESULT SaveInt(IStream* stream, BOOL clearDirty);

    template <class Operation> HRESULT Segment(Operation&& operation);

    Kestrum::SimplePath m_SimplePath;
    Kestrum::LinearPath m_LinearPath;
    bool m_bLinear = false;
    bool m_bStartPending = true;
    Kestrum::DPoint m_ptStart;
    double m_dStartZ = 0.0;
    double m_dStartM = 0.0;
    bool m_bDirty = true;
    bool m_bImmutable = false;
    CancelTrackerHolder m_CancelHolder;

    friend class PathPersistence;
};

} // namespace ZNT
