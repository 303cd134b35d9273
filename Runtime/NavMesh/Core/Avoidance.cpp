/*
 * Picks a velocity that steers an agent around moving circles and wall segments, and finds nearby
 * agents with a hashed grid. Obstacles are added first; sampleVelocities then calls prepare for
 * the per-obstacle data, scores a pattern of candidate velocities and repeats with a smaller
 * pattern around the best one. The grid needs init, then clearGrid with the cell size before a
 * round of inserts, then queries. Its buckets head linked lists of items, joined by 16-bit indices
 * into one array. All of this works in the xz plane.
 */
#include "Runtime/NavMesh/Core/Avoidance.h"
#include <cmath>
#include <cstring>
#include "Runtime/NavMesh/Core/NavMath.h"
#include "Runtime/NavMesh/Core/NavMeshTypes.h"

using namespace navmath;

void VelocitySampler::addCircleObstacle(const float* position, const float* velocity, const float* desiredVelocity, float radius, float weight)
{
    // Once the array is full further circles are silently dropped, so callers should add the most
    // important ones first.
    if (m_CircleCount >= kMaxCircles)
        return;
    Circle& c = m_Circles[m_CircleCount++];
    vcopy(c.position, position);
    vcopy(c.velocity, velocity);
    vcopy(c.desiredVelocity, desiredVelocity);
    c.radius = radius;
    c.weight = weight;
}

void VelocitySampler::addWallObstacle(const float* start, const float* end)
{
    if (m_SegmentCount >= kMaxSegments)
        return;
    Segment& s = m_Segments[m_SegmentCount++];
    vcopy(s.start, start);
    vcopy(s.end, end);
    // Depends on the agent's position, so it is decided later, in prepare.
    s.touching = 0;
}

// Must run after the obstacles are added and before scoreCandidate, which reads the directions,
// side normals and touching flags set here.
void VelocitySampler::prepare(const float* position, const float* desiredVelocity)
{
    for (int i = 0; i < m_CircleCount; ++i)
    {
        Circle& c = m_Circles[i];
        float dir[3];
        vsub(dir, c.position, position);
        dir[1] = 0;
        // Nearly coincident centres give no usable direction; pushing x to 1 avoids dividing by a
        // length near zero.
        if (dir[0] * dir[0] + dir[2] * dir[2] < 1e-5f)
            dir[0] = 1;
        float len = std::sqrt(dir[0] * dir[0] + dir[2] * dir[2]);
        vset(c.direction, dir[0] / len, 0, dir[2] / len);
        float dv[3];
        vsub(dv, c.desiredVelocity, desiredVelocity);
        // Chooses the perpendicular on the side the obstacle wants to move to relative to the
        // agent. For an obstacle towards +x with a relative wish of +z the value is negative and
        // the normal is +z, so scoring penalises going that way. Near-zero values take the first
        // branch, so two agents meeting head-on get opposite normals and swerve to opposite sides.
        if (dv[0] * c.direction[2] - dv[2] * c.direction[0] < 0.01f)
            vset(c.sideNormal, -c.direction[2], 0, c.direction[0]);
        else
            vset(c.sideNormal, c.direction[2], 0, -c.direction[0]);
    }
    for (int i = 0; i < m_SegmentCount; ++i)
    {
        Segment& s = m_Segments[i];
        float t;
        // The distance is squared, so a wall counts as touching within 0.01 units.
        s.touching = distPtSegSq2D(position, s.start, s.end, t) < 1e-4f ? 1 : 0;
    }
}

// Returns a penalty, lower being better. Needs prepare to have run and m_Params and the two
// inverses to be set.
float VelocitySampler::scoreCandidate(const float* v, const float* position, float radius, const float* velocity, const float* desiredVelocity)
{
    float side = 0;
    // Starting at the horizon means later collisions have no effect.
    float circleMin = m_Params.timeHorizon;
    for (int i = 0; i < m_CircleCount; ++i)
    {
        const Circle& c = m_Circles[i];
        float u[3], w[3];
        // Blends the two current velocities: weight 0 gives the agent's own, 1 the obstacle's. At
        // 0.5, velocities 1 and -1 give 0, so both agents share the avoidance.
        u[0] = velocity[0] + c.weight * (c.velocity[0] - velocity[0]);
        u[2] = velocity[2] + c.weight * (c.velocity[2] - velocity[2]);
        w[0] = v[0] - u[0];
        w[1] = 0;
        w[2] = v[2] - u[2];
        float along = w[0] * c.direction[0] + w[2] * c.direction[2];
        float across = w[0] * c.sideNormal[0] + w[2] * c.sideNormal[2];
        // Penalises motion that is both towards the obstacle and towards sideNormal. With along 1
        // and across 0.25 the term is min(1, 0.5) = 0.5; moving away at speed 1 or more gives 0.
        side += clampf(std::min(along * 0.5f + 0.5f, across * 2.0f), 0.0f, 1.0f);
        float ww = w[0] * w[0] + w[2] * w[2];
        // Without relative motion there is no time of impact, and ww is a divisor below.
        if (ww < 1e-4f)
            continue;
        float o[2] = {c.position[0] - position[0], c.position[2] - position[2]};
        float R = c.radius + radius;
        // Solves |o - w t| = R for t. With o = (5, 0), R = 1 and w = (2, 0), ww is 4, b 10, cc 24
        // and d 4, so t = (10 - 2) / 4 = 2. A negative d means the paths miss.
        float b = w[0] * o[0] + w[2] * o[1];
        float cc = o[0] * o[0] + o[1] * o[1] - R * R;
        float d = b * b - ww * cc;
        if (d < 0)
            continue;
        float sd = std::sqrt(d);
        float t = (b - sd) / ww;
        // Entry in the past and exit ahead means the circles overlap. Half the time since entry
        // favours leaving: with o = (0.5, 0) and R = 1, w = (1, 0) gives 0.25, while w = (-1, 0)
        // gives 0.75 and a milder penalty.
        if (t < 0 && (b + sd) / ww > 0)
            t = -t * 0.5f;
        if (t >= 0 && t < circleMin)
            circleMin = t;
    }
    // Averaging keeps the side term from growing with the number of neighbours.
    if (m_CircleCount > 0)
        side /= float(m_CircleCount);
    float segmentMin = m_Params.timeHorizon;
    for (int i = 0; i < m_SegmentCount; ++i)
    {
        const Segment& s = m_Segments[i];
        float sd[3];
        vsub(sd, s.end, s.start);
        if (s.touching)
        {
            // The order of the end points decides the open side. For a wall running along +x the
            // expression is -v.z, so velocities towards -z pass, while those towards +z, along the
            // wall or zero count as an immediate hit.
            if (sd[2] * v[0] - sd[0] * v[2] <= 0)
            {
                segmentMin = 0;
                break;
            }
            continue;
        }
        // Ray from the position along v against the segment.
        float denom = v[0] * sd[2] - v[2] * sd[0];
        // A velocity parallel to the wall, or close to zero, has no usable crossing.
        if (std::fabs(denom) < 1e-6f)
            continue;
        float rel[2] = {s.start[0] - position[0], s.start[2] - position[2]};
        // Because v is a velocity, t is a time. With rel = (2, -1), sd = (0, 2) and v = (1, 0),
        // denom is 2, t is 2 and sParam is 0.5, halfway along the wall.
        float t = (rel[0] * sd[2] - rel[1] * sd[0]) / denom;
        float sParam = (rel[0] * v[2] - rel[1] * v[0]) / denom;
        if (t >= 0 && sParam >= 0 && sParam <= 1 && t < segmentMin)
            segmentMin = t;
    }
    // Doubling makes walls less urgent than circles: a wall 1 away in time counts like a circle 2
    // away.
    float toi = std::min(2.0f * segmentMin, circleMin);
    float dvx = v[0] - desiredVelocity[0], dvz = v[2] - desiredVelocity[2];
    float cvx = v[0] - velocity[0], cvz = v[2] - velocity[2];
    // The added 0.1 bounds the impact term: 10 times its weight for an immediate hit, about 0.91
    // times at the horizon.
    return m_Params.desiredVelocityWeight * std::sqrt(dvx * dvx + dvz * dvz) * m_InvMaxSpeed +
           m_Params.currentVelocityWeight * std::sqrt(cvx * cvx + cvz * cvz) * m_InvMaxSpeed + m_Params.sideWeight * side +
           m_Params.timeOfImpactWeight / (toi * m_InvHorizon + 0.1f);
}

float VelocitySampler::candidatePenalty(const float* candidate, const float* position, float radius, float maxSpeed, const float* velocity,
                                        const float* desiredVelocity, const AvoidanceQualityParams& params)
{
    // Same preparation as in sampleVelocities, but without its early exits, so maxSpeed must be
    // above zero here.
    prepare(position, desiredVelocity);
    m_Params = params;
    m_InvHorizon = 1.0f / params.timeHorizon;
    m_InvMaxSpeed = 1.0f / maxSpeed;
    return scoreCandidate(candidate, position, radius, velocity, desiredVelocity);
}

int VelocitySampler::sampleVelocities(const float* position, float radius, float maxSpeed, const float* velocity, const float* desiredVelocity,
                                      float* newVelocity, const AvoidanceQualityParams& params)
{
    if (m_CircleCount == 0 && m_SegmentCount == 0)
    {
        vcopy(newVelocity, desiredVelocity);
        return 0;
    }
    // Also protects the division by maxSpeed below.
    if (maxSpeed < 1e-5f)
    {
        vset(newVelocity, 0, 0, 0);
        return 0;
    }
    prepare(position, desiredVelocity);
    m_Params = params;
    m_InvHorizon = 1.0f / params.timeHorizon;
    m_InvMaxSpeed = 1.0f / maxSpeed;
    // The caps of 32 and 4 match the size of pattern, which has room for the centre and 4 * 32
    // ring points.
    int divisions = params.divisions == 0 ? 1 : std::min<int>(params.divisions, 32);
    int rings = params.rings == 0 ? 1 : std::min<int>(params.rings, 4);
    float pattern[(1 + 4 * 32) * 2];
    int npat = 0;
    pattern[npat * 2] = 0;
    pattern[npat * 2 + 1] = 0;
    npat++;
    const float pi2 = 6.2831853f;
    float da = pi2 / float(divisions);
    // Turning the pattern towards the desired velocity puts a sample of the outer ring exactly in
    // that direction.
    float base = std::atan2(desiredVelocity[2], desiredVelocity[0]);
    for (int j = 0; j < rings; ++j)
    {
        float r = float(rings - j) / float(rings);
        // Odd rings are turned by half a step so their samples fall between those of the
        // neighbouring rings.
        float a = base + ((j & 1) ? da * 0.5f : 0.0f);
        for (int i = 0; i < divisions; ++i)
        {
            pattern[npat * 2] = r * std::cos(a);
            pattern[npat * 2 + 1] = r * std::sin(a);
            npat++;
            a += da;
        }
    }
    // With a bias of 0.4 and a maximum speed of 10, the first pattern has radius 6 around 0.4
    // times the desired velocity. At full desired speed its outer edge just reaches 10.
    float cr = maxSpeed * (1.0f - params.velocityBias);
    float center[3] = {desiredVelocity[0] * params.velocityBias, 0, desiredVelocity[2] * params.velocityBias};
    int scored = 0;
    const float limit = (maxSpeed + 0.001f) * (maxSpeed + 0.001f);
    for (int k = 0; k < params.depth; ++k)
    {
        float best = kNavFloatMax;
        float bestV[3] = {0, 0, 0};
        for (int i = 0; i < npat; ++i)
        {
            float cand[3] = {center[0] + pattern[i * 2] * cr, 0, center[2] + pattern[i * 2 + 1] * cr};
            // The small margin in limit keeps samples that rounding puts just over the maximum
            // speed.
            if (cand[0] * cand[0] + cand[2] * cand[2] > limit)
                continue;
            float penalty = scoreCandidate(cand, position, radius, velocity, desiredVelocity);
            scored++;
            // The strict comparison keeps the earlier candidate on a tie, and the centre is tried
            // first.
            if (penalty < best)
            {
                best = penalty;
                vcopy(bestV, cand);
            }
        }
        vcopy(center, bestV);
        // Each pass searches half the radius of the one before, so the fifth works at 1/16 of the
        // first.
        cr *= 0.5f;
    }
    vcopy(newVelocity, center);
    newVelocity[1] = 0;
    return scored;
}

NeighbourHashGrid::~NeighbourHashGrid()
{
    NavFree(m_Items);
    NavFree(m_Buckets);
}

bool NeighbourHashGrid::init(int capacity)
{
    // At most 65535 items means the highest index is 65534, leaving 0xFFFF free to end a chain.
    capacity = std::max(1, std::min(capacity, 65535));
    int buckets = 1;
    // GridHash masks with the bucket count minus one, so the count must be a power of two: a
    // capacity of 100 gives 128 buckets.
    while (buckets < capacity)
        buckets <<= 1;
    Item* items = static_cast<Item*>(NavAlloc(sizeof(Item) * size_t(capacity)));
    uint16_t* heads = static_cast<uint16_t*>(NavAlloc(sizeof(uint16_t) * size_t(buckets)));
    if (!items || !heads)
    {
        NavFree(items);
        NavFree(heads);
        return false;
    }
    // The old arrays are released only once both allocations have succeeded, so a failed init
    // leaves the grid as it was.
    NavFree(m_Items);
    NavFree(m_Buckets);
    m_Items = items;
    m_Buckets = heads;
    m_Capacity = capacity;
    m_BucketCount = buckets;
    m_InvCellWidth = m_InvCellHeight = 1.0f;
    clearGrid(1.0f, 1.0f);
    return true;
}

void NeighbourHashGrid::clearGrid(float cellWidth, float cellHeight)
{
    // Filling with 0xFF bytes sets every 16-bit head to 0xFFFF, the end marker.
    if (m_Buckets)
        std::memset(m_Buckets, 0xFF, sizeof(uint16_t) * size_t(m_BucketCount));
    m_ItemCount = 0;
    // Inverted bounds let the first insert set them, and make queries on an empty grid visit no
    // cells.
    m_Bounds[0] = m_Bounds[1] = 65535;
    m_Bounds[2] = m_Bounds[3] = -65535;
    m_InvCellWidth = 1.0f / cellWidth;
    m_InvCellHeight = 1.0f / cellHeight;
}

int16_t NeighbourHashGrid::cellIndex(float v, float inverseSize)
{
    float c = std::floor(v * inverseSize);
    // Written as a negation so that NaN also lands here instead of reaching the integer cast.
    if (!(c >= -32768.0f))
        return -32768;
    if (c > 32767.0f)
        return 32767;
    return int16_t(c);
}

static uint32_t GridHash(int x, int y, int bucketCount)
{
    // Different cells can share a bucket, so readers of a chain must compare the stored x and y.
    return (uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u) & uint32_t(bucketCount - 1);
}

// Stores one item per covered cell: a box spanning two columns in one row takes two. When the
// capacity runs out the remaining cells are skipped, so capacity must allow for boxes that span
// several cells.
void NeighbourHashGrid::insertGridItem(uint16_t id, float minX, float minZ, float maxX, float maxZ)
{
    if (m_Items == nullptr)
        return;
    int x0 = cellIndex(minX, m_InvCellWidth), y0 = cellIndex(minZ, m_InvCellHeight);
    int x1 = cellIndex(maxX, m_InvCellWidth), y1 = cellIndex(maxZ, m_InvCellHeight);
    m_Bounds[0] = std::min(m_Bounds[0], x0);
    m_Bounds[1] = std::min(m_Bounds[1], y0);
    m_Bounds[2] = std::max(m_Bounds[2], x1);
    m_Bounds[3] = std::max(m_Bounds[3], y1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            if (m_ItemCount >= m_Capacity)
                return;
            uint32_t h = GridHash(x, y, m_BucketCount);
            uint16_t idx = uint16_t(m_ItemCount++);
            m_Items[idx] = {id, m_Buckets[h], int16_t(x), int16_t(y)};
            m_Buckets[h] = idx;
        }
}

// Matches by cell, so the ids returned may lie outside the exact box and need the caller's own
// distance test.
int NeighbourHashGrid::gatherGridItems(float minX, float minZ, float maxX, float maxZ, uint16_t* ids, int maxIds, int scanFlags) const
{
    if (m_Items == nullptr || maxIds <= 0)
        return 0;
    int x0 = std::max<int>(cellIndex(minX, m_InvCellWidth), m_Bounds[0]);
    int y0 = std::max<int>(cellIndex(minZ, m_InvCellHeight), m_Bounds[1]);
    int x1 = std::min<int>(cellIndex(maxX, m_InvCellWidth), m_Bounds[2]);
    int y1 = std::min<int>(cellIndex(maxZ, m_InvCellHeight), m_Bounds[3]);
    int n = 0;
    // Within one cell an id appears once if it was inserted once, so the duplicate search is
    // skipped.
    if (x0 == x1 && y0 == y1)
    {
        for (uint16_t i = m_Buckets[GridHash(x0, y0, m_BucketCount)]; i != 0xFFFF; i = m_Items[i].next)
        {
            if (m_Items[i].x != x0 || m_Items[i].y != y0)
                continue;
            ids[n++] = m_Items[i].id;
            if (n >= maxIds)
                return n;
        }
        return n;
    }
    for (int yi = 0; yi <= y1 - y0; ++yi)
    {
        // Bit 2 reverses the rows and bit 1 the columns, which decides which ids are kept when
        // maxIds cuts the search short.
        int y = (scanFlags & 2) ? y1 - yi : y0 + yi;
        for (int xi = 0; xi <= x1 - x0; ++xi)
        {
            int x = (scanFlags & 1) ? x1 - xi : x0 + xi;
            for (uint16_t i = m_Buckets[GridHash(x, y, m_BucketCount)]; i != 0xFFFF; i = m_Items[i].next)
            {
                if (m_Items[i].x != x || m_Items[i].y != y)
                    continue;
                // An item covering several cells is met in each of them, so ids already collected
                // are skipped.
                bool seen = false;
                for (int k = 0; k < n && !seen; ++k)
                    seen = ids[k] == m_Items[i].id;
                if (seen)
                    continue;
                ids[n++] = m_Items[i].id;
                if (n >= maxIds)
                    return n;
            }
        }
    }
    return n;
}
