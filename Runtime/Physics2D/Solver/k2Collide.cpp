/*
 * Computes contact manifolds of up to two points for pairs of circles, polygons and edges, and
 * converts them to world space. Each collide function clears pointCount before its first early
 * return, so a zero count is how a caller learns there is no contact. The polygon paths choose the
 * axis of least overlap as the reference face, take the most opposed edge of the other shape and
 * cut it with two calls to k2ClipToSidePlane. Face manifolds keep their points in the frame of the
 * shape that does not own the reference face, and kind tells BuildWorldManifold which shape that
 * is.
 */
#include "Runtime/Physics2D/Solver/k2Collide.h"
#include "Runtime/Physics2D/Solver/k2Tunables.h"

namespace k2CollideDetail
{
    // The indices are cut to eight bits, so they have to stay below 256 for two features to keep
    // different ids.
    k2ContactFeatureId MakeId(int indexA, int indexB, uint8_t kindA, uint8_t kindB)
    {
        k2ContactFeatureId id;
        id.cf.indexA = uint8_t(indexA);
        id.cf.indexB = uint8_t(indexB);
        id.cf.kindA = kindA;
        id.cf.kindB = kindB;
        return id;
    }

    // Exchanges the A and B halves, so (2, 5, face, vertex) becomes (5, 2, vertex, face).
    // k2CollidePolygonPair builds ids with the reference shape first and needs this when B owns
    // the reference face.
    k2ContactFeatureId Swapped(k2ContactFeatureId id)
    {
        k2ContactFeatureId out;
        out.cf.indexA = id.cf.indexB;
        out.cf.indexB = id.cf.indexA;
        out.cf.kindA = id.cf.kindB;
        out.cf.kindB = id.cf.kindA;
        return out;
    }

    // Impulses start at zero here. k2Contact::RefreshContact copies the previous ones back in when
    // it finds a point with the same id.
    void SetSinglePoint(k2ContactManifold& m, const Vector2f& localPoint, k2ContactFeatureId id)
    {
        m.pointCount = 1;
        m.points[0].localPoint = localPoint;
        m.points[0].id = id;
        m.points[0].normalImpulse = 0.0f;
        m.points[0].tangentImpulse = 0.0f;
    }

    // The edge whose normal is most against the reference normal, in the incident polygon.
    int IncidentEdge(const k2PolygonShape& poly, const Vector2f& normalInPolyFrame)
    {
        int index = 0;
        float minDot = FLT_MAX;
        for (int i = 0; i < poly.m_Count; i++)
        {
            const float dot = Dot(normalInPolyFrame, poly.m_Normals[i]);
            // The strict comparison keeps the lowest index on a tie. With box normals (0,-1),
            // (1,0), (0,1), (-1,0) and a reference normal of (1,0), the dots are 0, 1, 0, -1 and
            // edge 3 is returned.
            if (dot < minDot)
            {
                minDot = dot;
                index = i;
            }
        }
        return index;
    }
}

void k2CollideCirclePair(k2ContactManifold& m, const k2CircleShape& a, const k2Pose& poseA, const k2CircleShape& b, const k2Pose& poseB)
{
    m.pointCount = 0;
    const Vector2f pA = k2Apply(poseA, a.m_Center);
    const Vector2f pB = k2Apply(poseB, b.m_Center);
    const float r = a.m_Radius + b.m_Radius;
    if (SqrMagnitude(pB - pA) > r * r)
        return;
    m.kind = k2Manifold_Circles;
    m.localPoint = a.m_Center;
    // The normal is left at zero because BuildWorldManifold derives it from the two centres for
    // this kind.
    m.localNormal = Vector2f(0.0f, 0.0f);
    k2ContactFeatureId id;
    id.key = 0;
    k2CollideDetail::SetSinglePoint(m, b.m_Center, id);
}

// Works in the polygon's frame: finds the face with the largest separation from the circle's
// centre, then decides whether the centre is nearest to that face or to one of its end vertices.
// The centre and the chosen plane point are stored, so the manifold can be rebuilt for new poses.
void k2CollidePolygonCircle(k2ContactManifold& m, const k2PolygonShape& a, const k2Pose& poseA, const k2CircleShape& b, const k2Pose& poseB)
{
    m.pointCount = 0;
    const Vector2f c = k2ApplyBack(poseA, k2Apply(poseB, b.m_Center));
    const float r = a.m_Radius + b.m_Radius;

    int normalIndex = 0;
    float separation = -FLT_MAX;
    for (int i = 0; i < a.m_Count; i++)
    {
        const float s = Dot(a.m_Normals[i], c - a.m_Vertices[i]);
        // One face with a gap wider than both radii is a separating axis, so the remaining faces
        // need no test.
        if (s > r)
            return;
        if (s > separation)
        {
            separation = s;
            normalIndex = i;
        }
    }

    const Vector2f v1 = a.m_Vertices[normalIndex];
    // Edge i runs from vertex i to the next one, and the last edge wraps round to vertex 0.
    const Vector2f v2 = a.m_Vertices[normalIndex + 1 < a.m_Count ? normalIndex + 1 : 0];
    k2ContactFeatureId id;
    id.key = 0;

    // The centre is inside the polygon or practically on its boundary. The face normal is used
    // directly, since a direction from a vertex to the centre could have almost no length to
    // normalize.
    if (separation < k2Epsilon)
    {
        m.kind = k2Manifold_FaceA;
        m.localNormal = a.m_Normals[normalIndex];
        m.localPoint = 0.5f * (v1 + v2);
        k2CollideDetail::SetSinglePoint(m, b.m_Center, id);
        return;
    }

    const float u1 = Dot(c - v1, v2 - v1);
    const float u2 = Dot(c - v2, v1 - v2);
    // Centre lies before v1 along the face. For a box of half size 1 and r = 0.6, a centre at
    // (1.3, 1.4) picks the top face with v1 = (1, 1); u1 is -0.6, the squared distance 0.25 is
    // within 0.36, and the normal becomes (0.6, 0.8).
    if (u1 <= 0.0f)
    {
        if (k2DistanceSq(c, v1) > r * r)
            return;
        m.localNormal = k2Normalized(c - v1);
        m.localPoint = v1;
    }
    else if (u2 <= 0.0f)
    {
        if (k2DistanceSq(c, v2) > r * r)
            return;
        m.localNormal = k2Normalized(c - v2);
        m.localPoint = v2;
    }
    else
    {
        const Vector2f faceCenter = 0.5f * (v1 + v2);
        if (Dot(c - faceCenter, a.m_Normals[normalIndex]) > r)
            return;
        m.localNormal = a.m_Normals[normalIndex];
        m.localPoint = faceCenter;
    }
    // Vertex contacts are reported as a face of A too: the plane through the vertex, perpendicular
    // to the stored normal, plays the part of the face.
    m.kind = k2Manifold_FaceA;
    k2CollideDetail::SetSinglePoint(m, b.m_Center, id);
}

// Splits the plane round the edge into the region before A, the region beyond B and the strip
// between them. Each region makes a different feature id, so a circle rolling from the face to an
// end does not inherit the impulses of the other feature.
void k2CollideEdgeCircle(k2ContactManifold& m, const k2EdgeShape& edge, const k2Pose& poseA, const k2CircleShape& circle, const k2Pose& poseB)
{
    m.pointCount = 0;
    const Vector2f Q = k2ApplyBack(poseA, k2Apply(poseB, circle.m_Center));
    const Vector2f A = edge.m_Vertex1, B = edge.m_Vertex2;
    const Vector2f e = B - A;
    // u and v are unnormalized weights of A and B that add up to Dot(e, e). With A = (0,0), B =
    // (4,0) and Q = (1,0.2), u is 12 and v is 4, so the nearest point is (12A + 4B) / 16 = (1,0).
    const float u = Dot(e, B - Q);
    const float v = Dot(e, Q - A);
    const float radius = edge.m_Radius + circle.m_Radius;

    if (v <= 0.0f)
    {
        if (k2DistanceSq(Q, A) > radius * radius)
            return;
        // The circle's centre projects onto the preceding edge, which is the one to report the
        // contact. Without this, both edges of a chain would push at the shared vertex. With
        // vertex 0 at (-4,0), A at (0,0) and Q at (-1,0.2), the dot is 4 and this edge stays
        // silent.
        if (edge.m_HasVertex0 && Dot(A - edge.m_Vertex0, A - Q) > 0.0f)
            return;
        m.kind = k2Manifold_Circles;
        m.localNormal = Vector2f(0.0f, 0.0f);
        m.localPoint = A;
        k2CollideDetail::SetSinglePoint(m, circle.m_Center, k2CollideDetail::MakeId(0, 0, k2FeatureVertex, k2FeatureVertex));
        return;
    }
    if (u <= 0.0f)
    {
        if (k2DistanceSq(Q, B) > radius * radius)
            return;
        // The same rule at the other end: a centre that projects onto the following edge is left
        // to that edge.
        if (edge.m_HasVertex3 && Dot(edge.m_Vertex3 - B, Q - B) > 0.0f)
            return;
        m.kind = k2Manifold_Circles;
        m.localNormal = Vector2f(0.0f, 0.0f);
        m.localPoint = B;
        k2CollideDetail::SetSinglePoint(m, circle.m_Center, k2CollideDetail::MakeId(1, 0, k2FeatureVertex, k2FeatureVertex));
        return;
    }

    // Cannot be zero here, because u and v are both positive and den is their sum. A zero-length
    // edge has v = 0 and has already left through the first region.
    const float den = Dot(e, e);
    const Vector2f P = (1.0f / den) * (u * A + v * B);
    if (k2DistanceSq(Q, P) > radius * radius)
        return;
    Vector2f n(-e.y, e.x);
    // The edge collides from both sides, so the normal is turned towards the circle. A centre
    // exactly on the line keeps the unflipped direction.
    if (Dot(n, Q - A) < 0.0f)
        n = -n;
    k2Normalize(n);
    m.kind = k2Manifold_FaceA;
    m.localNormal = n;
    m.localPoint = A;
    k2CollideDetail::SetSinglePoint(m, circle.m_Center, k2CollideDetail::MakeId(0, 0, k2FeatureFace, k2FeatureVertex));
}

// ---- edge against polygon

namespace k2CollideDetail
{
    // A candidate separating axis. For the edge, index is 0 for the front and 1 for the back; for
    // the polygon it is the face number. kUnknown means no polygon face passed the normal limits,
    // and separation is then not a usable distance.
    struct EdgeAxis
    {
        enum Kind
        {
            kUnknown,
            kEdgeA,
            kEdgeB
        } kind;
        int index;
        float separation;
    };
}

// Scratch state for one edge and polygon pair, held in the edge's frame. Collide has to fill the
// fields before it calls the two separation methods, which read them; normal0 and normal2 are set
// only when the matching neighbour vertex exists.
struct k2EdgePolygonCollider
{
    Vector2f vertices[k2MaxPolygonVertices];
    Vector2f normals[k2MaxPolygonVertices];
    int count;
    k2Pose xf;
    Vector2f centroidB;
    Vector2f v0, v1, v2, v3;
    bool hasVertex0, hasVertex3;
    Vector2f normal0, normal1, normal2;
    Vector2f normal;
    // Directions that bound which polygon normals may serve as the contact axis, so that a polygon
    // sliding over joined edges does not catch on the inner vertices.
    Vector2f lowerLimit, upperLimit;
    float radius;
    bool front;

    void Collide(k2ContactManifold& m, const k2EdgeShape& edgeA, const k2Pose& poseA, const k2PolygonShape& polygonB, const k2Pose& poseB);
    k2CollideDetail::EdgeAxis ComputeEdgeSeparation() const;
    k2CollideDetail::EdgeAxis ComputePolygonSeparation() const;
};

// Runs in a fixed order: choose the side and the normal limits from the neighbouring edges, move
// the polygon into the edge's frame, find the best axis of each shape, then clip the incident edge
// against the reference face.
void k2EdgePolygonCollider::Collide(k2ContactManifold& m, const k2EdgeShape& edgeA, const k2Pose& poseA, const k2PolygonShape& polygonB, const k2Pose& poseB)
{
    using namespace k2CollideDetail;
    xf = k2ApplyBack(poseA, poseB);
    centroidB = k2Apply(xf, polygonB.m_Centroid);
    v0 = edgeA.m_Vertex0;
    v1 = edgeA.m_Vertex1;
    v2 = edgeA.m_Vertex2;
    v3 = edgeA.m_Vertex3;
    hasVertex0 = edgeA.m_HasVertex0;
    hasVertex3 = edgeA.m_HasVertex3;

    Vector2f edge1 = k2Normalized(v2 - v1);
    // Points to the right of the direction v1 to v2: an edge along (1,0) has normal1 = (0,-1), and
    // a centroid below it gives a positive offset1.
    normal1 = Vector2f(edge1.y, -edge1.x);
    const float offset1 = Dot(normal1, centroidB - v1);
    float offset0 = 0.0f, offset2 = 0.0f;
    bool convex1 = false, convex2 = false;
    if (hasVertex0)
    {
        const Vector2f edge0 = k2Normalized(v1 - v0);
        normal0 = Vector2f(edge0.y, -edge0.x);
        // True when the corner at v1 sticks out on the normal1 side. For v0 = (-1,1), v1 = (0,0),
        // v2 = (1,0) the cross product is about 0.71. A straight joint counts as convex here but
        // not at v2; normal0 equals normal1 then, so the front limit comes out the same.
        convex1 = k2Cross(edge0, edge1) >= 0.0f;
        offset0 = Dot(normal0, centroidB - v0);
    }
    if (hasVertex3)
    {
        const Vector2f edge2 = k2Normalized(v3 - v2);
        normal2 = Vector2f(edge2.y, -edge2.x);
        convex2 = k2Cross(edge1, edge2) > 0.0f;
        offset2 = Dot(normal2, centroidB - v2);
    }

    if (hasVertex0 && hasVertex3)
    {
        // A convex corner lets the front limit reach the neighbour's normal, while a concave one
        // holds it at normal1. On the back the roles reverse. Being in front takes one
        // non-negative offset when both corners are convex, and all three when both are concave.
        if (convex1 && convex2)
        {
            front = offset0 >= 0.0f || offset1 >= 0.0f || offset2 >= 0.0f;
            if (front) { normal = normal1; lowerLimit = normal0; upperLimit = normal2; }
            else { normal = -normal1; lowerLimit = -normal1; upperLimit = -normal1; }
        }
        else if (convex1)
        {
            front = offset0 >= 0.0f || (offset1 >= 0.0f && offset2 >= 0.0f);
            if (front) { normal = normal1; lowerLimit = normal0; upperLimit = normal1; }
            else { normal = -normal1; lowerLimit = -normal2; upperLimit = -normal1; }
        }
        else if (convex2)
        {
            front = offset2 >= 0.0f || (offset0 >= 0.0f && offset1 >= 0.0f);
            if (front) { normal = normal1; lowerLimit = normal1; upperLimit = normal2; }
            else { normal = -normal1; lowerLimit = -normal1; upperLimit = -normal0; }
        }
        else
        {
            front = offset0 >= 0.0f && offset1 >= 0.0f && offset2 >= 0.0f;
            if (front) { normal = normal1; lowerLimit = normal1; upperLimit = normal1; }
            else { normal = -normal1; lowerLimit = -normal2; upperLimit = -normal0; }
        }
    }
    else if (hasVertex0)
    {
        if (convex1)
        {
            // With no edge beyond v2, the upper limit is opposite to the chosen normal, which
            // leaves the range open round the free end.
            front = offset0 >= 0.0f || offset1 >= 0.0f;
            if (front) { normal = normal1; lowerLimit = normal0; upperLimit = -normal1; }
            else { normal = -normal1; lowerLimit = normal1; upperLimit = -normal1; }
        }
        else
        {
            front = offset0 >= 0.0f && offset1 >= 0.0f;
            if (front) { normal = normal1; lowerLimit = normal1; upperLimit = -normal1; }
            else { normal = -normal1; lowerLimit = normal1; upperLimit = -normal0; }
        }
    }
    else if (hasVertex3)
    {
        if (convex2)
        {
            // Mirror image of the case above: v1 is the free end, so the lower limit is the open
            // one.
            front = offset1 >= 0.0f || offset2 >= 0.0f;
            if (front) { normal = normal1; lowerLimit = -normal1; upperLimit = normal2; }
            else { normal = -normal1; lowerLimit = -normal1; upperLimit = normal1; }
        }
        else
        {
            front = offset1 >= 0.0f && offset2 >= 0.0f;
            if (front) { normal = normal1; lowerLimit = -normal1; upperLimit = normal1; }
            else { normal = -normal1; lowerLimit = -normal2; upperLimit = normal1; }
        }
    }
    else
    {
        // An isolated edge has both limits at -normal. The test in ComputePolygonSeparation then
        // becomes Dot(n, normal) + 1, which does not fall below zero for unit vectors, so no face
        // is refused.
        front = offset1 >= 0.0f;
        if (front) { normal = normal1; lowerLimit = -normal1; upperLimit = -normal1; }
        else { normal = -normal1; lowerLimit = normal1; upperLimit = normal1; }
    }

    count = polygonB.m_Count;
    for (int i = 0; i < count; i++)
    {
        vertices[i] = k2Apply(xf, polygonB.m_Vertices[i]);
        normals[i] = k2Rotate(xf.q, polygonB.m_Normals[i]);
    }
    // One tunable skin for each of the two shapes. The m_Radius of the shapes is not read in this
    // function.
    radius = 2.0f * g_Solver2DTunables.polygonSkinRadius;
    // Must come before the early returns below, or the manifold would keep the count of the
    // previous step.
    m.pointCount = 0;

    const EdgeAxis edgeAxis = ComputeEdgeSeparation();
    if (edgeAxis.separation > radius)
        return;
    const EdgeAxis polygonAxis = ComputePolygonSeparation();
    if (polygonAxis.kind != EdgeAxis::kUnknown && polygonAxis.separation > radius)
        return;

    // Favours the edge's axis so that the reference face does not flip between steps when the two
    // are nearly equal. At an edge separation of -0.010 the polygon has to exceed -0.0088, so
    // -0.009 still leaves the edge as reference.
    const float relativeTol = 0.98f, absoluteTol = 0.001f;
    EdgeAxis primary;
    if (polygonAxis.kind == EdgeAxis::kUnknown)
        primary = edgeAxis;
    else if (polygonAxis.separation > relativeTol * edgeAxis.separation + absoluteTol)
        primary = polygonAxis;
    else
        primary = edgeAxis;

    k2ClipPoint incident[2];
    int i1, i2;
    Vector2f refV1, refV2, refNormal;
    if (primary.kind == EdgeAxis::kEdgeA)
    {
        m.kind = k2Manifold_FaceA;
        // The incident edge is the polygon face most opposed to the chosen normal, found among the
        // normals already rotated into the edge's frame.
        int best = 0;
        float bestDot = FLT_MAX;
        for (int k = 0; k < count; k++)
        {
            const float d = Dot(normal, normals[k]);
            if (d < bestDot)
            {
                bestDot = d;
                best = k;
            }
        }
        const int j = best + 1 < count ? best + 1 : 0;
        incident[0].v = vertices[best];
        incident[0].id = MakeId(0, best, k2FeatureFace, k2FeatureVertex);
        incident[1].v = vertices[j];
        incident[1].id = MakeId(0, j, k2FeatureFace, k2FeatureVertex);
        // For the back side the end points are swapped along with the normal. This keeps refNormal
        // to the right of refV1 to refV2, which the side planes below depend on.
        if (front)
        {
            i1 = 0; i2 = 1;
            refV1 = v1; refV2 = v2; refNormal = normal1;
        }
        else
        {
            i1 = 1; i2 = 0;
            refV1 = v2; refV2 = v1; refNormal = -normal1;
        }
    }
    else
    {
        m.kind = k2Manifold_FaceB;
        incident[0].v = v1;
        incident[0].id = MakeId(0, primary.index, k2FeatureVertex, k2FeatureFace);
        incident[1].v = v2;
        incident[1].id = MakeId(0, primary.index, k2FeatureVertex, k2FeatureFace);
        i1 = primary.index;
        i2 = i1 + 1 < count ? i1 + 1 : 0;
        refV1 = vertices[i1];
        refV2 = vertices[i2];
        refNormal = normals[i1];
    }

    // The side planes stand at the ends of the reference face and point outwards. For refV1 =
    // (0,0), refV2 = (2,0) and normal (0,-1) they keep x >= 0 and x <= 2. Unlike in
    // k2CollidePolygonPair, they are not widened by the radius.
    const Vector2f sideNormal1(refNormal.y, -refNormal.x);
    const Vector2f sideNormal2 = -sideNormal1;
    const float sideOffset1 = Dot(sideNormal1, refV1);
    const float sideOffset2 = Dot(sideNormal2, refV2);

    k2ClipPoint clip1[2], clip2[2];
    // Fewer than two points means the incident edge lies outside the side plane; pointCount is
    // still zero, so this reports no contact.
    if (k2ClipToSidePlane(clip1, incident, sideNormal1, sideOffset1, i1) < 2)
        return;
    if (k2ClipToSidePlane(clip2, clip1, sideNormal2, sideOffset2, i2) < 2)
        return;

    if (primary.kind == EdgeAxis::kEdgeA)
    {
        m.localNormal = refNormal;
        m.localPoint = refV1;
    }
    else
    {
        // The polygon's own untransformed data is used, since a FaceB manifold is expressed in B's
        // frame and normals[] and vertices[] are in the edge's.
        m.localNormal = polygonB.m_Normals[i1];
        m.localPoint = polygonB.m_Vertices[i1];
    }

    int pointCount = 0;
    for (int i = 0; i < 2; i++)
    {
        const float separation = Dot(refNormal, clip2[i].v - refV1);
        // Each clipped point is kept or dropped on its own, so a tilted polygon may end up with
        // one point, or none.
        if (separation <= radius)
        {
            k2ContactManifoldPoint& cp = m.points[pointCount];
            cp.normalImpulse = 0.0f;
            cp.tangentImpulse = 0.0f;
            if (primary.kind == EdgeAxis::kEdgeA)
            {
                // The clipped points are in the edge's frame. With the edge as reference they
                // belong in the polygon's frame; in the other branch they already are where they
                // belong.
                cp.localPoint = k2ApplyBack(xf, clip2[i].v);
                cp.id = clip2[i].id;
            }
            else
            {
                cp.localPoint = clip2[i].v;
                cp.id = Swapped(clip2[i].id);
            }
            pointCount++;
        }
    }
    m.pointCount = pointCount;
}

// Distance of the polygon from the edge's line along the chosen normal, set by its deepest vertex:
// distances 0.3, 0.1 and 0.5 give 0.1. A negative result is penetration.
k2CollideDetail::EdgeAxis k2EdgePolygonCollider::ComputeEdgeSeparation() const
{
    k2CollideDetail::EdgeAxis axis;
    axis.kind = k2CollideDetail::EdgeAxis::kEdgeA;
    axis.index = front ? 0 : 1;
    axis.separation = FLT_MAX;
    for (int i = 0; i < count; i++)
    {
        const float s = Dot(normal, vertices[i] - v1);
        if (s < axis.separation)
            axis.separation = s;
    }
    return axis;
}

// Tests every polygon face against both ends of the edge and keeps the largest separation among
// the faces that the normal limits allow.
k2CollideDetail::EdgeAxis k2EdgePolygonCollider::ComputePolygonSeparation() const
{
    k2CollideDetail::EdgeAxis axis;
    axis.kind = k2CollideDetail::EdgeAxis::kUnknown;
    axis.index = -1;
    axis.separation = -FLT_MAX;
    const Vector2f perp(-normal.y, normal.x);
    const float angularTol = 0.03490659f;
    for (int i = 0; i < count; i++)
    {
        const Vector2f n = -normals[i];
        const float s1 = Dot(n, vertices[i] - v1);
        const float s2 = Dot(n, vertices[i] - v2);
        // The nearer end decides, as both ends have to be outside the face for it to separate the
        // shapes.
        const float s = std::min(s1, s2);
        // A real gap ends the search before the limits are looked at, because it rules out contact
        // whatever the neighbouring edges are.
        if (s > radius)
        {
            axis.kind = k2CollideDetail::EdgeAxis::kEdgeB;
            axis.index = i;
            axis.separation = s;
            return axis;
        }
        // perp tells which end the axis leans towards. It reverses with the normal, which is why
        // upperLimit belongs to the v2 end on the front and to the v1 end on the back.
        if (Dot(n, perp) >= 0.0f)
        {
            // Skips axes that lean further from the normal than the limit does, with some slack.
            // When the limit equals the normal, the test is cos(angle) - 1 < -0.0349, so axes more
            // than about 15 degrees away are refused.
            if (Dot(n - upperLimit, normal) < -angularTol)
                continue;
        }
        else
        {
            if (Dot(n - lowerLimit, normal) < -angularTol)
                continue;
        }
        if (s > axis.separation)
        {
            axis.kind = k2CollideDetail::EdgeAxis::kEdgeB;
            axis.index = i;
            axis.separation = s;
        }
    }
    return axis;
}

void k2CollideEdgePolygon(k2ContactManifold& m, const k2EdgeShape& a, const k2Pose& poseA, const k2PolygonShape& b, const k2Pose& poseB)
{
    k2EdgePolygonCollider collider;
    collider.Collide(m, a, poseA, b, poseB);
}

// ---- polygon against polygon

float k2PolygonSeparation(int& edgeIndex, const k2PolygonShape& p1, const k2Pose& pose1, const k2PolygonShape& p2, const k2Pose& pose2)
{
    // Brings p1 into p2's frame once, so that p2's vertices can be used untransformed in the inner
    // loop.
    const k2Pose xf = k2ApplyBack(pose2, pose1);
    int bestIndex = 0;
    float maxSeparation = -FLT_MAX;
    for (int i = 0; i < p1.m_Count; i++)
    {
        const Vector2f n = k2Rotate(xf.q, p1.m_Normals[i]);
        const Vector2f v1 = k2Apply(xf, p1.m_Vertices[i]);
        // Each face of p1 is scored by the p2 vertex that lies deepest behind it, and the face
        // with the highest score wins. Boxes of half size 1 with centres 2.5 apart on x score 0.5
        // on the facing side, which is returned with that face's index.
        float si = FLT_MAX;
        for (int j = 0; j < p2.m_Count; j++)
        {
            const float sij = Dot(n, p2.m_Vertices[j] - v1);
            if (sij < si)
                si = sij;
        }
        if (si > maxSeparation)
        {
            maxSeparation = si;
            bestIndex = i;
        }
    }
    edgeIndex = bestIndex;
    return maxSeparation;
}

// Keeps the part of a segment where Dot(normal, v) <= offset and returns how many points were
// written. For x = -1 and x = 3, normal (1,0) and offset 2, the distances are -3 and 1; the first
// point stays and the cut is at 0.75 of the way, x = 2.
int k2ClipToSidePlane(k2ClipPoint out[2], const k2ClipPoint in[2], const Vector2f& normal, float offset, int vertexIndexA)
{
    int count = 0;
    const float d0 = Dot(normal, in[0].v) - offset;
    const float d1 = Dot(normal, in[1].v) - offset;
    if (d0 <= 0.0f)
        out[count++] = in[0];
    if (d1 <= 0.0f)
        out[count++] = in[1];
    // Strictly opposite signs are required. An end exactly on the plane was already kept above, so
    // out never receives more than two points.
    if (d0 * d1 < 0.0f)
    {
        const float interp = d0 / (d0 - d1);
        out[count].v = in[0].v + interp * (in[1].v - in[0].v);
        // The new point is named after the reference vertex that cut it, so its id stays the same
        // while the same corner does the cutting.
        out[count].id = k2CollideDetail::MakeId(vertexIndexA, in[0].id.cf.indexB, k2FeatureVertex, k2FeatureFace);
        count++;
    }
    return count;
}

// Runs the separation test once from each polygon's faces, then clips in world space and stores
// the result in local frames.
void k2CollidePolygonPair(k2ContactManifold& m, const k2PolygonShape& polyA, const k2Pose& poseA, const k2PolygonShape& polyB, const k2Pose& poseB)
{
    m.pointCount = 0;
    const float totalRadius = polyA.m_Radius + polyB.m_Radius;

    int edgeA = 0;
    const float separationA = k2PolygonSeparation(edgeA, polyA, poseA, polyB, poseB);
    if (separationA > totalRadius)
        return;
    int edgeB = 0;
    const float separationB = k2PolygonSeparation(edgeB, polyB, poseB, polyA, poseA);
    if (separationB > totalRadius)
        return;

    const k2PolygonShape* poly1;
    const k2PolygonShape* poly2;
    k2Pose pose1, pose2;
    int edge1;
    bool flip;
    // B has to win by a margin, which stops the reference face from alternating in near ties. With
    // A at -0.0100 and B at -0.0097 the threshold is -0.0095, so A remains the reference.
    if (separationB > separationA + 0.0005f)
    {
        poly1 = &polyB; poly2 = &polyA;
        pose1 = poseB; pose2 = poseA;
        edge1 = edgeB;
        m.kind = k2Manifold_FaceB;
        flip = true;
    }
    else
    {
        poly1 = &polyA; poly2 = &polyB;
        pose1 = poseA; pose2 = poseB;
        edge1 = edgeA;
        m.kind = k2Manifold_FaceA;
        flip = false;
    }

    // Incident edge on poly2.
    const Vector2f normal1In2 = k2RotateBack(pose2.q, k2Rotate(pose1.q, poly1->m_Normals[edge1]));
    // The reference normal was rotated into poly2's frame first, because IncidentEdge compares it
    // with untransformed normals.
    const int i1 = k2CollideDetail::IncidentEdge(*poly2, normal1In2);
    const int i2 = i1 + 1 < poly2->m_Count ? i1 + 1 : 0;
    k2ClipPoint incident[2];
    incident[0].v = k2Apply(pose2, poly2->m_Vertices[i1]);
    incident[0].id = k2CollideDetail::MakeId(edge1, i1, k2FeatureFace, k2FeatureVertex);
    incident[1].v = k2Apply(pose2, poly2->m_Vertices[i2]);
    incident[1].id = k2CollideDetail::MakeId(edge1, i2, k2FeatureFace, k2FeatureVertex);

    const int iv1 = edge1;
    const int iv2 = edge1 + 1 < poly1->m_Count ? edge1 + 1 : 0;
    Vector2f v11 = poly1->m_Vertices[iv1];
    Vector2f v12 = poly1->m_Vertices[iv2];
    const Vector2f localTangent = k2Normalized(v12 - v11);
    // Outward when the vertices run counterclockwise: a bottom edge from (-1,-1) to (1,-1) has
    // tangent (1,0) and normal (0,-1).
    const Vector2f localNormal(localTangent.y, -localTangent.x);
    const Vector2f planePoint = 0.5f * (v11 + v12);

    const Vector2f tangent = k2Rotate(pose1.q, localTangent);
    const Vector2f normal(tangent.y, -tangent.x);
    v11 = k2Apply(pose1, v11);
    v12 = k2Apply(pose1, v12);

    const float frontOffset = Dot(normal, v11);
    // The side planes are moved outwards by the skin. A face from x = -1 to 1 with totalRadius
    // 0.02 keeps points from -1.02 to 1.02, so flush corners are not cut off.
    const float sideOffset1 = -Dot(tangent, v11) + totalRadius;
    const float sideOffset2 = Dot(tangent, v12) + totalRadius;

    k2ClipPoint clip1[2], clip2[2];
    if (k2ClipToSidePlane(clip1, incident, -tangent, sideOffset1, iv1) < 2)
        return;
    if (k2ClipToSidePlane(clip2, clip1, tangent, sideOffset2, iv2) < 2)
        return;

    m.localNormal = localNormal;
    m.localPoint = planePoint;
    int pointCount = 0;
    for (int i = 0; i < 2; i++)
    {
        const float separation = Dot(normal, clip2[i].v) - frontOffset;
        if (separation <= totalRadius)
        {
            k2ContactManifoldPoint& cp = m.points[pointCount];
            cp.localPoint = k2ApplyBack(pose2, clip2[i].v);
            // Puts the id back into A, B order, so that it does not depend on the order in which
            // the reference and incident shapes were handled.
            cp.id = flip ? k2CollideDetail::Swapped(clip2[i].id) : clip2[i].id;
            cp.normalImpulse = 0.0f;
            cp.tangentImpulse = 0.0f;
            pointCount++;
        }
    }
    m.pointCount = pointCount;
}

// Rebuilds points, normal and separations from the current poses. The normal ends up pointing from
// A to B, each point lies midway between the two skins, and a negative separation is overlap. With
// no points the output is left untouched, so callers must check pointCount.
void BuildWorldManifold(k2WorldContactManifold& world, const k2ContactManifold& m, const k2Pose& poseA, float radiusA,
                        const k2Pose& poseB, float radiusB)
{
    if (m.pointCount == 0)
        return;
    switch (m.kind)
    {
        case k2Manifold_Circles:
        {
            // Fallback for centres that coincide, where no direction can be computed.
            world.normal = Vector2f(1.0f, 0.0f);
            const Vector2f pA = k2Apply(poseA, m.localPoint);
            const Vector2f pB = k2Apply(poseB, m.points[0].localPoint);
            if (k2DistanceSq(pA, pB) > k2EpsilonSq)
                world.normal = k2Normalized(pB - pA);
            const Vector2f cA = pA + radiusA * world.normal;
            const Vector2f cB = pB - radiusB * world.normal;
            world.points[0] = 0.5f * (cA + cB);
            // Two circles of radius 1 with centres at x = 0 and 1.5 have surface points at 1 and
            // 0.5, giving a contact point at 0.75 and a separation of -0.5.
            world.separations[0] = Dot(cB - cA, world.normal);
            break;
        }
        case k2Manifold_FaceA:
        {
            world.normal = k2Rotate(poseA.q, m.localNormal);
            const Vector2f planePoint = k2Apply(poseA, m.localPoint);
            for (int i = 0; i < m.pointCount; i++)
            {
                const Vector2f clipPoint = k2Apply(poseB, m.points[i].localPoint);
                // Moves the clip point onto A's face and out by radiusA. With a clip point 0.01
                // above the face and both radii 0.01, cA is at 0.01 and cB at 0, so the separation
                // is -0.01.
                const Vector2f cA = clipPoint + (radiusA - Dot(clipPoint - planePoint, world.normal)) * world.normal;
                const Vector2f cB = clipPoint - radiusB * world.normal;
                world.points[i] = 0.5f * (cA + cB);
                world.separations[i] = Dot(cB - cA, world.normal);
            }
            break;
        }
        case k2Manifold_FaceB:
        {
            world.normal = k2Rotate(poseB.q, m.localNormal);
            const Vector2f planePoint = k2Apply(poseB, m.localPoint);
            for (int i = 0; i < m.pointCount; i++)
            {
                const Vector2f clipPoint = k2Apply(poseA, m.points[i].localPoint);
                const Vector2f cB = clipPoint + (radiusB - Dot(clipPoint - planePoint, world.normal)) * world.normal;
                const Vector2f cA = clipPoint - radiusA * world.normal;
                world.points[i] = 0.5f * (cA + cB);
                world.separations[i] = Dot(cA - cB, world.normal);
            }
            // The loop needs B's outward face normal, so it is reversed to run from A to B only
            // after the points are done.
            world.normal = -world.normal;
            break;
        }
    }
}
