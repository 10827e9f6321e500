// Kestrum: the algorithms on paths.
//
// Results follow one rule. Operations that can be cancelled or fail in
// several ways give an integer: zero or more is success, kResultOutOfMemory,
// kResultCanceled, any other negative value a failure (see CancelTracker.h).
// Questions give bool, or S_OK / S_FALSE. The rest give an HRESULT.
//
// Every algorithm ends on NaN, infinite or tiny input, and none is quadratic
// on ordinary input. Areas are taken under the store's fill rule
// (PathFlags::kNonZeroWinding) unless an argument says otherwise; algorithms
// emit outer rings of positive shoelace area and holes of negative area, and
// mark their results with PathFlags::kAlgorithmResult.
#pragma once

#include "Kestrum/CancelTracker.h"
#include "Kestrum/LinearPath.h"
#include "Kestrum/Pen.h"
#include "Kestrum/SimplePath.h"
#include "Kestrum/TriangleList.h"

#include <ZNTBase.h>

#include <cstdint>

namespace Kestrum {

// --- Strokes ----------------------------------------------------------------

// out := the outline of the stroke of a line-only path: closed figures without
// overlaps (either fill rule gives the stroke), outer rings of positive area.
// Caps and joins come from penFlags, width and miter limit from pen. Curves
// are flattened within tolerance first. Zero-length figures give a dot for
// round and square caps. out may not be path. False on failure (out then holds
// what was built).
bool WidenPath(const SimplePath& path, const TPenDescriptor& pen, std::uint32_t penFlags, double tolerance,
    SimplePath& out) noexcept;
bool WidenPath(const LinearPath& path, const TPenDescriptor& pen, std::uint32_t penFlags, double tolerance,
    SimplePath& out) noexcept;

// The stroke of a path as triangles, handed to processor in batches.
HRESULT OutlineToTriangles(const SimplePath& path, const TPenDescriptor& pen, std::uint32_t penFlags, double tolerance,
    TriangleProcessor& processor, CancelTracker* tracker = nullptr) noexcept;
HRESULT OutlineToTriangles(const LinearPath& path, const TPenDescriptor& pen, std::uint32_t penFlags, double tolerance,
    TriangleProcessor& processor, CancelTracker* tracker = nullptr) noexcept;

// S_OK when the point lies on the stroke of outline with pen (within
// tolerance), S_FALSE when not; an error status on failure.
HRESULT IsPointInPathOutline(
    const SimplePath& outline, DPoint point, const TPenDescriptor& pen, double tolerance) noexcept;

// --- Dashes -----------------------------------------------------------------

// out := the dash pieces of a line-only path as open figures. dashes holds
// count on/off lengths in path units (an all-zero template is solid; a zero
// dash is a dot, a figure of one point). offset is the phase into the pattern;
// delta moves that length from every gap to its dash. carryPhase continues the
// pattern across figures and answers the phase at the end in endOffset;
// otherwise each figure starts at offset and endOffset := offset.
// stretchToFit scales the pattern per figure so that a whole number of
// periods fits. clip, when given, only culls pieces outside it. A pattern whose
// period is below finest (path units: what a device can still tell apart, such as
// its flattening tolerance) is scaled up to that period, each element in
// proportion, so that every stretch keeps its inked share. False on failure, and
// when the pieces on the clip would number far beyond anything visible.
bool OutlineToUserStyle(const SimplePath& path, const double* dashes, int count, double offset, double delta,
    bool carryPhase, bool stretchToFit, const DRect* clip, SimplePath& out, double& endOffset,
    double finest = 0.0) noexcept;

// Trims every figure of a line-only path: startOffset off its start and
// endOffset off its end, in path units or, when relative, as fractions (≤ 1)
// of the figure's length. A figure trimmed away entirely is removed. Values
// are non-negative. E_INVALIDARG for a negative value or a fraction above 1.
HRESULT ApplyOffsetsToOutline(
    SimplePath& path, double startOffset, bool startRelative, double endOffset, bool endRelative) noexcept;

// --- Questions --------------------------------------------------------------

// S_OK when the point is inside the area of path (nonZeroWinding: winding
// number ≠ 0; else odd) or within tolerance of its outline; S_FALSE when not.
// Curves are followed exactly. Open figures count as closed.
HRESULT IsPointInPath(const SimplePath& path, DPoint point, double tolerance, bool nonZeroWinding) noexcept;
HRESULT IsPointInPath(const LinearPath& path, DPoint point, double tolerance, bool nonZeroWinding) noexcept;

// centroid := the centre of mass of the area (byArea; figures as closed
// areas, signed) or of the outline (by length). Answers the weight: the
// absolute area or the length; 0.0 when there is no centroid.
double QueryPathCentroid(const SimplePath& path, bool byArea, DPoint& centroid) noexcept;
double QueryPathCentroid(const LinearPath& path, bool byArea, DPoint& centroid) noexcept;

// --- Areas ------------------------------------------------------------------

// out := a <op> b as areas (each under its own fill rule). Curves are
// flattened within tolerance (a tolerance ≤ 0 takes a fine default). Integer result.
int CombinePaths(const SimplePath& a, const SimplePath& b, GeometricCombineOp operation, GeomAlgorithm algorithm,
    double tolerance, SimplePath& out, CancelTracker* tracker) noexcept;

// out := the area of path under its fill rule, as rings without overlaps or
// self-crossings (outer positive, holes negative). Integer result.
int SimplifyPath(const SimplePath& path, SimplePath& out, GeomAlgorithm algorithm, double tolerance,
    CancelTracker* tracker) noexcept;

// out := the area of a line-only path cut into closed pieces of at most
// maxVertices points each (a limit below 4 counts as 4); each piece is one
// figure without holes. Answers the number of pieces, or a negative result
// (also for curves or a negative limit).
std::int64_t DicePath(
    const SimplePath& path, std::int32_t maxVertices, SimplePath& out, CancelTracker* tracker) noexcept;

// The area of path under fillRule as triangles (nonZeroWinding or even-odd),
// shared edges marked. Curves are flattened within tolerance. Integer result.
int TriangulatePath(const SimplePath& path, bool nonZeroWinding, double tolerance, TriangleList& out,
    CancelTracker* tracker = nullptr) noexcept;

// Splits every segment of a line-only path into its own open figure, trimmed
// at its start by value1 and at its end by value2: path units in mode 0,
// fractions of the segment in mode 1. A segment trimmed away is dropped.
HRESULT SplitVertexManipulatorHelper(
    const SimplePath& path, double value1, double value2, std::uint32_t mode, SimplePath& out) noexcept;

} // namespace Kestrum
