// Kestrum: textured bands along the outline of an area, for emboss and soft-edge fills.
//
// Both bands are distance fields drawn with a depth buffer. Every edge of the area's outline
// gives a quad on each of its sides and every corner a fan on its open side; the depth of
// a vertex rises linearly with its distance from the outline, so a depth test that keeps
// the nearest value leaves each pixel to the feature nearest to it. The quads need not know
// which side is inside: the caller's depth (the interior for a soft edge, the outside for
// an emboss) rejects the wrong side. This costs a few triangles per edge and no offsetting
// of the outline, which is fragile at small radii and sharp corners.
#pragma once

#include "Kestrum/Geometry.h"
#include "Kestrum/SimplePath.h"
#include "Kestrum/TriangleList.h"

#include <ZNTBase.h>

#include <memory>

namespace Kestrum {

class TextureMapper
{
public:
    // The working memory of the band routines, kept by a caller between calls so that
    // repeated fills reuse it. Opaque.
    struct QuadHeap;
    struct QuadHeapDeleter
    {
        void operator()(QuadHeap* heap) const noexcept;
    };
    using QuadHeapPtr = std::unique_ptr<QuadHeap, QuadHeapDeleter>;

    // Null when out of memory.
    static QuadHeapPtr NewQuadHeap() noexcept;
};

// The band of an emboss: inside the area of path (mapped by world into page units, curves
// flattened within tolerance), radius wide. A point at distance d from the outline gets the
// texture coordinate centre + n × half × (1 − d / radius), n being the outward normal of
// the outline there, until that reaches the circle of radius band round centre; its depth
// goes from depthAtEdge on the outline to depthAtCentre at distance radius. Triangles in
// page units and their texture triangles go to processor in batches through the two lists.
// Triangles outside clip (page units; null: none) are left out. The two tolerances of
// texture accuracy are not needed by this triangulation.
HRESULT EmbossToTriangles(const SimplePath& path, const Transformation2D& world, double radius, DPoint centre,
    double half, double band, double depthAtCentre, double depthAtEdge, double textureTolerance,
    double outlineTolerance, double tolerance, const DRect* clip, TexturedTriangleProcessor* processor,
    TriangleList& triangles, TriangleList& textureTriangles, TextureMapper::QuadHeap* quadHeap) noexcept;

// The band of a soft edge: outside the area of path, radius wide. A point at distance d from
// the outline gets the texture coordinate (length along the outline, d) and a depth from
// depthAtEdge on the outline to depthAtRadius at distance radius. size is the texture's
// repeat in page units (the caller's texture transformation scales by it); corners are
// round whatever the two option flags say. The rest as for EmbossToTriangles.
HRESULT SoftedgeToTriangles(const SimplePath& path, const Transformation2D& world, DPoint size, bool optionsZero,
    double radius, double depthAtEdge, double depthAtRadius, double textureTolerance, double outlineTolerance,
    double tolerance, const DRect* clip, TexturedTriangleProcessor* processor, TriangleList& triangles,
    TriangleList& textureTriangles, TextureMapper::QuadHeap* quadHeap, bool optionsTwo) noexcept;

} // namespace Kestrum
