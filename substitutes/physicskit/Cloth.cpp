/*
 * Simulates cloth as vertices tied together by distance constraints and writes the outcome into
 * buffers the caller supplies. Scene::createCloth turns a validated description into a Cloth whose
 * state lives in a ClothImpl, and KitStepCloths runs ClothImpl::Step on the scene's cloths. A step
 * predicts positions, corrects them by constraints, shapes and pins, derives velocities from the
 * movement, tears overstretched edges and reports. The setters write the same state, so a new
 * value counts from the next step. Edges, tethers and masses are derived from triangles, rest
 * shape and attachments and must be rebuilt when those change.
 */
#include "substitutes/physicskit/Cloth.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace physicskit
{
namespace
{
// 16-bit indices address at most this many vertices; tearing stops there.
const uint32_t kMaxClothVertices = 65536;
// Tears per step: a crack grows over several steps rather than shattering the cloth at once.
const int kMaxTearsPerStep = 16;
// Up to this many pinned vertices, each free vertex is tethered to all of them.
const size_t kMaxTethersPerVertex = 8;
// The scene shapes one cloth considers in a step.
const int kMaxCollisionShapes = 64;

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }
inline bool ClothFinite(const Vec3& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// Takes a point from the pose's local space to the world: the matrix is read row by row, then the
// translation is added.
Vec3 Transform(const Mat34& pose, const Vec3& p)
{
    const float* m = pose.m;
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z + pose.t.x, m[3] * p.x + m[4] * p.y + m[5] * p.z + pose.t.y,
            m[6] * p.x + m[7] * p.y + m[8] * p.z + pose.t.z};
}

// Undoes Transform by removing the translation and multiplying by the transposed matrix. The
// transpose equals the inverse only for a pure rotation, so a pose with scale or shear would not
// lead back to the starting point.
Vec3 InverseTransform(const Mat34& pose, const Vec3& p)
{
    const float* m = pose.m;
    const Vec3 d = p - pose.t;
    return {m[0] * d.x + m[3] * d.y + m[6] * d.z, m[1] * d.x + m[4] * d.y + m[7] * d.z, m[2] * d.x + m[5] * d.y + m[8] * d.z};
}

// Turns a direction into world space. The translation is left out, since a normal has no position.
Vec3 Rotate(const Mat34& pose, const Vec3& p)
{
    const float* m = pose.m;
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z, m[3] * p.x + m[4] * p.y + m[5] * p.z, m[6] * p.x + m[7] * p.y + m[8] * p.z};
}

// The point of the shape's surface nearest to p (in the shape's space) and whether p lies inside.
// False for shapes the cloth does not collide with.
bool ClosestOnShape(const Shape& shape, const Vec3& p, Vec3& surface, bool& inside)
{
    switch (shape.getType())
    {
    case kShapeSphere:
    {
        const float r = shape.getRadius();
        const float d = Length(p);
        inside = d < r;
        // At the very centre no direction is nearest and the division would fail, so the top of
        // the sphere is taken.
        surface = d > 1e-12f ? p * (r / d) : Vec3{0, r, 0};
        return true;
    }
    case kShapeCapsule:
    {
        const float half = shape.getHeight() * 0.5f;
        // The capsule is a segment along local y with a radius around it, so the nearest point of
        // the segment reduces it to the sphere case. With height 2 and radius 0.5, the point (0,
        // 3, 0) clamps to (0, 1, 0) and its surface point is (0, 1.5, 0).
        const Vec3 axis = {0, std::max(-half, std::min(half, p.y)), 0};
        const Vec3 d = p - axis;
        const float len = Length(d);
        const float r = shape.getRadius();
        inside = len < r;
        surface = axis + (len > 1e-12f ? d * (r / len) : Vec3{r, 0, 0});
        return true;
    }
    case kShapeBox:
    {
        const Vec3 h = shape.getDimensions();
        const float e[3] = {h.x, h.y, h.z};
        float q[3] = {p.x, p.y, p.z};
        inside = std::fabs(q[0]) < e[0] && std::fabs(q[1]) < e[1] && std::fabs(q[2]) < e[2];
        if (inside)
        {
            // Out through the nearest face.
            int best = 0;
            // The face with the smallest gap is the shortest way out. With half extents (1, 2, 3)
            // the point (0.5, 1.9, 0) has gaps 0.5, 0.1 and 3, so only y changes and the surface
            // point is (0.5, 2, 0).
            float bestGap = e[0] - std::fabs(q[0]);
            for (int a = 1; a < 3; ++a)
                if (e[a] - std::fabs(q[a]) < bestGap)
                {
                    bestGap = e[a] - std::fabs(q[a]);
                    best = a;
                }
            q[best] = q[best] < 0.0f ? -e[best] : e[best];
        }
        else
        {
            // Clamping each coordinate on its own gives the nearest point of a face, edge or
            // corner. A point exactly on a face is not inside and comes through here unchanged.
            for (int a = 0; a < 3; ++a)
                q[a] = std::max(-e[a], std::min(e[a], q[a]));
        }
        surface = {q[0], q[1], q[2]};
        return true;
    }
    default:
        return false;
    }
}

// The world position p moved out of the shape to the thickness; false when it is clear already.
bool PushOutOfShape(const Shape& shape, const Mat34& pose, const Vec3& p, float thickness, Vec3& out, Vec3& normal)
{
    // The search runs in the shape's space, where the box is axis-aligned and the capsule stands
    // along y. Only the results are turned back to the world.
    const Vec3 local = InverseTransform(pose, p);
    Vec3 surface;
    bool inside = false;
    if (!ClosestOnShape(shape, local, surface, inside))
        return false;
    Vec3 d = local - surface;
    float dist = Length(d);
    // A point inside is pushed out however deep it lies, while one outside counts only when closer
    // than the thickness.
    if (!inside && dist >= thickness)
        return false;
    Vec3 n;
    // The difference points outwards for a point outside and inwards for one inside, hence the
    // sign. In a sphere of radius 1 with thickness 0.1, the point (0.5, 0, 0) has difference
    // (-0.5, 0, 0); flipped, the normal is (1, 0, 0) and the point lands at x = 1.1.
    if (dist > 1e-9f)
        n = d * ((inside ? -1.0f : 1.0f) / dist);
    else
    {
        // On the surface: out along the direction from the centre.
        const float len = Length(surface);
        n = len > 1e-9f ? surface * (1.0f / len) : Vec3{0, 1, 0};
    }
    normal = Rotate(pose, n);
    out = Transform(pose, surface + n * thickness);
    return true;
}

// Two vertices and the distance between them in the rest shape. For stretch and bend the ends are
// equal partners; for a tether, a is the pinned vertex and b the free one, and the distance is an
// upper limit only.
struct Constraint
{
    uint32_t a, b;
    float rest;
};

// Ties one vertex to a point fixed in the shape's own space, so the vertex follows the shape as it
// moves. The shape is held by plain pointer, so attachments must be dropped before it goes away;
// KitDetachClothsFromShape does that.
struct Attachment
{
    const Shape* shape;
    uint32_t vertex;
    Vec3 local;
    uint32_t flags;
};

// Moves two points along their line towards the rest distance, sharing the correction by inverse
// mass, so a point of weight 0 stays put. With both weights 1, rest 1, length 1.2 and stiffness 1,
// s is 0.2 / (1.2 * 2) = 0.083, each end moves 0.1 and the length becomes 1.
inline void Project(Vec3& pa, Vec3& pb, float wa, float wb, float rest, float stiffness)
{
    const float w = wa + wb;
    // Both ends are held, so nothing can move and the division below would be by zero.
    if (w <= 0.0f)
        return;
    const Vec3 d = pb - pa;
    const float len2 = Dot(d, d);
    // Points that coincide give no direction to push along, so they are left to other constraints.
    if (len2 <= 1e-20f)
        return;
    const float len = std::sqrt(len2);
    const float s = stiffness * (len - rest) / (len * w);
    pa = pa + d * (s * wa);
    pb = pb - d * (s * wb);
}
} // namespace

// The cloths of one scene, created with its first cloth. The list decides membership: releaseCloth
// ignores a cloth it does not find here.
struct KitClothSet
{
    std::vector<Cloth*> cloths;
};

struct ClothImpl
{
    Cloth* owner = nullptr;
    Scene* scene = nullptr;
    ClothMesh* mesh = nullptr;
    float thickness = 0.01f, selfThickness = 0.01f, density = 1.0f;
    float bending = 1.0f, stretching = 1.0f, damping = 0.5f, friction = 0.5f, pressure = 1.0f;
    float tearFactor = 1.5f, responseCoefficient = 0.2f, attachmentResponse = 0.2f, attachmentTearFactor = 1.5f;
    int iterations = 5;
    Vec3 external = {0, 0, 0};
    // Seconds of slow movement left before the cloth falls asleep, and the speed below which
    // movement counts as slow.
    float wakeCounter = 0.4f, sleepVelocity = 0.15f;
    bool sleeping = false;
    uint16_t group = 0;
    uint32_t flags = 0;
    MeshData meshData;
    // The vertex count at which tearing stops, so that a torn cloth still fits the caller's
    // buffers and 16-bit indices.
    uint32_t vertexCapacity = 0;

    // Per-vertex arrays of equal length: x holds the world positions at the end of the last step,
    // v the velocities, p the positions the current step is working on, and rest the world
    // positions at creation. Code that adds a vertex must extend all of them, as TearAt does.
    std::vector<Vec3> x, v, p, rest, normals;
    // Both are inverse masses. The first follows from density and area; w is the copy for one step
    // in which held vertices are set to 0, so that the solver leaves them alone.
    std::vector<float> invMass, w;
    std::vector<uint32_t> triangles;
    // For each vertex the one it was torn from, or its own index if it came with the mesh. A piece
    // torn from an already torn vertex names that vertex, not the first of the chain.
    std::vector<uint16_t> parents;
    std::vector<Constraint> stretch, bend;
    std::vector<Attachment> attachments;
    // Each free vertex may not move farther from its nearest pinned vertex than in the rest
    // shape: hanging cloth then does not sag beyond its length however few the iterations.
    std::vector<Constraint> tethers;
    std::vector<Vec3> constrainPositions, constrainNormals;
    std::vector<ClothConstrainCoefficients> coefficients;
    float restVolume = 0.0f;
    // The shapes near the cloth and their poses, as parallel arrays gathered anew in each step.
    // The pointers are not meant to be used beyond the step that gathered them.
    std::vector<const Shape*> shapes;
    std::vector<Mat34> shapePoses;

    void BuildTopology();
    void BuildTethers();
    void ComputeMasses();
    float Volume() const;
    void Step(float dt);
    void SolvePressure();
    void ApplySkinConstraints();
    void SelfCollide();
    void Collide(float dt);
    void GatherShapes();
    bool TearAt(uint32_t a, uint32_t b);
    void Tear();
    void PinAttachments(float dt, bool pull);
    void ComputeNormals();
    void WriteResults() const;

    static bool MeshReleased(const ClothMesh& mesh) { return mesh.m_Released; }
    // Mesh lifetime is settled by two conditions: the user has released it and no cloth refers to
    // it any more. Only when both hold may it be deleted.
    static bool MeshDone(const ClothMesh& mesh) { return mesh.m_Released && mesh.m_References == 0; }
    static void Reference(ClothMesh& mesh, int change) { mesh.m_References += change; }
};

// Derives the stretch and bend constraints from the triangles and the rest shape. Each triangle
// contributes its three edges to one list, and sorting brings the entries of a shared edge next to
// each other, so one pass finds each edge once along with its neighbours.
void ClothImpl::BuildTopology()
{
    // Each undirected edge once, with the vertex opposite it in every triangle holding it.
    struct EdgeEntry
    {
        uint64_t key;
        uint32_t opposite;
        bool operator<(const EdgeEntry& o) const { return key < o.key || (key == o.key && opposite < o.opposite); }
    };
    std::vector<EdgeEntry> entries;
    entries.reserve(triangles.size());
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        for (int k = 0; k < 3; ++k)
        {
            const uint32_t a = triangles[t + size_t(k)], b = triangles[t + size_t((k + 1) % 3)], c = triangles[t + size_t((k + 2) % 3)];
            // The smaller index goes in the high half, so both directions of an edge give the same
            // key: 7 to 3 and 3 to 7 both become 3 above 7.
            entries.push_back({(uint64_t(std::min(a, b)) << 32) | std::max(a, b), c});
        }
    std::sort(entries.begin(), entries.end());
    stretch.clear();
    bend.clear();
    for (size_t i = 0; i < entries.size();)
    {
        size_t j = i;
        while (j < entries.size() && entries[j].key == entries[i].key)
            ++j;
        const uint32_t a = uint32_t(entries[i].key >> 32), b = uint32_t(entries[i].key & 0xFFFFFFFFu);
        stretch.push_back({a, b, Length(rest[b] - rest[a])});
        // An edge with exactly two triangles can fold, and keeping their far corners apart resists
        // that. In a unit square split along a diagonal, the other two corners lie 1.414 apart
        // when flat, and folding shortens this. Border edges, and edges with three or more
        // triangles, get no bend constraint.
        if (j - i == 2 && entries[i].opposite != entries[i + 1].opposite)
        {
            const uint32_t c = entries[i].opposite, d = entries[i + 1].opposite;
            bend.push_back({c, d, Length(rest[d] - rest[c])});
        }
        i = j;
    }
}

// Rebuilds the limits on how far free vertices may get from the pins. It must run after a change
// to the attachments or to the vertex set. With 100 vertices, 8 pins give 92 * 8 = 736 tethers,
// while 9 pins give one for each of the 91 free vertices.
void ClothImpl::BuildTethers()
{
    tethers.clear();
    if (attachments.empty())
        return;
    std::vector<bool> pinned(x.size(), false);
    for (const Attachment& attachment : attachments)
        pinned[attachment.vertex] = true;
    // A few pins tether every vertex; many only to the nearest of them.
    const bool all = attachments.size() <= kMaxTethersPerVertex;
    for (size_t i = 0; i < x.size(); ++i)
    {
        if (pinned[i])
            continue;
        float best = 3.4e38f;
        uint32_t anchor = 0;
        for (const Attachment& attachment : attachments)
        {
            // The straight distance in the rest shape is used, not the path along the cloth.
            const float d = Length(rest[i] - rest[attachment.vertex]);
            if (all)
                tethers.push_back({attachment.vertex, uint32_t(i), d});
            else if (d < best)
            {
                best = d;
                anchor = attachment.vertex;
            }
        }
        if (!all)
            tethers.push_back({anchor, uint32_t(i), best});
    }
}

// Gives each vertex a third of the area of each triangle it belongs to, times the density. Areas
// come from the rest shape, so stretching does not change the mass. A lone right triangle with
// legs of 1 has area 0.5, so at density 1 each corner weighs 1/6 and has inverse mass 6.
void ClothImpl::ComputeMasses()
{
    std::vector<float> area(x.size(), 0.0f);
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        const uint32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        const float third = Length(Cross(rest[b] - rest[a], rest[c] - rest[a])) * 0.5f / 3.0f;
        area[a] += third;
        area[b] += third;
        area[c] += third;
    }
    invMass.resize(x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        const float mass = density * area[i];
        // A vertex with almost no area gets inverse mass 1 instead of a huge or infinite one. The
        // value stays above zero, which Collide and PinAttachments need because they divide by it.
        invMass[i] = mass > 1e-12f ? 1.0f / mass : 1.0f;
    }
}

// Adds up the signed volumes of the tetrahedra between the origin and each triangle. For a closed
// surface the parts outside cancel, so the sum does not depend on where the cloth lies. It reads
// p, so p must be filled before the call.
float ClothImpl::Volume() const
{
    float volume = 0.0f;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        volume += Dot(p[triangles[t]], Cross(p[triangles[t + 1]], p[triangles[t + 2]]));
    return volume / 6.0f;
}

// Moves the vertices so that the enclosed volume approaches pressure times the rest volume. Each
// moves along the direction in which it changes the volume most, weighted by its inverse mass. At
// pressure 1.2 and rest volume 2 the target is 2.4; a current volume of 2 gives c = -0.4, so
// vertices move along the gradient and the cloth swells.
void ClothImpl::SolvePressure()
{
    const float target = pressure * restVolume;
    const float c = Volume() - target;
    std::vector<Vec3> grad(p.size(), Vec3{0, 0, 0});
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        const uint32_t a = triangles[t], b = triangles[t + 1], d = triangles[t + 2];
        grad[a] = grad[a] + Cross(p[b], p[d]) * (1.0f / 6.0f);
        grad[b] = grad[b] + Cross(p[d], p[a]) * (1.0f / 6.0f);
        grad[d] = grad[d] + Cross(p[a], p[b]) * (1.0f / 6.0f);
    }
    float sum = 0.0f;
    for (size_t i = 0; i < p.size(); ++i)
        sum += w[i] * Dot(grad[i], grad[i]);
    // Nothing can change the volume when the vertices are held or the gradients vanish, and the
    // division below would fail.
    if (sum <= 1e-20f)
        return;
    const float lambda = c / sum;
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = p[i] - grad[i] * (lambda * w[i]);
}

void ClothImpl::ApplySkinConstraints()
{
    // Positions and coefficients are set by separate calls, so only vertices that have both are
    // constrained. Missing normals count as zero, which switches off the bias and the sphere
    // beneath the skin.
    const size_t n = std::min(p.size(), std::min(constrainPositions.size(), coefficients.size()));
    for (size_t i = 0; i < n; ++i)
    {
        const ClothConstrainCoefficients& c = coefficients[i];
        const Vec3 normal = i < constrainNormals.size() ? constrainNormals[i] : Vec3{0, 0, 0};
        const float maxDistance = std::max(0.0f, c.maxDistance);
        // The vertex stays within a sphere around its skinned position, shifted along the normal
        // by the bias.
        const Vec3 centre = constrainPositions[i] + normal * (maxDistance * c.maxDistanceBias);
        const Vec3 d = p[i] - centre;
        const float len = Length(d);
        if (len > maxDistance)
            p[i] = len > 1e-12f ? centre + d * (maxDistance / len) : centre;
        // And outside a sphere below the skin, whose top lies the sphere distance beneath it.
        const float nLen = Length(normal);
        if (c.collisionSphereRadius > 0.0f && nLen > 1e-6f)
        {
            // Dividing by the length makes the offset right for normals that are not of unit
            // length. With distance 0.1 and radius 0.5 the centre lies 0.6 below the skin and the
            // top of the sphere 0.1 below it.
            const Vec3 sphere = constrainPositions[i] - normal * ((c.collisionSphereDistance + c.collisionSphereRadius) / nLen);
            const Vec3 e = p[i] - sphere;
            const float el = Length(e);
            if (el < c.collisionSphereRadius && el > 1e-12f)
                p[i] = sphere + e * (c.collisionSphereRadius / el);
        }
    }
}

// Pushes apart vertices that are closer than the self-collision thickness. Space is divided into
// cubes of that size, so a partner close enough lies in the same cube or one of the 26 around it,
// and a sorted list of cube keys takes the place of a test of all pairs.
void ClothImpl::SelfCollide()
{
    const float h = selfThickness;
    if (h <= 0.0f || p.size() < 2)
        return;
    const float inv = 1.0f / h;
    struct Cell
    {
        uint64_t key;
        uint32_t vertex;
        bool operator<(const Cell& o) const { return key < o.key; }
    };
    auto keyOf = [inv](const Vec3& q, int dx, int dy, int dz) {
        // Rounding down keeps negative coordinates in cubes of their own: with h = 0.01, x = 0.025
        // falls in cube 2 and x = -0.005 in cube -1. Each index keeps 21 bits, so distant cubes
        // may share a key; the distance test below sorts such pairs out.
        const uint64_t cx = uint64_t(int64_t(std::floor(q.x * inv)) + dx) & 0x1FFFFF;
        const uint64_t cy = uint64_t(int64_t(std::floor(q.y * inv)) + dy) & 0x1FFFFF;
        const uint64_t cz = uint64_t(int64_t(std::floor(q.z * inv)) + dz) & 0x1FFFFF;
        return (cx << 42) | (cy << 21) | cz;
    };
    std::vector<Cell> cells(p.size());
    for (size_t i = 0; i < p.size(); ++i)
        cells[i] = {keyOf(p[i], 0, 0, 0), uint32_t(i)};
    // equal_range below needs this order. The keys are those of the positions before any push, and
    // are not refreshed while vertices move.
    std::sort(cells.begin(), cells.end());
    for (size_t i = 0; i < p.size(); ++i)
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz)
                {
                    const uint64_t key = keyOf(p[i], dx, dy, dz);
                    auto range = std::equal_range(cells.begin(), cells.end(), Cell{key, 0});
                    for (auto it = range.first; it != range.second; ++it)
                    {
                        const uint32_t j = it->vertex;
                        // Neighbours in the rest shape are the constraints' business.
                        if (j <= i || Length(rest[j] - rest[i]) <= h)
                            continue;
                        if (Length(p[j] - p[i]) < h)
                            Project(p[i], p[j], w[i], w[j], h, 1.0f);
                    }
                }
}

// Collects the shapes around the predicted positions, so it has to run after the prediction. The
// poses are read once here and serve all vertices in Collide.
void ClothImpl::GatherShapes()
{
    shapes.clear();
    shapePoses.clear();
    if ((flags & kClothDisableCollision) != 0 || p.empty())
        return;
    Bounds3 bounds = {p[0], p[0]};
    for (const Vec3& q : p)
    {
        bounds.min = {std::min(bounds.min.x, q.x), std::min(bounds.min.y, q.y), std::min(bounds.min.z, q.z)};
        bounds.max = {std::max(bounds.max.x, q.x), std::max(bounds.max.y, q.y), std::max(bounds.max.z, q.z)};
    }
    // Widened by the thickness because a shape already counts when it is that close, without
    // touching the cloth.
    bounds.min = bounds.min - Vec3{thickness, thickness, thickness};
    bounds.max = bounds.max + Vec3{thickness, thickness, thickness};
    // One bit for each of the 32 collision groups that the cloth's group collides with; the query
    // returns shapes of those groups only.
    uint32_t groups = 0;
    for (uint16_t g = 0; g < 32; ++g)
        if (scene->getGroupCollisionFlag(group, g))
            groups |= 1u << g;
    Shape* found[kMaxCollisionShapes];
    const int count = scene->overlapAABBShapes(bounds, kAllShapes, kMaxCollisionShapes, found, groups);
    for (int i = 0; i < count; ++i)
    {
        // Triggers and wheels are not touched.
        if ((found[i]->getFlags() & kShapeTriggerEnable) != 0 || found[i]->getType() == kShapeWheel)
            continue;
        shapes.push_back(found[i]);
        shapePoses.push_back(found[i]->getGlobalPose());
    }
}

// Moves each free vertex out of the gathered shapes, one shape after another, so a later shape
// sees the positions the earlier ones left. With two-way collision, the impulses of one shape's
// contacts are added up and given to its body in a single call.
void ClothImpl::Collide(float dt)
{
    for (size_t s = 0; s < shapes.size(); ++s)
    {
        const Shape& shape = *shapes[s];
        Actor& actor = shape.getActor();
        const bool push = (flags & kClothCollisionTwoway) != 0 && actor.isDynamic() && responseCoefficient > 0.0f &&
                          !actor.readBodyFlag(kBodyKinematic);
        Vec3 impulse = {0, 0, 0};
        for (size_t i = 0; i < p.size(); ++i)
        {
            if (w[i] <= 0.0f)
                continue;
            Vec3 out, normal;
            if (!PushOutOfShape(shape, shapePoses[s], p[i], thickness, out, normal))
                continue;
            // Friction takes away part of the motion along the surface.
            Vec3 motion = out - x[i];
            const Vec3 tangential = motion - normal * Dot(motion, normal);
            Vec3 target = out - tangential * friction;
            if (push)
                impulse = impulse + (p[i] - target) * (responseCoefficient / (invMass[i] * dt));
            p[i] = target;
        }
        if (push && Dot(impulse, impulse) > 0.0f)
            actor.addForce(impulse, kForceModeImpulse, true);
    }
}

// Puts the attached vertices where their shapes are now. Step calls it before solving, so that the
// cloth follows the new pins, and again at the end with pull set, when the stretched edges show
// how hard the cloth tugs at the body.
void ClothImpl::PinAttachments(float dt, bool pull)
{
    for (const Attachment& attachment : attachments)
    {
        const Vec3 target = Transform(attachment.shape->getGlobalPose(), attachment.local);
        if (pull && (attachment.flags & kClothAttachmentTwoway) != 0 && attachmentResponse > 0.0f)
        {
            Actor& actor = attachment.shape->getActor();
            if (actor.isDynamic() && !actor.readBodyFlag(kBodyKinematic))
            {
                // The cloth pulls the body by the stretch of the pinned vertex's edges.
                Vec3 force = {0, 0, 0};
                for (const Constraint& c : stretch)
                {
                    if (c.a != attachment.vertex && c.b != attachment.vertex)
                        continue;
                    const uint32_t other = c.a == attachment.vertex ? c.b : c.a;
                    const Vec3 d = p[other] - target;
                    const float len = Length(d);
                    // Only stretched edges pull; slack ones do not push. The plain inverse mass is
                    // used because w may be 0 for a neighbour that is held too. A mass of 0.1 on
                    // an edge stretched by 0.02 in 1/60 s gives 0.12, before the response
                    // coefficient.
                    if (len > c.rest && len > 1e-9f)
                        force = force + d * ((len - c.rest) / len / (invMass[other] * dt));
                }
                actor.addForce(force * attachmentResponse, kForceModeImpulse, true);
            }
        }
        p[attachment.vertex] = target;
    }
}

// Splits vertex a in two by handing some of its triangles to a copy of it. Triangles are only
// re-pointed, never added, so the index count stays the same. The constraints still describe the
// old topology afterwards, and Tear rebuilds them once its loop is done.
bool ClothImpl::TearAt(uint32_t a, uint32_t b)
{
    if (x.size() >= vertexCapacity)
        return false;
    // The crack runs through a across the direction of the pull: a's triangles on b's side go
    // to a new vertex torn from a.
    const Vec3 n = x[b] - x[a];
    std::vector<size_t> moved;
    int kept = 0;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        for (int k = 0; k < 3; ++k)
            if (triangles[t + size_t(k)] == a)
            {
                const Vec3 centroid = (x[triangles[t]] + x[triangles[t + 1]] + x[triangles[t + 2]]) * (1.0f / 3.0f);
                // The sign tells on which side of the plane through a, square to the edge, the
                // triangle's middle lies.
                if (Dot(centroid - x[a], n) > 0.0f)
                    moved.push_back(t + size_t(k));
                else
                    ++kept;
            }
    // With all triangles on one side there is nothing to separate; a split would only leave a
    // vertex without triangles.
    if (moved.empty() || kept == 0)
        return false;
    const uint32_t fresh = uint32_t(x.size());
    // The copy starts with the same position, velocity and rest position, so the tear causes no
    // jump; the two halves part in later steps.
    x.push_back(x[a]);
    v.push_back(v[a]);
    p.push_back(p[a]);
    rest.push_back(rest[a]);
    normals.push_back(normals[a]);
    // The index fits 16 bits because the capacity never exceeds kMaxClothVertices.
    parents.push_back(uint16_t(a));
    if (!constrainPositions.empty())
        constrainPositions.push_back(constrainPositions[std::min<size_t>(a, constrainPositions.size() - 1)]);
    for (size_t index : moved)
        triangles[index] = fresh;
    return true;
}

// Splits the cloth at overstretched edges, provided both the cloth and its mesh allow tearing. The
// edge list stays the same throughout the loop, so vertices made here are first examined in the
// next step.
void ClothImpl::Tear()
{
    if ((flags & kClothTearable) == 0 || (mesh->getFlags() & kClothMeshTearable) == 0)
        return;
    int tears = 0;
    bool changed = false;
    for (size_t e = 0; e < stretch.size() && tears < kMaxTearsPerStep; ++e)
    {
        const Constraint c = stretch[e];
        // With a rest length of 0.1 and a tear factor of 1.5, an edge gives way once it is longer
        // than 0.15. Edges of zero rest length are skipped, as any stretch would exceed their
        // limit.
        if (c.rest <= 0.0f || Length(x[c.b] - x[c.a]) <= tearFactor * c.rest)
            continue;
        bool pinnedA = false;
        for (const Attachment& attachment : attachments)
            pinnedA = pinnedA || attachment.vertex == c.a;
        // When a is pinned the crack opens at b instead, so the pinned vertex keeps its triangles.
        // A split that is refused does not count towards the limit per step.
        if (pinnedA ? TearAt(c.b, c.a) : TearAt(c.a, c.b))
        {
            ++tears;
            changed = true;
        }
    }
    if (changed)
    {
        // The new vertices need edges, tethers and masses of their own. The masses of the old ones
        // change too, since they gave triangles away.
        BuildTopology();
        BuildTethers();
        ComputeMasses();
    }
}

// Sums the unscaled cross products of the triangles around each vertex, so larger triangles weigh
// more, and then brings the sum to unit length. Vertices without area get a zero normal instead of
// a division by zero.
void ClothImpl::ComputeNormals()
{
    normals.assign(x.size(), Vec3{0, 0, 0});
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        const uint32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        const Vec3 n = Cross(x[b] - x[a], x[c] - x[a]);
        normals[a] = normals[a] + n;
        normals[b] = normals[b] + n;
        normals[c] = normals[c] + n;
    }
    for (Vec3& n : normals)
    {
        const float len = Length(n);
        n = len > 1e-20f ? n * (1.0f / len) : Vec3{0, 0, 0};
    }
}

// Copies the results into the caller's buffers with the caller's strides, skipping the optional
// ones that are null. memcpy is used because a stride need not keep the elements aligned.
void ClothImpl::WriteResults() const
{
    const MeshData& out = meshData;
    const uint32_t n = uint32_t(std::min<size_t>(x.size(), out.maxVertices));
    if (out.verticesPosBegin != nullptr)
        for (uint32_t i = 0; i < n; ++i)
            std::memcpy(static_cast<uint8_t*>(out.verticesPosBegin) + size_t(i) * size_t(out.verticesPosByteStride), &x[i], 12);
    if (out.verticesNormalBegin != nullptr)
        for (uint32_t i = 0; i < n; ++i)
            std::memcpy(static_cast<uint8_t*>(out.verticesNormalBegin) + size_t(i) * size_t(out.verticesNormalByteStride), &normals[i], 12);
    if (out.numVerticesPtr != nullptr)
        *out.numVerticesPtr = n;
    // Rounded down to whole triangles: room for 100 indices takes 99.
    const uint32_t indexCount = uint32_t(std::min<size_t>(triangles.size(), out.maxIndices / 3 * 3));
    if (out.indicesBegin != nullptr)
        for (uint32_t i = 0; i < indexCount; ++i)
        {
            const uint16_t index = uint16_t(triangles[i]);
            std::memcpy(static_cast<uint8_t*>(out.indicesBegin) + size_t(i) * size_t(out.indicesByteStride), &index, 2);
        }
    if (out.numIndicesPtr != nullptr)
        *out.numIndicesPtr = indexCount;
    if (out.parentIndicesBegin != nullptr)
    {
        const uint32_t m = uint32_t(std::min<size_t>(parents.size(), out.maxParentIndices));
        for (uint32_t i = 0; i < m; ++i)
            std::memcpy(static_cast<uint8_t*>(out.parentIndicesBegin) + size_t(i) * size_t(out.parentIndicesByteStride), &parents[i], 2);
        if (out.numParentIndicesPtr != nullptr)
            *out.numParentIndicesPtr = m;
    }
}

// Advances the cloth by dt. The order matters: prediction, pins and shapes come first, then the
// solver's iterations, then skin limits, self-collision, shapes and pins, where each stage may
// override the one before and the pins have the last word. A static or sleeping cloth returns at
// once, and its output buffers keep what they held.
void ClothImpl::Step(float dt)
{
    if (dt <= 0.0f || sleeping || (flags & kClothStatic) != 0 || x.empty())
        return;
    Vec3 acceleration = external;
    if ((flags & kClothGravity) != 0)
        acceleration = acceleration + scene->getGravity();
    // Damping as a fraction of the velocity lost per 1/60 s.
    const float keep = (flags & kClothDamping) != 0 ? (damping >= 1.0f ? 0.0f : std::pow(1.0f - damping, dt * 60.0f)) : 1.0f;
    const size_t n = x.size();
    p.resize(n);
    w = invMass;
    for (const Attachment& attachment : attachments)
        w[attachment.vertex] = 0.0f;
    const bool skinned = !constrainPositions.empty() && !coefficients.empty();
    if (skinned)
        for (size_t i = 0; i < std::min(n, coefficients.size()); ++i)
            if (coefficients[i].maxDistance <= 0.0f)
                w[i] = 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        if (w[i] > 0.0f)
            v[i] = (v[i] + acceleration * dt) * keep;
        p[i] = x[i] + v[i] * dt;
    }
    PinAttachments(dt, false);
    GatherShapes();

    // Stiffness per iteration so that the whole step reaches the given stiffness.
    const float its = float(iterations);
    // The part left over after all iterations is what counts. For a stiffness of 0.9 and 5
    // iterations, each removes 0.369 of the error and leaves 0.631, and 0.631 to the power of 5 is
    // about 0.1. The iteration count is at least 1, as the description check and the setter
    // ensure.
    const float ks = stretching >= 1.0f ? 1.0f : 1.0f - std::pow(1.0f - stretching, 1.0f / its);
    const bool bendingOn = (flags & kClothBending) != 0 && bending > 0.0f;
    const float kb = bending >= 1.0f ? 1.0f : 1.0f - std::pow(1.0f - bending, 1.0f / its);
    const bool pressureOn = (flags & kClothPressure) != 0 && restVolume > 1e-9f;
    // No stretching stiffness: nothing holds the cloth together, not even its pins' tethers.
    const bool tethered = stretching > 0.0f;
    // These pointers hold through the loop because nothing in it resizes p or w; SolvePressure
    // only rewrites elements.
    Vec3* const pp = p.data();
    const float* const ww = w.data();
    for (int it = 0; it < iterations; ++it)
    {
        // Sweeping forwards and backwards in turn spreads corrections both ways along the cloth.
        const Constraint* const first = stretch.data();
        const size_t count = stretch.size();
        if ((it & 1) == 0)
            for (size_t e = 0; e < count; ++e)
                Project(pp[first[e].a], pp[first[e].b], ww[first[e].a], ww[first[e].b], first[e].rest, ks);
        else
            for (size_t e = count; e-- > 0;)
                Project(pp[first[e].a], pp[first[e].b], ww[first[e].a], ww[first[e].b], first[e].rest, ks);
        if (bendingOn)
            for (const Constraint& c : bend)
                Project(pp[c.a], pp[c.b], ww[c.a], ww[c.b], c.rest, kb);
        if (pressureOn)
            SolvePressure();
        if (tethered)
            for (const Constraint& c : tethers)
            {
                const Vec3 d = pp[c.b] - pp[c.a];
                const float len = Length(d);
                // Softer cloth gets longer tethers: a rest distance of 2 at stiffness 0.8 allows
                // 2.5. The division is sound because tethers are skipped at stiffness 0.
                const float limit = c.rest / stretching;
                // Only the free end moves, straight back onto the limit. A tether never pushes a
                // vertex away from its pin.
                if (len > limit && ww[c.b] > 0.0f)
                    pp[c.b] = pp[c.a] + d * (limit / len);
            }
    }
    if (skinned)
        ApplySkinConstraints();
    if ((flags & kClothSelfCollision) != 0)
        SelfCollide();
    Collide(dt);
    PinAttachments(dt, true);

    const float inv = 1.0f / dt;
    float fastest = 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        // A position that became infinite or NaN falls back to the start of the step, which also
        // makes its velocity zero, so the bad value does not spread into later steps.
        if (!ClothFinite(p[i]))
            p[i] = x[i];
        // Velocity is taken from the distance really covered, so the corrections by constraints,
        // contacts and pins all carry over into the next step.
        v[i] = (p[i] - x[i]) * inv;
        fastest = std::max(fastest, Dot(v[i], v[i]));
        x[i] = p[i];
    }
    // Tearable attachments let go when an edge at them is stretched beyond their tear factor.
    for (size_t a = 0; a < attachments.size();)
    {
        bool torn = false;
        if ((attachments[a].flags & kClothAttachmentTearable) != 0)
            for (const Constraint& c : stretch)
                if ((c.a == attachments[a].vertex || c.b == attachments[a].vertex) && c.rest > 0.0f &&
                    Length(x[c.b] - x[c.a]) > attachmentTearFactor * c.rest)
                    torn = true;
        if (torn)
        {
            attachments.erase(attachments.begin() + std::ptrdiff_t(a));
            BuildTethers();
        }
        else
            ++a;
    }
    // Tearing adds vertices, so it must come before the normals and the output are produced;
    // otherwise the new triangles would refer to vertices not yet written.
    Tear();
    // fastest holds a squared speed, hence the squared limit. One vertex above it is enough to
    // keep the whole cloth awake.
    if (fastest < sleepVelocity * sleepVelocity)
    {
        wakeCounter -= dt;
        if (wakeCounter <= 0.0f)
        {
            sleeping = true;
            for (Vec3& velocity : v)
                velocity = {0, 0, 0};
        }
    }
    else
    {
        // Fast movement restores at least 0.4 s, so the cloth must be slow for that long without a
        // break; a longer time given to wakeUp is kept.
        wakeCounter = std::max(wakeCounter, 0.4f);
    }
    ComputeNormals();
    WriteResults();
}

// Checks everything createCloth and Step rely on, including that the output buffers can hold the
// untorn mesh. The mesh must not have been released yet, even if other cloths still keep it alive.
bool ClothDesc::isValid() const
{
    auto unit = [](float value) { return value >= 0.0f && value <= 1.0f; };
    if (clothMesh == nullptr || ClothImpl::MeshReleased(*clothMesh))
        return false;
    // The comparisons are written negated so that NaN fails them too: NaN >= 0 is false, which
    // makes the condition reject it. Infinity passes a one-sided comparison and needs its own
    // test.
    if (!(thickness >= 0.0f) || !(selfCollisionThickness >= 0.0f) || !(density > 0.0f) || !std::isfinite(thickness) ||
        !std::isfinite(selfCollisionThickness) || !std::isfinite(density))
        return false;
    if (!unit(stretchingStiffness) || !unit(bendingStiffness) || !unit(dampingCoefficient) ||
        !unit(friction) || !unit(collisionResponseCoefficient) || !unit(attachmentResponseCoefficient))
        return false;
    if (!(pressure >= 0.0f) || !std::isfinite(pressure) || !(tearFactor >= 1.0f) || !std::isfinite(tearFactor) ||
        !(attachmentTearFactor >= 1.0f) || !std::isfinite(attachmentTearFactor))
        return false;
    if (solverIterations < 1 || solverIterations > 255 || !ClothFinite(externalAcceleration) || !std::isfinite(wakeUpCounter) ||
        !std::isfinite(sleepLinearVelocity))
        return false;
    for (float value : globalPose.m)
        if (!std::isfinite(value))
            return false;
    if (!ClothFinite(globalPose.t) || collisionGroup >= 32)
        return false;
    // Strides must cover three floats for positions and normals and 16 bits for indices. Room for
    // the untorn indices is enough for good, since tearing adds vertices but no triangles.
    return meshData.verticesPosBegin != nullptr && meshData.maxVertices >= uint32_t(clothMesh->getNbVertices()) &&
           meshData.indicesBegin != nullptr && meshData.maxIndices >= uint32_t(clothMesh->getNbTriangles()) * 3 &&
           meshData.verticesPosByteStride >= 12 && (meshData.verticesNormalBegin == nullptr || meshData.verticesNormalByteStride >= 12) &&
           meshData.indicesByteStride >= 2 && (meshData.parentIndicesBegin == nullptr || meshData.parentIndicesByteStride >= 2);
}

// Builds a cloth from the description and adds it to the scene. The mesh points are moved into the
// world by the pose, and that placement becomes the rest shape from which lengths, areas and
// volume are taken. An invalid description is reported and gives null, with nothing created.
Cloth* Scene::createCloth(const ClothDesc& desc)
{
    if (!desc.isValid())
    {
        ReportKitError(kErrInvalidParameter, "Scene::createCloth: the cloth description is invalid", __FILE__, __LINE__);
        return nullptr;
    }
    Cloth* cloth = new Cloth();
    ClothImpl* impl = new ClothImpl();
    cloth->m_Impl = impl;
    cloth->userData = desc.userData;
    impl->owner = cloth;
    impl->scene = this;
    impl->mesh = desc.clothMesh;
    // The cloth keeps the mesh alive from here on; releaseCloth gives this reference back.
    ClothImpl::Reference(*desc.clothMesh, 1);
    impl->thickness = desc.thickness;
    impl->selfThickness = desc.selfCollisionThickness;
    impl->density = desc.density;
    impl->bending = desc.bendingStiffness;
    impl->stretching = desc.stretchingStiffness;
    impl->damping = desc.dampingCoefficient;
    impl->friction = desc.friction;
    impl->pressure = desc.pressure;
    impl->tearFactor = desc.tearFactor;
    impl->responseCoefficient = desc.collisionResponseCoefficient;
    impl->attachmentResponse = desc.attachmentResponseCoefficient;
    impl->attachmentTearFactor = desc.attachmentTearFactor;
    impl->iterations = desc.solverIterations;
    impl->external = desc.externalAcceleration;
    impl->wakeCounter = desc.wakeUpCounter;
    impl->sleepVelocity = desc.sleepLinearVelocity;
    impl->sleeping = desc.wakeUpCounter <= 0.0f;
    impl->group = desc.collisionGroup;
    impl->flags = desc.flags;
    impl->meshData = desc.meshData;
    // The smallest limit wins: room for 500 vertices but only 300 parent indices stops tearing at
    // 300, so each torn vertex can still report its parent.
    uint32_t capacity = std::min(desc.meshData.maxVertices, kMaxClothVertices);
    if (desc.meshData.parentIndicesBegin != nullptr)
        capacity = std::min(capacity, desc.meshData.maxParentIndices);
    impl->vertexCapacity = capacity;

    const int n = desc.clothMesh->getNbVertices();
    const float* points = desc.clothMesh->getPoints();
    impl->x.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        impl->x[size_t(i)] = Transform(desc.globalPose, Vec3{points[i * 3], points[i * 3 + 1], points[i * 3 + 2]});
    impl->rest = impl->x;
    impl->p = impl->x;
    impl->v.assign(size_t(n), Vec3{0, 0, 0});
    impl->parents.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        impl->parents[size_t(i)] = uint16_t(i);
    const uint16_t* triangles = desc.clothMesh->getTriangles();
    impl->triangles.assign(triangles, triangles + desc.clothMesh->getNbTriangles() * 3);
    impl->BuildTopology();
    impl->ComputeMasses();
    // Volume reads p and the triangles, so both are set before this line.
    impl->restVolume = std::fabs(impl->Volume());
    impl->ComputeNormals();

    if (m_Cloths == nullptr)
        m_Cloths = new KitClothSet();
    m_Cloths->cloths.push_back(cloth);
    return cloth;
}

namespace
{
// Called after either condition for deletion may have become true, by releaseCloth and by
// releaseClothMesh, so the mesh goes with whichever comes last.
void FreeClothMeshIfDone(ClothMesh* mesh)
{
    if (mesh != nullptr && ClothImpl::MeshDone(*mesh))
        delete mesh;
}
} // namespace

// Removes a cloth from the scene and deletes it; one that is not in this scene's list is left
// alone. The cloth must not be used afterwards.
void Scene::releaseCloth(Cloth& cloth)
{
    if (m_Cloths == nullptr)
        return;
    std::vector<Cloth*>& cloths = m_Cloths->cloths;
    auto it = std::find(cloths.begin(), cloths.end(), &cloth);
    if (it == cloths.end())
        return;
    cloths.erase(it);
    // Read before the deletes below, because the pointer is stored in the object about to go. The
    // mesh itself is looked at last, once the reference has been returned.
    ClothMesh* mesh = cloth.m_Impl->mesh;
    ClothImpl::Reference(*mesh, -1);
    delete cloth.m_Impl;
    delete &cloth;
    FreeClothMeshIfDone(mesh);
}

int Scene::getNbCloths() const
{
    return m_Cloths != nullptr ? int(m_Cloths->cloths.size()) : 0;
}

// The pointer leads into the scene's own list, so creating or releasing a cloth can make it
// invalid. Without cloths it is null.
Cloth** Scene::getCloths() const
{
    return m_Cloths != nullptr && !m_Cloths->cloths.empty() ? m_Cloths->cloths.data() : nullptr;
}

void KitStepCloths(Scene& scene, float step)
{
    if (scene.clothSet() == nullptr)
        return;
    for (Cloth* cloth : scene.clothSet()->cloths)
        cloth->impl().Step(step);
}

// Makes the cloths let go of one shape, so that no attachment is left pointing to it. Cloths
// without such an attachment are skipped, which spares them a rebuild of their tethers.
void KitDetachClothsFromShape(Scene& scene, const Shape& shape)
{
    for (int i = 0; i < scene.getNbCloths(); ++i)
    {
        Cloth& cloth = *scene.getCloths()[i];
        const std::vector<Attachment>& list = cloth.impl().attachments;
        if (std::any_of(list.begin(), list.end(), [&shape](const Attachment& a) { return a.shape == &shape; }))
            cloth.detachFromShape(&shape);
    }
}

void KitReleaseAllCloths(Scene& scene)
{
    // Going from the back means nothing has to be shifted in the list. Each pass asks for the list
    // anew, since releaseCloth shrinks it.
    while (scene.getNbCloths() > 0)
        scene.releaseCloth(*scene.getCloths()[scene.getNbCloths() - 1]);
    delete scene.clothSet();
    scene.clothSet() = nullptr;
}

// Reads a cooked mesh from the stream. On failure the reason is reported, the half-made mesh is
// deleted and null is returned; the mesh count rises only on success.
ClothMesh* PhysicsSDK::createClothMesh(const Stream& stream)
{
    ClothMesh* mesh = new ClothMesh();
    const char* problem = "";
    if (!ReadCookedMesh(stream, kCookedClothMesh, mesh->m_Data, problem))
    {
        ReportKitError(kErrInvalidParameter, problem, __FILE__, __LINE__);
        delete mesh;
        return nullptr;
    }
    ++m_ClothMeshCount;
    return mesh;
}

// Marks the mesh as released and deletes it if no cloth uses it. Otherwise the last cloth to go
// deletes it, though the count drops here already. A second call while cloths still keep the mesh
// alive does nothing.
void PhysicsSDK::releaseClothMesh(ClothMesh& mesh)
{
    if (mesh.m_Released)
        return;
    mesh.m_Released = true;
    --m_ClothMeshCount;
    FreeClothMeshIfDone(&mesh);
}

Scene& Cloth::getScene() const { return *m_Impl->scene; }
ClothMesh* Cloth::getClothMesh() const { return m_Impl->mesh; }
int Cloth::getNumberOfParticles() const { return int(m_Impl->x.size()); }

namespace
{
// Setters keep the description's ranges: a value outside them is reported and ignored.
bool ClothValueOk(bool ok, const char* what)
{
    if (!ok)
        ReportKitError(kErrInvalidParameter, what, __FILE__, __LINE__);
    return ok;
}
} // namespace

void Cloth::setThickness(float value)
{
    if (ClothValueOk(value >= 0.0f && std::isfinite(value), "Cloth::setThickness: the thickness must not be negative"))
        m_Impl->thickness = value;
}
float Cloth::getThickness() const { return m_Impl->thickness; }
void Cloth::setSelfCollisionThickness(float value)
{
    if (ClothValueOk(value >= 0.0f && std::isfinite(value), "Cloth::setSelfCollisionThickness: the thickness must not be negative"))
        m_Impl->selfThickness = value;
}
float Cloth::getSelfCollisionThickness() const { return m_Impl->selfThickness; }
void Cloth::setBendingStiffness(float value)
{
    // NaN fails both comparisons and infinity fails the upper one, so a range with two ends needs
    // no separate test for finite values, unlike the open-ended ones.
    if (ClothValueOk(value >= 0.0f && value <= 1.0f, "Cloth::setBendingStiffness: the stiffness must lie in [0, 1]"))
        m_Impl->bending = value;
}
float Cloth::getBendingStiffness() const { return m_Impl->bending; }
void Cloth::setStretchingStiffness(float value)
{
    if (ClothValueOk(value >= 0.0f && value <= 1.0f, "Cloth::setStretchingStiffness: the stiffness must lie in [0, 1]"))
        m_Impl->stretching = value;
}
float Cloth::getStretchingStiffness() const { return m_Impl->stretching; }
void Cloth::setDampingCoefficient(float value)
{
    if (ClothValueOk(value >= 0.0f && value <= 1.0f, "Cloth::setDampingCoefficient: the coefficient must lie in [0, 1]"))
        m_Impl->damping = value;
}
float Cloth::getDampingCoefficient() const { return m_Impl->damping; }
void Cloth::setFriction(float value)
{
    if (ClothValueOk(value >= 0.0f && value <= 1.0f, "Cloth::setFriction: the friction must lie in [0, 1]"))
        m_Impl->friction = value;
}
float Cloth::getFriction() const { return m_Impl->friction; }
void Cloth::setPressure(float value)
{
    if (ClothValueOk(value >= 0.0f && std::isfinite(value), "Cloth::setPressure: the pressure must not be negative"))
        m_Impl->pressure = value;
}
float Cloth::getPressure() const { return m_Impl->pressure; }
void Cloth::setTearFactor(float value)
{
    if (ClothValueOk(value >= 1.0f && std::isfinite(value), "Cloth::setTearFactor: the factor must be at least 1"))
        m_Impl->tearFactor = value;
}
float Cloth::getTearFactor() const { return m_Impl->tearFactor; }
void Cloth::setAttachmentTearFactor(float value)
{
    if (ClothValueOk(value >= 1.0f && std::isfinite(value), "Cloth::setAttachmentTearFactor: the factor must be at least 1"))
        m_Impl->attachmentTearFactor = value;
}
float Cloth::getAttachmentTearFactor() const { return m_Impl->attachmentTearFactor; }
void Cloth::setCollisionResponseCoefficient(float value)
{
    if (ClothValueOk(value >= 0.0f && value <= 1.0f, "Cloth::setCollisionResponseCoefficient: the coefficient must lie in [0, 1]"))
        m_Impl->responseCoefficient = value;
}
float Cloth::getCollisionResponseCoefficient() const { return m_Impl->responseCoefficient; }
void Cloth::setAttachmentResponseCoefficient(float value)
{
    if (ClothValueOk(value >= 0.0f && value <= 1.0f, "Cloth::setAttachmentResponseCoefficient: the coefficient must lie in [0, 1]"))
        m_Impl->attachmentResponse = value;
}
float Cloth::getAttachmentResponseCoefficient() const { return m_Impl->attachmentResponse; }
float Cloth::getDensity() const { return m_Impl->density; }
void Cloth::setSolverIterations(int value)
{
    if (ClothValueOk(value >= 1 && value <= 255, "Cloth::setSolverIterations: the count must lie in [1, 255]"))
        m_Impl->iterations = value;
}
int Cloth::getSolverIterations() const { return m_Impl->iterations; }
void Cloth::setExternalAcceleration(const Vec3& value)
{
    if (ClothValueOk(ClothFinite(value), "Cloth::setExternalAcceleration: the acceleration must be finite"))
        m_Impl->external = value;
}
Vec3 Cloth::getExternalAcceleration() const { return m_Impl->external; }
void Cloth::setGroup(uint16_t group)
{
    // GatherShapes works with a mask of 32 groups, so higher numbers have no bit there.
    if (ClothValueOk(group < 32, "Cloth::setGroup: the group must be below 32"))
        m_Impl->group = group;
}
uint16_t Cloth::getGroup() const { return m_Impl->group; }
uint32_t Cloth::getFlags() const { return m_Impl->flags; }
void Cloth::setFlags(uint32_t flags) { m_Impl->flags = flags; }

bool Cloth::isSleeping() const { return m_Impl->sleeping; }
// The velocities are cleared as well, so the cloth starts from rest when it is woken.
void Cloth::putToSleep()
{
    m_Impl->sleeping = true;
    m_Impl->wakeCounter = 0.0f;
    for (Vec3& velocity : m_Impl->v)
        velocity = {0, 0, 0};
}
// A counter of zero or less, or NaN, leaves the cloth asleep instead of waking it.
void Cloth::wakeUp(float wakeCounterValue)
{
    m_Impl->sleeping = !(wakeCounterValue > 0.0f);
    m_Impl->wakeCounter = wakeCounterValue;
}

// Pins the vertices that lie inside the shape or within the thickness of its surface, each at the
// spot where it is now. Shapes ClosestOnShape does not handle attach nothing.
void Cloth::attachToShape(const Shape* shape, uint32_t attachmentFlags)
{
    if (shape == nullptr)
        return;
    ClothImpl& c = *m_Impl;
    const Mat34 pose = shape->getGlobalPose();
    for (size_t i = 0; i < c.x.size(); ++i)
    {
        const Vec3 local = InverseTransform(pose, c.x[i]);
        Vec3 surface;
        bool inside = false;
        if (!ClosestOnShape(*shape, local, surface, inside) || (!inside && Length(local - surface) > c.thickness))
            continue;
        bool known = false;
        for (Attachment& attachment : c.attachments)
            if (attachment.vertex == uint32_t(i))
            {
                // A vertex has at most one attachment, so a new shape replaces the earlier one.
                // Two would pull it to different places, and the later in the list would win.
                attachment = {shape, uint32_t(i), local, attachmentFlags};
                known = true;
            }
        if (!known)
            c.attachments.push_back({shape, uint32_t(i), local, attachmentFlags});
    }
    c.BuildTethers();
}

// Drops the attachments to this shape and rebuilds the tethers, which would otherwise still hold
// the cloth to its former pins.
void Cloth::detachFromShape(const Shape* shape)
{
    std::vector<Attachment>& list = m_Impl->attachments;
    const size_t before = list.size();
    list.erase(std::remove_if(list.begin(), list.end(), [shape](const Attachment& a) { return a.shape == shape; }), list.end());
    m_Impl->BuildTethers();
    // Let go, the cloth moves again.
    if (list.size() != before)
        wakeUp(std::max(m_Impl->wakeCounter, 0.4f));
}

int Cloth::getNbAttachedVertices() const { return int(m_Impl->attachments.size()); }

namespace
{
// Reads three floats per element from data with any stride, so the source must hold count
// elements. Copying bytes avoids relying on its alignment.
void ReadStrided(std::vector<Vec3>& out, size_t count, const void* data, int stride)
{
    out.resize(count);
    for (size_t i = 0; i < count; ++i)
        std::memcpy(&out[i], static_cast<const uint8_t*>(data) + i * size_t(stride), 12);
}
} // namespace

// Takes one skinned position per vertex; null or a stride too small for three floats clears them,
// which switches the skin limits off. The count is the current one, including vertices added by
// tearing.
void Cloth::setConstrainPositions(const void* positions, int byteStride)
{
    if (positions == nullptr || byteStride < 12)
    {
        m_Impl->constrainPositions.clear();
        return;
    }
    ReadStrided(m_Impl->constrainPositions, m_Impl->x.size(), positions, byteStride);
    // New skin positions move the cloth: it steps (and reports) again.
    wakeUp(std::max(m_Impl->wakeCounter, 0.4f));
}

void Cloth::setConstrainNormals(const void* normals, int byteStride)
{
    if (normals == nullptr || byteStride < 12)
        m_Impl->constrainNormals.clear();
    else
        ReadStrided(m_Impl->constrainNormals, m_Impl->x.size(), normals, byteStride);
}

// Takes one set of limits per current vertex, or clears them all for null or a stride smaller than
// the structure. Step applies skin limits only when both positions and coefficients are present.
void Cloth::setConstrainCoefficients(const ClothConstrainCoefficients* coefficients, int byteStride)
{
    ClothImpl& c = *m_Impl;
    if (coefficients == nullptr || byteStride < int(sizeof(ClothConstrainCoefficients)))
    {
        c.coefficients.clear();
        return;
    }
    c.coefficients.resize(c.x.size());
    for (size_t i = 0; i < c.x.size(); ++i)
        std::memcpy(&c.coefficients[i], reinterpret_cast<const uint8_t*>(coefficients) + i * size_t(byteStride),
                    sizeof(ClothConstrainCoefficients));
}

// Moves the vertices to given places and stops them. The rest shape is untouched, so the
// constraints pull towards the original lengths from the new positions.
void Cloth::setPositions(const void* positions, int byteStride)
{
    if (positions == nullptr || byteStride < 12)
        return;
    ClothImpl& c = *m_Impl;
    ReadStrided(c.x, c.x.size(), positions, byteStride);
    c.p = c.x;
    for (Vec3& velocity : c.v)
        velocity = {0, 0, 0};
}

// An index outside the vertex range gives the origin, which cannot be told apart from a vertex
// that lies there.
Vec3 Cloth::getPosition(int particle) const
{
    return particle >= 0 && size_t(particle) < m_Impl->x.size() ? m_Impl->x[size_t(particle)] : Vec3{0, 0, 0};
}
} // namespace physicskit
