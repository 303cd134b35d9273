// libFuzzer target: a 2D polygon collider's paths (as a scene file may hold them) through the
// tessellation into convex pieces. Byte 0 gives the path count (1 to 8); each path then has a
// point count byte (0 to 63) and that many x, y pairs of raw floats (NaN, infinities and huge
// values included), zero where the data ends. Every piece must be a valid solver polygon.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Startup/RuntimeInitialize.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    size_t at = 0;
    auto next = [&](void* out, size_t bytes) {
        std::memset(out, 0, bytes);
        const size_t n = at < size ? std::min(bytes, size - at) : 0;
        std::memcpy(out, data + at, n);
        at += bytes;
    };
    uint8_t pathCount = 0;
    next(&pathCount, 1);
    Polygon2D polygon;
    polygon.SetPathCount(pathCount % 8 + 1);
    for (int p = 0; p < polygon.GetPathCount() && at < size; ++p)
    {
        uint8_t count = 0;
        next(&count, 1);
        Polygon2D::Path path(kMemTempAlloc);
        for (int i = 0; i < count % 64; ++i)
        {
            float xy[2];
            next(xy, sizeof(xy));
            path.push_back(Vector2f(xy[0], xy[1]));
        }
        polygon.SetPath(p, path);
    }
    Matrix4x4f identity;
    identity.SetIdentity();
    DynamicArray<k2PolygonShape> pieces(kMemTempAlloc);
    BuildConvexPieces2D(polygon, identity, pieces);
    for (const k2PolygonShape& piece : pieces)
        if (piece.m_Count < 3 || piece.m_Count > k2MaxPolygonVertices || !std::isfinite(piece.m_Centroid.x) || !std::isfinite(piece.m_Centroid.y))
            abort();
    return 0;
}
