#pragma once
// The camera-facing band shared by the line and trail renderers (and the text area's caret
// and selection lines): each point becomes two vertices offset across the view.
#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

// One vertex of the band: position, packed colour, uv (24 bytes).
struct LineStripVertex
{
    Vector3f position;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(LineStripVertex) == 24, "the device reads the band as 24-byte vertices");

struct LineParameters
{
    // Where the 2 x count vertices go; set for each build.
    LineStripVertex* outVertices = nullptr;
    // Grown by every input point (in the points' own space); may be null.
    MinMaxAABB* outAABB = nullptr;
    // Five packed colours spread over the band, or null for the two below.
    const ColorRGBA32* colorTable = nullptr;
    ColorRGBA32 startColor = ColorRGBA32(0, 0, 0, 0);
    ColorRGBA32 endColor = ColorRGBA32(0, 0, 0, 0);
    // Points' space to camera space (its 3x4 part is used).
    Matrix4x4f viewMatrix = Matrix4x4f::identity;
    float startWidth = 1.0f;
    float endWidth = 1.0f;
};

// Writes 2 x count vertices (count >= 2; fewer writes nothing): vertex 2i and 2i + 1 belong to
// point i, at t = i / (count - 1), with uv (t, 1) and (t, 0).
void BuildLineStrip(const LineParameters& parameters, const Vector3f* points, int count);

// The colour of the five-colour table at t in [0, 1].
ColorRGBA32 LineStripTableColor(const ColorRGBA32* table, float t);
