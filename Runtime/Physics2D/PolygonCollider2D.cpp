/*
 * Turns a polygon of one or more paths, holes included, into convex shapes the solver can take.
 * CreateShapes gets the body and matrix, then BuildConvexPieces2D maps the paths with
 * TransformPath2D, feeds them to the GLU tessellator, joins the resulting triangles into larger
 * convex pieces and keeps those that pass validation. The tessellator's callbacks share one
 * Tessellation, in which vertices are known by index throughout. PolygonCollider2D supplies the
 * polygon itself: a default outline taken from the sprite, the bounds or a unit pentagon, and its
 * serialized form.
 */
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include <GL/glu.h>
#include <array>
#include <cmath>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Physics2D/Colliders2D.h"
#include "Runtime/Physics2D/Points2DTransfer.h"
#include "Runtime/Physics2D/Solver/k2Body.h"
#include "Runtime/Physics2D/Solver/k2Tunables.h"

IMPLEMENT_CLASS(PolygonColliderBase2D)
KYREL_REGISTER_BUILT_CLASS(PolygonColliderBase2D)
IMPLEMENT_CLASS(PolygonCollider2D)
KYREL_REGISTER_BUILT_CLASS(PolygonCollider2D)

namespace
{
// Points closer than 0.005 to the one kept before them are welded away.
const float kWeldDistanceSquared = 2.5e-5f;
// The square of 1000000 units, compared with a squared length to avoid a root.
const float kFarthestSquared = 1e12f;

// What the tessellator's callbacks fill: every vertex it uses (the paths' and those it makes
// where paths cross) and the triangles as index triples.
struct Tessellation
{
    std::vector<Vector2f> vertices;
    std::vector<int> triangles;
    // Corners of the triangle being received; TessVertex moves them to triangles at the third.
    int pending[3];
    int pendingCount = 0;
};

void TessBegin(GLenum, void*) {}
// With an edge-flag callback the tessellator gives plain triangles only (no fans or strips).
void TessEdgeFlag(GLboolean, void*) {}
void TessVertex(void* vertex, void* data)
{
    Tessellation& t = *static_cast<Tessellation*>(data);
    // The pointer is never followed: it carries an index into vertices, as passed to gluTessVertex
    // or handed out by TessCombine.
    t.pending[t.pendingCount++] = int(reinterpret_cast<intptr_t>(vertex));
    if (t.pendingCount == 3)
    {
        t.triangles.insert(t.triangles.end(), t.pending, t.pending + 3);
        t.pendingCount = 0;
    }
}
// Called where edges cross and a new vertex is needed. Its index is the size before the push, so
// with 8 vertices stored the new one is 8. Indices stay good when the push reallocates the vector;
// addresses would not.
void TessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data)
{
    Tessellation& t = *static_cast<Tessellation*>(data);
    *out = reinterpret_cast<void*>(intptr_t(t.vertices.size()));
    t.vertices.push_back(Vector2f(float(coords[0]), float(coords[1])));
}
void TessEnd(void*) {}
void TessError(GLenum, void*) {}

// gluTessCallback takes one untyped function pointer, so the compiler cannot check a callback's
// signature against its _DATA kind.
typedef void (*TessFunction)();

// Twice the signed area of the triangle o, a, b, positive when it runs counter-clockwise: (0,0),
// (1,0), (0,1) gives 1, and swapping the last two gives -1.
float Cross(const Vector2f& o, const Vector2f& a, const Vector2f& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Every corner turns left (or runs straight on).
bool IsConvex(const std::vector<int>& piece, const std::vector<Vector2f>& v)
{
    const size_t n = piece.size();
    for (size_t i = 0; i < n; ++i)
        if (Cross(v[size_t(piece[i])], v[size_t(piece[(i + 1) % n])], v[size_t(piece[(i + 2) % n])]) < -1e-6f)
            return false;
    return true;
}

// Joins two counter-clockwise pieces across an edge a runs u -> v and b runs v -> u; empty when
// they share no such edge.
std::vector<int> JoinAcrossSharedEdge(const std::vector<int>& a, const std::vector<int>& b)
{
    // The result has na + nb - 2 vertices, since u and v are in both pieces. For a = {0,1,2} and b
    // = {2,1,3} the shared edge is 1 -> 2, and the join is {2,0,1} followed by 3.
    const size_t na = a.size(), nb = b.size();
    for (size_t i = 0; i < na; ++i)
    {
        const int u = a[i], v = a[(i + 1) % na];
        for (size_t j = 0; j < nb; ++j)
        {
            if (b[j] != v || b[(j + 1) % nb] != u)
                continue;
            // a from v round to u, then b's vertices strictly between u and v.
            std::vector<int> joined;
            for (size_t k = 0; k < na; ++k)
                joined.push_back(a[(i + 1 + k) % na]);
            for (size_t k = 2; k < nb; ++k)
                joined.push_back(b[(j + k) % nb]);
            return joined;
        }
    }
    return {};
}

// Greedy joining of the triangles into convex pieces of at most the solver's vertex limit.
std::vector<std::vector<int>> MergeIntoConvexPieces(const Tessellation& t)
{
    std::vector<std::vector<int>> pieces;
    for (size_t i = 0; i + 2 < t.triangles.size(); i += 3)
    {
        std::vector<int> tri = {t.triangles[i], t.triangles[i + 1], t.triangles[i + 2]};
        const float area = Cross(t.vertices[size_t(tri[0])], t.vertices[size_t(tri[1])], t.vertices[size_t(tri[2])]);
        if (area == 0.0f)
            continue;
        // Joining needs a shared edge to run in opposite directions in its two pieces, which holds
        // only if all of them are counter-clockwise.
        if (area < 0.0f)
            std::swap(tri[1], tri[2]);
        pieces.push_back(tri);
    }
    // Each join erases a piece and shifts the indices, so the scan starts over; the grown piece
    // may also fit neighbours it was tried with before. Every pass but the last removes one piece,
    // so the loop ends.
    for (bool joined = true; joined;)
    {
        joined = false;
        for (size_t a = 0; a < pieces.size() && !joined; ++a)
            for (size_t b = a + 1; b < pieces.size() && !joined; ++b)
            {
                // Checked before joining because it is cheap: two triangles make 3 + 3 - 2 = 4
                // vertices. It also keeps a joined piece within the fixed array in
                // BuildConvexPieces2D.
                if (pieces[a].size() + pieces[b].size() - 2 > size_t(k2MaxPolygonVertices))
                    continue;
                std::vector<int> candidate = JoinAcrossSharedEdge(pieces[a], pieces[b]);
                if (candidate.empty() || !IsConvex(candidate, t.vertices))
                    continue;
                pieces[a] = std::move(candidate);
                pieces.erase(pieces.begin() + std::ptrdiff_t(b));
                joined = true;
            }
    }
    return pieces;
}
} // namespace

int TransformPath2D(const Polygon2D::Path& path, const Matrix4x4f& m, Vector2f* out)
{
    int kept = 0;
    for (const Vector2f& p : path)
    {
        const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3);
        const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3);
        const float z = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 3);
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || x * x + y * y + z * z > kFarthestSquared)
            return 0;
        const Vector2f mapped(x, y);
        if (kept > 0 && SqrMagnitude(mapped - out[kept - 1]) <= kWeldDistanceSquared)
            continue;
        out[kept++] = mapped;
    }
    return kept;
}

PolygonColliderBase2D::PolygonColliderBase2D(MemLabel label, ObjectCreationMode mode) : Super(label, mode) {}

PolygonColliderBase2D::~PolygonColliderBase2D() {}

void PolygonColliderBase2D::CreateShapes(Rigidbody2D* skip)
{
    if (!CanBuildShapes())
        return;
    const Polygon2D& polygon = GetPolygon();
    if (polygon.GetPathCount() == 0 || polygon.GetPath(0).size() < 3)
        return;
    Matrix4x4f m;
    k2RigidBody* body = FindBodyAndShapeMatrix(skip, m);
    DynamicArray<k2PolygonShape> pieces(kMemTempAlloc);
    BuildConvexPieces(m, pieces);
    if (pieces.empty())
    {
        SetShapeStatus(kNoValidShape);
        return;
    }
    // These pointers lead into pieces, which must not grow or go away until AttachShapes has
    // returned.
    DynamicArray<const k2Shape*> shapes(kMemTempAlloc);
    for (const k2PolygonShape& piece : pieces)
        shapes.push_back(&piece);
    k2ShapeInstanceSetup setup;
    AttachShapes(setup, body, shapes.data(), int(shapes.size()));
}

void PolygonColliderBase2D::BuildConvexPieces(const Matrix4x4f& matrix, DynamicArray<k2PolygonShape>& pieces)
{
    if (BuildConvexPieces2D(GetPolygon(), matrix, pieces))
        SetShapeStatus(kPieceDropped);
}

// Appends the convex pieces and returns true only when one was dropped as invalid. False also
// covers no tessellator and no triangles, so callers must test pieces for emptiness, as
// CreateShapes does.
bool BuildConvexPieces2D(const Polygon2D& polygon, const Matrix4x4f& matrix, DynamicArray<k2PolygonShape>& pieces)
{
    bool dropped = false;
    Tessellation t;
    // The tessellator keeps the coordinates' addresses until the polygon ends: one block for all.
    size_t total = 0;
    for (int i = 0; i < polygon.GetPathCount(); ++i)
        total += polygon.GetPath(i).size();
    // TransformPath2D never returns more points than the path has, so the reserved total is enough
    // and push_back never moves the coordinates.
    std::vector<std::array<GLdouble, 3>> coords;
    coords.reserve(total);
    t.vertices.reserve(total);

    GLUtesselator* tess = gluNewTess();
    if (tess == nullptr)
        return false;
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<TessFunction>(&TessBegin));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<TessFunction>(&TessEdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<TessFunction>(&TessVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<TessFunction>(&TessCombine));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<TessFunction>(&TessEnd));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<TessFunction>(&TessError));
    // With the odd rule, a path inside another cuts a hole whichever way either runs: a point
    // within both has winding number 2 or 0, which is even and so outside.
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gluTessNormal(tess, 0.0, 0.0, 1.0);

    int contours = 0;
    std::vector<Vector2f> buffer;
    gluTessBeginPolygon(tess, &t);
    for (int i = 0; i < polygon.GetPathCount(); ++i)
    {
        const Polygon2D::Path& path = polygon.GetPath(i);
        if (path.size() < 3)
            continue;
        buffer.resize(path.size());
        const int count = TransformPath2D(path, matrix, buffer.data());
        ++contours;
        gluTessBeginContour(tess);
        for (int k = 0; k < count; ++k)
        {
            coords.push_back({GLdouble(buffer[size_t(k)].x), GLdouble(buffer[size_t(k)].y), 0.0});
            // The size is read before the push below, so it is the index this vertex is about to
            // get.
            gluTessVertex(tess, coords.back().data(), reinterpret_cast<void*>(intptr_t(t.vertices.size())));
            t.vertices.push_back(buffer[size_t(k)]);
        }
        gluTessEndContour(tess);
    }
    if (contours > 0)
        gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    if (contours == 0 || t.triangles.empty())
        return false;

    const std::vector<std::vector<int>> merged = MergeIntoConvexPieces(t);
    pieces.reserve(merged.size());
    for (const std::vector<int>& piece : merged)
    {
        // Welding runs again here because vertices made at crossings, or taken from different
        // paths, were not compared in TransformPath2D.
        Vector2f accepted[k2MaxPolygonVertices];
        int count = 0;
        for (int index : piece)
        {
            const Vector2f& v = t.vertices[size_t(index)];
            if (count > 0 && SqrMagnitude(v - accepted[count - 1]) <= kWeldDistanceSquared)
                continue;
            accepted[count++] = v;
        }
        if (count < 3 || !IsValidPolygon2D(accepted, count))
        {
            dropped = true;
            continue;
        }
        pieces.emplace_back();
        k2PolygonShape& shape = pieces.back();
        shape.m_Radius = g_Solver2DTunables.polygonSkinRadius;
        shape.SetFromPoints(accepted, count);
    }
    return dropped;
}

PolygonCollider2D::PolygonCollider2D(MemLabel label, ObjectCreationMode mode) : Super(label, mode) {}

PolygonCollider2D::~PolygonCollider2D() {}

void PolygonCollider2D::ResetFields()
{
    Super::ResetFields();
    MakeRegularPolygon(5, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

// Starts at the top and goes clockwise, since x uses the sine and y the cosine: with 5 points,
// unit scale and no offset, (0, 1) is followed by about (0.951, 0.309).
void PolygonCollider2D::MakeRegularPolygon(int count, const Vector2f& scale, const Vector2f& offset)
{
    Polygon2D::Path points(kMemPhysics);
    float angle = 0.0f;
    const float step = 2.0f * 3.14159265f / float(count);
    for (int i = 0; i < count; ++i, angle += step)
        points.push_back(Vector2f(std::sin(angle) * scale.x + offset.x, std::cos(angle) * scale.y + offset.y));
    m_Poly.SetPathCount(1);
    m_Poly.SetPath(0, points);
}

// Tries the sprite's outline first, then a pentagon sized to the object's local bounds, then a
// unit pentagon. A sprite that yields no path falls through to the bounds.
void PolygonCollider2D::ResetWithDefaults()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
    {
        MakeRegularPolygon(5, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
        return;
    }
    if (const SpriteRenderer* renderer = static_cast<const SpriteRenderer*>(gameObject->FindComponentExact(kClassID_SpriteRenderer)))
        if (const Sprite* sprite = renderer->GetSprite())
        {
            m_Poly.GenerateFromSprite(*sprite, Vector2f(0.0f, 0.0f), 200, 1, 0.25f);
            if (m_Poly.GetPathCount() > 0)
                return;
        }
    Vector2f center, extents;
    if (CalculateLocalAABB2D(*gameObject, center, extents))
    {
        // The larger half-size serves both axes, so the pentagon stays regular: extents (2, 0.5)
        // give 2. The negated test also turns a NaN into 1.
        float d = std::max(extents.x, extents.y);
        if (!(d > 0.0f))
            d = 1.0f;
        MakeRegularPolygon(5, Vector2f(d, d), center);
        return;
    }
    MakeRegularPolygon(5, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

namespace
{
// m_Poly as the scene files hold it: m_Paths, an array of point arrays.
struct Polygon2DRecord
{
    DynamicArray<DynamicArray<Point2DRecord>> m_Paths;

    static const char* GetTypeString() { return "Polygon2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Paths, "m_Paths");
    }
};
} // namespace

template<class TransferFunction>
void PolygonCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Points hold no object references, so a remapping pass has nothing to visit here.
    if constexpr (TransferFunction::kIsRemapping)
        return;
    std::vector<Polygon2D::Path>& paths = m_Poly.GetPaths();
    Polygon2DRecord record;
    if constexpr (!TransferFunction::kIsReading)
        for (const Polygon2D::Path& path : paths)
        {
            record.m_Paths.emplace_back();
            for (const Vector2f& p : path)
                record.m_Paths.back().push_back(Point2DRecord{p.x, p.y});
        }
    transfer.Transfer(record, "m_Poly");
    if constexpr (TransferFunction::kIsReading)
    {
        // Reading replaces the old paths instead of adding to them.
        paths.clear();
        for (const DynamicArray<Point2DRecord>& path : record.m_Paths)
        {
            paths.emplace_back(kMemPhysics);
            for (const Point2DRecord& r : path)
                paths.back().push_back(Vector2f(r.x, r.y));
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(PolygonCollider2D)
