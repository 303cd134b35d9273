/*
 * Measures the distance between two convex vertex sets and finds when two moving ones come close
 * enough to count as touching. Shapes are first reduced to proxies, a vertex array plus a radius.
 * The distance routine grows and shrinks a simplex of vertex differences until it is as near the
 * origin as it can get, then stores the simplex's indices in a cache. The impact routine calls it
 * repeatedly with that same cache, builds a separating axis from the cached features and searches
 * along the axis for the next time to test. Overlap testing is a single distance call with radii
 * included.
 */
#include "Runtime/Physics2D/Solver/k2Distance.h"

// Points the proxy at the shape's own vertices where it can, so the shape must outlive the proxy
// and keep its vertices in place. An unlisted kind yields no vertices, which the distance code
// can't accept because it reads vertex 0.
void k2ConvexProxy::Set(const k2Shape* shape, int child)
{
    switch (shape->GetKind())
    {
        case k2ShapeKind_Circle:
        {
            const k2CircleShape* circle = static_cast<const k2CircleShape*>(shape);
            // A circle is one point, with its size carried entirely by the radius.
            vertices = &circle->m_Center;
            count = 1;
            break;
        }
        case k2ShapeKind_Polygon:
        {
            const k2PolygonShape* polygon = static_cast<const k2PolygonShape*>(shape);
            vertices = polygon->m_Vertices;
            count = polygon->m_Count;
            break;
        }
        case k2ShapeKind_Chain:
        {
            const k2ChainShape* chain = static_cast<const k2ChainShape*>(shape);
            buffer[0] = chain->m_Vertices[child];
            // The segment after the last vertex wraps to the first: with 4 vertices, child 3 joins
            // vertices 3 and 0. The two ends may therefore not be adjacent in the chain, which is
            // why they are copied into the buffer. A plain copy of such a proxy still points at
            // the source's buffer.
            buffer[1] = child + 1 < chain->m_Count ? chain->m_Vertices[child + 1] : chain->m_Vertices[0];
            vertices = buffer;
            count = 2;
            break;
        }
        case k2ShapeKind_Edge:
        {
            const k2EdgeShape* edge = static_cast<const k2EdgeShape*>(shape);
            vertices = &edge->m_Vertex1; // vertex 1 and vertex 2 are adjacent members
            count = 2;
            break;
        }
        default:
            vertices = nullptr;
            count = 0;
            break;
    }
    radius = shape->m_Radius;
}

namespace k2GjkDetail
{
    struct Vertex
    {
        // wA and wB are world positions of one vertex from each proxy, and w is wB - wA. The
        // shapes' separation is the distance from the origin to the set of all such differences.
        Vector2f wA, wB, w;
        // Weight of this vertex in the closest point; the weights of a solved simplex add up to 1.
        float a;
        // Indices identify the vertex pair independently of pose, so they can be cached and
        // compared for duplicates.
        int indexA, indexB;
    };

    struct Simplex
    {
        Vertex v[3];
        int count;

        // Rebuilds the simplex from cached indices under the current poses, so only the choice of
        // vertices is reused, not their old positions. The indices must be valid for these
        // proxies, and each proxy needs at least one vertex.
        void ReadCache(const k2GjkCache& cache, const k2ConvexProxy& proxyA, const k2Pose& poseA, const k2ConvexProxy& proxyB, const k2Pose& poseB)
        {
            count = cache.count;
            for (int i = 0; i < count; i++)
            {
                Vertex& vertex = v[i];
                vertex.indexA = cache.indexA[i];
                vertex.indexB = cache.indexB[i];
                vertex.wA = k2Apply(poseA, proxyA.vertices[vertex.indexA]);
                vertex.wB = k2Apply(poseB, proxyB.vertices[vertex.indexB]);
                vertex.w = vertex.wB - vertex.wA;
                vertex.a = 0.0f;
            }
            if (count > 1)
            {
                const float metric1 = cache.metric;
                const float metric2 = Metric();
                // A simplex whose length or area has more than halved or doubled is a poor
                // starting guess, and a near-zero or negatively wound one is degenerate. With a
                // cached length of 2, a new length of 1.5 is kept, while 0.9 or 4.5 restarts from
                // scratch.
                if (metric2 < 0.5f * metric1 || 2.0f * metric1 < metric2 || metric2 < k2Epsilon)
                    count = 0;
            }
            // Reached with an empty cache as well as a rejected one. Any vertex pair is a valid
            // start, so the first of each is used, with full weight because a single point is not
            // passed to a solver.
            if (count == 0)
            {
                Vertex& vertex = v[0];
                vertex.indexA = 0;
                vertex.indexB = 0;
                vertex.wA = k2Apply(poseA, proxyA.vertices[0]);
                vertex.wB = k2Apply(poseB, proxyB.vertices[0]);
                vertex.w = vertex.wB - vertex.wA;
                vertex.a = 1.0f;
                count = 1;
            }
        }

        // Indices are narrowed to 8 bits, so a proxy vertex index must not exceed 255.
        void WriteCache(k2GjkCache& cache) const
        {
            cache.metric = Metric();
            cache.count = uint16_t(count);
            for (int i = 0; i < count; i++)
            {
                cache.indexA[i] = uint8_t(v[i].indexA);
                cache.indexB[i] = uint8_t(v[i].indexB);
            }
        }

        float Metric() const
        {
            switch (count)
            {
                case 2: return Magnitude(v[0].w - v[1].w);
                // Twice the signed area of the triangle, so its sign depends on the winding.
                case 3: return k2Cross(v[1].w - v[0].w, v[2].w - v[0].w);
                default: return 0.0f;
            }
        }

        // Gives the direction from the simplex towards the origin, unnormalized. Must be called
        // with one or two vertices, after the solver has reduced the simplex.
        Vector2f SearchDirection() const
        {
            if (count == 1)
                return -v[0].w;
            const Vector2f e12 = v[1].w - v[0].w;
            // The sign tells which side of the edge the origin is on, and so which perpendicular
            // to take. For an edge from (-1,1) to (3,1), the cross product is -4, so the direction
            // points down, to the origin's side.
            const float sgn = k2Cross(e12, -v[0].w);
            return sgn > 0.0f ? k2Cross(1.0f, e12) : k2Cross(e12, 1.0f);
        }

        // Applies the same weights to each shape's own points, turning the closest point of the
        // difference back into one point per shape.
        void WitnessPoints(Vector2f& pA, Vector2f& pB) const
        {
            switch (count)
            {
                case 1:
                    pA = v[0].wA;
                    pB = v[0].wB;
                    break;
                case 2:
                    pA = v[0].a * v[0].wA + v[1].a * v[1].wA;
                    pB = v[0].a * v[0].wB + v[1].a * v[1].wB;
                    break;
                case 3:
                    pA = v[0].a * v[0].wA + v[1].a * v[1].wA + v[2].a * v[2].wA;
                    // A triangle encloses the origin, so both points coincide. Copying avoids a
                    // tiny rounding difference and makes the resulting distance exactly zero.
                    pB = pA;
                    break;
                default:
                    pA = pB = Vector2f(0.0f, 0.0f);
                    break;
            }
        }

        // Reduces the segment to the part nearest the origin: either end or its interior. For w1 =
        // (-1,1) and w2 = (3,1), d12_2 is 4 and d12_1 is 12, giving weights 0.75 and 0.25 and the
        // closest point (0,1).
        void Solve2()
        {
            const Vector2f w1 = v[0].w, w2 = v[1].w;
            const Vector2f e12 = w2 - w1;
            const float d12_2 = -Dot(w1, e12);
            // The origin projects at or before the first vertex, so the second adds nothing.
            // Identical vertices also stop here with 0, which keeps the division below from
            // dividing by zero.
            if (d12_2 <= 0.0f)
            {
                v[0].a = 1.0f;
                count = 1;
                return;
            }
            const float d12_1 = Dot(w2, e12);
            if (d12_1 <= 0.0f)
            {
                v[1].a = 1.0f;
                count = 1;
                // Survivors are packed to the front because the other methods read the first count
                // entries. The weight is set before the copy so that it travels along.
                v[0] = v[1];
                return;
            }
            const float inv = 1.0f / (d12_1 + d12_2);
            v[0].a = d12_1 * inv;
            v[1].a = d12_2 * inv;
            count = 2;
        }

        // Finds which region of the triangle the origin lies in, a vertex, an edge or the
        // interior, and keeps only the vertices of that region.
        void Solve3()
        {
            const Vector2f w1 = v[0].w, w2 = v[1].w, w3 = v[2].w;
            const Vector2f e12 = w2 - w1;
            const float d12_1 = Dot(w2, e12);
            const float d12_2 = -Dot(w1, e12);
            const Vector2f e13 = w3 - w1;
            const float d13_1 = Dot(w3, e13);
            const float d13_2 = -Dot(w1, e13);
            const Vector2f e23 = w3 - w2;
            const float d23_1 = Dot(w3, e23);
            const float d23_2 = -Dot(w2, e23);
            // Multiplying each sub-area by the full signed area makes the signs below independent
            // of winding: a value of zero or less means the origin is on or beyond the edge
            // opposite that vertex.
            const float n123 = k2Cross(e12, e13);
            const float d123_1 = n123 * k2Cross(w2, w3);
            const float d123_2 = n123 * k2Cross(w3, w1);
            const float d123_3 = n123 * k2Cross(w1, w2);

            if (d12_2 <= 0.0f && d13_2 <= 0.0f)
            {
                v[0].a = 1.0f;
                count = 1;
                return;
            }
            if (d12_1 > 0.0f && d12_2 > 0.0f && d123_3 <= 0.0f)
            {
                const float inv = 1.0f / (d12_1 + d12_2);
                v[0].a = d12_1 * inv;
                v[1].a = d12_2 * inv;
                count = 2;
                return;
            }
            if (d13_1 > 0.0f && d13_2 > 0.0f && d123_2 <= 0.0f)
            {
                const float inv = 1.0f / (d13_1 + d13_2);
                v[0].a = d13_1 * inv;
                v[2].a = d13_2 * inv;
                count = 2;
                // Vertex 2 is dropped, so vertex 3 moves into its slot. Vertex 1 is already in
                // place.
                v[1] = v[2];
                return;
            }
            if (d12_1 <= 0.0f && d23_2 <= 0.0f)
            {
                v[1].a = 1.0f;
                count = 1;
                v[0] = v[1];
                return;
            }
            if (d13_1 <= 0.0f && d23_1 <= 0.0f)
            {
                v[2].a = 1.0f;
                count = 1;
                v[0] = v[2];
                return;
            }
            if (d23_1 > 0.0f && d23_2 > 0.0f && d123_1 <= 0.0f)
            {
                const float inv = 1.0f / (d23_1 + d23_2);
                v[1].a = d23_1 * inv;
                v[2].a = d23_2 * inv;
                count = 2;
                // Vertex 1 is dropped and vertex 3 takes its slot. The order of the pair swaps,
                // which is harmless because each weight moves with its vertex.
                v[0] = v[2];
                return;
            }
            // The origin is inside. For (-1,-1), (3,-1) and (-1,3), the sub-areas 8, 4 and 4 are
            // each scaled by 16, giving weights 0.5, 0.25 and 0.25, which combine to the origin.
            const float inv = 1.0f / (d123_1 + d123_2 + d123_3);
            v[0].a = d123_1 * inv;
            v[1].a = d123_2 * inv;
            v[2].a = d123_3 * inv;
            count = 3;
        }
    };
}

// The cache is both input and output: it seeds the first simplex and receives the final one. Radii
// are left out of the iteration and applied at the end, so the cache describes the bare vertex
// shapes.
void k2GjkDistance(k2GjkResult& result, k2GjkCache& cache, const k2GjkQuery& query)
{
    const k2ConvexProxy& proxyA = query.proxyA;
    const k2ConvexProxy& proxyB = query.proxyB;
    const k2Pose& poseA = query.poseA;
    const k2Pose& poseB = query.poseB;

    k2GjkDetail::Simplex simplex;
    simplex.ReadCache(cache, proxyA, poseA, proxyB, poseB);

    const int kMaxIterations = 20;
    int saveA[3], saveB[3];
    int iteration = 0;
    while (iteration < kMaxIterations)
    {
        // The vertex pairs are remembered before solving, because the solver may drop one that the
        // support search then finds again.
        const int saveCount = simplex.count;
        for (int i = 0; i < saveCount; i++)
        {
            saveA[i] = simplex.v[i].indexA;
            saveB[i] = simplex.v[i].indexB;
        }

        if (simplex.count == 2)
            simplex.Solve2();
        else if (simplex.count == 3)
            simplex.Solve3();
        // Three vertices surviving the solver means the origin is enclosed, so the shapes overlap
        // and no search direction is left.
        if (simplex.count == 3)
            break;

        const Vector2f d = simplex.SearchDirection();
        // A vanishing direction means the origin lies on the simplex, within rounding, so there is
        // no reliable way to go on.
        if (SqrMagnitude(d) < k2EpsilonSq)
            break;

        k2GjkDetail::Vertex& vertex = simplex.v[simplex.count];
        // The difference is B minus A, so its furthest point along d takes A's vertex furthest
        // along -d and B's furthest along d. Directions are rotated into each proxy's local frame,
        // where its vertices are stored.
        vertex.indexA = proxyA.Support(k2RotateBack(poseA.q, -d));
        vertex.wA = k2Apply(poseA, proxyA.vertices[vertex.indexA]);
        vertex.indexB = proxyB.Support(k2RotateBack(poseB.q, d));
        vertex.wB = k2Apply(poseB, proxyB.vertices[vertex.indexB]);
        vertex.w = vertex.wB - vertex.wA;

        iteration++;
        bool duplicate = false;
        for (int i = 0; i < saveCount; i++)
        {
            if (vertex.indexA == saveA[i] && vertex.indexB == saveB[i])
            {
                duplicate = true;
                break;
            }
        }
        // Finding a pair already held means no vertex lies closer to the origin, which is the
        // normal end of the search. The new vertex sits just past the counted ones, so leaving
        // before the increment discards it.
        if (duplicate)
            break;
        simplex.count++;
    }

    simplex.WitnessPoints(result.pointA, result.pointB);
    result.distance = Magnitude(result.pointB - result.pointA);
    result.iterations = iteration;
    simplex.WriteCache(cache);

    if (query.useRadii)
    {
        const float rA = proxyA.radius, rB = proxyB.radius;
        // Cores 4 apart with radii 1 and 0.5 give a distance of 2.5, and each point moves onto its
        // own rounded surface. The normal must be computed before either point is moved.
        if (result.distance > rA + rB && result.distance > k2Epsilon)
        {
            result.distance -= rA + rB;
            const Vector2f normal = k2Normalized(result.pointB - result.pointA);
            result.pointA += rA * normal;
            result.pointB -= rB * normal;
        }
        else
        {
            // The rounded shapes touch or overlap, so the points collapse to their midpoint. The
            // distance reads zero, not a penetration depth.
            const Vector2f p = 0.5f * (result.pointA + result.pointB);
            result.pointA = p;
            result.pointB = p;
            result.distance = 0.0f;
        }
    }
}

bool k2ShapesOverlap(const k2Shape* a, int childA, const k2Shape* b, int childB, const k2Pose& poseA, const k2Pose& poseB)
{
    k2GjkQuery query;
    query.proxyA.Set(a, childA);
    query.proxyB.Set(b, childB);
    query.poseA = poseA;
    query.poseB = poseB;
    query.useRadii = true;
    k2GjkCache cache;
    k2GjkResult result;
    k2GjkDistance(result, cache, query);
    // Comparing with a small threshold rather than zero lets rounding noise still count as
    // overlap.
    return result.distance < 10.0f * k2Epsilon;
}

// ---- time of impact

namespace k2ImpactDetail
{
    // A separating direction taken from the closest features at one time, used to measure
    // separation at other times. It keeps pointers to the proxies, which must outlive it, but its
    // own copies of the sweeps.
    struct Axis
    {
        enum Kind
        {
            kPoints,
            kFaceA,
            kFaceB
        };
        const k2ConvexProxy* proxyA;
        const k2ConvexProxy* proxyB;
        k2MotionSweep sweepA, sweepB;
        Kind kind;
        Vector2f localPoint;
        // For a face kind this is a normal in the local frame of the shape owning the face, so it
        // turns with that shape. For kPoints it is a fixed world direction.
        Vector2f axis;

        // Expects a cache of one or two vertices. A three-vertex result has zero distance, and the
        // impact loop exits on that before getting here.
        void Initialize(const k2GjkCache& cache, const k2ConvexProxy* a, const k2MotionSweep& sA, const k2ConvexProxy* b, const k2MotionSweep& sB, float t1)
        {
            proxyA = a;
            proxyB = b;
            sweepA = sA;
            sweepB = sB;
            const k2Pose poseA = sweepA.PoseAt(t1);
            const k2Pose poseB = sweepB.PoseAt(t1);
            if (cache.count == 1)
            {
                kind = kPoints;
                const Vector2f pA = k2Apply(poseA, proxyA->vertices[cache.indexA[0]]);
                const Vector2f pB = k2Apply(poseB, proxyB->vertices[cache.indexB[0]]);
                axis = k2Normalized(pB - pA);
                localPoint = Vector2f(0.0f, 0.0f);
            }
            else if (cache.indexA[0] == cache.indexA[1])
            {
                kind = kFaceB;
                const Vector2f b1 = proxyB->vertices[cache.indexB[0]];
                const Vector2f b2 = proxyB->vertices[cache.indexB[1]];
                axis = k2Normalized(k2Cross(b2 - b1, 1.0f));
                const Vector2f normal = k2Rotate(poseB.q, axis);
                localPoint = 0.5f * (b1 + b2);
                const Vector2f pB = k2Apply(poseB, localPoint);
                const Vector2f pA = k2Apply(poseA, proxyA->vertices[cache.indexA[0]]);
                // The perpendicular may point either way, so it is flipped to face the other
                // shape, making separation positive at t1.
                if (Dot(pA - pB, normal) < 0.0f)
                    axis = -axis;
            }
            else
            {
                kind = kFaceA;
                const Vector2f a1 = proxyA->vertices[cache.indexA[0]];
                const Vector2f a2 = proxyA->vertices[cache.indexA[1]];
                axis = k2Normalized(k2Cross(a2 - a1, 1.0f));
                const Vector2f normal = k2Rotate(poseA.q, axis);
                localPoint = 0.5f * (a1 + a2);
                const Vector2f pA = k2Apply(poseA, localPoint);
                const Vector2f pB = k2Apply(poseB, proxyB->vertices[cache.indexB[0]]);
                if (Dot(pB - pA, normal) < 0.0f)
                    axis = -axis;
            }
        }

        // Searches afresh for the vertices with the least separation along the axis at time t and
        // returns that separation, negative when they have passed each other. The indices are
        // handed back for Evaluate to hold fixed.
        float Deepest(int& indexA, int& indexB, float t) const
        {
            const k2Pose poseA = sweepA.PoseAt(t);
            const k2Pose poseB = sweepB.PoseAt(t);
            switch (kind)
            {
                case kPoints:
                {
                    indexA = proxyA->Support(k2RotateBack(poseA.q, axis));
                    indexB = proxyB->Support(k2RotateBack(poseB.q, -axis));
                    const Vector2f pA = k2Apply(poseA, proxyA->vertices[indexA]);
                    const Vector2f pB = k2Apply(poseB, proxyB->vertices[indexB]);
                    return Dot(pB - pA, axis);
                }
                case kFaceA:
                {
                    const Vector2f normal = k2Rotate(poseA.q, axis);
                    const Vector2f pA = k2Apply(poseA, localPoint);
                    // The face itself serves as A's reference, so there is no vertex to report;
                    // Evaluate doesn't read indexA for this kind.
                    indexA = -1;
                    indexB = proxyB->Support(k2RotateBack(poseB.q, -normal));
                    const Vector2f pB = k2Apply(poseB, proxyB->vertices[indexB]);
                    return Dot(pB - pA, normal);
                }
                default:
                {
                    const Vector2f normal = k2Rotate(poseB.q, axis);
                    const Vector2f pB = k2Apply(poseB, localPoint);
                    indexB = -1;
                    indexA = proxyA->Support(k2RotateBack(poseA.q, -normal));
                    const Vector2f pA = k2Apply(poseA, proxyA->vertices[indexA]);
                    return Dot(pA - pB, normal);
                }
            }
        }

        // Measures the same quantity as Deepest but for a given vertex pair. Holding the pair
        // fixed gives the root search one consistent function of time, without jumps between
        // vertices.
        float Evaluate(int indexA, int indexB, float t) const
        {
            const k2Pose poseA = sweepA.PoseAt(t);
            const k2Pose poseB = sweepB.PoseAt(t);
            switch (kind)
            {
                case kPoints:
                {
                    const Vector2f pA = k2Apply(poseA, proxyA->vertices[indexA]);
                    const Vector2f pB = k2Apply(poseB, proxyB->vertices[indexB]);
                    return Dot(pB - pA, axis);
                }
                case kFaceA:
                {
                    const Vector2f normal = k2Rotate(poseA.q, axis);
                    const Vector2f pA = k2Apply(poseA, localPoint);
                    const Vector2f pB = k2Apply(poseB, proxyB->vertices[indexB]);
                    return Dot(pB - pA, normal);
                }
                default:
                {
                    const Vector2f normal = k2Rotate(poseB.q, axis);
                    const Vector2f pB = k2Apply(poseB, localPoint);
                    const Vector2f pA = k2Apply(poseA, proxyA->vertices[indexA]);
                    return Dot(pA - pB, normal);
                }
            }
        }
    };
}

// Advances t1 from zero in steps, each bounded by a separating axis, until the shapes are within
// the target distance or are shown to stay apart. Each outer pass measures the distance at t1, and
// the inner loop finds how far time can move along the current axis.
void k2ComputeImpactTime(k2ImpactResult& result, const k2ImpactQuery& query)
{
    result.state = k2Impact_Pending;
    result.t = query.tMax;

    const k2ConvexProxy& proxyA = query.proxyA;
    const k2ConvexProxy& proxyB = query.proxyB;
    k2MotionSweep sweepA = query.sweepA;
    k2MotionSweep sweepB = query.sweepB;
    sweepA.NormalizeAngles();
    sweepB.NormalizeAngles();
    const float tMax = query.tMax;

    const float totalRadius = proxyA.radius + proxyB.radius;
    // Aims for a slight overlap of the rounded surfaces while keeping the cores apart, since a
    // usable axis needs a positive core distance. In units of slop, a total radius of 10 gives a
    // target of 7, while 2 gives the minimum of 1.
    const float target = std::max(k2LinearSlop, totalRadius - 3.0f * k2LinearSlop);
    const float tolerance = 0.25f * k2LinearSlop;

    float t1 = 0.0f;
    const int kMaxIterations = 20;
    const int kMaxPushBacks = 8;
    int iteration = 0;
    k2GjkCache cache;
    k2GjkQuery distanceQuery;
    distanceQuery.proxyA = proxyA;
    distanceQuery.proxyB = proxyB;
    distanceQuery.useRadii = false;
    // The copied proxies may point at their own buffers.
    if (proxyA.vertices == proxyA.buffer)
        distanceQuery.proxyA.vertices = distanceQuery.proxyA.buffer;
    if (proxyB.vertices == proxyB.buffer)
        distanceQuery.proxyB.vertices = distanceQuery.proxyB.buffer;

    for (;;)
    {
        distanceQuery.poseA = sweepA.PoseAt(t1);
        distanceQuery.poseB = sweepB.PoseAt(t1);
        k2GjkResult distance;
        k2GjkDistance(distance, cache, distanceQuery);

        // Overlapping cores offer no separating axis, so the search can't continue and time zero
        // is reported, whatever t1 has reached.
        if (distance.distance <= 0.0f)
        {
            result.state = k2Impact_Overlapped;
            result.t = 0.0f;
            break;
        }
        if (distance.distance < target + tolerance)
        {
            result.state = k2Impact_Touching;
            result.t = t1;
            break;
        }

        k2ImpactDetail::Axis axis;
        axis.Initialize(cache, &proxyA, sweepA, &proxyB, sweepB, t1);

        bool done = false;
        float t2 = tMax;
        int pushBack = 0;
        for (;;)
        {
            int indexA, indexB;
            float s2 = axis.Deepest(indexA, indexB, t2);
            // Even the deepest vertices are still beyond the target at the end of the interval, so
            // this axis keeps the shapes apart there.
            if (s2 > target + tolerance)
            {
                result.state = k2Impact_Separated;
                result.t = tMax;
                done = true;
                break;
            }
            // The separation at t2 is on target for this axis, but another feature may now be
            // closer. Leaving with done unset makes the outer loop measure the distance again at
            // the new t1.
            if (s2 > target - tolerance)
            {
                t1 = t2;
                break;
            }
            float s1 = axis.Evaluate(indexA, indexB, t1);
            // Already closer than the target at the start, so there is no crossing from above to
            // search for and the state is reported as failed.
            if (s1 < target - tolerance)
            {
                result.state = k2Impact_Failed;
                result.t = t1;
                done = true;
                break;
            }
            if (s1 <= target + tolerance)
            {
                result.state = k2Impact_Touching;
                result.t = t1;
                done = true;
                break;
            }

            // Here s1 is above the target band and s2 is at or below it, so the target is crossed
            // between a1 and a2.
            int rootIterations = 0;
            float a1 = t1, a2 = t2;
            for (;;)
            {
                float t;
                // Alternates bisection, which is sure to shrink the bracket, with interpolation,
                // which is quicker on nearly straight curves. With target 1, s1 = 4 at 0 and s2 =
                // 0 at 0.5, interpolation gives t = 0.375.
                if (rootIterations & 1)
                    t = a1 + (target - s1) * (a2 - a1) / (s2 - s1);
                else
                    t = 0.5f * (a1 + a2);
                rootIterations++;
                const float s = axis.Evaluate(indexA, indexB, t);
                if (std::fabs(s - target) < tolerance)
                {
                    // Pulls the end time back to the crossing. The inner loop then calls Deepest
                    // again, as a different vertex pair may be deeper at this earlier time.
                    t2 = t;
                    break;
                }
                // Replaces the end on the same side as the sample, which keeps the target
                // bracketed.
                if (s > target)
                {
                    a1 = t;
                    s1 = s;
                }
                else
                {
                    a2 = t;
                    s2 = s;
                }
                if (rootIterations == 50)
                    break;
            }

            pushBack++;
            // Limits the push-backs on one axis; the outer loop then goes round again from the
            // current t1.
            if (pushBack == kMaxPushBacks)
                break;
        }

        iteration++;
        if (done)
            break;
        // Bounds the total work, reporting failure together with the last time reached.
        if (iteration == kMaxIterations)
        {
            result.state = k2Impact_Failed;
            result.t = t1;
            break;
        }
    }
}
