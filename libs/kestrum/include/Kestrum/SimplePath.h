// Kestrum: the curve store.
//
// A SimplePath is a doubly linked list of path elements (x, y, z, m and a type
// word) on a node heap shared by the paths of one owner. Positions are stable:
// an element keeps its address until it is erased. The list is a series of
// figures, each a move-to followed by whole segments:
//
//   line       1 element   end point                                 code 1
//   cubic      3 elements  first control, second control, end        code 2
//   quadratic  2 elements  control, end                              code 4
//   arc        5 elements  (weight, rotation), centre, radii,        code 16
//                          control, end
//
// An arc is a rational quadratic segment from the current point through the
// control point to the end, of weight w in [0, 1]: a piece of the ellipse with
// the given centre, radii (larger first) and rotation, spanning at most 90°.
// Its first three elements are parameters, not path points: bounds skip them,
// Reverse keeps their order and Transform re-derives them.
//
// The flag word holds the OR of the codes present (bits 0-4, exact after every
// operation), shape-property bits set by the algorithms, the fill rule and the
// Z and M awareness. The count of open figures is exact too. A store operation
// that cannot allocate keeps what it built so far and raises the out-of-memory
// flag (NotEnoughMemory); Clear lowers it.
//
// Reverse, Transform and every const query take no heap node and write no
// cache, so they may run without the owner's lock.
//
// The store keeps the box of its elements' points as they are added, so that the
// quick bounds of a path without curves (asked for on every draw) need no walk. An
// operation that moves, replaces or removes points drops the box until the store is
// cleared; so does LastPoint, which hands out a point to write. Whoever writes x or y
// of an element in place calls PointsMovedInPlace.
#pragma once

#include "Kestrum/Geometry.h"
#include "Kestrum/NodePool.h"

#include <ZNTBase.h>

#include <cstdint>
#include <mutex>

namespace Kestrum {

class CancelTracker;
class LinearPath;

// Element type word: the code in the low five bits, flags ORed in.
enum ElementType : std::uint32_t
{
    ELEMENT_LINETO = 1,
    ELEMENT_BEZIERTO = 2,
    ELEMENT_BEZIER2TO = 4,
    ELEMENT_MOVETO = 8,
    ELEMENT_ARCTO = 16,
    ELEMENT_CLOSEFIGURE = 0x20,
    ELEMENT_MARKED = 0x80,
    ELEMENT_CODEMASK = 0x1F,
};

// Bits of a store's flag word.
namespace PathFlags {
inline constexpr std::uint32_t kCodes = 0x1F;
// Cubic, quadratic or arc present: the store cannot take polyline form.
inline constexpr std::uint32_t kCurves = ELEMENT_BEZIERTO | ELEMENT_BEZIER2TO | ELEMENT_ARCTO;
// The store is one polygon, built reversed (outer ring with negative area).
inline constexpr std::uint32_t kReversedPolygon = 0x10000;
// The store is one simple polygon; a fill may triangulate it directly.
inline constexpr std::uint32_t kSinglePolygon = 0x20000;
// Set: non-zero winding; clear: even-odd.
inline constexpr std::uint32_t kNonZeroWinding = 0x40000;
// An algorithm produced the store: no overlaps, outer rings of positive area.
inline constexpr std::uint32_t kAlgorithmResult = 0x100000;
// The orientation of an algorithm result was turned (Reverse or a mirror).
inline constexpr std::uint32_t kOrientationTurned = 0x200000;
inline constexpr std::uint32_t kShapeBits = 0x330000;
inline constexpr std::uint32_t kZAware = 0x400000;
inline constexpr std::uint32_t kMAware = 0x800000;
} // namespace PathFlags

// One element of a curve store. The links belong to the store.
struct PathElement
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double m = 0.0;
    std::uint32_t type = 0;

    DPoint Point() const { return {x, y}; }
    std::uint32_t Code() const { return type & ELEMENT_CODEMASK; }
    bool IsClosing() const { return (type & ELEMENT_CLOSEFIGURE) != 0; }

    PathElement* Next() const { return m_pNext; }
    PathElement* Prev() const { return m_pPrev; }

private:
    friend class SimplePath;
    PathElement* m_pPrev = nullptr;
    PathElement* m_pNext = nullptr;
};

// The node heap of curve stores. Thread safe: it locks itself, so that stores
// of one owner may grow on different threads. A process-wide default serves
// stores made without one.
class PathElementAllocator
{
public:
    // minimumNodes and chunkSize as THeapMngr::Initialize.
    constexpr explicit PathElementAllocator(std::uint64_t minimumNodes = 100, std::uint64_t chunkSize = 100)
        : m_MinimumNodes(minimumNodes)
        , m_ChunkSize(chunkSize)
    { }
    ~PathElementAllocator();
    PathElementAllocator(const PathElementAllocator&) = delete;
    PathElementAllocator& operator=(const PathElementAllocator&) = delete;

    // Raw storage for one element, or null.
    PathElement* Allocate() noexcept;
    void Release(PathElement* element) noexcept;

    std::uint64_t LiveElements() const noexcept;
    // Forgets every node at once, keeping the reservations for later: true. With
    // elements in use it only asks for that once the last one comes back: false.
    bool Reset() noexcept;
    // Gives back the chunks without live elements; the bytes given back.
    std::uint64_t Compact() noexcept;

    static PathElementAllocator& Default() noexcept;

private:
    mutable std::mutex m_Mutex;
    THeapMngr<PathElement>* m_pPool = nullptr;
    std::uint64_t m_MinimumNodes;
    std::uint64_t m_ChunkSize;
};

// Cached-bounds state of a store.
enum class BoundsState : std::uint8_t
{
    NotValid = 0,
    CallerSet = 2,
};

// Boolean operations of CombinePaths and SimplePath::Combine; the values are
// those of the interfaces, which pass them through.
enum GeometricCombineOp : std::int32_t
{
    GeometricCombineUnion = 0,
    GeometricCombineIntersection = 1,
    GeometricCombineXor = 2,
    // The first operand minus the other.
    GeometricCombineDifference = 3,
};

// How the topological algorithms treat coordinates. Every value acts alike:
// exact on the clipper's grid.
enum GeomAlgorithm : std::int32_t
{
    GeomAlgorithmDefault = 0,
};

class SimplePath
{
public:
    // What ArcTo does when start and end coincide: any value other than
    // ArcTypeNone draws a full turn.
    enum enumArcType : std::int32_t
    {
        ArcTypeNone = 0,
        ArcTypeFullTurn = 1,
    };

    // A store on the given element heap; null means the process-wide one.
    explicit SimplePath(PathElementAllocator* heap = nullptr) noexcept;
    ~SimplePath();
    SimplePath(const SimplePath&) = delete;
    SimplePath& operator=(const SimplePath&) = delete;

    PathElementAllocator* ForceGetPathElementAllocatorPtr() const noexcept { return m_pHeap; }

    // --- Content -------------------------------------------------------------

    bool IsEmpty() const noexcept { return m_Count == 0; }
    std::uint64_t ElementCount() const noexcept { return m_Count; }
    PathElement* First() noexcept { return m_pFirst; }
    PathElement* Last() noexcept { return m_pLast; }
    const PathElement* First() const noexcept { return m_pFirst; }
    const PathElement* Last() const noexcept { return m_pLast; }

    std::uint32_t GetFlags() const noexcept { return m_Flags; }
    // Replaces the flag word except the code bits, which always follow the elements.
    void SetFlags(std::uint32_t flags) noexcept;
    void ClearShapeBits() noexcept { m_Flags &= ~PathFlags::kShapeBits; }
    std::uint32_t ElementTypes() const noexcept { return m_Flags & PathFlags::kCodes; }
    bool HasCurves() const noexcept { return (m_Flags & PathFlags::kCurves) != 0; }
    std::uint64_t OpenFigureCount() const noexcept { return m_OpenFigures; }
    std::uint64_t FigureCount() const noexcept;

    // Removes every element and resets flag word, GID, cached bounds and the
    // out-of-memory flag. The cancel tracker stays.
    void Clear() noexcept;

    // --- Figure building -----------------------------------------------------
    // A segment after a closed figure starts its own figure at that figure's
    // start; on an empty store at the origin. Each clears the shape-property bits.

    // Starts a figure; replaces a trailing move-to that has no segment yet.
    void MoveTo(DPoint point) noexcept;
    // On an empty store only adds the point as a lone move-to.
    void LineTo(DPoint point) noexcept;
    void BezierTo(DPoint control1, DPoint control2, DPoint end) noexcept;
    void Bezier2To(DPoint control, DPoint end) noexcept;
    // A conic from the current point through control to end; weight clamped
    // to [0, 1]. The ellipse parameters are derived.
    void NURBSArcTo(double weight, DPoint control, DPoint end) noexcept;
    // The same with the ellipse given: rotation, centre and radii are stored as given.
    void NURBSArcToEx(double weight, DPoint control, DPoint end, double rotation, DPoint centre, DPoint radii) noexcept;
    // An elliptic arc about centre from the current point to the ray towards
    // end, radii (larger first) rotated by rotation radians, in increasing
    // angle when increasingAngle. Coinciding ends draw nothing or a full turn
    // after arcType. Degenerate radii draw a line and answer false.
    bool ArcTo(
        DPoint centre, DPoint radii, DPoint end, double rotation, bool increasingAngle, enumArcType arcType) noexcept;
    void PolylineTo(const DPoint* points, std::uint64_t count) noexcept;
    // count is a multiple of 3 (a rest is ignored).
    void PolyBezierTo(const DPoint* points, std::uint64_t count) noexcept;
    // count is even (a rest is ignored).
    void PolyBezier2To(const DPoint* points, std::uint64_t count) noexcept;
    // A cardinal spline through the points as cubic segments: the controls of
    // knot p are p ± tension × (next − previous) / 3. When currentIsFirstKnot
    // the current point is the first knot; closed closes the figure.
    void CardinalSplineTo(
        const DPoint* points, std::uint64_t count, double tension, bool currentIsFirstKnot, bool closed) noexcept;
    // Sets the close flag on the last element of an open figure.
    void CloseFigure() noexcept;
    void CloseAllOpenFigures() noexcept;

    // Whole closed figures. negativeArea = true gives the outline a negative
    // shoelace area (clockwise in a y-up system).
    bool AddEllipse(DPoint centre, DPoint radii, double rotation, bool negativeArea) noexcept;
    // The pie of the ellipse inscribed in rect, from startAngle through sweepAngle (radians).
    bool AddPie(const DRect& rect, double startAngle, double sweepAngle, bool negativeArea) noexcept;
    void AddRect(const DRect& rect, bool negativeArea) noexcept;
    // Corners are quarter ellipses of the given full width and height.
    void AddRoundRect(const DRect& rect, double cornerWidth, double cornerHeight, bool negativeArea) noexcept;

    // --- Whole paths ---------------------------------------------------------

    // Continues the current figure with source's figures: its first move-to
    // becomes a line from the current point.
    void PathTo(const SimplePath& source) noexcept;
    void PathTo(const LinearPath& source) noexcept;
    // Appends copies of source's figures, transformed when transform is given.
    // source may be this store.
    void AddPath(const SimplePath& source, const Transformation2D* transform = nullptr) noexcept;
    void AddPath(const LinearPath& source, const Transformation2D* transform = nullptr) noexcept;
    // Moves source's elements to the end of this store and empties source.
    // Relinks when both share a heap, copies otherwise. Self: nothing.
    void MovePathToEnd(SimplePath& source) noexcept;
    // this := source's content (elements, flag word, Z and M, GID, bounds);
    // source is left empty. Self: nothing.
    void MoveAndClear(SimplePath& source) noexcept;
    // target := a copy of this store (elements, flag word, GID, bounds); never
    // the tracker. Self: nothing.
    void CopyTo(SimplePath& target) const noexcept;

    // --- Raw elements --------------------------------------------------------
    // These keep code bits and open-figure count exact but check no structure.

    // Appends one element; null when out of memory.
    PathElement* AddElement(std::uint32_t type, DPoint point) noexcept;
    // Inserts before position (at the end when null); null when out of memory.
    PathElement* InsertElement(PathElement* position, std::uint32_t type, DPoint point) noexcept;
    void EraseElement(PathElement* element) noexcept;
    // Drops a trailing move-to that has no segment; true when one was dropped.
    bool RemoveLastMoveTo() noexcept;
    // The x, y, z, m block of the last element. Throws HRESULT E_POINTER when empty.
    double* LastPoint();

    // --- Z, M, tag, tracker --------------------------------------------------

    // Makes the store Z-aware; when setValue, every element's z := value.
    // Nothing when already aware. True.
    bool AddZs(bool setValue, double value) noexcept;
    void DropZs() noexcept;
    bool IsZAware() const noexcept { return (m_Flags & PathFlags::kZAware) != 0; }
    bool AddMs(bool setValue, double value) noexcept;
    void DropMs() noexcept;
    bool IsMAware() const noexcept { return (m_Flags & PathFlags::kMAware) != 0; }

    void AddGID(double gid) noexcept { m_Gid = gid; }
    double GetGID() const noexcept { return m_Gid; }

    // Keeps a reference to the tracker (null removes it).
    void SetCancelTracker(CancelTracker* tracker) noexcept;
    CancelTracker* GetCancelTracker() const noexcept { return m_pTracker; }

    bool NotEnoughMemory() const noexcept { return m_bNotEnoughMemory; }
    void SetNotEnoughMemory() noexcept { m_bNotEnoughMemory = true; }

    // --- Bounds --------------------------------------------------------------
    // Caller-set bounds are answered by both bounds calls until the next change.

    // Exact bounds of the curves; the empty rectangle for an empty store.
    void GetBounds(DRect& bounds) const noexcept;
    // Bounds of the path points and curve controls (arc parameters skipped).
    void QuickGetBounds(DRect& bounds) const noexcept;
    HRESULT QueryTransformedBounds(const Transformation2D& transform, DRect& bounds) const noexcept;
    HRESULT QueryTransformedBoundsQuick(const Transformation2D& transform, DRect& bounds) const noexcept;

    void SetCachedBounds(const DRect& bounds) noexcept;
    void InvalidateCachedBounds() noexcept { m_BoundsState = BoundsState::NotValid; }
    // Tells the store that elements' x or y were written through their pointers.
    void PointsMovedInPlace() noexcept { Changed(); }
    BoundsState GetBoundsState() const noexcept { return m_BoundsState; }
    // True when nothing is cached or the cache encloses the geometry.
    bool AreCachedBoundsValid() const noexcept;

    // --- Geometry ------------------------------------------------------------

    // Maps every point; arcs are re-derived. The GID stays; a mirroring map
    // toggles PathFlags::kOrientationTurned.
    void Transform(const Transformation2D& transform) noexcept;
    // Turns the direction of every figure; toggles PathFlags::kOrientationTurned.
    void Reverse() noexcept;

    // Replaces curves by lines within tolerance (> 0), interpolating Z and M.
    // The three flags are accepted for callers and do not change the result.
    HRESULT FlattenPath(double tolerance, bool flag1 = true, bool flag2 = false, bool flag3 = true) noexcept;

    // Clips a line-only store to rect in place. keepOpen keeps figures open
    // (polyline clipping); otherwise figures are clipped as areas. Integer result.
    int Clip(const DRect& rect, bool keepOpen) noexcept;

    // this := this <op> other, as areas under each store's fill rule. The
    // result carries PathFlags::kAlgorithmResult. other may be this store.
    // Integer result.
    int Combine(SimplePath& other, GeometricCombineOp operation, GeomAlgorithm algorithm, double tolerance,
        CancelTracker* tracker) noexcept;

    // Same elements with the same type words (marks ignored) and points; z too
    // when compareZ.
    bool IsEqualTo(const SimplePath& other, bool compareZ) const noexcept;
    // True when the store, mapped by transform, is one axis-aligned rectangle
    // within the tolerances; rect receives it.
    bool IsRectangle(
        const Transformation2D& transform, double toleranceX, double toleranceY, DRect& rect) const noexcept;
    bool IsEveryFigureOpen() const noexcept;
    bool IsEveryFigureClosed() const noexcept { return m_OpenFigures == 0; }

    // Exchanges the content of two stores of one heap (tracker included).
    void Swap(SimplePath& other) noexcept;

private:
    PathElement* NewElement(std::uint32_t type, DPoint point) noexcept;
    void LinkBefore(PathElement* position, PathElement* element) noexcept;
    void Unlink(PathElement* element) noexcept;
    void NoteAdded(const PathElement* element) noexcept;
    void RecountCodes() noexcept;
    void RecountOpenFigures() noexcept;
    bool BeginSegment() noexcept;
    // Points may have moved or gone: the caller's bounds and the kept box are dropped.
    void Changed() noexcept;
    // Points were only added at the end (each extended the kept box) or types changed.
    void Grown() noexcept { m_BoundsState = BoundsState::NotValid; }
    void KeepPoint(DPoint point) noexcept;

    PathElementAllocator* m_pHeap;
    PathElement* m_pFirst = nullptr;
    PathElement* m_pLast = nullptr;
    std::uint64_t m_Count = 0;
    std::uint64_t m_OpenFigures = 0;
    std::uint32_t m_Flags = 0;
    BoundsState m_BoundsState = BoundsState::NotValid;
    bool m_bNotEnoughMemory = false;
    DRect m_CachedBounds;
    // The box of every element's point (arc parameters included), in list order, as the
    // quick bounds of a path without curves compute it; meaningful while m_bPointBoxKept.
    DRect m_PointBox;
    bool m_bPointBoxKept = true;
    double m_Gid = 0.0;
    CancelTracker* m_pTracker = nullptr;
};

} // namespace Kestrum
