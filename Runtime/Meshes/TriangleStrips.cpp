/*
 * Converts between triangle strips and triangle lists. One template does the strip-to-list work
 * for each index width, and counts instead of writing when it has no output. The other direction
 * links triangles across shared edges, grows a strip from each unused triangle both ways, keeps
 * the longest of three attempts, and joins the strips with repeated indices. Winding is preserved
 * throughout by tracking whether a triangle sits at an even or odd place in its strip.
 */
#include "Runtime/Meshes/TriangleStrips.h"
#include <algorithm>
#include <cstring>

namespace
{
// Returns the number of triangles, and with a null out that is all it does. Otherwise out needs
// room for three indices per triangle, which a first counting call can supply.
template<class In, class Out>
uint32_t ConvertStripTemplate(const In* strip, uint32_t count, Out* out)
{
    uint32_t written = 0;
    // Written as k + 2 < count because count - 2 would wrap around for strips shorter than two
    // indices.
    for (uint32_t k = 0; k + 2 < count; ++k)
    {
        const In a = strip[k], b = strip[k + 1], c = strip[k + 2];
        // Triangles with a repeated index join strips and cover no area. They are skipped, but k
        // still advances, so the winding of those after them stays right.
        if (a == b || b == c || a == c)
            continue;
        if (out != nullptr)
        {
            Out* t = out + written * 3;
            // Every second triangle of a strip is wound the other way, so its first two indices
            // are swapped: 0, 1, 2, 3 gives (0, 1, 2) and (2, 1, 3).
            if ((k & 1) == 0)
            {
                t[0] = Out(a);
                t[1] = Out(b);
            }
            else
            {
                t[0] = Out(b);
                t[1] = Out(a);
            }
            t[2] = Out(c);
        }
        written++;
    }
    return written;
}

template<class In>
void AppendStripTemplate(const In* strip, uint32_t count, std::vector<uint32_t>& out)
{
    // Counts first, so out grows once by the exact size. Since growing may move its storage, strip
    // must not point into out.
    const uint32_t triangles = ConvertStripTemplate<In, uint32_t>(strip, count, nullptr);
    const size_t start = out.size();
    out.resize(start + size_t(triangles) * 3, 0);
    ConvertStripTemplate<In, uint32_t>(strip, count, out.data() + start);
}

// ---- The stripifier ----
const uint32_t kNoLink = 0xFFFFFFFFu;

// Edge numbers end at 2, so the top two bits of a packed link are never both set and it cannot
// equal kNoLink. This holds for triangle numbers below 2^30.
struct StripTriangle
{
    uint32_t v[3];
    uint32_t links[3]; // neighbour in the low 30 bits, the neighbour's edge number on top
};

// Edge e of a triangle: 0 (A, B), 1 (A, C), 2 (B, C).
void StripEdgeVertices(const StripTriangle& t, int e, uint32_t& a, uint32_t& b)
{
    static const int kEdges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    a = t.v[kEdges[e][0]];
    b = t.v[kEdges[e][1]];
}

// The edge number of (a, b) in either direction, or -1.
int StripFindEdge(const StripTriangle& t, uint32_t a, uint32_t b)
{
    for (int e = 0; e < 3; ++e)
    {
        uint32_t x, y;
        StripEdgeVertices(t, e, x, y);
        if ((x == a && y == b) || (x == b && y == a))
            return e;
    }
    return -1;
}

// Whether the triangle's winding (A->B, B->C, C->A) has the directed edge a->b.
bool StripHasDirectedEdge(const StripTriangle& t, uint32_t a, uint32_t b)
{
    return (t.v[0] == a && t.v[1] == b) || (t.v[1] == a && t.v[2] == b) || (t.v[2] == a && t.v[0] == b);
}

struct StripEdgeRecord
{
    uint32_t smaller;
    uint32_t larger;
    uint32_t triangle;
    uint32_t edge;
};

// Finds neighbours by sorting the edges so that equal ones lie side by side. Returns false when
// three or more triangles share an edge, as a link can name just one neighbour.
bool BuildStripAdjacency(const uint32_t* indices, uint32_t triangleCount, std::vector<StripTriangle>& triangles)
{
    triangles.resize(triangleCount);
    std::vector<StripEdgeRecord> edges;
    edges.reserve(size_t(triangleCount) * 3);
    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        StripTriangle& tri = triangles[t];
        memcpy(tri.v, indices + size_t(t) * 3, sizeof(tri.v));
        tri.links[0] = tri.links[1] = tri.links[2] = kNoLink;
        for (uint32_t e = 0; e < 3; ++e)
        {
            uint32_t a, b;
            StripEdgeVertices(tri, int(e), a, b);
            // Storing the smaller vertex first makes an edge compare equal whichever way its
            // triangles run along it.
            edges.push_back({std::min(a, b), std::max(a, b), t, e});
        }
    }
    // Equal edges together; within an edge, triangles in ascending order.
    std::stable_sort(edges.begin(), edges.end(), [](const StripEdgeRecord& x, const StripEdgeRecord& y) {
        if (x.larger != y.larger)
            return x.larger < y.larger;
        if (x.smaller != y.smaller)
            return x.smaller < y.smaller;
        return x.triangle < y.triangle;
    });
    size_t i = 0;
    while (i < edges.size())
    {
        size_t j = i + 1;
        while (j < edges.size() && edges[j].smaller == edges[i].smaller && edges[j].larger == edges[i].larger)
            j++;
        const size_t run = j - i;
        if (run >= 3)
            return false;
        if (run == 2)
        {
            const StripEdgeRecord& p = edges[i];
            const StripEdgeRecord& q = edges[i + 1];
            const int ep = StripFindEdge(triangles[p.triangle], p.smaller, p.larger);
            const int eq = StripFindEdge(triangles[q.triangle], q.smaller, q.larger);
            if (ep < 0 || eq < 0)
                return false;
            // For (0, 1, 2) and (2, 1, 3) the shared edge 1-2 is edge 2 of the first and edge 0 of
            // the second. The first gets links[2] = 1, the second links[0] = 0 with a 2 in the top
            // bits.
            triangles[p.triangle].links[ep] = q.triangle | (uint32_t(eq) << 30);
            triangles[q.triangle].links[eq] = p.triangle | (uint32_t(ep) << 30);
        }
        i = j;
    }
    return true;
}

// Grows a strip from triangle start over the edge (a, b); appends indices and triangles.
void StripWalk(const std::vector<StripTriangle>& triangles, std::vector<uint8_t>& visited, uint32_t start, uint32_t a, uint32_t b, int parity,
               std::vector<uint32_t>& indices, std::vector<uint32_t>& walked)
{
    indices.push_back(a);
    indices.push_back(b);
    uint32_t current = start;
    while (true)
    {
        const StripTriangle& t = triangles[current];
        uint32_t c = t.v[2];
        // The strip enters over a and b, so the corner that is neither continues it.
        for (int k = 0; k < 3; ++k)
        {
            if (t.v[k] != a && t.v[k] != b)
            {
                c = t.v[k];
                break;
            }
        }
        indices.push_back(c);
        walked.push_back(current);
        visited[current] = 1;
        // The next triangle has to share the last two indices, so b-c is the one edge by which the
        // strip can go on.
        const int edge = StripFindEdge(t, b, c);
        if (edge < 0 || t.links[edge] == kNoLink)
            break;
        const uint32_t neighbour = t.links[edge] & 0x3FFFFFFFu;
        const int next = parity ^ 1;
        if (visited[neighbour])
            break;
        // A neighbour is taken only if its own winding suits its place: at an even place it must
        // run b to c, at an odd one c to b. Otherwise the strip ends, which keeps inconsistently
        // wound triangles from being flipped.
        const bool matches = next == 0 ? StripHasDirectedEdge(triangles[neighbour], b, c) : StripHasDirectedEdge(triangles[neighbour], c, b);
        if (!matches)
            break;
        current = neighbour;
        a = b;
        b = c;
        parity = next;
    }
}
} // namespace

uint32_t CountStripTrianglesU16(const uint16_t* strip, uint32_t count)
{
    return ConvertStripTemplate<uint16_t, uint16_t>(strip, count, nullptr);
}

uint32_t CountStripTrianglesU32(const uint32_t* strip, uint32_t count)
{
    return ConvertStripTemplate<uint32_t, uint32_t>(strip, count, nullptr);
}

void ConvertStripToTrianglesU16(const uint16_t* strip, uint32_t count, uint16_t* out)
{
    ConvertStripTemplate<uint16_t, uint16_t>(strip, count, out);
}

void ConvertStripToTrianglesU32(const uint32_t* strip, uint32_t count, uint32_t* out)
{
    ConvertStripTemplate<uint32_t, uint32_t>(strip, count, out);
}

void ConvertStripToTrianglesU16ToU32(const uint16_t* strip, uint32_t count, uint32_t* out)
{
    ConvertStripTemplate<uint16_t, uint32_t>(strip, count, out);
}

void AppendStripAsTrianglesU16(const uint16_t* strip, uint32_t count, std::vector<uint32_t>& out)
{
    AppendStripTemplate(strip, count, out);
}

void AppendStripAsTrianglesU32(const uint32_t* strip, uint32_t count, std::vector<uint32_t>& out)
{
    AppendStripTemplate(strip, count, out);
}

bool BuildTriangleStrip(const uint32_t* triangleList, uint32_t indexCount, std::vector<uint32_t>& out)
{
    out.clear();
    // One or two left-over indices at the end are ignored.
    const uint32_t triangleCount = indexCount / 3;
    if (indexCount == 0 || triangleCount == 0)
        return false;
    std::vector<StripTriangle> triangles;
    if (!BuildStripAdjacency(triangleList, triangleCount, triangles))
        return false;

    std::vector<uint32_t> order(triangleCount);
    std::vector<int> degree(triangleCount);
    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        order[t] = t;
        degree[t] = 0;
        for (int e = 0; e < 3; ++e)
            degree[t] += triangles[t].links[e] != kNoLink ? 1 : 0;
    }
    // Triangles with the fewest neighbours start first, since they are the easiest to leave
    // stranded. The stable sort keeps equal ones in input order, so the result is repeatable.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return degree[x] < degree[y]; });

    std::vector<uint8_t> visited(triangleCount, 0);
    std::vector<std::vector<uint32_t>> strips;
    uint32_t done = 0;
    for (size_t o = 0; o < order.size() && done < triangleCount; ++o)
    {
        const uint32_t start = order[o];
        if (visited[start])
            continue;
        const StripTriangle& t = triangles[start];
        // Each pair follows the triangle's winding, as StripWalk expects for parity 0.
        const uint32_t startEdges[3][2] = {{t.v[0], t.v[1]}, {t.v[2], t.v[0]}, {t.v[1], t.v[2]}};
        std::vector<uint32_t> best;
        std::vector<uint32_t> bestTriangles;
        size_t bestForward = 0;
        for (int e = 0; e < 3; ++e)
        {
            // Each attempt marks its own copy, so a discarded one uses up nothing, while its two
            // walks share the copy and cannot take the same triangle twice.
            std::vector<uint8_t> flags = visited;
            std::vector<uint32_t> indices;
            std::vector<uint32_t> walked;
            StripWalk(triangles, flags, start, startEdges[e][0], startEdges[e][1], 0, indices, walked);
            const size_t forward = indices.size();
            // Turning the strip round puts the start triangle last, so the second walk can extend
            // it from the other side. Its three indices are cut off first because that walk writes
            // them again.
            std::reverse(indices.begin(), indices.end());
            std::reverse(walked.begin(), walked.end());
            const uint32_t a = indices[forward - 3];
            const uint32_t b = indices[forward - 2];
            indices.resize(forward - 3);
            walked.pop_back(); // the start triangle is walked again
            StripWalk(triangles, flags, start, a, b, 1, indices, walked);
            // On a tie the earlier edge is kept.
            if (indices.size() > best.size())
            {
                best = indices;
                bestTriangles = walked;
                bestForward = forward;
            }
        }
        for (uint32_t w : bestTriangles)
            visited[w] = 1;
        done += uint32_t(bestTriangles.size());
        // Winding: the start triangle must keep its orientation in the final strip.
        if (bestForward & 1)
        {
            if (best.size() == 3 || best.size() == 4)
            {
                // With one or two triangles, swapping the middle indices flips them all without
                // adding one: 2, 1, 0 becomes 2, 0, 1.
                std::swap(best[1], best[2]);
            }
            else
            {
                std::reverse(best.begin(), best.end());
                // After the reversal the start triangle begins at best.size() - bestForward and
                // needs an even index, so an odd one is shifted by repeating the first index.
                if ((best.size() - bestForward) & 1)
                    best.insert(best.begin(), best.front());
            }
        }
        strips.push_back(std::move(best));
    }

    std::vector<uint32_t> joined;
    for (size_t s = 0; s < strips.size(); ++s)
    {
        std::vector<uint32_t>& strip = strips[s];
        if (s > 0)
        {
            // Repeating the last index and the next first one makes triangles without area between
            // the strips.
            const size_t before = joined.size();
            joined.push_back(joined.back());
            joined.push_back(strip.front());
            // Each strip has to begin at an even index to keep its winding. Joining 0, 1, 2 and 3,
            // 4, 5 would put the second at index 5, so one more 3 moves it to 6.
            if (before & 1)
            {
                // A strip that already begins with a repeated index loses that one instead, which
                // shifts the rest equally and saves two indices.
                if (strip.size() > 1 && strip[1] == strip[0])
                    strip.erase(strip.begin() + 1);
                else
                    joined.push_back(strip.front());
            }
        }
        joined.insert(joined.end(), strip.begin(), strip.end());
    }
    out.reserve(joined.size());
    out.assign(joined.begin(), joined.end());
    return true;
}
