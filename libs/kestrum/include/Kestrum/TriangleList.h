// Kestrum: lists of triangles, and the processors that take them in batches.
//
// A triangle has three vertices with a depth each and marks the edges that it
// shares with another triangle of the same triangulation (bit i: the edge from
// vertex i to vertex (i + 1) % 3), so that a rasterizer can leave inner edges
// unsmoothed. Orientation is not fixed.
#pragma once

#include "Kestrum/FastArray.h"
#include "Kestrum/Geometry.h"

#include <ZNTBase.h>

#include <cstdint>

namespace Kestrum {

struct Triangle
{
    DPoint v[3];
    double z[3] = {0.0, 0.0, 0.0};
    std::uint32_t sharedEdges = 0;

    double SignedArea() const { return Cross(v[1] - v[0], v[2] - v[0]) / 2; }
};

class TriangleList
{
public:
    TriangleList() = default;
    TriangleList(const TriangleList&) = delete;
    TriangleList& operator=(const TriangleList&) = delete;

    std::uint64_t Count() const noexcept { return m_Triangles.Size(); }
    bool IsEmpty() const noexcept { return m_Triangles.IsEmpty(); }
    const Triangle& operator[](std::uint64_t i) const noexcept { return m_Triangles[i]; }
    Triangle& operator[](std::uint64_t i) noexcept { return m_Triangles[i]; }
    const Triangle* begin() const noexcept { return m_Triangles.begin(); }
    const Triangle* end() const noexcept { return m_Triangles.end(); }

    // False when out of memory (the list is unchanged).
    bool Add(const Triangle& triangle) noexcept { return m_Triangles.PushBack(triangle); }
    bool Add(DPoint a, DPoint b, DPoint c, std::uint32_t sharedEdges = 0) noexcept
    {
        Triangle t;
        t.v[0] = a;
        t.v[1] = b;
        t.v[2] = c;
        t.sharedEdges = sharedEdges;
        return m_Triangles.PushBack(t);
    }
    bool Reserve(std::uint64_t count) noexcept { return m_Triangles.Reserve(count); }
    void Clear() noexcept { m_Triangles.Clear(); }
    void PopBack() noexcept { m_Triangles.PopBack(); }
    // Empties the list and gives its memory back.
    void Tidy() noexcept { m_Triangles.Tidy(); }

    // The sum of the absolute triangle areas.
    double Area() const noexcept;

private:
    FastArray<Triangle, 1> m_Triangles;
};

// Receives triangles in batches of at most GetMaxBatchSize. A failure status
// from ProcessBatch ends the triangulation with that status.
class TriangleProcessor
{
public:
    virtual std::uint32_t GetMaxBatchSize() = 0;
    virtual HRESULT ProcessBatch(TriangleList* batch) = 0;

protected:
    ~TriangleProcessor() = default;
};

// Receives triangles with their texture triangles (one for one, the texture
// coordinates in the vertices) in batches.
class TexturedTriangleProcessor
{
public:
    virtual std::uint32_t GetMaxBatchSize() = 0;
    virtual HRESULT ProcessBatch(TriangleList* triangles, TriangleList* textureTriangles) = 0;

protected:
    ~TexturedTriangleProcessor() = default;
};

} // namespace Kestrum
