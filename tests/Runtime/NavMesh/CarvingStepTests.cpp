// The steps of carving one polygon: hull planes with their bevels, the one-vertex touch,
// swallowed polygons and the merge of pieces.
#include <cmath>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/NavMesh/NavMeshCarvingDetail.h"
#include "tests/Runtime/NavMesh/NavModuleTestSupport.h"

namespace
{
using namespace navcarve;

// The scale stays 1, so the box's size comes from the extents alone, which are half sizes.
CarveShape ShapeAt(const Vector3f& position, const Quaternionf& rotation, const Vector3f& extents)
{
    CarveShape shape;
    shape.matrix.SetTRS(position, rotation, Vector3f(1, 1, 1));
    shape.extents = extents;
    return shape;
}

// World-aligned bounds of the turned box, found by transforming its eight corners. The low three
// bits of c choose the signs: c = 5 is the corner (+x, -y, +z).
CarveBounds BoundsOf(const CarveShape& shape)
{
    Vector3f lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    for (int c = 0; c < 8; ++c)
    {
        const Vector3f e = shape.extents;
        const Vector3f p = shape.matrix.MultiplyPoint3(Vector3f(c & 1 ? e.x : -e.x, c & 2 ? e.y : -e.y, c & 4 ? e.z : -e.z));
        lo = Vector3f(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
        hi = Vector3f(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
    }
    return CarveBounds{lo, hi};
}

// A hull starts with the six faces of the box and gains two planes for each world axis that needs
// a bevel: 6 + 2 x 2 = 10 when turned about y alone, 6 + 3 x 2 = 12 when tilted as well. The
// angles are in radians.
TEST(CarvingSteps, BevelPlanesOnlyAlongWorldAxesNoBoxAxisIsNear)
{
    struct Case
    {
        Vector3f euler;
        int planes;
        bool yBevel;
    } cases[] = {
        {Vector3f(0, 0, 0), 6, false},
        {Vector3f(0, 0.785398f, 0), 10, false}, // 45 degrees about y: X and Z bevels
        {Vector3f(0.785398f, 0.785398f, 0), 12, true},
    };
    for (const Case& c : cases)
    {
        const CarveShape shape = ShapeAt(Vector3f(1, 0, 1), EulerToQuaternion(c.euler), Vector3f(1, 1, 1));
        Hull hull;
        BuildObstacleHull(shape, BoundsOf(shape), Vector3f(0, 0, 0), 0.5f, 2.0f, hull);
        EXPECT_EQ(c.planes, hull.count) << c.euler.x << " " << c.euler.y;
        bool yBevel = false;
        // Bevels follow the six box planes, so the search starts at index 6. A bevel's normal lies
        // exactly along a world axis, hence the exact comparison with 1.
        for (int i = 6; i < hull.count; ++i)
            yBevel |= std::fabs(hull.planes[i].n.y) == 1.0f;
        EXPECT_EQ(c.yBevel, yBevel);
    }
    // The box planes grow by R sideways and H downward only.
    const CarveShape box = ShapeAt(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    Hull hull;
    // With R = 0.5 and H = 2 the unit box reaches 1 + 0.5 = 1.5 sideways and -1 - 2 = -3 downward,
    // while its top stays at 1. The points below lie 0.01 to either side of these limits.
    BuildObstacleHull(box, BoundsOf(box), Vector3f(0, 0, 0), 0.5f, 2.0f, hull);
    // Normals point outward, so a positive distance to a single plane puts the point outside. A
    // point on a plane counts as inside.
    auto inside = [&](const Vector3f& p) {
        for (int i = 0; i < hull.count; ++i)
            if (Dot(hull.planes[i].n, p) + hull.planes[i].d > 0)
                return false;
        return true;
    };
    EXPECT_TRUE(inside(Vector3f(1.49f, 0, 0)));
    EXPECT_FALSE(inside(Vector3f(1.51f, 0, 0)));
    EXPECT_TRUE(inside(Vector3f(0, -2.99f, 0)));
    EXPECT_FALSE(inside(Vector3f(0, 1.01f, 0)));
}

// A unit square polygon (clockwise from above) at y = 0.
const Vector3f kSquare[4] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)};
const float kCell = 1.0f / 1024.0f;

// A growth of 0 keeps the sides where the extents put them, so the expected areas can be read off
// the numbers. The height of 1 only lowers the bottom, and the square at y = 0 stays within the
// hull's height.
Hull BoxHull(const Vector3f& centre, const Vector3f& extents, const Quaternionf& rotation = Quaternionf(0, 0, 0, 1))
{
    const CarveShape shape = ShapeAt(centre, rotation, extents);
    Hull hull;
    BuildObstacleHull(shape, BoundsOf(shape), Vector3f(0, 0, 0), 0.0f, 1.0f, hull);
    return hull;
}

// Sums a triangle fan from corner 0 of each piece in x-z, which is right for convex pieces only.
// Overlapping pieces would be counted twice and so show up as too much area.
float AreaOf(const std::vector<Piece>& pieces)
{
    float area = 0;
    for (const Piece& piece : pieces)
        for (int k = 1; k + 1 < piece.count; ++k)
            area += 0.5f * std::fabs((piece.v[k].x - piece.v[0].x) * (piece.v[k + 1].z - piece.v[0].z) -
                                     (piece.v[k + 1].x - piece.v[0].x) * (piece.v[k].z - piece.v[0].z));
    return area;
}

TEST(CarvingSteps, APolygonIsCutToConvexPiecesOfWhatLiesOutside)
{
    // Area and maxPieces matter only when cut is true. The bitten corner loses 0.5 x 0.5, leaving
    // 0.75. The strip covers x from 0.25 to 0.75 and leaves two pieces of 0.25 x 1.
    struct Case
    {
        const char* what;
        Hull hull;
        bool cut;
        float area;
        int maxPieces;
    } cases[] = {
        {"far away", BoxHull(Vector3f(5, 0, 5), Vector3f(0.5f, 1, 0.5f)), false, 1.0f, 0},
        {"swallowed", BoxHull(Vector3f(0.5f, 0, 0.5f), Vector3f(2, 1, 2)), true, 0.0f, 0},
        {"corner bitten", BoxHull(Vector3f(1, 0, 1), Vector3f(0.5f, 1, 0.5f)), true, 0.75f, 2},
        {"strip through the middle", BoxHull(Vector3f(0.5f, 0, 0.5f), Vector3f(0.25f, 1, 2)), true, 0.5f, 2},
        // A box whose corner touches the square's corner (1, 1) only: the fan from that corner
        // merges back into the square.
        {"one-vertex touch", BoxHull(Vector3f(1.5f, 0, 1.5f), Vector3f(0.5f, 1, 0.5f)), true, 1.0f, 1},
    };
    for (const Case& c : cases)
    {
        std::vector<Piece> pieces;
        bool cut = false;
        CarvePolygon(kSquare, 4, c.hull, kCell, pieces, cut);
        // The flag is needed beside the list: a swallowed polygon reports a cut with no pieces
        // left, while an untouched one reports no cut at all.
        EXPECT_EQ(c.cut, cut) << c.what;
        if (!cut)
            continue;
        EXPECT_NEAR(c.area, AreaOf(pieces), 1e-3f) << c.what;
        EXPECT_LE(int(pieces.size()), c.maxPieces) << c.what;
        for (const Piece& piece : pieces)
            for (int k = 0; k < piece.count; ++k)
            {
                // Adding the count before the modulo keeps the index from going negative at k = 0.
                const Vector3f& a = piece.v[(k + piece.count - 1) % piece.count];
                const Vector3f& b = piece.v[k];
                const Vector3f& d = piece.v[(k + 1) % piece.count];
                // The sign matches the winding of kSquare: at its corner (0, 1) the value is 1 x 1
                // - 0 x 1 = 1. Being strict, the check also fails on doubled corners and on
                // corners in the middle of a straight edge.
                EXPECT_GT((b.z - a.z) * (d.x - a.x) - (b.x - a.x) * (d.z - a.z), 0.0f) << c.what; // convex, same winding
            }
    }
}

TEST(CarvingSteps, TwoTrianglesMergeUnlessACornerTurnsByTheMergeLimit)
{
    // The two halves of the unit square share the diagonal and run along it in opposite
    // directions. Merging drops the two doubled corners: 3 + 3 - 2 = 4.
    Piece a{{Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)}, 3};
    Piece b{{Vector3f(0, 0, 0), Vector3f(1, 0, 1), Vector3f(1, 0, 0)}, 3};
    Piece merged;
    ASSERT_TRUE(TryMergePolygons(a, b, merged));
    EXPECT_EQ(4, merged.count);
    // The far corner of b nearly on the line through a's edge: its turn is at most 0.01.
    Piece flat{{Vector3f(0, 0, 0), Vector3f(1, 0, 1), Vector3f(1.0f, 0, 0.995f)}, 3};
    Piece sliver{{Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)}, 3};
    // The merged outline would still be convex: by the formula of the previous test its corners
    // (1, 1) and (1, 0.995) turn by 0.005. That is positive but too small for the merge limit, so
    // the merge is refused.
    EXPECT_FALSE(TryMergePolygons(sliver, flat, merged));
    // No shared edge: no merge.
    Piece apart{{Vector3f(5, 0, 5), Vector3f(5, 0, 6), Vector3f(6, 0, 6)}, 3};
    EXPECT_FALSE(TryMergePolygons(a, apart, merged));
}
} // namespace
