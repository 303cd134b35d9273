/*
 * Turns the alpha channel of a pixel block into closed, simplified outlines. OutlineTracer::Trace
 * marks solid pixels as bits, grows them, converts them to a mask of pixel corners and walks one
 * contour after another in m_Working, erasing each so that the search can move on. Each kept
 * contour goes through OutlinePath::Prepare, which straightens runs of steps into chords and
 * offsets the vertices. Simplify must come after it, as it starts from preparedPoints; it drops
 * cheap vertices and clips outer paths. The two winding directions of outer paths and holes make
 * the edge normals point away from the solid.
 */
#include "Runtime/Graphics/Sprites/SpriteOutline.h"
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace OutlineDetail
{
// Steps around a grid point, in the order the contour search turns through them:
// (-1, 0), (-1, -1), (0, -1), (1, -1), (1, 0), (1, 1), (0, 1), (-1, 1). Packed four bits a step,
// each component + 1, so that a step is read with a shift.
constexpr uint32_t kStepX = 0x01222100u;
constexpr uint32_t kStepY = 0x22210001u;

// Direction 3 reads 2 from kStepX and 0 from kStepY, giving the step (1, -1). The direction must
// be 0 to 7, or the shift runs past the 32 bits.
int StepX(int direction)
{
    return int((kStepX >> (4 * direction)) & 15u) - 1;
}

int StepY(int direction)
{
    return int((kStepY >> (4 * direction)) & 15u) - 1;
}

int Sign(float v)
{
    return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0);
}

// The code of A seen from B: one past the table entry that steps from B towards A.
int CodeSeenFrom(float ax, float ay, float bx, float by)
{
    // Indexed by the signs of the step (x + 1) + 3 (y + 1); equal points give 0.
    static const int kCodes[9] = {2, 3, 4, 1, 0, 5, 8, 7, 6};
    // The mask turns code 8 into 0, so (-1, 1) shares 0 with equal points; callers have to sort
    // out equal points first. A to the left of B has signs (-1, 0), index 3 and code 1.
    return kCodes[(Sign(ax - bx) + 1) + 3 * (Sign(ay - by) + 1)] & 7;
}

// At least three bits set (the seen set of the run split), without a population count.
bool ThreeOrMoreBits(unsigned v)
{
    // Each line clears the lowest set bit, so anything left after two is a third bit: 1011 becomes
    // 1010, then 1000.
    v &= v - 1;
    v &= v - 1;
    return v != 0;
}

bool AlmostEqualUlps(float a, float b, int maxUlps)
{
    if (a == b)
        return true;
    // The bits of a float, read as an integer, rise with its magnitude. Negative values are
    // mirrored so that the integers run in numeric order through zero, with -0 and +0 both at 0.
    // Near 1 ten steps are about a millionth; near 0 they are almost nothing.
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    if (ia < 0)
        ia = int32_t(0x80000000u) - ia;
    if (ib < 0)
        ib = int32_t(0x80000000u) - ib;
    // The difference is taken in 64 bits, as two floats of opposite sign can lie further apart
    // than an int32 holds.
    return std::abs(int64_t(ia) - int64_t(ib)) <= maxUlps;
}

float Cross(float ax, float ay, float bx, float by)
{
    return ax * by - ay * bx;
}

int Wrap(int index, int count)
{
    // Indices are almost always at most one lap out: no division for those.
    if (index >= 0 && index < count)
        return index;
    if (index < 0 && index >= -count)
        return index + count;
    if (index >= count && index < 2 * count)
        return index - count;
    // The remainder takes the sign of the index, so a negative one is lifted: -7 in a ring of 5
    // gives -2, then 3. The count must not be 0.
    const int m = index % count;
    return m < 0 ? m + count : m;
}

// The sum of the edge normals, made unit length; zero when they cancel.
inline void SetNormalOrZero(OutlinePoint& c, float nx, float ny)
{
    const float len = std::sqrt(nx * nx + ny * ny);
    if (len > 0.00001f)
    {
        c.normalX = nx / len;
        c.normalY = ny / len;
    }
    else
        c.normalX = c.normalY = 0.0f;
}

// A vertex normal from the unit normals of the edges either side (an edge of no length adds
// nothing).
inline void NormalFromEdges(OutlinePoint& c, size_t before, size_t after, const std::vector<float>& edgeX, const std::vector<float>& edgeY,
                            const std::vector<uint8_t>& edgeValid)
{
    // Unit normals are added, so the result halves the angle between the edges whatever their
    // lengths: (1, 0) and (0, 1) give about (0.707, 0.707).
    float nx = 0.0f, ny = 0.0f;
    if (edgeValid[before])
    {
        nx += edgeX[before];
        ny += edgeY[before];
    }
    if (edgeValid[after])
    {
        nx += edgeX[after];
        ny += edgeY[after];
    }
    SetNormalOrZero(c, nx, ny);
}

// Every vertex's normal of a closed path of at least 3 points, as NormalFrom gives it, with each
// edge's unit normal worked out once.
void ComputeAllNormals(std::vector<OutlinePoint>& points, std::vector<float>& edgeX, std::vector<float>& edgeY, std::vector<uint8_t>& edgeValid)
{
    const int m = int(points.size());
    edgeX.resize(size_t(m));
    edgeY.resize(size_t(m));
    edgeValid.resize(size_t(m));
    // Edge k runs from point k to the next, so vertex i lies between edges i - 1 and i. The normal
    // (ey, -ex) points to the outside of a path with positive area: the edge (1, 0) along the
    // bottom of a square gives (0, -1).
    for (int k = 0; k < m; ++k)
    {
        const OutlinePoint& a = points[size_t(k)];
        const OutlinePoint& b = points[size_t(k + 1 == m ? 0 : k + 1)];
        const float ex = b.x - a.x, ey = b.y - a.y;
        const float length = std::sqrt(ex * ex + ey * ey);
        edgeValid[size_t(k)] = length > 0.00001f;
        edgeX[size_t(k)] = edgeValid[size_t(k)] ? ey / length : 0.0f;
        edgeY[size_t(k)] = edgeValid[size_t(k)] ? -ex / length : 0.0f;
    }
    for (int i = 0; i < m; ++i)
        NormalFromEdges(points[size_t(i)], size_t(i == 0 ? m - 1 : i - 1), size_t(i), edgeX, edgeY, edgeValid);
}
} // namespace OutlineDetail

// ---- CornerMask --------------------------------------------------------------------------------

void CornerMask::Resize(int width, int height)
{
    m_Width = std::max(width, 0);
    m_Height = std::max(height, 0);
    // Width is rounded up to whole 64-bit words, so 65 bits take 2 words a row. The assignment
    // clears the mask as well, which Trace uses to empty one.
    m_WordsPerRow = (size_t(m_Width) + 63) / 64;
    m_Words.assign(m_WordsPerRow * size_t(m_Height), 0);
}

void CornerMask::Set(int x, int y)
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return;
    m_Words[size_t(y) * m_WordsPerRow + size_t(x >> 6)] |= uint64_t(1) << (x & 63);
}

void CornerMask::Clear(int x, int y)
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return;
    m_Words[size_t(y) * m_WordsPerRow + size_t(x >> 6)] &= ~(uint64_t(1) << (x & 63));
}

void CornerMask::Toggle(int x, int y)
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return;
    m_Words[size_t(y) * m_WordsPerRow + size_t(x >> 6)] ^= uint64_t(1) << (x & 63);
}

// Flips the bits from lo up to but not including hi, a word at a time. From 60 to 70 it flips four
// bits of word 0, then six of word 1.
void CornerMask::ToggleRange(int y, int lo, int hi)
{
    if (y < 0 || y >= m_Height)
        return;
    lo = std::max(lo, 0);
    hi = std::min(hi, m_Width);
    uint64_t* row = Row(y);
    while (lo < hi)
    {
        const int word = lo >> 6, bit = lo & 63;
        const int count = std::min(64 - bit, hi - lo);
        // A shift by 64 is undefined, so a full word gets its mask separately.
        const uint64_t mask = (count == 64 ? ~uint64_t(0) : ((uint64_t(1) << count) - 1)) << bit;
        row[word] ^= mask;
        lo += count;
    }
}

// Looks in row order from the given position on, itself included. The start column counts in the
// first row alone; later rows begin at 0. The outputs are left untouched when nothing is found.
bool CornerMask::FindFirstSet(int fromX, int fromY, int& outX, int& outY) const
{
    for (int y = std::max(fromY, 0); y < m_Height; ++y)
    {
        const uint64_t* row = Row(y);
        const int startX = y == fromY ? std::max(fromX, 0) : 0;
        for (size_t w = size_t(startX >> 6); w < m_WordsPerRow; ++w)
        {
            uint64_t word = row[w];
            // Bits before the start column in its word are masked off, or an earlier bit would be
            // found again.
            if (w == size_t(startX >> 6))
                word &= ~uint64_t(0) << (startX & 63);
            if (word == 0)
                continue;
            outX = int(w * 64) + std::countr_zero(word);
            outY = y;
            return true;
        }
    }
    return false;
}

uint64_t CornerMask::CountSet() const
{
    uint64_t count = 0;
    for (uint64_t word : m_Words)
        count += uint64_t(std::popcount(word));
    return count;
}

// ---- OutlinePath: preparation ------------------------------------------------------------------

OutlinePoint& OutlinePath::At(int index)
{
    return points[size_t(OutlineDetail::Wrap(index, int(points.size())))];
}

const OutlinePoint& OutlinePath::At(int index) const
{
    return points[size_t(OutlineDetail::Wrap(index, int(points.size())))];
}

namespace OutlineDetail
{
// The largest distance measure |dy (x - xs) + dx (y - ys)| over the points s..e (wrapping, end
// included) and the first index that reaches it (s when none is above -1).
int FarthestFromChord(const float* xs, const float* ys, int n, int s, int e, float dx, float dy, float& outBest)
{
    const float sx = xs[s], sy = ys[s];
    // When the span passes the end of the path it is read as two stretches: with 10 points, 8 to 3
    // is 8..9 and 0..3.
    int ranges[2][2] = {{s, e + 1}, {0, 0}};
    if (e < s)
    {
        ranges[0][1] = n;
        ranges[1][1] = e + 1;
    }
    // Positions count along the chord from s, so the first point in path order wins ties.
    float best = -1.0f;
    int bestPosition = -1;
    int position = 0;
    for (const auto& range : ranges)
    {
        int k = range[0];
#if defined(__SSE2__)
        if (range[1] - k >= 16)
        {
            // Each lane keeps its largest value and the first position it was reached at.
            const __m128 vdx = _mm_set1_ps(dx), vdy = _mm_set1_ps(dy), vsx = _mm_set1_ps(sx), vsy = _mm_set1_ps(sy);
            const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
            __m128 largest = _mm_set1_ps(-1.0f);
            __m128i at = _mm_set1_epi32(-1);
            __m128i positions = _mm_add_epi32(_mm_set1_epi32(position), _mm_set_epi32(3, 2, 1, 0));
            const __m128i four = _mm_set1_epi32(4);
            for (; k + 4 <= range[1]; k += 4)
            {
                const __m128 d = _mm_and_ps(
                    _mm_add_ps(_mm_mul_ps(vdy, _mm_sub_ps(_mm_loadu_ps(xs + k), vsx)), _mm_mul_ps(vdx, _mm_sub_ps(_mm_loadu_ps(ys + k), vsy))), magnitude);
                const __m128i larger = _mm_castps_si128(_mm_cmpgt_ps(d, largest)); // never for a value that is not a number
                // The order of operands matters: with a value that is not a number _mm_max_ps
                // returns the second, which keeps the running maximum.
                largest = _mm_max_ps(d, largest);
                at = _mm_or_si128(_mm_and_si128(larger, positions), _mm_andnot_si128(larger, at));
                positions = _mm_add_epi32(positions, four);
                position += 4;
            }
            float lanes[4];
            int lanePositions[4];
            _mm_storeu_ps(lanes, largest);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lanePositions), at);
            // Ties between lanes go to the lower position, in line with the strict comparison in
            // the plain loop below, which keeps the first of equals. Lanes that found nothing have
            // position -1 and lose.
            for (int l = 0; l < 4; ++l)
                if (lanes[l] > best || (lanes[l] == best && lanePositions[l] >= 0 && lanePositions[l] < bestPosition))
                {
                    best = lanes[l];
                    bestPosition = lanePositions[l];
                }
        }
#endif
        for (; k < range[1]; ++k, ++position)
        {
            const float d = std::fabs(dy * (xs[k] - sx) + dx * (ys[k] - sy));
            if (d > best)
            {
                best = d;
                bestPosition = position;
            }
        }
    }
    outBest = best;
    if (bestPosition < 0)
        return s;
    // Back from a position along the chord to an index: start 8 and position 5 of 10 points give
    // 13, then 3.
    const int m = s + bestPosition;
    return m >= n ? m - n : m;
}
} // namespace OutlineDetail

void OutlinePath::SplitChord(int start, int end, const float* xs, const float* ys, int n, std::vector<int>& ends, std::vector<int>& kept) const
{
    // Depth-first without recursion: the stack holds the ends still to reach from `start`.
    ends.assign(1, end);
    // Appends the indices of the chord ends to kept, without the start itself, which the
    // neighbouring run appends as its own end.
    int s = start;
    while (!ends.empty())
    {
        const int e = ends.back();
        // Nothing lies between s and its neighbour, so that end is kept without measuring.
        if (e == s || e == (s + 1) % n)
        {
            kept.push_back(e);
            ends.pop_back();
            s = e;
            continue;
        }
        // dy is negated, so the sum in FarthestFromChord is the cross product: distance times
        // chord length.
        const float dx = xs[e] - xs[s], dy = ys[s] - ys[e];
        float best = -1.0f;
        const int m = OutlineDetail::FarthestFromChord(xs, ys, n, s, e, dx, dy, best);
        // Splits where the path strays more than half a pixel from the chord along the chord's
        // shorter axis. For a chord from (0, 0) to (10, 4) the limit is 5: a farthest point (4, 2)
        // gives 4 and the chord stands, while (5, 3) gives 10 and becomes an end. m must lie
        // strictly between, or the same end would be pushed for ever.
        if (double(best) > 0.5 * double(std::max(std::fabs(dx), std::fabs(dy))) && m != s && m != e)
        {
            ends.push_back(m);
            continue;
        }
        kept.push_back(e);
        ends.pop_back();
        s = e;
    }
}

void OutlinePath::Prepare(const std::vector<OutlinePoint>& traced, int pathSign, float pathArea, int width, int height, float offsetDistance)
{
    const size_t n = traced.size();
    if (n >= 3)
    {
        std::vector<float> xs(n), ys(n);
        for (size_t i = 0; i < n; ++i)
        {
            xs[i] = traced[i].x;
            ys[i] = traced[i].y;
        }
        Prepare(xs.data(), ys.data(), int(n), pathSign, pathArea, width, height, offsetDistance);
        return;
    }
    points = traced;
    imageWidth = width;
    imageHeight = height;
    sign = pathSign;
    area = pathArea;
    FinishPreparation();
}

// Cuts the contour where its direction changes, straightens each run with SplitChord, then moves
// the kept vertices along their normals. Fewer than three points have no area to work on and are
// copied as given.
void OutlinePath::Prepare(const float* xs, const float* ys, int n, int pathSign, float pathArea, int width, int height, float offsetDistance)
{
    imageWidth = width;
    imageHeight = height;
    sign = pathSign;
    area = pathArea;
    points.clear();
    if (n < 3)
    {
        for (int i = 0; i < n; ++i)
        {
            OutlinePoint p;
            p.x = xs[i];
            p.y = ys[i];
            points.push_back(p);
        }
        FinishPreparation();
        return;
    }
    // Split into runs of steps that keep within one turn of a direction and use at most two codes.
    std::vector<int> splits(1, 0);
    int runCode = -1;
    unsigned seen = 0;
    for (int i = 0; i < n; ++i)
    {
        const int j = i + 1 == n ? 0 : i + 1;
        // A step of no length would read as code 0, which is a real direction too, and could break
        // a run.
        if (xs[i] == xs[j] && ys[i] == ys[j])
            continue;
        const int c = OutlineDetail::CodeSeenFrom(xs[i], ys[i], xs[j], ys[j]);
        seen |= 1u << c;
        // A run holds its first code, the codes one turn either side modulo 8, and two distinct
        // codes at most. Codes 5, 6, 5 stay together, but a following 4 is a third code and ends
        // the run at point i.
        if (runCode < 0)
            runCode = c;
        else if ((c != runCode && c != ((runCode + 7) & 7) && c != ((runCode + 1) & 7)) || OutlineDetail::ThreeOrMoreBits(seen))
        {
            splits.push_back(i);
            seen = 0;
            runCode = -1;
        }
    }
    std::vector<int> kept, ends;
    // The last run ends at splits[0], index 0, which closes the ring.
    for (size_t i = 0; i < splits.size(); ++i)
        SplitChord(splits[i], splits[(i + 1) % splits.size()], xs, ys, n, ends, kept);
    points.reserve(kept.size());
    for (int index : kept)
    {
        OutlinePoint p;
        p.x = xs[index];
        p.y = ys[index];
        points.push_back(p);
    }
    if (points.size() >= 3)
    {
        std::vector<float> edgeX, edgeY;
        std::vector<uint8_t> edgeValid;
        OutlineDetail::ComputeAllNormals(points, edgeX, edgeY, edgeValid);
    }
    // Normals are complete before any vertex moves, so no offset depends on a neighbour's. A
    // positive distance moves vertices away from the solid, on holes too, given the winding
    // FindNextPath sets.
    for (OutlinePoint& p : points)
    {
        p.x += offsetDistance * p.normalX;
        p.y += offsetDistance * p.normalY;
    }
    FinishPreparation();
}

void OutlinePath::FinishPreparation()
{
    if (!points.empty())
    {
        float minX = points[0].x, minY = points[0].y, maxX = points[0].x, maxY = points[0].y;
        for (const OutlinePoint& p : points)
        {
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
        const float w = float(imageWidth), h = float(imageHeight);
        // The clip box is the outline's own box cut to the image: a vertex pushed to x = -2 gives
        // a left side of 0. ClipToBounds later brings outer paths back to it.
        bounds[0] = std::clamp(minX, 0.0f, w);
        bounds[1] = std::clamp(minY, 0.0f, h);
        bounds[2] = std::clamp(maxX, 0.0f, w);
        bounds[3] = std::clamp(maxY, 0.0f, h);
    }
    // Simplify starts from this copy, so it can be run again with another detail without tracing
    // anew.
    preparedPoints = points;
}

namespace OutlineDetail
{
// The per-vertex formulas, shared by the index-based steps and the decimation below so both give
// the same bits.
void NormalFrom(const OutlinePoint& p, OutlinePoint& c, const OutlinePoint& q)
{
    const float eax = c.x - p.x, eay = c.y - p.y, ebx = q.x - c.x, eby = q.y - c.y;
    const float la = std::sqrt(eax * eax + eay * eay), lb = std::sqrt(ebx * ebx + eby * eby);
    float nx = 0.0f, ny = 0.0f;
    if (la > 0.00001f)
    {
        nx += eay / la;
        ny += -eax / la;
    }
    if (lb > 0.00001f)
    {
        nx += eby / lb;
        ny += -ebx / lb;
    }
    SetNormalOrZero(c, nx, ny);
}

void ConvexityFrom(const OutlinePoint& p, OutlinePoint& c, const OutlinePoint& q)
{
    // d is twice the signed area of p, c, q. On a path with positive area, corner (4, 0) between
    // (0, 0) and (4, 4) gives -16 and so -1: it sticks out. A value of 1 marks a corner that cuts
    // in, which can be dropped without uncovering solid.
    const float d = (c.y - p.y) * (q.x - p.x) - (c.x - p.x) * (q.y - p.y);
    // Points in line have no side; the tie goes by the direction from p to q: rising y, or level
    // towards smaller x, counts as 1.
    if (d > 0.0f)
        c.convexity = 1;
    else if (d < 0.0f)
        c.convexity = -1;
    else
        c.convexity = ((p.y == q.y && q.x < p.x) || (p.y != q.y && p.y < q.y)) ? 1 : -1;
}

void RemovalCostFrom(const OutlinePoint& p, OutlinePoint& c, const OutlinePoint& q)
{
    const float d = (c.y - p.y) * (q.x - p.x) - (c.x - p.x) * (q.y - p.y);
    // The cost is twice the area gained by cutting straight from p to q. The test for zero turns a
    // negative zero into a plain one.
    if (d >= 0.0f)
    {
        c.cost = d == 0.0f ? 0.0f : d;
        c.collapseDistance = 0.0f;
    }
    else
        c.cost = -1.0f;
}

void CollapseCostFrom(const OutlinePoint& before, const OutlinePoint& p, OutlinePoint& c, const OutlinePoint& q, const OutlinePoint& after)
{
    // A corner that sticks out cannot just be dropped, as the line from p to q would cut into the
    // solid. Instead p and q move along their normals by the same s until the line between them
    // passes through c. Normals at right angles or wider apart, or parallel within ten float
    // steps, are refused.
    const float dot = p.normalX * q.normalX + p.normalY * q.normalY;
    auto refuse = [&c] {
        c.cost = -1.0f;
        c.collapseDistance = 0.0f;
    };
    if (dot < 0.0f || AlmostEqualUlps(dot, 0.0f, 10) || AlmostEqualUlps(dot, 1.0f, 10))
        return refuse();
    // s solves e s^2 - f s + g = 0. For p (0, 0), c (2, -1), q (4, 0) with normals (-0.6, -0.8)
    // and (0.6, -0.8), e is -0.96, f is 2 and g is 4; the roots are about -3.33 and 1.25, and 1.25
    // puts both points at y = -1, level with c.
    const float e = p.normalY * q.normalX - q.normalY * p.normalX;
    const float f = p.normalY * (p.x - q.x) - p.normalX * (p.y - q.y) + (q.normalX - p.normalX) * (c.y - p.y) - (q.normalY - p.normalY) * (c.x - p.x);
    const float g = (p.x - q.x) * (c.y - p.y) - (p.y - q.y) * (c.x - p.x);
    float s = 0.0f;
    // With e near zero the equation is linear, and dividing by e would blow up.
    if (std::fabs(e) < 0.00001f)
    {
        if (std::fabs(f) <= 0.00001f)
            return refuse();
        s = g / f;
    }
    else
    {
        const float disc = f * f - 4.0f * e * g;
        if (disc < 0.0f)
            return refuse();
        const float root = std::sqrt(disc);
        const float r1 = (f + root) * 0.5f / e, r2 = (f - root) * 0.5f / e;
        // The nearer of two positive solutions moves the points least; otherwise the larger root
        // is the one that may still be usable.
        s = (r1 > 0.0f && r2 > 0.0f) ? std::min(r1, r2) : std::max(r1, r2);
    }
    if (!(s > 0.0f || AlmostEqualUlps(s, 0.0f, 10)))
        return refuse();
    const float ppx = p.x + s * p.normalX, ppy = p.y + s * p.normalY;
    const float qpx = q.x + s * q.normalX, qpy = q.y + s * q.normalY;
    // Sums twice the signed areas of the four triangles the move adds: two between the new line
    // and the old edges at c, and one at each outer neighbour.
    c.cost = Cross(qpx - c.x, qpy - c.y, q.x - c.x, q.y - c.y) + Cross(c.x - ppx, c.y - ppy, p.x - ppx, p.y - ppy) +
             Cross(ppx - before.x, ppy - before.y, p.x - before.x, p.y - before.y) + Cross(after.x - qpx, after.y - qpy, q.x - qpx, q.y - qpy);
    c.collapseDistance = s;
}

// The close test of segment a-b against edge 0-1, once their boxes meet.
bool SegmentCrossesEdge(float ax, float ay, float bx, float by, float x0, float y0, float x1, float y1)
{
    // A new segment starts at a vertex of the outline, so it touches the edges there; a shared end
    // point must not count, or each step would be refused.
    if ((x0 == ax && y0 == ay) || (x0 == bx && y0 == by) || (x1 == ax && y1 == ay) || (x1 == bx && y1 == by))
        return false;
    // Parallel segments have no single meeting point and count as not crossing; elsewhere,
    // touching at t or u of 0 or 1 counts as crossing.
    const double den = double(bx - ax) * double(y1 - y0) - double(by - ay) * double(x1 - x0);
    if (std::fabs(den) < 0.00001)
        return false;
    const double t = (double(ay - y0) * double(x1 - x0) - double(ax - x0) * double(y1 - y0)) / den;
    const double u = (double(bx - ax) * double(ay - y0) - double(by - ay) * double(ax - x0)) / den;
    return t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0;
}

float StepKey(const OutlinePoint& p)
{
    // Refused vertices get an infinite key so the search passes over them. The inherited part
    // makes vertices next to earlier steps dearer, which spreads the loss over the outline.
    return p.cost >= 0.0f ? p.cost + p.inheritedCost : INFINITY;
}

// Decimation on stable slots: a vertex keeps its slot while others are removed, the ring order is
// kept in next/prev links, and slot order is index order (removal never reorders), so the first
// slot among equal keys is the first index. Edges are found through boxes of 16 consecutive
// slots: consecutive edges lie together, so a crossing test looks closely only at the few blocks
// near the segment.
class Decimator
{
public:
    static const int kBlock = 16;

    // Links and arrays come first, as SetEdge reads m_Next and marks blocks. Arrays are padded to
    // whole blocks, and block boxes to groups of four, for the four-wide loads: 20 points take 32
    // slots, 2 blocks and one group of 4. Padding boxes run from infinity to minus infinity, so
    // nothing meets them.
    explicit Decimator(std::vector<OutlinePoint>& points) : m_Points(points)
    {
        const int n = int(points.size());
        m_Count = n;
        m_Next.resize(size_t(n));
        m_Prev.resize(size_t(n));
        for (int i = 0; i < n; ++i)
        {
            m_Next[size_t(i)] = i + 1 == n ? 0 : i + 1;
            m_Prev[size_t(i)] = i == 0 ? n - 1 : i - 1;
        }
        const int padded = (n + kBlock - 1) / kBlock * kBlock;
        m_Key.assign(size_t(padded), INFINITY);
        m_KeyBlockMin.assign(size_t(padded / kBlock), INFINITY);
        m_KeyBlockDirty.assign(size_t(padded / kBlock), 0);
        m_MinX.assign(size_t(padded), INFINITY);
        m_MaxX.assign(size_t(padded), -INFINITY);
        m_MinY.assign(size_t(padded), INFINITY);
        m_MaxY.assign(size_t(padded), -INFINITY);
        // Block boxes in groups of four; the padding blocks stay empty.
        const int blocks = padded / kBlock;
        const size_t groups = size_t(blocks + 3) / 4 * 4;
        m_BlockMinX.assign(groups, INFINITY);
        m_BlockMaxX.assign(groups, -INFINITY);
        m_BlockMinY.assign(groups, INFINITY);
        m_BlockMaxY.assign(groups, -INFINITY);
        m_BlockDirty.assign(size_t(blocks), 0);
        m_EdgeX.resize(size_t(n));
        m_EdgeY.resize(size_t(n));
        m_EdgeValid.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            SetEdge(i);
    }

    // Costs need the neighbours' normals, so normals and convexities are set first and costs
    // second, over the whole ring once and then over m_Work after each step.
    void Run(int target)
    {
        const int n = int(m_Points.size());
        // Every vertex's normal first, then convexities.
        for (int i = 0; i < n; ++i)
            NormalAt(i);
        for (int i = 0; i < n; ++i)
            ConvexityFrom(m_Points[size_t(m_Prev[size_t(i)])], m_Points[size_t(i)], m_Points[size_t(m_Next[size_t(i)])]);
        for (int i = 0; i < n; ++i)
            EvaluateCost(i);
        for (;;)
        {
            // The count is taken before the step, so one more step still runs from the target
            // itself: a target of 10 ends at 9 unless no step is left.
            const int before = m_Count;
            if (!ApplyCheapestStep())
                break;
            if (before <= target)
                break;
            int last = -1;
            for (int i : m_Work)
            {
                if (i == last)
                    continue;
                last = i;
                OutlinePoint& c = m_Points[size_t(i)];
                NormalAt(i);
                ConvexityFrom(m_Points[size_t(m_Prev[size_t(i)])], c, m_Points[size_t(m_Next[size_t(i)])]);
            }
            last = -1;
            for (int i : m_Work)
            {
                if (i == last)
                    continue;
                last = i;
                EvaluateCost(i);
            }
        }
        // The surviving vertices in ring order from the first slot still alive.
        size_t kept = 0;
        for (int i = 0; i < n; ++i)
            if (m_Alive(i))
                m_Points[kept++] = m_Points[size_t(i)];
        m_Points.resize(kept);
    }

private:
    // Remove sets both links to -1, which marks the slot as gone.
    bool m_Alive(int i) const { return m_Next[size_t(i)] >= 0; }

    void EvaluateCost(int i)
    {
        OutlinePoint& c = m_Points[size_t(i)];
        const int p = m_Prev[size_t(i)], q = m_Next[size_t(i)];
        if (c.convexity == -1)
            CollapseCostFrom(m_Points[size_t(m_Prev[size_t(p)])], m_Points[size_t(p)], c, m_Points[size_t(q)], m_Points[size_t(m_Next[size_t(q)])]);
        else
            RemovalCostFrom(m_Points[size_t(p)], c, m_Points[size_t(q)]);
        SetKey(i, StepKey(c));
    }

    // The vertex normal as NormalFrom gives it, from the unit normals of the edges either side.
    void NormalAt(int i)
    {
        NormalFromEdges(m_Points[size_t(i)], size_t(m_Prev[size_t(i)]), size_t(i), m_EdgeX, m_EdgeY, m_EdgeValid);
    }

    // The edge from slot i to the next: its box and its unit normal (kept for NormalAt).
    void SetEdge(int i)
    {
        // Must run again for a slot when either end moves or its next link changes, or Crosses and
        // NormalAt work with the old edge.
        const OutlinePoint& a = m_Points[size_t(i)];
        const OutlinePoint& b = m_Points[size_t(m_Next[size_t(i)])];
        const float ex = b.x - a.x, ey = b.y - a.y;
        const float length = std::sqrt(ex * ex + ey * ey);
        m_EdgeValid[size_t(i)] = length > 0.00001f;
        m_EdgeX[size_t(i)] = m_EdgeValid[size_t(i)] ? ey / length : 0.0f;
        m_EdgeY[size_t(i)] = m_EdgeValid[size_t(i)] ? -ex / length : 0.0f;
        m_MinX[size_t(i)] = std::min(a.x, b.x);
        m_MaxX[size_t(i)] = std::max(a.x, b.x);
        m_MinY[size_t(i)] = std::min(a.y, b.y);
        m_MaxY[size_t(i)] = std::max(a.y, b.y);
        MarkBlock(i / kBlock);
    }

    void DropEdge(int i)
    {
        // An empty box meets nothing. Crosses relies on that, as it indexes with m_Next, which is
        // -1 for a removed slot.
        m_MinX[size_t(i)] = m_MinY[size_t(i)] = INFINITY;
        m_MaxX[size_t(i)] = m_MaxY[size_t(i)] = -INFINITY;
        MarkBlock(i / kBlock);
    }

    void MarkBlock(int b)
    {
        // The flag keeps a block from being listed twice; the boxes are rebuilt in Crosses, so
        // several edits to a block cost one refresh.
        if (m_BlockDirty[size_t(b)])
            return;
        m_BlockDirty[size_t(b)] = 1;
        m_DirtyBlocks.push_back(b);
    }

    void RefreshBlock(int b)
    {
        const size_t first = size_t(b) * kBlock;
        float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
        size_t k = first;
#if defined(__SSE2__)
        __m128 loX = _mm_set1_ps(INFINITY), hiX = _mm_set1_ps(-INFINITY), loY = loX, hiY = hiX;
        for (; k < first + kBlock; k += 4)
        {
            loX = _mm_min_ps(loX, _mm_loadu_ps(m_MinX.data() + k));
            hiX = _mm_max_ps(hiX, _mm_loadu_ps(m_MaxX.data() + k));
            loY = _mm_min_ps(loY, _mm_loadu_ps(m_MinY.data() + k));
            hiY = _mm_max_ps(hiY, _mm_loadu_ps(m_MaxY.data() + k));
        }
        float lanes[4][4];
        _mm_storeu_ps(lanes[0], loX);
        _mm_storeu_ps(lanes[1], hiX);
        _mm_storeu_ps(lanes[2], loY);
        _mm_storeu_ps(lanes[3], hiY);
        for (int l = 0; l < 4; ++l)
        {
            minX = std::min(minX, lanes[0][l]);
            maxX = std::max(maxX, lanes[1][l]);
            minY = std::min(minY, lanes[2][l]);
            maxY = std::max(maxY, lanes[3][l]);
        }
#endif
        for (; k < first + kBlock; ++k)
        {
            minX = std::min(minX, m_MinX[k]);
            maxX = std::max(maxX, m_MaxX[k]);
            minY = std::min(minY, m_MinY[k]);
            maxY = std::max(maxY, m_MaxY[k]);
        }
        m_BlockMinX[size_t(b)] = minX;
        m_BlockMaxX[size_t(b)] = maxX;
        m_BlockMinY[size_t(b)] = minY;
        m_BlockMaxY[size_t(b)] = maxY;
        m_BlockDirty[size_t(b)] = 0;
    }

    // Bit l set when box first + l (of four) meets the segment's box.
    static unsigned Meets4(const float* minXs, const float* maxXs, const float* minYs, const float* maxYs, size_t first, float minX, float maxX,
                           float minY, float maxY)
    {
#if defined(__SSE2__)
        // The comparisons include equality, so boxes that just touch meet and SegmentCrossesEdge
        // decides.
        const __m128 meet = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(_mm_loadu_ps(maxXs + first), _mm_set1_ps(minX)),
                                                  _mm_cmple_ps(_mm_loadu_ps(minXs + first), _mm_set1_ps(maxX))),
                                       _mm_and_ps(_mm_cmpge_ps(_mm_loadu_ps(maxYs + first), _mm_set1_ps(minY)),
                                                  _mm_cmple_ps(_mm_loadu_ps(minYs + first), _mm_set1_ps(maxY))));
        return unsigned(_mm_movemask_ps(meet));
#else
        unsigned bits = 0;
        for (size_t l = 0; l < 4; ++l)
            if (!(maxXs[first + l] < minX || minXs[first + l] > maxX || maxYs[first + l] < minY || minYs[first + l] > maxY))
                bits |= 1u << l;
        return bits;
#endif
    }

    // Whether any of the segments (a x, a y, b x, b y each) crosses the outline: one pass over the
    // blocks and edges that meet the box around all of them.
    bool Crosses(const float (*segments)[4], int count)
    {
        // Block boxes must be current before the search, or a moved edge could be missed.
        for (int b : m_DirtyBlocks)
            RefreshBlock(b);
        m_DirtyBlocks.clear();
        // Edges whose box misses a segment's box cannot cross it (end points included).
        float boxes[3][4];
        float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
        for (int j = 0; j < count; ++j)
        {
            const float* seg = segments[j];
            boxes[j][0] = std::min(seg[0], seg[2]);
            boxes[j][1] = std::max(seg[0], seg[2]);
            boxes[j][2] = std::min(seg[1], seg[3]);
            boxes[j][3] = std::max(seg[1], seg[3]);
            minX = std::min(minX, boxes[j][0]);
            maxX = std::max(maxX, boxes[j][1]);
            minY = std::min(minY, boxes[j][2]);
            maxY = std::max(maxY, boxes[j][3]);
        }
        const size_t blockGroups = m_BlockMinX.size();
        for (size_t g = 0; g < blockGroups; g += 4)
        {
            unsigned blocks = Meets4(m_BlockMinX.data(), m_BlockMaxX.data(), m_BlockMinY.data(), m_BlockMaxY.data(), g, minX, maxX, minY, maxY);
            while (blocks != 0)
            {
                const size_t block = g + size_t(std::countr_zero(blocks));
                blocks &= blocks - 1;
                for (size_t first = block * kBlock; first < (block + 1) * kBlock; first += 4)
                {
                    unsigned edges = Meets4(m_MinX.data(), m_MaxX.data(), m_MinY.data(), m_MaxY.data(), first, minX, maxX, minY, maxY);
                    while (edges != 0)
                    {
                        const size_t k = first + size_t(std::countr_zero(edges));
                        edges &= edges - 1;
                        const OutlinePoint& e0 = m_Points[k];
                        const OutlinePoint& e1 = m_Points[size_t(m_Next[k])];
                        for (int j = 0; j < count; ++j)
                        {
                            // The search box covers up to three segments, so an edge inside it may
                            // still miss this one.
                            if (m_MaxX[k] < boxes[j][0] || m_MinX[k] > boxes[j][1] || m_MaxY[k] < boxes[j][2] || m_MinY[k] > boxes[j][3])
                                continue;
                            const float* seg = segments[j];
                            if (SegmentCrossesEdge(seg[0], seg[1], seg[2], seg[3], e0.x, e0.y, e1.x, e1.y))
                                return true;
                        }
                    }
                }
            }
        }
        return false;
    }

    void SetKey(int i, float key)
    {
        m_Key[size_t(i)] = key;
        const int b = i / kBlock;
        if (!m_KeyBlockDirty[size_t(b)])
        {
            m_KeyBlockDirty[size_t(b)] = 1;
            m_DirtyKeyBlocks.push_back(b);
        }
    }

    // The smallest key of 16 slots (keys that are not numbers never win).
    float BlockMinimum(int b) const
    {
        const float* keys = m_Key.data() + size_t(b) * kBlock;
#if defined(__SSE2__)
        // The keys stand first in each _mm_min_ps, which returns its second operand when one is
        // not a number, so such a key gives way to infinity.
        const __m128 low = _mm_min_ps(_mm_loadu_ps(keys + 8), _mm_min_ps(_mm_loadu_ps(keys), _mm_set1_ps(INFINITY)));
        const __m128 high = _mm_min_ps(_mm_loadu_ps(keys + 12), _mm_min_ps(_mm_loadu_ps(keys + 4), _mm_set1_ps(INFINITY)));
        const __m128 both = _mm_min_ps(low, high);
        float lanes[4];
        _mm_storeu_ps(lanes, both);
        return std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
#else
        float smallest = INFINITY;
        for (int k = 0; k < kBlock; ++k)
            if (keys[k] < smallest)
                smallest = keys[k];
        return smallest;
#endif
    }

    int FindCheapest()
    {
        // The smallest key below FLT_MAX, then its first slot: the first block holding it, then the
        // first slot of that block.
        for (int b : m_DirtyKeyBlocks)
        {
            m_KeyBlockMin[size_t(b)] = BlockMinimum(b);
            m_KeyBlockDirty[size_t(b)] = 0;
        }
        m_DirtyKeyBlocks.clear();
        const int blocks = int(m_KeyBlockMin.size());
        float bestSum = FLT_MAX;
        for (int b = 0; b < blocks; ++b)
            if (m_KeyBlockMin[size_t(b)] < bestSum)
                bestSum = m_KeyBlockMin[size_t(b)];
        // Refused, removed and padding slots hold infinity, so a minimum not below FLT_MAX means
        // no step is left.
        if (!(bestSum < FLT_MAX))
            return -1;
        for (int b = 0; b < blocks; ++b)
        {
            if (m_KeyBlockMin[size_t(b)] != bestSum)
                continue;
            const float* keys = m_Key.data() + size_t(b) * kBlock;
            for (int k = 0; k < kBlock; ++k)
                if (keys[k] == bestSum)
                    return b * kBlock + k;
        }
        return -1;
    }

    bool ApplyCheapestStep()
    {
        m_Work.clear();
        const int n = m_Count;
        // A collapse uses five distinct vertices, so outlines of four or fewer are left alone.
        if (n < 5)
            return false;
        // Each refused attempt sets a key to infinity, so the next one picks another vertex. The
        // refusal lasts until EvaluateCost runs for that slot again.
        for (int attempt = 0; attempt <= n; ++attempt)
        {
            const int i = FindCheapest();
            if (i < 0)
                return false;
            OutlinePoint& c = m_Points[size_t(i)];
            const float cost = c.cost;
            const int pi = m_Prev[size_t(i)], qi = m_Next[size_t(i)];
            OutlinePoint& p = m_Points[size_t(pi)];
            OutlinePoint& q = m_Points[size_t(qi)];
            if (c.convexity == 1)
            {
                const float shortcut[1][4] = {{p.x, p.y, q.x, q.y}};
                if (Crosses(shortcut, 1))
                {
                    c.cost = -1.0f;
                    SetKey(i, INFINITY);
                    continue;
                }
                p.inheritedCost += cost;
                q.inheritedCost += cost;
                SetKey(pi, StepKey(p));
                SetKey(qi, StepKey(q));
                Remove(i);
                m_Work.push_back(qi);
                m_Work.push_back(qi);
            }
            else
            {
                const int ppi = m_Prev[size_t(pi)], qqi = m_Next[size_t(qi)];
                const OutlinePoint& before = m_Points[size_t(ppi)];
                const OutlinePoint& after = m_Points[size_t(qqi)];
                const float s = c.collapseDistance;
                // The new positions are tested as three segments before anything is written, so a
                // refused collapse leaves the vertices where they were.
                const float ppx = p.x + s * p.normalX, ppy = p.y + s * p.normalY;
                const float qpx = q.x + s * q.normalX, qpy = q.y + s * q.normalY;
                const float moved[3][4] = {{before.x, before.y, ppx, ppy}, {ppx, ppy, qpx, qpy}, {qpx, qpy, after.x, after.y}};
                if (Crosses(moved, 3))
                {
                    c.cost = -1.0f;
                    SetKey(i, INFINITY);
                    continue;
                }
                // p and q take their new places before Remove, which builds the edge from p to q;
                // the edges into p and out of q are then rebuilt, as they moved too.
                p.x = ppx;
                p.y = ppy;
                q.x = qpx;
                q.y = qpy;
                p.inheritedCost += cost;
                q.inheritedCost += cost;
                SetKey(pi, StepKey(p));
                SetKey(qi, StepKey(q));
                Remove(i);
                SetEdge(ppi);
                SetEdge(qi);
                // Four vertices have a changed edge beside them, so their normals, convexities and
                // costs are worked out again.
                m_Work.push_back(ppi);
                m_Work.push_back(pi);
                m_Work.push_back(qi);
                m_Work.push_back(qqi);
            }
            return true;
        }
        return false;
    }

    void Remove(int i)
    {
        const int p = m_Prev[size_t(i)], q = m_Next[size_t(i)];
        m_Next[size_t(p)] = q;
        m_Prev[size_t(q)] = p;
        m_Next[size_t(i)] = m_Prev[size_t(i)] = -1;
        SetKey(i, INFINITY);
        DropEdge(i);
        SetEdge(p);
        --m_Count;
    }

    std::vector<OutlinePoint>& m_Points;
    int m_Count = 0;
    // Ring links by slot, -1 once removed; m_Work holds the slots Run has to work out again after
    // the last step.
    std::vector<int> m_Next, m_Prev, m_Work;
    std::vector<float> m_Key, m_MinX, m_MaxX, m_MinY, m_MaxY;
    // Union of the edge boxes of 16 slots, valid for blocks not flagged in m_BlockDirty.
    std::vector<float> m_BlockMinX, m_BlockMaxX, m_BlockMinY, m_BlockMaxY;
    std::vector<uint8_t> m_BlockDirty;
    std::vector<int> m_DirtyBlocks;
    std::vector<float> m_KeyBlockMin, m_EdgeX, m_EdgeY;
    std::vector<uint8_t> m_KeyBlockDirty, m_EdgeValid;
    std::vector<int> m_DirtyKeyBlocks;
};
} // namespace OutlineDetail

void OutlinePath::ComputeNormal(int index)
{
    if (points.size() < 3)
        return;
    OutlineDetail::NormalFrom(At(index - 1), At(index), At(index + 1));
}

// ---- OutlinePath: simplification ---------------------------------------------------------------

void OutlinePath::ComputeConvexity(int index)
{
    if (points.size() < 3)
        return;
    OutlineDetail::ConvexityFrom(At(index - 1), At(index), At(index + 1));
}

void OutlinePath::ComputeRemovalCost(int index)
{
    if (points.size() <= 2)
        return;
    OutlineDetail::RemovalCostFrom(At(index - 1), At(index), At(index + 1));
}

void OutlinePath::ComputeCollapseCost(int index)
{
    if (points.size() < 5)
        return;
    OutlineDetail::CollapseCostFrom(At(index - 2), At(index - 1), At(index), At(index + 1), At(index + 2));
}

int OutlinePath::FindCheapestVertex() const
{
    int best = -1;
    float bestSum = FLT_MAX;
    for (int i = 0; i < int(points.size()); ++i)
    {
        const OutlinePoint& p = points[size_t(i)];
        if (p.cost < 0.0f)
            continue;
        const float sum = p.cost + p.inheritedCost;
        // The strict comparison gives ties to the lowest index, as FindCheapest does.
        if (sum < bestSum)
        {
            bestSum = sum;
            best = i;
        }
    }
    return best;
}

bool OutlinePath::SegmentCrossesOutline(float ax, float ay, float bx, float by) const
{
    const int n = int(points.size());
    // Edges whose box misses the segment's box cannot cross it (end points included).
    const float minX = std::min(ax, bx), maxX = std::max(ax, bx), minY = std::min(ay, by), maxY = std::max(ay, by);
    for (int k = 0; k < n; ++k)
    {
        const OutlinePoint& e0 = points[size_t(k)];
        const OutlinePoint& e1 = points[size_t(k + 1 == n ? 0 : k + 1)];
        if (std::max(e0.x, e1.x) < minX || std::min(e0.x, e1.x) > maxX || std::max(e0.y, e1.y) < minY || std::min(e0.y, e1.y) > maxY)
            continue;
        if (OutlineDetail::SegmentCrossesEdge(ax, ay, bx, by, e0.x, e0.y, e1.x, e1.y))
            return true;
    }
    return false;
}

// The same kind of step as Decimator's on plain indices, without its blocks: linear searches and
// an erase. It adds to workList and does not clear it.
bool OutlinePath::ApplyCheapestStep()
{
    const int n = int(points.size());
    if (n < 5)
        return false;
    int chosen = -1;
    for (int attempt = 0; attempt <= n; ++attempt)
    {
        const int i = FindCheapestVertex();
        if (i < 0)
            return false;
        OutlinePoint& c = points[size_t(i)];
        const float cost = c.cost;
        if (c.convexity == 1)
        {
            const OutlinePoint& p = At(i - 1);
            const OutlinePoint& q = At(i + 1);
            if (SegmentCrossesOutline(p.x, p.y, q.x, q.y))
            {
                c.cost = -1.0f;
                continue;
            }
            At(i - 1).inheritedCost += cost;
            At(i + 1).inheritedCost += cost;
            workList.push_back(i);
            workList.push_back((i + 1) % n);
        }
        else
        {
            OutlinePoint& p = At(i - 1);
            OutlinePoint& q = At(i + 1);
            const OutlinePoint& before = At(i - 2);
            const OutlinePoint& after = At(i + 2);
            const float s = c.collapseDistance;
            const float ppx = p.x + s * p.normalX, ppy = p.y + s * p.normalY;
            const float qpx = q.x + s * q.normalX, qpy = q.y + s * q.normalY;
            if (SegmentCrossesOutline(before.x, before.y, ppx, ppy) || SegmentCrossesOutline(ppx, ppy, qpx, qpy) ||
                SegmentCrossesOutline(qpx, qpy, after.x, after.y))
            {
                c.cost = -1.0f;
                continue;
            }
            p.x = ppx;
            p.y = ppy;
            q.x = qpx;
            q.y = qpy;
            p.inheritedCost += cost;
            q.inheritedCost += cost;
            workList.push_back(OutlineDetail::Wrap(i - 2, n));
            workList.push_back(OutlineDetail::Wrap(i - 1, n));
            workList.push_back((i + 1) % n);
            workList.push_back((i + 2) % n);
        }
        chosen = i;
        break;
    }
    if (chosen < 0)
        return false;
    points.erase(points.begin() + chosen);
    // The erase shifts later vertices down by one, so the recorded indices follow: collapsing 3 of
    // 8 turns 1, 2, 4, 5 into 1, 2, 3, 4.
    for (int& entry : workList)
        if (entry > chosen)
            --entry;
    return true;
}

void OutlinePath::ClipToBounds()
{
    // Sides in order: left, right, bottom, top.
    for (int side = 0; side < 4; ++side)
    {
        const int n = int(points.size());
        if (n == 0)
            return;
        const bool vertical = side < 2;
        // bounds holds min x, min y, max x, max y, hence the order 0, 2, 1, 3.
        const double limit = side == 0 ? bounds[0] : side == 1 ? bounds[2] : side == 2 ? bounds[1] : bounds[3];
        auto inside = [&](const OutlinePoint& p) {
            switch (side)
            {
            case 0: return double(p.x) >= limit;
            case 1: return double(p.x) <= limit;
            case 2: return double(p.y) >= limit;
            default: return double(p.y) <= limit;
            }
        };
        auto crossing = [&](const OutlinePoint& a, const OutlinePoint& b) {
            // Called with one point on each side of the limit, so a left or right side never
            // divides by zero. For a top or bottom side, an upright edge has an infinite slope and
            // keeps its x. Edge (8, 0) to (12, 4) against x = 10 has slope 1 and meets it at (10,
            // 2).
            const double m = (double(b.y) - double(a.y)) / (double(b.x) - double(a.x));
            OutlinePoint out;
            if (vertical)
            {
                out.x = float(limit);
                out.y = float(double(a.y) + m * (limit - double(a.x)));
            }
            else if (std::isinf(m) || std::isnan(m))
            {
                out.x = a.x;
                out.y = float(limit);
            }
            else
            {
                out.x = float((limit - (double(a.y) - m * double(a.x))) / m);
                out.y = float(limit);
            }
            return out;
        };
        std::vector<OutlinePoint> clipped;
        clipped.reserve(size_t(n) + 4);
        for (int k = 0; k < n; ++k)
        {
            const OutlinePoint& cur = points[size_t(k)];
            const OutlinePoint& next = points[size_t((k + 1) % n)];
            // An edge inside adds its end, one leaving adds the crossing, one entering adds the
            // crossing and its end, and one outside adds nothing. The points are new, so normals
            // and costs are not carried over.
            const bool curIn = inside(cur), nextIn = inside(next);
            OutlinePoint plain;
            if (curIn && nextIn)
            {
                plain.x = next.x;
                plain.y = next.y;
                clipped.push_back(plain);
            }
            else if (curIn)
                clipped.push_back(crossing(cur, next));
            else if (nextIn)
            {
                clipped.push_back(crossing(next, cur));
                plain.x = next.x;
                plain.y = next.y;
                clipped.push_back(plain);
            }
        }
        points.swap(clipped);
    }
}

void OutlinePath::Simplify(float detail)
{
    points = preparedPoints;
    const int n = int(points.size());
    if (n >= 5)
    {
        // detail 0.25 on 40 vertices aims at 30, and detail 1 at the floor of 5. Values outside 0
        // to 1 are clamped.
        const int target = std::max(int(float(n) * (1.0f - std::clamp(detail, 0.0f, 1.0f))), 5);
        workList.clear();
        OutlineDetail::Decimator(points).Run(target);
    }
    if (sign == kOuter)
        ClipToBounds();
}

// ---- OutlineTracer -----------------------------------------------------------------------------

void OutlineTracer::XorContourInterior()
{
    // Flipping rather than clearing the interior keeps what is nested in it: clear corners of a
    // hole become set bits and are found as a contour of their own, and solid inside a hole comes
    // back the same way.
    const int n = int(m_ContourX.size());
    if (n < 1)
        return;
    const int* px = m_ContourX.data();
    const int* py = m_ContourY.data();
    // Column xr is the common reference: each row the contour crosses is flipped from the crossing
    // to xr, so bits between two crossings of a row flip once and the others twice or not at all.
    // On a 3 x 3 block of set corners, row 1 is flipped at columns 0 and 1, which clears the
    // centre.
    const int xr = px[0];
    int j = 0;
    int x = px[0];
    int prevY = py[n - 1];
    for (;;)
    {
        const int curY = py[j];
        int curX = x;
        int k = j + 1;
        // Points that follow each other in one row are one crossing: with rising y the rightmost
        // counts, with falling y the leftmost.
        while (k < n && py[k] == curY)
        {
            const int kx = px[k];
            if ((kx > curX && prevY < curY) || (kx < curX && prevY > curY))
                curX = kx;
            ++k;
        }
        const int lo = std::min(curX, xr), hi = std::max(curX, xr);
        // A row entered and left on the same side is toggled twice, i.e. left as it was.
        const bool twice = k < n && prevY != curY && py[k] == prevY && lo < hi;
        if (!twice)
            m_Working.ToggleRange(curY, lo, hi);
        if (k == n)
            break;
        prevY = curY;
        x = px[k];
        j = k;
    }
    // Contour corners always lie inside the mask (the walk only steps onto set bits).
    for (int i = 0; i < n; ++i)
        m_Working.Row(py[i])[px[i] >> 6] &= ~(uint64_t(1) << (px[i] & 63));
}

namespace OutlineDetail
{
inline unsigned NeighbourBits(const CornerMask& mask, int x, int y)
{
    // Bit k is the working bit of (x, y) + direction k. Each row gives three bits (x - 1, x, x + 1);
    // bits past the mask's width are always clear, so only the row's word count needs a check.
    const int width = mask.GetWidth(), height = mask.GetHeight();
    const int words = mask.GetWordsPerRow();
    auto triple = [&](int row) -> unsigned {
        if (row < 0 || row >= height || x > width)
            return 0;
        const uint64_t* r = mask.Row(row);
        if (x == 0)
            return unsigned(r[0] << 1) & 7u;
        // The three bits can span two words: for x = 64 they start at bit 63 of word 0, and bits 0
        // and 1 of word 1 fill the rest.
        const int lo = x - 1, word = lo >> 6, bit = lo & 63;
        uint64_t v = r[word] >> bit;
        if (bit > 61 && word + 1 < words)
            v |= r[word + 1] << (64 - bit);
        return unsigned(v) & 7u;
    };
    const unsigned below = triple(y - 1), here = triple(y), above = triple(y + 1);
    // Table order: 0 (-1, 0), 1 (-1, -1), 2 (0, -1), 3 (1, -1), 4 (1, 0), 5 (1, 1), 6 (0, 1), 7 (-1, 1).
    return (here & 1u) | ((below & 7u) << 1) | (((here >> 2) & 1u) << 4) | (((above >> 2) & 1u) << 5) | (((above >> 1) & 1u) << 6) |
           ((above & 1u) << 7);
}
} // namespace OutlineDetail

inline int OutlineTracer::FindNextContourPoint(int code, int curX, int curY) const
{
    const unsigned around = OutlineDetail::NeighbourBits(m_Working, curX, curY);
    // The eight directions from the code on, in table order: the lowest set bit wins.
    const unsigned rotated = ((around >> code) | (around << (8 - code))) & 0xFFu;
    if (rotated == 0)
        return -1;
    // Turning the byte right by code makes the first direction to try bit 0. From code 5 with
    // neighbours at 1 and 2, the lowest set bit is 4, and 5 + 4 modulo 8 is direction 1.
    return (code + std::countr_zero(rotated)) & 7;
}

bool OutlineTracer::FindNextPath(int& sign, float& area)
{
    for (;;)
    {
        m_ContourX.clear();
        m_ContourY.clear();
        int sx = 0, sy = 0;
        // Everything before the last start is clear: boundaries and interiors only reach later rows.
        if (!m_Working.FindFirstSet(m_SearchX, m_SearchY, sx, sy))
            return false;
        m_SearchX = sx;
        m_SearchY = sy;
        // m_Working has been flipped by earlier contours, so the kind of corner is read from
        // m_Solid: a set corner starts an outer path, a clear one a hole.
        sign = m_Solid.Get(sx, sy) ? OutlinePath::kOuter : OutlinePath::kHole;
        // Each step depends only on the previous and the current corner, so a walk that has not
        // come back after (corners x 8 directions) steps is circling: the bound keeps any mask
        // from looping. (A walk may pass a corner more than once, so the corner count alone would
        // cut real contours short.)
        const uint64_t limit = 8 * uint64_t(m_Working.GetWidth()) * uint64_t(m_Working.GetHeight()) + 1;
        // The step that led here fixes where the search around the next corner starts: prev is
        // cur minus that step, so its code seen from cur is the step's index + 5. The first
        // search starts as if coming from the left (code 1).
        int curX = sx, curY = sy;
        int searchFrom = 1;
        // Integer sums: exact, as the sum of whole products always is well within a double's.
        int64_t twiceArea = 0;
        for (uint64_t step = 0; step < limit; ++step)
        {
            m_ContourX.push_back(curX);
            m_ContourY.push_back(curY);
            const int d = FindNextContourPoint(searchFrom, curX, curY);
            if (d < 0)
                break;
            const int nextX = curX + OutlineDetail::StepX(d), nextY = curY + OutlineDetail::StepY(d);
            // Summed before the test for the start, so the closing edge is part of the area.
            twiceArea += int64_t(curX) * int64_t(nextY) - int64_t(curY) * int64_t(nextX);
            if (nextX == sx && nextY == sy)
                break;
            curX = nextX;
            curY = nextY;
            // A step right, d = 4, leaves the previous corner at direction 0, so the search begins
            // at 1, just past it.
            searchFrom = (d + 5) & 7;
        }
        // Runs for contours that are then dropped too; their bits would otherwise be found again
        // without end.
        XorContourInterior();
        area = float(double(twiceArea) / 2.0);
        // Corners lie one pixel apart, so the area counts in pixels: a solid 2 x 1 block has area
        // 2 and is dropped, 2 x 2 has 4 and stays.
        if (std::fabs(area) < 4.0f)
            continue;
        // Outer paths end up with positive area and holes with negative, which makes the vertex
        // normals point away from the solid. The area handed back is without its sign.
        if ((sign == OutlinePath::kOuter && area < 0.0f) || (sign == OutlinePath::kHole && area > 0.0f))
        {
            std::reverse(m_ContourX.begin(), m_ContourX.end());
            std::reverse(m_ContourY.begin(), m_ContourY.end());
        }
        area = std::fabs(area);
        return true;
    }
}

namespace OutlineDetail
{
// Solid bits of one pixel row: alpha (the fourth byte) above the threshold.
void BuildSolidRow(const uint8_t* rgba, int width, uint32_t threshold, uint64_t* out)
{
    // Each word is gathered in a register and stored once.
    for (int start = 0; start < width; start += 64)
    {
        const int end = std::min(start + 64, width);
        uint64_t word = 0;
        int x = start;
#if defined(__SSE2__)
        // Sixteen pixels a step: the alpha bytes narrowed into one register, alpha > threshold
        // tested as max(alpha, threshold + 1) == alpha. Above 254 nothing is solid.
        if (threshold >= 255u)
            x = end;
        else
        {
            // The branch above matters here: at a threshold of 255 the sum would wrap to 0 and
            // mark each pixel solid.
            const __m128i least = _mm_set1_epi8(char(threshold + 1));
            for (; x + 16 <= end; x += 16)
            {
                const __m128i* p = reinterpret_cast<const __m128i*>(rgba + size_t(x) * 4);
                // Loads are little-endian, so the fourth byte is the top one; after the shift each
                // value is at most 255 and the saturating packs leave it unchanged.
                const __m128i a01 = _mm_packs_epi32(_mm_srli_epi32(_mm_loadu_si128(p), 24), _mm_srli_epi32(_mm_loadu_si128(p + 1), 24));
                const __m128i a23 = _mm_packs_epi32(_mm_srli_epi32(_mm_loadu_si128(p + 2), 24), _mm_srli_epi32(_mm_loadu_si128(p + 3), 24));
                const __m128i alpha = _mm_packus_epi16(a01, a23);
                const __m128i solid = _mm_cmpeq_epi8(_mm_max_epu8(alpha, least), alpha);
                word |= uint64_t(uint32_t(_mm_movemask_epi8(solid))) << (x - start);
            }
        }
#endif
        for (; x < end; ++x)
            if (rgba[size_t(x) * 4 + 3] > threshold)
                word |= uint64_t(1) << (x - start);
        out[start >> 6] = word;
    }
}

// out = row | row << 1 | row >> 1 over whole words, masked to width bits.
void SpreadRow(const uint64_t* row, int words, int width, uint64_t* out, bool both)
{
    for (int i = 0; i < words; ++i)
    {
        // Bit 63 of the word before and bit 0 of the word after are carried over, so the spread
        // does not stop at word borders.
        uint64_t v = row[i] | (row[i] << 1);
        if (i > 0)
            v |= row[i - 1] >> 63;
        if (both)
        {
            v |= row[i] >> 1;
            if (i + 1 < words)
                v |= row[i + 1] << 63;
        }
        out[i] = v;
    }
    // Clears what spilled past width. Trace sizes its rows for width + 1, so a width of 64 has 2
    // words and used is 0, which empties the second. A shift by 64 would be undefined, hence the
    // test.
    const int used = width - (words - 1) * 64;
    if (words > 0 && used < 64)
        out[words - 1] &= (uint64_t(1) << used) - 1;
}
} // namespace OutlineDetail

void OutlineTracer::Trace(const uint8_t* rgba, int width, int height, uint32_t alphaThreshold, uint32_t holeFlag, int extrude, float detail,
                          float offsetDistance, size_t rowBytes)
{
    m_Paths.clear();
    m_SearchX = m_SearchY = 0;
    if (rgba == nullptr || width <= 0 || height <= 0)
        return;
    // Rows of bits, wide enough for the corner rows (width + 1).
    CornerMask solid;
    solid.Resize(width + 1, height);
    const int words = solid.GetWordsPerRow();
    // rowBytes 0 stands for rows packed without gaps, width times 4 bytes apart.
    for (int y = 0; y < height; ++y)
        OutlineDetail::BuildSolidRow(rgba + size_t(y) * (rowBytes != 0 ? rowBytes : size_t(width) * 4), width, alphaThreshold, solid.Row(y));
    if (extrude < 0)
        solid.Resize(width + 1, height); // no distance is at most a negative extrude
    else if (extrude > 0)
    {
        // City-block distance at most extrude: that many steps of growth into the four
        // neighbours, within the block.
        CornerMask grown;
        // Growth goes to a second mask, since in place a pixel added in one row would spread again
        // within the same step. Two steps turn a single pixel into a diamond of 13 where the image
        // leaves room.
        grown.Resize(width + 1, height);
        for (int step = 0; step < extrude; ++step)
        {
            for (int y = 0; y < height; ++y)
            {
                uint64_t* out = grown.Row(y);
                OutlineDetail::SpreadRow(solid.Row(y), words, width, out, true);
                if (y > 0)
                    for (int i = 0; i < words; ++i)
                        out[i] |= solid.Row(y - 1)[i];
                if (y + 1 < height)
                    for (int i = 0; i < words; ++i)
                        out[i] |= solid.Row(y + 1)[i];
            }
            std::swap(solid, grown);
        }
    }
    // Each solid pixel sets its four corners: corner row y takes pixel rows y and y - 1, each
    // pixel x setting corners x and x + 1.
    m_Solid.Resize(width + 1, height + 1);
    std::vector<uint64_t> spread(static_cast<size_t>(words));
    for (int y = 0; y < height; ++y)
    {
        // Corner x belongs to pixels x - 1 and x, so spreading one way, to width + 1 bits, covers
        // both. The bits are ORed in below, as a corner row takes them from two pixel rows.
        OutlineDetail::SpreadRow(solid.Row(y), words, width + 1, spread.data(), false);
        for (int i = 0; i < words; ++i)
        {
            m_Solid.Row(y)[i] |= spread[size_t(i)];
            m_Solid.Row(y + 1)[i] |= spread[size_t(i)];
        }
    }
    // The walk uses up m_Working, while m_Solid stays as it is to tell solid from hole.
    m_Working = m_Solid;
    // Room for a boundary around the block without regrowing.
    m_ContourX.reserve(size_t(2) * size_t(width + height) + 4);
    m_ContourY.reserve(size_t(2) * size_t(width + height) + 4);

    int sign = 0;
    float area = 0.0f;
    std::vector<float> xs, ys;
    while (FindNextPath(sign, area))
    {
        // The hole's contour has been erased already, so solid areas inside it are still found.
        if (sign == OutlinePath::kHole && (holeFlag & 1) == 0)
            continue;
        const size_t n = m_ContourX.size();
        xs.resize(n);
        ys.resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            xs[i] = float(m_ContourX[i]);
            ys[i] = float(m_ContourY[i]);
        }
        m_Paths.emplace_back();
        m_Paths.back().Prepare(xs.data(), ys.data(), int(n), sign, area, width, height, offsetDistance);
    }
    for (OutlinePath& path : m_Paths)
        path.Simplify(detail);
    for (OutlinePath& path : m_Paths)
        for (OutlinePoint& p : path.points)
        {
            // Rounds halves up for both signs: 2.5 becomes 3 and -2.5 becomes -2.
            p.x = std::floor(p.x + 0.5f);
            p.y = std::floor(p.y + 0.5f);
        }
}
