// ZNTAPI: the geometry objects (paths, multipaths, multipoints), their enumerators,
// snapping, and the transformation helper, manager and chain.
//
// Coordinates are doubles in the caller's units. Points, rectangles and matrices are
// the geometry library's value types: Kestrum::DPoint {x, y}, Kestrum::DRect
// {xmin, ymin, xmax, ymax} and Kestrum::Transformation2D {a, b, tx, c, d, ty}, which
// maps (x, y) to (a·x + b·y + tx, c·x + d·y + ty). A rectangle is empty when the bit
// pattern of xmin with the sign cleared is above 0x7FF8000000000000; empty results
// carry 0x7FF8000000000001 in all four coordinates.
//
// Question slots answer S_OK with VARIANT_TRUE for yes and S_FALSE with
// VARIANT_FALSE for no; where a VARIANT_BOOL out-parameter is marked optional, the
// status alone answers when it is null.
#pragma once

#include "ZNTComponent.h"
#include "ZNTErrors.h"
#include "ZNTIdentifiers.h"

#include <Kestrum/SimplePath.h>

#include <cstddef>

struct IZNTEngine;
struct IZNTStroke;
struct ICancelTracker;
struct IZNTMultiPath;
struct IZNTPathEnum;
struct IZNTMultiPointEnum;
struct IZNTSnapSystem2DInternal;

namespace Kestrum {
class LinearPath;
}

namespace ZNT {
class ZNTPath;
}

// ---- Enumerations --------------------------------------------------------------

enum tovuZNTGeometryType : LONG
{
    tovuZNTGeometryTypePath = 1,
    tovuZNTGeometryTypeMultiPath = 2,
    tovuZNTGeometryTypeMultiPoint = 4,
};

// The type word of a path element: a code in bits 0-4, flags above.
enum tovuZNTPathElementType : ULONG
{
    ELEMENT_LINETO = 1,
    ELEMENT_BEZIERTO = 2, // one of the three elements of a cubic: control, control, end
    ELEMENT_BEZIER2TO = 4, // one of the two elements of a quadratic: control, end
    ELEMENT_MOVETO = 8,
    ELEMENT_ARCTO = 16, // one of the five elements of an arc; the first holds the weight in x
    ELEMENT_CLOSEFIGURE = 0x20, // on the last element of a closed figure
    ELEMENT_MARKED = 0x80, // set by IZNTPathEnum::MarkCurve
};

enum tovuZNTPathRepresentation : LONG
{
    tovuZNTPathRepresentationSimple = 0, // curve form: any segment
    tovuZNTPathRepresentationLinear = 1, // polyline form: point runs, straight segments only
};

// Line caps and joins of a pen, as stored in bits 8-9 and 12-13 of its flag word.
enum tovuZNTCaps : LONG
{
    tovuZNTCapsRound = 0,
    tovuZNTCapsSquare = 1,
    tovuZNTCapsButt = 2,
};

enum tovuZNTJoins : LONG
{
    tovuZNTJoinsRound = 0,
    tovuZNTJoinsBevel = 1,
    tovuZNTJoinsMiter = 2, // bevelled where the miter limit is exceeded
};

// How a dash template runs along a path.
enum tovuZNTStrokeTemplateOpts : LONG
{
    tovuZNTStrokeTemplateOptsNone = 0,
    tovuZNTStrokeTemplateOptsCarryPhase = 1, // the phase runs on across figures and is handed back
    tovuZNTStrokeTemplateOptsFitFigure = 2, // the template is stretched to fit each figure
};

// Order of a matrix product: the helper takes 1 as "the argument follows".
enum tovuZNTMatrixOrder : LONG
{
    tovuZNTMatrixOrderPrepend = 0,
    tovuZNTMatrixOrderAppend = 1,
};

// Kinds of snap candidate, one bit each; also the wanted-types mask.
enum tovuZNTSnapType : ULONG
{
    tovuZNTSnapTypeEndPoint = 2,
    tovuZNTSnapTypeVertex = 4,
    tovuZNTSnapTypeEdge = 8,
    tovuZNTSnapTypeMidPoint = 16,
    tovuZNTSnapTypeIntersection = 32,
};

// ---- Records -------------------------------------------------------------------

// One curve, in for IZNTPath::AddCurve and out for IZNTPathEnum::QueryCurveParams.
//   line (1):      point[0] start, point[1] end
//   cubic (2):     start, control 1, control 2, end
//   quadratic (4): start, control, end
//   arc (16):      start, (weight, second parameter), further point 1, further point 2,
//                  control, end
struct tovuZNTCurveParams
{
    Kestrum::DPoint point[6];
    ULONG type;
};

// The settings block of a snap system, owned by it; a path reads only these fields.
struct ZNTSnapSettings
{
    ULONG wantedTypes; // tovuZNTSnapType bits
    BYTE reserved0[80];
    VARIANT_BOOL constraintMode; // not 0: the constraint tests replace the plain candidates
    BYTE reserved1[18];
    Kestrum::DPoint constraintOrigin;
    BYTE reserved2[16];
    Kestrum::DPoint constraintDirection;
    BYTE reserved3[8];
    double constraintDistance;
    LONG constraintKind; // 1 line, 2 circle
    BYTE reserved4[4];
};
static_assert(offsetof(ZNTSnapSettings, constraintMode) == 84);
static_assert(offsetof(ZNTSnapSettings, constraintOrigin) == 104);
static_assert(offsetof(ZNTSnapSettings, constraintDirection) == 136);
static_assert(offsetof(ZNTSnapSettings, constraintDistance) == 160);
static_assert(offsetof(ZNTSnapSettings, constraintKind) == 168);

struct ZNTSnapPoint3
{
    double x, y, z;
};

// One segment or curve as the snap collector keeps it (160 bytes, by value).
struct ZNTSnapCurve
{
    ULONG type; // 1 line, 2 cubic, 4 quadratic, 16 arc
    ULONG padding;
    ZNTSnapPoint3 start;
    ZNTSnapPoint3 control1; // the arc's control point
    ZNTSnapPoint3 control2;
    double arcWeight;
    double arcSecond;
    Kestrum::DPoint arcFurther1;
    Kestrum::DPoint arcFurther2;
    ZNTSnapPoint3 end;
    ULONG startHits; // contacts of other curves counted at the start
    ULONG endHits;
};
static_assert(sizeof(ZNTSnapCurve) == 160);
static_assert(offsetof(ZNTSnapCurve, start) == 8);
static_assert(offsetof(ZNTSnapCurve, control1) == 32);
static_assert(offsetof(ZNTSnapCurve, control2) == 56);
static_assert(offsetof(ZNTSnapCurve, arcWeight) == 80);
static_assert(offsetof(ZNTSnapCurve, arcFurther1) == 96);
static_assert(offsetof(ZNTSnapCurve, arcFurther2) == 112);
static_assert(offsetof(ZNTSnapCurve, end) == 128);
static_assert(offsetof(ZNTSnapCurve, startHits) == 152);

// The view state of a drawing-transformation manager.
struct tovuZNTDrawingTransformationState
{
    Kestrum::DRect worldBounds;
    Kestrum::DRect deviceFrame;
    double scaleX; // device units per world unit; NaN: undefined
    double scaleY;
    Kestrum::DPoint deviceCenter;
    Kestrum::DPoint worldCenter; // the world point shown at the device centre
    double shear;
    double reserved;
    double rotation; // degrees
    double zoom;
    double userFactor;
    VARIANT_BOOL flipY;
};

// An item of a transformation chain (360 bytes); the chain does not interpret it.
struct tovuZNTTransformationChainItem
{
    USHORT kind;
    USHORT flags;
    Kestrum::Transformation2D matrices[6];
    USHORT value1;
    USHORT value2;
    ULONGLONG data;
    Kestrum::Transformation2D matrix;
};
static_assert(offsetof(tovuZNTTransformationChainItem, matrices) == 8);
static_assert(offsetof(tovuZNTTransformationChainItem, value1) == 296);
static_assert(offsetof(tovuZNTTransformationChainItem, data) == 304);
static_assert(offsetof(tovuZNTTransformationChainItem, matrix) == 312);
static_assert(sizeof(tovuZNTTransformationChainItem) == 360);

struct IZNTGraphicTestObject;

// The input of a graphic test: none (0), a point (1) or an object (2) with a tolerance.
struct GraphicTestInputImpl
{
    ULONG type;
    Kestrum::DPoint point;
    IZNTGraphicTestObject* object; // counted by the holder
    double tolerance;
};

// ---- Shared interfaces ---------------------------------------------------------

// An object that belongs to one engine (geometry objects and canvases).
struct IZNTEngineObject : IUnknown
{
    virtual HRESULT get_ZNTEngine(IZNTEngine** engine) = 0;
    // Compatible: the same engine or engines bound to the same thread. same is optional.
    virtual HRESULT IsCompatible(IZNTEngineObject* other, VARIANT_BOOL* same) = 0;
    // Takes the engine's recursive lock, waiting cancellably when it is held.
    virtual HRESULT Lock() = 0;
    virtual HRESULT TryLock(VARIANT_BOOL* locked) = 0;
    virtual HRESULT Unlock() = 0;
};

struct IZNTGeometry : IZNTEngineObject
{
    virtual HRESULT get_GeometryType(tovuZNTGeometryType* type) = 0;
    virtual HRESULT IsEmpty(VARIANT_BOOL* empty) = 0; // optional out
    virtual HRESULT SetEmpty() = 0;
    virtual HRESULT Transform(const Kestrum::Transformation2D* transform) = 0;
    // Exact bounds; the empty rectangle for an empty geometry.
    virtual HRESULT QueryBounds(Kestrum::DRect* rect) = 0;
    // Bounds of the control points: never smaller than the exact ones.
    virtual HRESULT QueryBoundsQuick(Kestrum::DRect* rect) = 0;
    virtual HRESULT QueryTransformedBounds(const Kestrum::Transformation2D* transform, Kestrum::DRect* rect) = 0;
    virtual HRESULT QueryTransformedBoundsQuick(const Kestrum::Transformation2D* transform, Kestrum::DRect* rect) = 0;
    // Bounds the caller vouches for; kept until the next change.
    virtual HRESULT SetCachedBounds(const Kestrum::DRect* rect) = 0;
    // flag: weigh by area (else by length). found is optional.
    virtual HRESULT QueryCentroid(VARIANT_BOOL flag, Kestrum::DPoint* centroid, VARIANT_BOOL* found) = 0;
    virtual HRESULT CloneGeometry(IZNTGeometry** copy) = 0;
    virtual HRESULT get_ZAware(VARIANT_BOOL* aware) = 0; // optional out
    virtual HRESULT AddZs() = 0; // new Z values are 0
    virtual HRESULT DropZs() = 0;
    virtual HRESULT get_MAware(VARIANT_BOOL* aware) = 0; // optional out
    virtual HRESULT AddMs() = 0;
    virtual HRESULT DropMs() = 0;
};

// Internal access to the stores of a path or multipoint; no reference is involved.
struct IZNTSimplePathAccess : IUnknown
{
    virtual HRESULT GetSimplePath(Kestrum::SimplePath** store) = 0;
    virtual HRESULT GetLinearPath(Kestrum::LinearPath** store) = 0; // E_NOTIMPL for a multipoint
};

// ---- Path ----------------------------------------------------------------------

// A vector path: figures of lines, cubic and quadratic Bézier segments and elliptic
// arcs, optionally with Z and M at each point, in curve form or polyline form.
// Figure-building slots need the curve form and answer ZNT_E_PATH_IS_LINEAR in the
// polyline form. A segment slot starts a new figure at the pending start point
// (MoveTo, or (0, 0) when none was given).
struct IZNTPath : IZNTGeometry
{
    virtual HRESULT CopyFrom(IZNTPath* source) = 0; // null: SetEmpty
    virtual HRESULT Clone(IZNTPath** copy) = 0;
    virtual HRESULT Swap(IZNTPath* other) = 0;
    virtual HRESULT IsEqual(IZNTPath* other, VARIANT_BOOL* equal) = 0;
    virtual HRESULT Reverse() = 0;
    virtual HRESULT put_FillRuleFlag(ULONG value) = 0; // 0 or Kestrum::PathFlags::kNonZeroWinding
    virtual HRESULT get_FillRuleFlag(ULONG* value) = 0;
    virtual HRESULT get_HasCurves(VARIANT_BOOL* hasCurves) = 0; // optional out
    virtual HRESULT get_ElementTypes(ULONG* types) = 0; // OR of the element codes
    virtual HRESULT AddPath(IZNTPath* source, const Kestrum::Transformation2D* transform) = 0;
    virtual HRESULT MovePathToEnd(IZNTPath* source) = 0; // leaves source empty
    // inside: VARIANT_TRUE when the point is inside (flag: the boundary counts).
    virtual HRESULT IsPointInPath(
        const Kestrum::DPoint* point, double tolerance, VARIANT_BOOL flag, VARIANT_BOOL* inside)
        = 0;
    virtual HRESULT Snap(IZNTSnapSystem2DInternal* snapSystem) = 0;
    virtual HRESULT WidenPath(IZNTStroke* stroke, double tolerance) = 0;
    virtual HRESULT WidenPathEx(double width, tovuZNTCaps caps, tovuZNTJoins joins, float miterLimit, double tolerance)
        = 0;
    virtual HRESULT IsValid(VARIANT_BOOL* valid) = 0; // optional out
    virtual HRESULT CreateEnum(IZNTPathEnum** enumerator) = 0;
    virtual HRESULT get_ElementCount(ULONG* count) = 0;
    // points: 16-byte elements; types: 4-byte elements; both are resized to the count.
    virtual HRESULT QueryElementsSafeArray(SAFEARRAY* points, SAFEARRAY* types) = 0;
    virtual HRESULT QueryElements(Kestrum::DPoint* points, ULONG* types, LONG count) = 0;
    virtual HRESULT QueryElementsZ(double* xyz, ULONG* types, LONG count) = 0;
    virtual HRESULT CloseAllOpenFigures() = 0;
    virtual HRESULT IsRectangle(const Kestrum::Transformation2D* transform, double toleranceX, double toleranceY,
        Kestrum::DRect* rect, VARIANT_BOOL* isRectangle)
        = 0;
    virtual HRESULT get_Representation(tovuZNTPathRepresentation* representation) = 0;
    // Linear asks for the polyline form (E_FAIL when curves are present), any other
    // value for the curve form.
    virtual HRESULT put_Representation(tovuZNTPathRepresentation representation) = 0;
    virtual HRESULT FlattenPath(double tolerance, VARIANT_BOOL flag1, VARIANT_BOOL flag2, VARIANT_BOOL flag3) = 0;
    virtual HRESULT MoveTo(const Kestrum::DPoint* point) = 0;
    virtual HRESULT MoveToXY(double x, double y) = 0;
    virtual HRESULT MoveToXYZ(double x, double y, double z) = 0;
    virtual HRESULT CloseFigure() = 0;
    virtual HRESULT PathTo(IZNTPath* source) = 0; // continues the current figure
    virtual HRESULT LineTo(const Kestrum::DPoint* point) = 0;
    virtual HRESULT LineToXY(double x, double y) = 0;
    virtual HRESULT put_CurrentZ(double z) = 0; // S_FALSE on a path that is not Z-aware
    virtual HRESULT BezierTo(
        const Kestrum::DPoint* control1, const Kestrum::DPoint* control2, const Kestrum::DPoint* end)
        = 0;
    virtual HRESULT Bezier2To(const Kestrum::DPoint* control, const Kestrum::DPoint* end) = 0;
    // A rational quadratic of weight 0..1 from the current point through control to end.
    virtual HRESULT NURBSArcTo(double weight, const Kestrum::DPoint* control, const Kestrum::DPoint* end) = 0;
    // An elliptic arc around point1 (the centre) to point2; rotation in radians;
    // VARIANT_TRUE runs towards increasing angles. S_FALSE when the radii were
    // exchanged (the larger comes first) or the arc degenerated to a line.
    virtual HRESULT ArcTo(const Kestrum::DPoint* point1, const Kestrum::DPoint* radii, const Kestrum::DPoint* point2,
        double rotation, VARIANT_BOOL direction, Kestrum::SimplePath::enumArcType arcType)
        = 0;
    virtual HRESULT CircularArcTo(const Kestrum::DPoint* point1, double radius, const Kestrum::DPoint* point2,
        VARIANT_BOOL direction, Kestrum::SimplePath::enumArcType arcType)
        = 0;
    virtual HRESULT PolylineTo(const Kestrum::DPoint* points, LONG count) = 0;
    virtual HRESULT PolyBezierTo(const Kestrum::DPoint* points, LONG count) = 0; // count a multiple of 3
    virtual HRESULT PolyBezier2To(const Kestrum::DPoint* points, LONG count) = 0; // even count
    // flag: the current point is the first knot.
    virtual HRESULT CardinalSplineTo(
        const Kestrum::DPoint* points, LONG count, double tension, VARIANT_BOOL flag, VARIANT_BOOL closed)
        = 0;
    virtual HRESULT AddCurve(const tovuZNTCurveParams* curve, VARIANT_BOOL moveToStart) = 0;
    virtual HRESULT AddEllipse(const Kestrum::DPoint* center, const Kestrum::DPoint* radii, double rotation) = 0;
    virtual HRESULT AddCircle(const Kestrum::DPoint* center, double radius) = 0;
    virtual HRESULT AddPie(const Kestrum::DRect* rect, double startAngle, double sweepAngle) = 0;
    virtual HRESULT AddPolygon(const Kestrum::DPoint* points, LONG count) = 0;
    virtual HRESULT AddPolygonReversed(const Kestrum::DPoint* points, LONG count) = 0;
    virtual HRESULT AddRect(const Kestrum::DRect* rect) = 0; // null or empty: nothing
    virtual HRESULT AddRectGID(const Kestrum::DRect* rect, double gid) = 0;
    virtual HRESULT get_GID(double* gid) = 0;
    virtual HRESULT AddRectXYWH(double x, double y, double width, double height) = 0;
    virtual HRESULT AddRoundRect(const Kestrum::DRect* rect, const Kestrum::DPoint* cornerRadii) = 0;
    virtual HRESULT Simplify(
        Kestrum::GeomAlgorithm algorithm, double tolerance, VARIANT_BOOL force, ICancelTracker* tracker)
        = 0;
    virtual HRESULT Combine(IZNTPath* other, Kestrum::GeometricCombineOp operation, ICancelTracker* tracker,
        Kestrum::GeomAlgorithm algorithm, double tolerance)
        = 0;
    virtual HRESULT Clip(const Kestrum::DRect* rect, ULONG mode) = 0; // mode 1 cuts lines
    virtual HRESULT Dice(LONG maxVertices, ICancelTracker* tracker, IZNTMultiPath** pieces) = 0;
    virtual HRESULT SetElementsSafeArray(SAFEARRAY* points, SAFEARRAY* types) = 0;
    // Replaces the content; ZNT_E_INVALID_GEOMETRY (path left empty) unless the
    // elements form whole figures.
    virtual HRESULT SetElements(const Kestrum::DPoint* points, const ULONG* types, LONG count) = 0;
    // Overwrites the first count elements in place (x, y, z records).
    virtual HRESULT PutElementsZ(const double* xyz, const ULONG* types, LONG count) = 0;
    virtual HRESULT SplitVertexManipulator(double value1, double value2, ULONG mode) = 0;
    virtual HRESULT OutlineToUserStyle(const double* dashTemplate, LONG count, double offset, double delta,
        tovuZNTStrokeTemplateOpts options, const Kestrum::DRect* clip, IZNTPath* result, double* endOffset)
        = 0;
    virtual HRESULT IsEveryFigureClosed(VARIANT_BOOL* closed) = 0; // optional out
    virtual HRESULT IsEveryFigureOpen(VARIANT_BOOL* open) = 0; // optional out
    // The object behind the interface, without a reference (library use only).
    virtual HRESULT GetPathObject(ZNT::ZNTPath** path) = 0;
    virtual HRESULT put_Immutable(VARIANT_BOOL immutable) = 0;
    virtual HRESULT get_Immutable(VARIANT_BOOL* immutable) = 0; // optional out
};

// Walks a path figure by figure and curve by curve. The path must not change while
// an enumerator is in use. Movement slots answer S_OK/VARIANT_TRUE when they moved.
struct IZNTPathEnum : IUnknown
{
    virtual HRESULT FirstFigure(VARIANT_BOOL* valid) = 0;
    virtual HRESULT NextFigure(VARIANT_BOOL* valid) = 0;
    virtual HRESULT PrevFigure(VARIANT_BOOL* valid) = 0;
    virtual HRESULT LastFigure(VARIANT_BOOL* valid) = 0;
    virtual HRESULT IsFigureClosed(VARIANT_BOOL* closed) = 0;
    virtual HRESULT IsFirstFigure(VARIANT_BOOL* first) = 0;
    virtual HRESULT IsLastFigure(VARIANT_BOOL* last) = 0;
    // length: the figure's length in the plane; second: its length with Z.
    virtual HRESULT CalculateFigureLength(double* length, double* second) = 0;
    virtual HRESULT FirstCurve(VARIANT_BOOL* valid) = 0;
    virtual HRESULT NextCurve(VARIANT_BOOL* valid) = 0;
    virtual HRESULT PrevCurve(VARIANT_BOOL* valid) = 0;
    virtual HRESULT LastCurve(VARIANT_BOOL* valid) = 0;
    virtual HRESULT IsFirstCurve(VARIANT_BOOL* first) = 0;
    virtual HRESULT IsLastCurve(VARIANT_BOOL* last) = 0;
    virtual HRESULT IsCurveCloseFigure(VARIANT_BOOL* closing) = 0;
    virtual HRESULT IsCurveMarked(VARIANT_BOOL* marked) = 0;
    virtual HRESULT MarkCurve(VARIANT_BOOL mark) = 0;
    virtual HRESULT QueryCurveParams(tovuZNTCurveParams* curve) = 0;
    virtual HRESULT QueryCurveZ(double* start, double* end) = 0;
    virtual HRESULT QueryCurveM(double* start, double* end) = 0;
    virtual HRESULT get_CurveLength(double* length) = 0;
    virtual HRESULT QueryCurveValue(double t, Kestrum::DPoint* point) = 0; // t in 0..1
    virtual HRESULT QueryCurveTangent(double t, Kestrum::DPoint* tangent) = 0; // unit vector
    virtual HRESULT get_CurveType(ULONG* type) = 0;
    // Arc: centre, radii, rotation and direction (VARIANT_TRUE: increasing angle).
    virtual HRESULT QueryArcProperties(
        Kestrum::DPoint* point1, Kestrum::DPoint* point2, double* value, VARIANT_BOOL* flag)
        = 0;
};

// ---- Multipoint ----------------------------------------------------------------

struct IZNTMultiPoint : IZNTGeometry
{
    virtual HRESULT get_PointCount(ULONG* count) = 0;
    virtual HRESULT AddPoints(const Kestrum::DPoint* points, LONG count) = 0;
    virtual HRESULT AddMultiPoint(IZNTMultiPoint* source) = 0; // null: nothing
    virtual HRESULT CreateEnum(IZNTMultiPointEnum** enumerator) = 0;
    virtual HRESULT Clone(IZNTMultiPoint** copy) = 0;
    virtual HRESULT AddPointsZ(const double* xyz, LONG count) = 0; // makes the multipoint Z-aware
    virtual HRESULT QueryPointsZ(double* xyz, LONG count) = 0;
    virtual HRESULT PutPointsZ(const double* xyz, LONG count) = 0;
};

// A cursor over the points of a multipoint: on a point or at the end.
struct IZNTMultiPointEnum : IUnknown
{
    virtual HRESULT get_Count(ULONGLONG* count) = 0;
    virtual HRESULT First(Kestrum::DPoint* point, VARIANT_BOOL* valid) = 0;
    virtual HRESULT Last(Kestrum::DPoint* point, VARIANT_BOOL* valid) = 0;
    virtual HRESULT Next(Kestrum::DPoint* point, VARIANT_BOOL* valid) = 0;
    virtual HRESULT Previous(Kestrum::DPoint* point, VARIANT_BOOL* valid) = 0;
    virtual HRESULT Skip(LONG count, VARIANT_BOOL* valid) = 0;
    virtual HRESULT QueryPoint(Kestrum::DPoint* point) = 0;
    virtual HRESULT get_Z(double* z) = 0;
    virtual HRESULT get_M(double* m) = 0;
    virtual HRESULT InsertBefore(const Kestrum::DPoint* point) = 0; // the new point becomes the cursor
    virtual HRESULT InsertAfter(const Kestrum::DPoint* point) = 0;
    virtual HRESULT Remove() = 0; // the cursor moves to the following position
};

// ---- Multipath -----------------------------------------------------------------

// An ordered list of paths, held by reference. Index -1 in the insertions means the end.
struct IZNTMultiPath : IZNTGeometry
{
    virtual HRESULT get_Path(LONG index, IZNTPath** path) = 0;
    virtual HRESULT get_PathCount(ULONG* count) = 0;
    virtual HRESULT InsertPathCopy(LONG index, IZNTPath* path) = 0;
    virtual HRESULT InsertPath(LONG index, IZNTPath* path) = 0; // same engine only
    virtual HRESULT AddPath(LONG index, IZNTPath* path) = 0; // itself when compatible, else a copy
    virtual HRESULT RemovePaths(LONG index, LONG count) = 0;
    virtual HRESULT Clone(IZNTMultiPath** copy) = 0;
    virtual HRESULT InsertMultiPathCopy(LONG index, IZNTMultiPath* source) = 0;
    virtual HRESULT MoveMultiPathToEnd(IZNTMultiPath* source) = 0;
    virtual HRESULT CombinePaths(IZNTPath* result, Kestrum::GeometricCombineOp operation, ICancelTracker* tracker,
        Kestrum::GeomAlgorithm algorithm, double tolerance)
        = 0;
    virtual HRESULT put_Representation(tovuZNTPathRepresentation representation) = 0;
    virtual HRESULT AreAllPathsImmutable() = 0;
};

// ---- Snapping ------------------------------------------------------------------
// The snap system is the host's; a path calls it and never implements it.

struct IZNTSnapCurveCollector : IUnknown
{
    virtual HRESULT Add(const ZNTSnapCurve* curve) = 0;
    virtual HRESULT GetAt(ULONG index, ZNTSnapCurve* curve) = 0;
    virtual HRESULT SetAt(ULONG index, const ZNTSnapCurve* curve) = 0;
    virtual HRESULT get_Count(ULONG* count) = 0;
};

// The cancel object of a snap, asked before each step of the walk.
struct IZNTSnapCancel : IUnknown
{
    // VARIANT_TRUE: stop the snap.
    virtual HRESULT QueryCanceled(VARIANT_BOOL* cancel) = 0;
};

struct IZNTSnapSystem2DInternal : IUnknown
{
    virtual HRESULT get_Settings(ZNTSnapSettings** settings) = 0; // owned by the snap system
    virtual HRESULT get_CancelTracker(IZNTSnapCancel** cancel) = 0;
    virtual HRESULT get_Tolerance(double* tolerance) = 0;
    virtual HRESULT get_Point(Kestrum::DPoint* point) = 0;
    virtual HRESULT get_ConstraintPoint(Kestrum::DPoint* point) = 0;
    virtual HRESULT get_ConstraintDirection(Kestrum::DPoint* direction) = 0;
    virtual HRESULT get_ConstraintDistance(double* distance) = 0;
    virtual HRESULT get_CurveCollector(IZNTSnapCurveCollector** collector) = 0;
    virtual HRESULT AddCandidate(
        const Kestrum::DPoint* point, double z, VARIANT_BOOL hasZ, ULONG kind, double distanceSquared)
        = 0;
};

// ---- Transformations -------------------------------------------------------------

// Matrix operations on the caller's values (stateless process singleton).
struct IZNTTransformationHelper : IUnknown
{
    using Matrix = Kestrum::Transformation2D;
    virtual HRESULT Copy(Matrix* destination, Matrix* source) = 0;
    virtual HRESULT SetMatrix(double a, double b, double tx, double c, double d, double ty, Matrix* out) = 0;
    virtual HRESULT IsIdentity(Matrix* matrix, double tolerance, VARIANT_BOOL* result) = 0;
    virtual HRESULT IsSingular(Matrix* matrix, double tolerance, VARIANT_BOOL* result) = 0;
    virtual HRESULT IsMirroring(Matrix* matrix, VARIANT_BOOL* result) = 0;
    virtual HRESULT IsSimilarity(Matrix* matrix, double tolerance, VARIANT_BOOL* result) = 0;
    virtual HRESULT IsIsometry(Matrix* matrix, double tolerance, VARIANT_BOOL* result) = 0;
    virtual HRESULT SetIdentity(Matrix* out) = 0;
    virtual HRESULT SetTranslation(double tx, double ty, Matrix* out) = 0;
    virtual HRESULT SetScale(double sx, double sy, Matrix* out) = 0;
    virtual HRESULT SetRotation(double radians, Matrix* out) = 0;
    virtual HRESULT SetRotationCosSin(double cos, double sin, Matrix* out) = 0;
    virtual HRESULT SetRotationAt(double radians, Kestrum::DPoint* centre, Matrix* out) = 0;
    virtual HRESULT SetShear(double shx, double shy, Matrix* out) = 0;
    // The operations below apply after the matrix.
    virtual HRESULT Translate(double dx, double dy, Matrix* matrix) = 0;
    virtual HRESULT Scale(double sx, double sy, Matrix* matrix) = 0;
    virtual HRESULT Rotate(double radians, Matrix* matrix) = 0;
    virtual HRESULT RotateCosSin(double cos, double sin, Matrix* matrix) = 0;
    virtual HRESULT RotateAt(double radians, Kestrum::DPoint* centre, Matrix* matrix) = 0;
    virtual HRESULT Shear(double shx, double shy, Matrix* matrix) = 0;
    virtual HRESULT Invert(Matrix* matrix) = 0; // all zeros when singular
    // Order 1: other follows matrix; any other order: other precedes it.
    virtual HRESULT Multiply(Matrix* matrix, Matrix* other, tovuZNTMatrixOrder order) = 0;
    virtual HRESULT TransformPoints(Matrix* matrix, Kestrum::DPoint* points, LONG count, VARIANT_BOOL inverse) = 0;
    virtual HRESULT TransformPoint(Matrix* matrix, Kestrum::DPoint* point, VARIANT_BOOL inverse) = 0;
};

// The world-to-device mapping of a view: world bounds in a device frame, zoom,
// rotation (degrees) and flip.
struct IZNTDrawingTransformationManager : IUnknown
{
    virtual HRESULT Clone(IZNTDrawingTransformationManager** copy) = 0;
    virtual HRESULT CopyTo(IZNTDrawingTransformationManager* target) = 0;
    virtual HRESULT IsEqual(IZNTDrawingTransformationManager* other, VARIANT_BOOL* equal) = 0; // optional out
    virtual HRESULT QueryState(tovuZNTDrawingTransformationState* state) = 0;
    virtual HRESULT get_UserFactor(double* factor) = 0;
    virtual HRESULT put_UserFactor(double factor) = 0;
    virtual HRESULT get_KeepAspectRatio(VARIANT_BOOL* keep) = 0;
    virtual HRESULT put_KeepAspectRatio(VARIANT_BOOL keep) = 0;
    virtual HRESULT get_FlipY(VARIANT_BOOL* flip) = 0;
    virtual HRESULT put_FlipY(VARIANT_BOOL flip) = 0;
    virtual HRESULT get_KeepCenter(VARIANT_BOOL* keep) = 0;
    virtual HRESULT put_KeepCenter(VARIANT_BOOL keep) = 0;
    virtual HRESULT get_Rotation(double* degrees) = 0;
    virtual HRESULT SetRotation(double degrees, Kestrum::DPoint* centre) = 0; // centre optional
    virtual HRESULT get_Scale(double* zoom) = 0;
    virtual HRESULT QueryAxisScales(double* scaleX, double* scaleY) = 0; // both optional
    virtual HRESULT QueryWorldBounds(Kestrum::DRect* rect) = 0;
    virtual HRESULT put_WorldBounds(Kestrum::DRect* rect) = 0;
    virtual HRESULT QueryDeviceFrame(Kestrum::DRect* rect) = 0;
    virtual HRESULT put_DeviceFrame(Kestrum::DRect* rect) = 0;
    virtual HRESULT SetBounds(Kestrum::DRect* world, Kestrum::DRect* device) = 0; // each optional
    virtual HRESULT QueryWorldBoundsInDevice(Kestrum::DRect* rect) = 0;
    virtual HRESULT QueryVisibleBounds(Kestrum::DRect* rect) = 0;
    // S_FALSE when the zoom limits reduced the factor.
    virtual HRESULT Zoom(Kestrum::DPoint* devicePoint, double factor) = 0;
    virtual HRESULT ZoomToRect(Kestrum::DRect* deviceRect, VARIANT_BOOL zoomIn) = 0;
    virtual HRESULT get_Center(Kestrum::DPoint* center) = 0;
    virtual HRESULT put_Center(Kestrum::DPoint* center) = 0;
    virtual HRESULT get_DeviceCenter(Kestrum::DPoint* center) = 0;
    virtual HRESULT put_DeviceCenter(Kestrum::DPoint* center) = 0;
    virtual HRESULT MoveDeviceCenter(Kestrum::DPoint* delta) = 0;
    virtual HRESULT ResetView() = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clear() = 0;
    // VARIANT_TRUE (with S_FALSE) while no scale is defined.
    virtual HRESULT get_IsUndefined(VARIANT_BOOL* undefined) = 0;
    virtual HRESULT WorldToDevice(Kestrum::DPoint* in, Kestrum::DPoint* out) = 0;
    virtual HRESULT DeviceToWorld(Kestrum::DPoint* in, Kestrum::DPoint* out) = 0;
    virtual HRESULT WorldToDeviceRect(Kestrum::DRect* in, Kestrum::DRect* out) = 0;
    virtual HRESULT DeviceToWorldRect(Kestrum::DRect* in, Kestrum::DRect* out) = 0;
    virtual HRESULT QueryTransformation(Kestrum::Transformation2D* out) = 0;
};

// The host's object of a graphic test, carried through a transformation chain.
// Slots 3 to 11 belong to the host; the chain calls only Duplicate and Transform.
struct IZNTGraphicTestObject : IUnknown
{
    virtual HRESULT HostSlot3() = 0;
    virtual HRESULT HostSlot4() = 0;
    virtual HRESULT HostSlot5() = 0;
    virtual HRESULT HostSlot6() = 0;
    virtual HRESULT HostSlot7() = 0;
    virtual HRESULT HostSlot8() = 0;
    virtual HRESULT HostSlot9() = 0;
    virtual HRESULT HostSlot10() = 0;
    virtual HRESULT HostSlot11() = 0;
    // A copy of the object, with a reference, into *copy.
    virtual HRESULT Duplicate(IZNTGraphicTestObject** copy) = 0;
    virtual HRESULT HostSlot13() = 0;
    virtual HRESULT HostSlot14() = 0;
    virtual HRESULT Transform(const Kestrum::Transformation2D* matrix) = 0;
};

// Stacks of nested transformations kept next to a canvas.
struct IZNTTransformationChain : IUnknown
{
    virtual HRESULT put_UserFlag(VARIANT_BOOL flag) = 0;
    virtual HRESULT get_UserFlag(VARIANT_BOOL* flag) = 0;
    virtual HRESULT PushGraphicTestInput() = 0;
    virtual HRESULT PopGraphicTestInput() = 0;
    virtual HRESULT put_GraphicTestInput(GraphicTestInputImpl* input) = 0;
    // The object pointer is copied out without a reference.
    virtual HRESULT get_GraphicTestInput(GraphicTestInputImpl* input) = 0;
    virtual HRESULT TransformGraphicTestInput(Kestrum::Transformation2D* matrix) = 0;
    virtual HRESULT AddGraphicTestTolerance(double value) = 0;
    virtual HRESULT put_UserFlag2(VARIANT_BOOL flag) = 0;
    virtual HRESULT get_UserFlag2(VARIANT_BOOL* flag) = 0;
    // A new item, owned by the caller until it is pushed.
    virtual HRESULT CreateItem(tovuZNTTransformationChainItem** item) = 0;
    virtual HRESULT PushItem(tovuZNTTransformationChainItem* item) = 0; // the chain takes ownership
    virtual HRESULT PopItem() = 0;
    // S_FALSE and null outside 0..count-1; the item stays the chain's.
    virtual HRESULT get_Item(LONG index, tovuZNTTransformationChainItem** item) = 0;
    virtual HRESULT GetFirstItem(tovuZNTTransformationChainItem** item) = 0;
    virtual HRESULT GetLastItem(tovuZNTTransformationChainItem** item) = 0;
    virtual HRESULT get_ItemCount(ULONG* count) = 0;
    virtual HRESULT ClearItems() = 0;
    virtual HRESULT PushMatrix() = 0;
    virtual HRESULT PopMatrix() = 0;
    virtual HRESULT put_Matrix(Kestrum::Transformation2D* matrix) = 0;
    virtual HRESULT get_Matrix(Kestrum::Transformation2D* matrix) = 0;
    virtual HRESULT PushValue() = 0;
    virtual HRESULT PopValue() = 0;
    virtual HRESULT put_Value(USHORT value) = 0;
    virtual HRESULT get_Value(USHORT* value) = 0;
};
