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
// status alone answers when it is null. Angles are radians unless a slot says degrees.
//
// Every method answers a status; a null required pointer is E_POINTER. A geometry
// object of another implementation, where one of this library's is needed, is
// E_INVALIDARG. Long operations poll a cancel tracker and answer ZNT_E_CANCELED when
// it fires; the geometry library's failures arrive as E_OUTOFMEMORY or
// ZNT_E_GEOMETRY_OPERATION_FAILED.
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

// The class of a geometry object, as get_GeometryType answers it.
enum tovuZNTGeometryType : LONG
{
    tovuZNTGeometryTypePath = 1, // IZNTPath
    tovuZNTGeometryTypeMultiPath = 2, // IZNTMultiPath
    tovuZNTGeometryTypeMultiPoint = 4, // IZNTMultiPoint
};

// The type word of a path element: a code in bits 0-4, flags above.
enum tovuZNTPathElementType : ULONG
{
    ELEMENT_LINETO = 1, // the end of a line
    ELEMENT_BEZIERTO = 2, // one of the three elements of a cubic: control, control, end
    ELEMENT_BEZIER2TO = 4, // one of the two elements of a quadratic: control, end
    ELEMENT_MOVETO = 8, // the start of a figure
    // One of the five elements of an arc: (weight, rotation), centre, radii, control, end.
    ELEMENT_ARCTO = 16,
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
    tovuZNTCapsRound = 0, // a half disc of the pen's width beyond each end
    tovuZNTCapsSquare = 1, // a half square of the pen's width beyond each end
    tovuZNTCapsButt = 2, // cut off square at the end itself
};

enum tovuZNTJoins : LONG
{
    tovuZNTJoinsRound = 0, // a disc of the pen's width at each corner
    tovuZNTJoinsBevel = 1, // the outer corner cut straight
    tovuZNTJoinsMiter = 2, // bevelled where the miter limit is exceeded
};

// How a dash template runs along a path.
enum tovuZNTStrokeTemplateOpts : LONG
{
    tovuZNTStrokeTemplateOptsNone = 0, // every figure starts at the offset
    tovuZNTStrokeTemplateOptsCarryPhase = 1, // the phase runs on across figures and is handed back
    tovuZNTStrokeTemplateOptsFitFigure = 2, // the template is stretched to fit each figure
};

// Order of a matrix product: the helper takes 1 as "the argument follows".
enum tovuZNTMatrixOrder : LONG
{
    tovuZNTMatrixOrderPrepend = 0, // the argument is applied first, then the matrix
    tovuZNTMatrixOrderAppend = 1, // the matrix is applied first, then the argument
};

// Kinds of snap candidate, one bit each; also the wanted-types mask.
enum tovuZNTSnapType : ULONG
{
    tovuZNTSnapTypeEndPoint = 2, // the first or last point of a figure, closed or not
    tovuZNTSnapTypeVertex = 4, // any other point where segments meet (ends too, unasked)
    tovuZNTSnapTypeEdge = 8, // the nearest point on a segment
    tovuZNTSnapTypeMidPoint = 16, // the middle of a segment
    tovuZNTSnapTypeIntersection = 32, // where the segment crosses a collected curve
};

// ---- Records -------------------------------------------------------------------

// One curve, in for IZNTPath::AddCurve and out for IZNTPathEnum::QueryCurveParams.
//   line (1):      point[0] start, point[1] end
//   cubic (2):     start, control 1, control 2, end
//   quadratic (4): start, control, end
//   arc (16):      start, (weight, rotation), centre, radii, control, end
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
    // The engine the object was made by, with a reference.
    virtual HRESULT get_ZNTEngine(IZNTEngine** engine) = 0;
    // Compatible: the same engine or engines bound to the same thread. same is optional.
    virtual HRESULT IsCompatible(IZNTEngineObject* other, VARIANT_BOOL* same) = 0;
    // Takes the engine's recursive lock, waiting when it is held; a path's wait ends
    // with ZNT_E_CANCELED when its cancel tracker fires.
    virtual HRESULT Lock() = 0;
    // S_OK and VARIANT_TRUE when taken, S_FALSE and VARIANT_FALSE while another thread
    // holds it.
    virtual HRESULT TryLock(VARIANT_BOOL* locked) = 0;
    // Gives back one Lock or successful TryLock of the calling thread. S_OK.
    virtual HRESULT Unlock() = 0;
};

// What paths, multipaths and multipoints share.
struct IZNTGeometry : IZNTEngineObject
{
    virtual HRESULT get_GeometryType(tovuZNTGeometryType* type) = 0;
    // S_OK without points (a multipath: when no member has any).
    virtual HRESULT IsEmpty(VARIANT_BOOL* empty) = 0; // optional out
    // Removes every point (a multipath: every member). S_OK.
    virtual HRESULT SetEmpty() = 0;
    // Maps every point in place; arcs stay arcs.
    virtual HRESULT Transform(const Kestrum::Transformation2D* transform) = 0;
    // Exact bounds; the empty rectangle for an empty geometry.
    virtual HRESULT QueryBounds(Kestrum::DRect* rect) = 0;
    // Bounds of the control points: never smaller than the exact ones.
    virtual HRESULT QueryBoundsQuick(Kestrum::DRect* rect) = 0;
    // The bounds of the geometry as transform maps it (not the mapped bounds), exact or
    // of the control points.
    virtual HRESULT QueryTransformedBounds(const Kestrum::Transformation2D* transform, Kestrum::DRect* rect) = 0;
    virtual HRESULT QueryTransformedBoundsQuick(const Kestrum::Transformation2D* transform, Kestrum::DRect* rect) = 0;
    // Bounds the caller vouches for; kept until the next change. A multipath ignores
    // them (S_OK).
    virtual HRESULT SetCachedBounds(const Kestrum::DRect* rect) = 0;
    // flag: weigh by area, figures taken as closed (else by length). found is optional:
    // S_FALSE when there is no centroid (no area or length). A multipoint answers the
    // mean of its points whatever the flag.
    virtual HRESULT QueryCentroid(VARIANT_BOOL flag, Kestrum::DPoint* centroid, VARIANT_BOOL* found) = 0;
    // A deep copy of the same class on the same engine.
    virtual HRESULT CloneGeometry(IZNTGeometry** copy) = 0;
    // Whether every point carries a Z (a height) or an M (a measure).
    virtual HRESULT get_ZAware(VARIANT_BOOL* aware) = 0; // optional out
    virtual HRESULT AddZs() = 0; // new Z values are 0; nothing when already aware
    virtual HRESULT DropZs() = 0; // the values go; nothing when not aware
    virtual HRESULT get_MAware(VARIANT_BOOL* aware) = 0; // optional out
    virtual HRESULT AddMs() = 0; // new M values are 0; nothing when already aware
    virtual HRESULT DropMs() = 0; // the values go; nothing when not aware
};

// Internal access to the stores of a path or multipoint; no reference is involved.
struct IZNTSimplePathAccess : IUnknown
{
    // The curve store (a multipoint keeps its points there); the object's lock guards it.
    virtual HRESULT GetSimplePath(Kestrum::SimplePath** store) = 0;
    virtual HRESULT GetLinearPath(Kestrum::LinearPath** store) = 0; // E_NOTIMPL for a multipoint
};

// ---- Path ----------------------------------------------------------------------

// A vector path: figures of lines, cubic and quadratic Bézier segments and elliptic
// arcs, optionally with Z and M at each point, in curve form or polyline form.
// Figure-building slots need the curve form and answer ZNT_E_PATH_IS_LINEAR in the
// polyline form. A segment slot starts a new figure at the pending start point
// (MoveTo, or (0, 0) when none was given). Closed figures made by the shape slots
// (ellipse, pie, rectangle) run clockwise in a y-up system (negative area); the area
// algorithms (Simplify, Combine) answer outer rings of negative area as well. Tolerances
// are in the path's units. A null point array or a count below 1 adds nothing and
// answers S_OK.
struct IZNTPath : IZNTGeometry
{
    // Replaces the content with a copy of source's; a curve-form source makes this path
    // curve form, a polyline source keeps this path's form.
    virtual HRESULT CopyFrom(IZNTPath* source) = 0; // null: SetEmpty
    // A new path of this engine in the same form with the same content.
    virtual HRESULT Clone(IZNTPath** copy) = 0;
    // Exchanges the two contents. Between compatible paths both end in curve form unless
    // both are in polyline form; other paths are exchanged through copies (CopyFrom).
    virtual HRESULT Swap(IZNTPath* other) = 0;
    // The same elements (points and type words) and flag word, in either form; Z and M are
    // not compared. equal is required; another implementation's path is S_FALSE.
    virtual HRESULT IsEqual(IZNTPath* other, VARIANT_BOOL* equal) = 0;
    // Turns the direction of every figure. S_OK.
    virtual HRESULT Reverse() = 0;
    // 0: even-odd; Kestrum::PathFlags::kNonZeroWinding: non-zero winding. Only that bit
    // is taken.
    virtual HRESULT put_FillRuleFlag(ULONG value) = 0; // 0 or Kestrum::PathFlags::kNonZeroWinding
    virtual HRESULT get_FillRuleFlag(ULONG* value) = 0;
    // Cubic, quadratic or arc segments present (never in polyline form).
    virtual HRESULT get_HasCurves(VARIANT_BOOL* hasCurves) = 0; // optional out
    virtual HRESULT get_ElementTypes(ULONG* types) = 0; // OR of the element codes
    // Appends copies of source's figures mapped by transform (null or identity: as they
    // are); source may be this path. A polyline path keeps its form only for an
    // untransformed polyline source, else it turns to curve form.
    virtual HRESULT AddPath(IZNTPath* source, const Kestrum::Transformation2D* transform) = 0;
    virtual HRESULT MovePathToEnd(IZNTPath* source) = 0; // leaves source empty
    // inside (required): VARIANT_TRUE when the point is inside the area under the path's
    // fill rule, open figures taken as closed (flag: also within tolerance of the outline).
    virtual HRESULT IsPointInPath(
        const Kestrum::DPoint* point, double tolerance, VARIANT_BOOL flag, VARIANT_BOOL* inside)
        = 0;
    // Hands the snap system each point of the path of a wanted type within its tolerance
    // of its query point, and collects nearby curves for intersections. ZNT_E_CANCELED
    // when the snap's cancel object asks.
    virtual HRESULT Snap(IZNTSnapSystem2DInternal* snapSystem) = 0;
    // Replaces the path by the outline of its stroke with the stroke's width, caps, joins
    // and miter limit: closed figures without overlaps. Curves are flattened within
    // tolerance first; a polyline path turns to curve form.
    virtual HRESULT WidenPath(IZNTStroke* stroke, double tolerance) = 0;
    // The same from the values; width and tolerance must be above 0 and the miter limit
    // at least 0, else E_INVALIDARG.
    virtual HRESULT WidenPathEx(double width, tovuZNTCaps caps, tovuZNTJoins joins, float miterLimit, double tolerance)
        = 0;
    // In curve form: the elements form whole figures (a move-to, then whole segments,
    // arc weights in 0..1). In polyline form: the cached bounds are valid.
    virtual HRESULT IsValid(VARIANT_BOOL* valid) = 0; // optional out
    // A new enumerator on the first curve of the first figure; a trailing move-to without
    // a segment is dropped first.
    virtual HRESULT CreateEnum(IZNTPathEnum** enumerator) = 0;
    // Elements in curve form, points in polyline form; from 2^31 on
    // ZNT_E_VALUE_OUT_OF_RANGE with 0xFFFFFFFF.
    virtual HRESULT get_ElementCount(ULONG* count) = 0;
    // points: 16-byte elements; types: 4-byte elements; both are resized to the count.
    // Each must have one dimension and that element size, else E_INVALIDARG; a fixed-size
    // array is ZNT_E_VALUE_OUT_OF_RANGE.
    virtual HRESULT QueryElementsSafeArray(SAFEARRAY* points, SAFEARRAY* types) = 0;
    // Copies up to count elements and their type words. The polyline form answers type 8
    // for a figure's first point, 1 for the others, with 0x20 on the last of a closed one.
    virtual HRESULT QueryElements(Kestrum::DPoint* points, ULONG* types, LONG count) = 0;
    // The same with x, y, z triples (z 0 where the path has no Z).
    virtual HRESULT QueryElementsZ(double* xyz, ULONG* types, LONG count) = 0;
    // Closes every open figure; the next segment starts a new figure.
    virtual HRESULT CloseAllOpenFigures() = 0;
    // VARIANT_TRUE when the path mapped by transform (null: identity) is one axis-aligned
    // rectangle within the tolerances; rect (optional) receives it. isRectangle is optional.
    virtual HRESULT IsRectangle(const Kestrum::Transformation2D* transform, double toleranceX, double toleranceY,
        Kestrum::DRect* rect, VARIANT_BOOL* isRectangle)
        = 0;
    virtual HRESULT get_Representation(tovuZNTPathRepresentation* representation) = 0;
    // Linear asks for the polyline form (E_FAIL when curves are present), any other
    // value for the curve form.
    virtual HRESULT put_Representation(tovuZNTPathRepresentation representation) = 0;
    // Replaces curves by lines within tolerance, interpolating Z and M. A negative or NaN
    // tolerance is ZNT_E_VALUE_OUT_OF_RANGE, and 0 answers E_OUTOFMEMORY. The three flags
    // are accepted and ignored.
    virtual HRESULT FlattenPath(double tolerance, VARIANT_BOOL flag1, VARIANT_BOOL flag2, VARIANT_BOOL flag3) = 0;
    // Sets the pending start of the next figure (M 0, Z as given or 0); no element is
    // written until a segment follows, and a second MoveTo replaces the first.
    virtual HRESULT MoveTo(const Kestrum::DPoint* point) = 0;
    virtual HRESULT MoveToXY(double x, double y) = 0;
    virtual HRESULT MoveToXYZ(double x, double y, double z) = 0;
    // Closes the current figure; nothing while a start is pending. S_OK.
    virtual HRESULT CloseFigure() = 0;
    // Continues the current figure with source's figures (its first move-to becomes a line).
    virtual HRESULT PathTo(IZNTPath* source) = 0;
    // A line from the current point.
    virtual HRESULT LineTo(const Kestrum::DPoint* point) = 0;
    virtual HRESULT LineToXY(double x, double y) = 0;
    // The Z of the last point (the pending start, written now, when one is pending);
    // E_POINTER when there is no point.
    virtual HRESULT put_CurrentZ(double z) = 0; // S_FALSE on a path that is not Z-aware
    // A cubic Bézier segment from the current point.
    virtual HRESULT BezierTo(
        const Kestrum::DPoint* control1, const Kestrum::DPoint* control2, const Kestrum::DPoint* end)
        = 0;
    // A quadratic Bézier segment from the current point.
    virtual HRESULT Bezier2To(const Kestrum::DPoint* control, const Kestrum::DPoint* end) = 0;
    // A rational quadratic of weight 0..1 (clamped) from the current point through control
    // to end.
    virtual HRESULT NURBSArcTo(double weight, const Kestrum::DPoint* control, const Kestrum::DPoint* end) = 0;
    // An elliptic arc around point1 (the centre) to point2; rotation in radians;
    // VARIANT_TRUE runs towards increasing angles. When start and end coincide,
    // ArcTypeNone draws nothing and any other type a full turn. S_FALSE when the radii
    // were exchanged (the larger comes first) or the arc degenerated to a line.
    virtual HRESULT ArcTo(const Kestrum::DPoint* point1, const Kestrum::DPoint* radii, const Kestrum::DPoint* point2,
        double rotation, VARIANT_BOOL direction, Kestrum::SimplePath::enumArcType arcType)
        = 0;
    // ArcTo with radii |radius| and rotation 0.
    virtual HRESULT CircularArcTo(const Kestrum::DPoint* point1, double radius, const Kestrum::DPoint* point2,
        VARIANT_BOOL direction, Kestrum::SimplePath::enumArcType arcType)
        = 0;
    // Lines through the points in turn.
    virtual HRESULT PolylineTo(const Kestrum::DPoint* points, LONG count) = 0;
    // Cubics of (control, control, end) triples, quadratics of (control, end) pairs;
    // another count is ZNT_E_MALFORMED_ARGUMENT.
    virtual HRESULT PolyBezierTo(const Kestrum::DPoint* points, LONG count) = 0; // count a multiple of 3
    virtual HRESULT PolyBezier2To(const Kestrum::DPoint* points, LONG count) = 0; // even count
    // A cardinal spline through the points as cubic segments: the controls of knot p are
    // p ± tension × (next − previous) / 3 (0 gives straight lines). flag: the current
    // point is the first knot. closed closes the figure.
    virtual HRESULT CardinalSplineTo(
        const Kestrum::DPoint* points, LONG count, double tension, VARIANT_BOOL flag, VARIANT_BOOL closed)
        = 0;
    // One curve as QueryCurveParams gives it: moveToStart VARIANT_TRUE starts a figure at
    // its start point, else it continues the current figure (the start point unread). An
    // unknown type is E_INVALIDARG.
    virtual HRESULT AddCurve(const tovuZNTCurveParams* curve, VARIANT_BOOL moveToStart) = 0;
    // A closed figure of four arcs: the ellipse of the radii (the larger taken first)
    // around center, rotated by rotation. S_FALSE, adding nothing, for radii or a rotation
    // that are not usable (zero or not finite).
    virtual HRESULT AddEllipse(const Kestrum::DPoint* center, const Kestrum::DPoint* radii, double rotation) = 0;
    virtual HRESULT AddCircle(const Kestrum::DPoint* center, double radius) = 0;
    // The pie of the ellipse inscribed in rect from startAngle through sweepAngle; S_FALSE
    // when nothing could be drawn.
    virtual HRESULT AddPie(const Kestrum::DRect* rect, double startAngle, double sweepAngle) = 0;
    // A closed figure through the points, or through them in reverse order; fewer than 3
    // points add nothing and answer S_FALSE.
    virtual HRESULT AddPolygon(const Kestrum::DPoint* points, LONG count) = 0;
    virtual HRESULT AddPolygonReversed(const Kestrum::DPoint* points, LONG count) = 0;
    virtual HRESULT AddRect(const Kestrum::DRect* rect) = 0; // null or empty: nothing
    // AddRect, then the GID (also for a null or empty rectangle).
    virtual HRESULT AddRectGID(const Kestrum::DRect* rect, double gid) = 0;
    // A number the caller keeps with the path. Stored only: it is neither saved nor drawn.
    virtual HRESULT get_GID(double* gid) = 0;
    // The rectangle from (x, y) spanning |width| by |height|.
    virtual HRESULT AddRectXYWH(double x, double y, double width, double height) = 0;
    // Corners of quarter ellipses with the two radii of cornerRadii, the larger taken as
    // x; null or empty rect: nothing.
    virtual HRESULT AddRoundRect(const Kestrum::DRect* rect, const Kestrum::DPoint* cornerRadii) = 0;
    // Replaces the path by its area under its fill rule: rings without overlaps or
    // self-crossings, after open figures are closed; curves flattened within tolerance.
    // A path that already is such a result (unless force) or a reversed polygon is only
    // turned to the result's orientation. tracker (may be null: the path's own) is polled.
    virtual HRESULT Simplify(
        Kestrum::GeomAlgorithm algorithm, double tolerance, VARIANT_BOOL force, ICancelTracker* tracker)
        = 0;
    // this := this <operation> other, as areas each under its own fill rule. Open figures
    // of both are closed first (in other too). The result is as Simplify's.
    virtual HRESULT Combine(IZNTPath* other, Kestrum::GeometricCombineOp operation, ICancelTracker* tracker,
        Kestrum::GeomAlgorithm algorithm, double tolerance)
        = 0;
    // Clips a line-only path to rect in place: mode 1 keeps figures open (cuts lines), any
    // other clips them as areas. Curves are ZNT_E_PATH_HAS_CURVES.
    virtual HRESULT Clip(const Kestrum::DRect* rect, ULONG mode) = 0; // mode 1 cuts lines
    // The area of a line-only path cut into closed pieces of at most maxVertices points
    // (below 4 counts as 4), each a new path in a new multipath; the path is unchanged.
    // A negative limit is E_INVALIDARG, curves ZNT_E_PATH_HAS_CURVES.
    virtual HRESULT Dice(LONG maxVertices, ICancelTracker* tracker, IZNTMultiPath** pieces) = 0;
    // SetElements from one-dimensional arrays of 16-byte points and 4-byte types of equal
    // length, else E_INVALIDARG.
    virtual HRESULT SetElementsSafeArray(SAFEARRAY* points, SAFEARRAY* types) = 0;
    // Replaces the content; ZNT_E_INVALID_GEOMETRY (path left empty) unless the
    // elements form whole figures.
    virtual HRESULT SetElements(const Kestrum::DPoint* points, const ULONG* types, LONG count) = 0;
    // Overwrites the first count elements in place (x, y, z records); z is dropped without
    // Z. A result that is not whole figures is ZNT_E_INVALID_GEOMETRY and changes nothing.
    // In polyline form the points are overwritten and the types ignored (may be null).
    virtual HRESULT PutElementsZ(const double* xyz, const ULONG* types, LONG count) = 0;
    // Splits every segment of a line-only path into an open figure of its own, trimmed by
    // value1 at its start and value2 at its end: path units in mode 0, fractions of the
    // segment in mode 1. A segment trimmed away is dropped.
    virtual HRESULT SplitVertexManipulator(double value1, double value2, ULONG mode) = 0;
    // Writes the dashes of this line-only path into result (curve form), as open figures.
    // dashTemplate: count dash and gap lengths in path units (all zero: solid; a zero dash
    // a dot); offset: the phase into it; delta moves that length from every gap to its
    // dash; clip (optional) culls pieces outside it. endOffset (optional) receives the
    // phase at the end with CarryPhase, else offset. This path in polyline form or result
    // in polyline form is ZNT_E_PATH_IS_LINEAR, curves ZNT_E_PATH_HAS_CURVES; E_FAIL when
    // the dashes cannot be made.
    virtual HRESULT OutlineToUserStyle(const double* dashTemplate, LONG count, double offset, double delta,
        tovuZNTStrokeTemplateOpts options, const Kestrum::DRect* clip, IZNTPath* result, double* endOffset)
        = 0;
    virtual HRESULT IsEveryFigureClosed(VARIANT_BOOL* closed) = 0; // optional out
    virtual HRESULT IsEveryFigureOpen(VARIANT_BOOL* open) = 0; // optional out
    // The object behind the interface, without a reference (library use only).
    virtual HRESULT GetPathObject(ZNT::ZNTPath** path) = 0;
    // The caller's promise that the path no longer changes: once saved with clearDirty,
    // IsDirty answers S_FALSE, so a recording sends it once. VARIANT_FALSE makes it dirty
    // again. It changes nothing else.
    virtual HRESULT put_Immutable(VARIANT_BOOL immutable) = 0;
    virtual HRESULT get_Immutable(VARIANT_BOOL* immutable) = 0; // optional out
};

// Walks a path figure by figure and curve by curve; it holds the path. The path must
// not change while an enumerator is in use, except through MarkCurve. Movement slots
// answer S_OK/VARIANT_TRUE when they moved and S_FALSE/VARIANT_FALSE, staying, when they
// cannot; question slots answer about the cursor. Every VARIANT_BOOL is optional. A
// closed figure whose last point is not its first ends with a synthesised closing line;
// a figure of a lone move-to has no curve. The curve slots answer E_FAIL where the
// cursor stands on no curve.
struct IZNTPathEnum : IUnknown
{
    // To the first curve of the first, next, previous or last figure.
    virtual HRESULT FirstFigure(VARIANT_BOOL* valid) = 0;
    virtual HRESULT NextFigure(VARIANT_BOOL* valid) = 0;
    virtual HRESULT PrevFigure(VARIANT_BOOL* valid) = 0;
    virtual HRESULT LastFigure(VARIANT_BOOL* valid) = 0;
    virtual HRESULT IsFigureClosed(VARIANT_BOOL* closed) = 0;
    virtual HRESULT IsFirstFigure(VARIANT_BOOL* first) = 0;
    virtual HRESULT IsLastFigure(VARIANT_BOOL* last) = 0;
    // length: the figure's length in the plane; second: its length with Z (both required).
    virtual HRESULT CalculateFigureLength(double* length, double* second) = 0;
    // Within the current figure.
    virtual HRESULT FirstCurve(VARIANT_BOOL* valid) = 0;
    virtual HRESULT NextCurve(VARIANT_BOOL* valid) = 0;
    virtual HRESULT PrevCurve(VARIANT_BOOL* valid) = 0;
    virtual HRESULT LastCurve(VARIANT_BOOL* valid) = 0;
    virtual HRESULT IsFirstCurve(VARIANT_BOOL* first) = 0;
    virtual HRESULT IsLastCurve(VARIANT_BOOL* last) = 0;
    // The last curve of a closed figure.
    virtual HRESULT IsCurveCloseFigure(VARIANT_BOOL* closing) = 0;
    // The ELEMENT_MARKED bit on the curve's last element (for a synthesised closing line,
    // on the figure's move-to). MarkCurve sets or clears it; in polyline form nothing is
    // marked and MarkCurve answers ZNT_E_PATH_IS_LINEAR.
    virtual HRESULT IsCurveMarked(VARIANT_BOOL* marked) = 0;
    virtual HRESULT MarkCurve(VARIANT_BOOL mark) = 0;
    // The current curve in the record's layout.
    virtual HRESULT QueryCurveParams(tovuZNTCurveParams* curve) = 0;
    // The Z or M at the curve's start and end; in polyline form E_FAIL without them.
    virtual HRESULT QueryCurveZ(double* start, double* end) = 0;
    virtual HRESULT QueryCurveM(double* start, double* end) = 0;
    // The curve's length in the plane.
    virtual HRESULT get_CurveLength(double* length) = 0;
    // The point at parameter t (0 start, 1 end; not proportional to length).
    virtual HRESULT QueryCurveValue(double t, Kestrum::DPoint* point) = 0; // t in 0..1
    // At a degenerate point the nearest defined direction; (0, 0) for a curve of one point.
    virtual HRESULT QueryCurveTangent(double t, Kestrum::DPoint* tangent) = 0; // unit vector
    // 1 line, 2 cubic, 4 quadratic, 16 arc.
    virtual HRESULT get_CurveType(ULONG* type) = 0;
    // Arc: centre, radii, rotation and direction (VARIANT_TRUE: increasing angle, as the
    // direction of IZNTPath::ArcTo). All four are required; E_FAIL for another curve.
    virtual HRESULT QueryArcProperties(
        Kestrum::DPoint* point1, Kestrum::DPoint* point2, double* value, VARIANT_BOOL* flag)
        = 0;
};

// ---- Multipoint ----------------------------------------------------------------

// An ordered list of points. A count below 1 adds, reads or writes nothing and answers
// S_OK; a list that would pass 2^31 − 1 points is E_OUTOFMEMORY.
struct IZNTMultiPoint : IZNTGeometry
{
    virtual HRESULT get_PointCount(ULONG* count) = 0;
    // Appends the points (Z and M 0 where the multipoint has them).
    virtual HRESULT AddPoints(const Kestrum::DPoint* points, LONG count) = 0;
    virtual HRESULT AddMultiPoint(IZNTMultiPoint* source) = 0; // null: nothing
    // A new cursor on the first point.
    virtual HRESULT CreateEnum(IZNTMultiPointEnum** enumerator) = 0;
    // A new multipoint of this engine with the same points.
    virtual HRESULT Clone(IZNTMultiPoint** copy) = 0;
    // Appends count x, y, z triples.
    virtual HRESULT AddPointsZ(const double* xyz, LONG count) = 0; // makes the multipoint Z-aware
    // Copies up to count points as x, y, z triples (z 0 without Z).
    virtual HRESULT QueryPointsZ(double* xyz, LONG count) = 0;
    // Overwrites the first count points from x, y, z triples (z dropped without Z).
    virtual HRESULT PutPointsZ(const double* xyz, LONG count) = 0;
};

// A cursor over the points of a multipoint: on a point or at the end. It holds the
// multipoint. The moves answer S_OK and VARIANT_TRUE (valid is required) when the
// cursor stands on a point, which point (optional) receives, else S_FALSE and
// VARIANT_FALSE at the end. The point slots answer E_FAIL at the end.
struct IZNTMultiPointEnum : IUnknown
{
    // The multipoint's points.
    virtual HRESULT get_Count(ULONGLONG* count) = 0;
    virtual HRESULT First(Kestrum::DPoint* point, VARIANT_BOOL* valid) = 0;
    virtual HRESULT Last(Kestrum::DPoint* point, VARIANT_BOOL* valid) = 0;
    virtual HRESULT Next(Kestrum::DPoint* point, VARIANT_BOOL* valid) = 0;
    // From the end to the last point; at the first point S_FALSE, staying.
    virtual HRESULT Previous(Kestrum::DPoint* point, VARIANT_BOOL* valid) = 0;
    // count points on (negative: back). Running off the end leaves the cursor on the last
    // point with S_FALSE; running back past the first stops there with S_FALSE.
    virtual HRESULT Skip(LONG count, VARIANT_BOOL* valid) = 0;
    virtual HRESULT QueryPoint(Kestrum::DPoint* point) = 0;
    // The Z or M of the point (0 where the multipoint has none); M at the end is E_FAIL
    // with the empty-coordinate value.
    virtual HRESULT get_Z(double* z) = 0;
    virtual HRESULT get_M(double* m) = 0;
    // At the end the point is appended.
    virtual HRESULT InsertBefore(const Kestrum::DPoint* point) = 0; // the new point becomes the cursor
    virtual HRESULT InsertAfter(const Kestrum::DPoint* point) = 0; // likewise
    // E_FAIL at the end.
    virtual HRESULT Remove() = 0; // the cursor moves to the following position
};

// ---- Multipath -----------------------------------------------------------------

// An ordered list of paths, held by reference. Index -1 in the insertions means the end.
// An index outside -1..count (0..count-1 where a member is read) is
// ZNT_E_VALUE_OUT_OF_RANGE. A member takes the multipath's Z and M awareness when it
// joins.
struct IZNTMultiPath : IZNTGeometry
{
    // The member itself, shared.
    virtual HRESULT get_Path(LONG index, IZNTPath** path) = 0;
    virtual HRESULT get_PathCount(ULONG* count) = 0;
    // Inserts a copy of path made on this engine.
    virtual HRESULT InsertPathCopy(LONG index, IZNTPath* path) = 0;
    // Inserts path itself; a path of an incompatible engine is ZNT_E_ENGINE_MISMATCH.
    virtual HRESULT InsertPath(LONG index, IZNTPath* path) = 0; // same engine only
    virtual HRESULT AddPath(LONG index, IZNTPath* path) = 0; // itself when compatible, else a copy
    // Drops count members from index; a range past the end is ZNT_E_VALUE_OUT_OF_RANGE.
    virtual HRESULT RemovePaths(LONG index, LONG count) = 0;
    // A new multipath of this engine with copies of the members and the same awareness.
    virtual HRESULT Clone(IZNTMultiPath** copy) = 0;
    // Inserts copies of source's members at index, all or none; source may be this one.
    virtual HRESULT InsertMultiPathCopy(LONG index, IZNTMultiPath* source) = 0;
    // Moves source's members (themselves) to the end and empties source; null or this
    // multipath does nothing, an incompatible engine is ZNT_E_ENGINE_MISMATCH. The moved
    // members take this multipath's Z awareness, their M awareness stays.
    virtual HRESULT MoveMultiPathToEnd(IZNTMultiPath* source) = 0;
    // result := the members combined one after another ((a op b) op c ...) as areas, as
    // IZNTPath::Combine makes them; one member is simplified, none empties result. result
    // turns to curve form. tracker null: the multipath's own.
    virtual HRESULT CombinePaths(IZNTPath* result, Kestrum::GeometricCombineOp operation, ICancelTracker* tracker,
        Kestrum::GeomAlgorithm algorithm, double tolerance)
        = 0;
    // Sets the form of every member; the first failure (a member with curves asked for
    // polyline form: E_FAIL) ends the walk.
    virtual HRESULT put_Representation(tovuZNTPathRepresentation representation) = 0;
    // S_OK when every member is marked immutable (or there are none), else S_FALSE.
    virtual HRESULT AreAllPathsImmutable() = 0;
};

// ---- Snapping ------------------------------------------------------------------
// The snap system is the host's; a path calls it and never implements it. The path
// reads the host's getters once per snap and does not look at their statuses.

// The curves near the query point, kept across the paths of one snap so that later
// curves are intersected with earlier ones.
struct IZNTSnapCurveCollector : IUnknown
{
    // Appends a copy of the record.
    virtual HRESULT Add(const ZNTSnapCurve* curve) = 0;
    // Copies record index (0..count-1) out or in; the path updates the hit counts so.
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

// One snap: a query point, a tolerance and the kinds wanted, in the path's units.
struct IZNTSnapSystem2DInternal : IUnknown
{
    virtual HRESULT get_Settings(ZNTSnapSettings** settings) = 0; // owned by the snap system
    // The cancel object (may be null: never cancelled), with a reference.
    virtual HRESULT get_CancelTracker(IZNTSnapCancel** cancel) = 0;
    // The largest distance of a candidate from the query point.
    virtual HRESULT get_Tolerance(double* tolerance) = 0;
    // The query point.
    virtual HRESULT get_Point(Kestrum::DPoint* point) = 0;
    // The constraint of constraint mode: a line through the point along the direction
    // (kind 1) or a circle of the distance around the point (kind 2).
    virtual HRESULT get_ConstraintPoint(Kestrum::DPoint* point) = 0;
    virtual HRESULT get_ConstraintDirection(Kestrum::DPoint* direction) = 0;
    virtual HRESULT get_ConstraintDistance(double* distance) = 0;
    // The collector (may be null: no intersections), with a reference.
    virtual HRESULT get_CurveCollector(IZNTSnapCurveCollector** collector) = 0;
    // One candidate: its point, its Z (0 and hasZ VARIANT_FALSE without Z), its
    // tovuZNTSnapType kind (for a polyline crossing a constraint line: the whole wanted
    // mask) and its squared distance from the query point. The result is ignored.
    virtual HRESULT AddCandidate(
        const Kestrum::DPoint* point, double z, VARIANT_BOOL hasZ, ULONG kind, double distanceSquared)
        = 0;
};

// ---- Transformations -------------------------------------------------------------

// Matrix operations on the caller's values (stateless process singleton). Every pointer is
// required: a null one answers E_POINTER and changes nothing (TransformPoints takes null
// points with a count of 0). Otherwise every slot answers S_OK, the questions S_OK or
// S_FALSE with the VARIANT_BOOL.
struct IZNTTransformationHelper : IUnknown
{
    using Matrix = Kestrum::Transformation2D;
    // *destination := *source, and *out := the given values.
    virtual HRESULT Copy(Matrix* destination, Matrix* source) = 0;
    virtual HRESULT SetMatrix(double a, double b, double tx, double c, double d, double ty, Matrix* out) = 0;
    // The images of (0, 0), (1, 0) and (0, 1) each lie within tolerance of the point.
    virtual HRESULT IsIdentity(Matrix* matrix, double tolerance, VARIANT_BOOL* result) = 0;
    // |a·d − b·c| is at most 2·tolerance·(|a·d| + |b·c|).
    virtual HRESULT IsSingular(Matrix* matrix, double tolerance, VARIANT_BOOL* result) = 0;
    // The determinant is negative.
    virtual HRESULT IsMirroring(Matrix* matrix, VARIANT_BOOL* result) = 0;
    // Angles are kept: both columns of equal squared length and orthogonal, within
    // tolerance × the sum of the squared lengths.
    virtual HRESULT IsSimilarity(Matrix* matrix, double tolerance, VARIANT_BOOL* result) = 0;
    // Lengths are kept: M·Mᵀ is the identity within tolerance (as IsIdentity measures).
    virtual HRESULT IsIsometry(Matrix* matrix, double tolerance, VARIANT_BOOL* result) = 0;
    virtual HRESULT SetIdentity(Matrix* out) = 0;
    virtual HRESULT SetTranslation(double tx, double ty, Matrix* out) = 0;
    virtual HRESULT SetScale(double sx, double sy, Matrix* out) = 0;
    // A positive angle turns the x axis towards the y axis.
    virtual HRESULT SetRotation(double radians, Matrix* out) = 0;
    virtual HRESULT SetRotationCosSin(double cos, double sin, Matrix* out) = 0;
    virtual HRESULT SetRotationAt(double radians, Kestrum::DPoint* centre, Matrix* out) = 0;
    // (x, y) maps to (x + shx·y, shy·x + y).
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
    // Maps the points in place, through the inverse when inverse is not VARIANT_FALSE; a
    // negative count is E_INVALIDARG.
    virtual HRESULT TransformPoints(Matrix* matrix, Kestrum::DPoint* points, LONG count, VARIANT_BOOL inverse) = 0;
    virtual HRESULT TransformPoint(Matrix* matrix, Kestrum::DPoint* point, VARIANT_BOOL inverse) = 0;
};

// The world-to-device mapping of a view: world bounds in a device frame, zoom,
// rotation (degrees) and flip. A world point p maps to device as
// rotate(shear(scale · (p − world centre))), y negated when flipped, plus the device
// centre. The scales are set when both the world bounds and the device frame are given;
// until then the mapping is undefined (NaN). Setters answer S_OK; none checks its value.
struct IZNTDrawingTransformationManager : IUnknown
{
    // A new manager, or target (one of this library's, else E_INVALIDARG), with the whole
    // state of this one.
    virtual HRESULT Clone(IZNTDrawingTransformationManager** copy) = 0;
    virtual HRESULT CopyTo(IZNTDrawingTransformationManager* target) = 0;
    // The whole state compared byte by byte (0.0 and -0.0 differ, NaNs of one pattern
    // agree); another implementation is E_INVALIDARG.
    virtual HRESULT IsEqual(IZNTDrawingTransformationManager* other, VARIANT_BOOL* equal) = 0; // optional out
    // The whole view state at once.
    virtual HRESULT QueryState(tovuZNTDrawingTransformationState* state) = 0;
    // Stored only; it has no effect on the mapping. 1 unless set.
    virtual HRESULT get_UserFactor(double* factor) = 0;
    virtual HRESULT put_UserFactor(double factor) = 0;
    // When the scales are computed, both take the smaller one. On by default.
    virtual HRESULT get_KeepAspectRatio(VARIANT_BOOL* keep) = 0;
    virtual HRESULT put_KeepAspectRatio(VARIANT_BOOL keep) = 0;
    // Negates device y (for y-up worlds on y-down devices). Off by default.
    virtual HRESULT get_FlipY(VARIANT_BOOL* flip) = 0;
    virtual HRESULT put_FlipY(VARIANT_BOOL flip) = 0;
    // While on, a change of the bounds fits the view afresh and keeps the world point at
    // the frame's centre there; while off, the bounds change without a new fit once the
    // mapping is defined. On by default.
    virtual HRESULT get_KeepCenter(VARIANT_BOOL* keep) = 0;
    virtual HRESULT put_KeepCenter(VARIANT_BOOL keep) = 0;
    virtual HRESULT get_Rotation(double* degrees) = 0;
    // Sets the rotation (positive degrees turn x towards y); centre, a world point, becomes
    // the point shown at the device centre (null: the visible centre, shown at the frame's
    // centre).
    virtual HRESULT SetRotation(double degrees, Kestrum::DPoint* centre) = 0; // centre optional
    // The zoom, 1 at the fitted view.
    virtual HRESULT get_Scale(double* zoom) = 0;
    // Device units per world unit in x and y (NaN while undefined).
    virtual HRESULT QueryAxisScales(double* scaleX, double* scaleY) = 0; // both optional
    // The world rectangle to show and the device rectangle (device units) to show it in.
    virtual HRESULT QueryWorldBounds(Kestrum::DRect* rect) = 0;
    virtual HRESULT put_WorldBounds(Kestrum::DRect* rect) = 0;
    virtual HRESULT QueryDeviceFrame(Kestrum::DRect* rect) = 0;
    virtual HRESULT put_DeviceFrame(Kestrum::DRect* rect) = 0;
    // Sets either or both; the view is fitted afresh at the current zoom while KeepCenter
    // is on or the mapping is undefined, once both rectangles are non-empty.
    virtual HRESULT SetBounds(Kestrum::DRect* world, Kestrum::DRect* device) = 0; // each optional
    // The world bounds mapped to device units, and the device frame mapped to world units.
    virtual HRESULT QueryWorldBoundsInDevice(Kestrum::DRect* rect) = 0;
    virtual HRESULT QueryVisibleBounds(Kestrum::DRect* rect) = 0;
    // Multiplies the zoom and scales by factor about devicePoint, which keeps its world
    // point. S_FALSE when the zoom limits (the float range) reduced the factor.
    virtual HRESULT Zoom(Kestrum::DPoint* devicePoint, double factor) = 0;
    // zoomIn: deviceRect grows to fill the frame; else the frame shrinks into deviceRect.
    // Its centre comes to the frame's centre. A rectangle of zero width or height zooms by
    // 2 or 0.5 about its centre. S_FALSE as for Zoom.
    virtual HRESULT ZoomToRect(Kestrum::DRect* deviceRect, VARIANT_BOOL zoomIn) = 0;
    // The world point shown at the device centre, and that device point.
    virtual HRESULT get_Center(Kestrum::DPoint* center) = 0;
    virtual HRESULT put_Center(Kestrum::DPoint* center) = 0;
    virtual HRESULT get_DeviceCenter(Kestrum::DPoint* center) = 0;
    virtual HRESULT put_DeviceCenter(Kestrum::DPoint* center) = 0;
    // Pans: the device centre moves by delta (device units).
    virtual HRESULT MoveDeviceCenter(Kestrum::DPoint* delta) = 0;
    // Zoom 1 and the view fitted again to the bounds; rotation and flip stay.
    virtual HRESULT ResetView() = 0;
    // Clear, with zoom, user factor, centres and rotation back to their defaults; the flip
    // and the two keep switches stay.
    virtual HRESULT Reset() = 0;
    // Empties the world bounds and the device frame and makes the mapping undefined.
    virtual HRESULT Clear() = 0;
    // VARIANT_TRUE (with S_FALSE) while no scale is defined.
    virtual HRESULT get_IsUndefined(VARIANT_BOOL* undefined) = 0;
    // Map points and rectangles (the bounds of the mapped corners) between world and
    // device units; in and out may be the same.
    virtual HRESULT WorldToDevice(Kestrum::DPoint* in, Kestrum::DPoint* out) = 0;
    virtual HRESULT DeviceToWorld(Kestrum::DPoint* in, Kestrum::DPoint* out) = 0;
    virtual HRESULT WorldToDeviceRect(Kestrum::DRect* in, Kestrum::DRect* out) = 0;
    virtual HRESULT DeviceToWorldRect(Kestrum::DRect* in, Kestrum::DRect* out) = 0;
    // The world-to-device matrix.
    virtual HRESULT QueryTransformation(Kestrum::Transformation2D* out) = 0;
};

// The host's object of a graphic test, carried through a transformation chain.
// Slots 3 to 11, 13 and 14 belong to the host; the chain calls only Duplicate and
// Transform.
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
    // Maps the object in place.
    virtual HRESULT Transform(const Kestrum::Transformation2D* matrix) = 0;
};

// Stacks of nested transformations kept next to a canvas: items, a current matrix, a
// current 16-bit value and a graphic test input, each with a stack of saved states. The
// chain interprets none of it and draws nothing. Pops on an empty stack answer S_FALSE
// and change nothing.
struct IZNTTransformationChain : IUnknown
{
    // Two switches for the host; stored only. Off by default.
    virtual HRESULT put_UserFlag(VARIANT_BOOL flag) = 0;
    virtual HRESULT get_UserFlag(VARIANT_BOOL* flag) = 0;
    // Saves the current input; the current one goes on as a copy (its object duplicated
    // through IZNTGraphicTestObject::Duplicate), so later changes never reach the saved.
    virtual HRESULT PushGraphicTestInput() = 0;
    virtual HRESULT PopGraphicTestInput() = 0;
    // Replaces the current input; the chain takes a reference on its object.
    virtual HRESULT put_GraphicTestInput(GraphicTestInputImpl* input) = 0;
    // The object pointer is copied out without a reference.
    virtual HRESULT get_GraphicTestInput(GraphicTestInputImpl* input) = 0;
    // Maps the current input: the point, or the object through its Transform (whose status
    // is answered), and the tolerance as a length. An identity matrix or no input: nothing.
    virtual HRESULT TransformGraphicTestInput(Kestrum::Transformation2D* matrix) = 0;
    // Adds value to the current input's tolerance; no input: nothing. S_OK.
    virtual HRESULT AddGraphicTestTolerance(double value) = 0;
    virtual HRESULT put_UserFlag2(VARIANT_BOOL flag) = 0;
    virtual HRESULT get_UserFlag2(VARIANT_BOOL* flag) = 0;
    // A new item, owned by the caller until it is pushed; its seven matrices are the
    // identity and its other fields zero.
    virtual HRESULT CreateItem(tovuZNTTransformationChainItem** item) = 0;
    // Appends the item; it must come from CreateItem.
    virtual HRESULT PushItem(tovuZNTTransformationChainItem* item) = 0; // the chain takes ownership
    // Drops (and frees) the last item.
    virtual HRESULT PopItem() = 0;
    // S_FALSE and null outside 0..count-1; the item stays the chain's.
    virtual HRESULT get_Item(LONG index, tovuZNTTransformationChainItem** item) = 0;
    virtual HRESULT GetFirstItem(tovuZNTTransformationChainItem** item) = 0;
    virtual HRESULT GetLastItem(tovuZNTTransformationChainItem** item) = 0;
    virtual HRESULT get_ItemCount(ULONG* count) = 0;
    // Drops every item. S_OK.
    virtual HRESULT ClearItems() = 0;
    // Saves and restores the current matrix (the identity at first).
    virtual HRESULT PushMatrix() = 0;
    virtual HRESULT PopMatrix() = 0;
    virtual HRESULT put_Matrix(Kestrum::Transformation2D* matrix) = 0;
    virtual HRESULT get_Matrix(Kestrum::Transformation2D* matrix) = 0;
    // Saves and restores the current value (0xFFFF at first).
    virtual HRESULT PushValue() = 0;
    virtual HRESULT PopValue() = 0;
    virtual HRESULT put_Value(USHORT value) = 0;
    virtual HRESULT get_Value(USHORT* value) = 0;
};
