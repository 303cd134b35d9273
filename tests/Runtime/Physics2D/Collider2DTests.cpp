// The 2D colliders: which body receives the shapes and in which frame, the box, circle and edge
// builders with their clamps, the trigger switch, layer changes, materials and the polygon
// tessellation into convex pieces.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Solver/k2Body.h"
#include "Runtime/Physics2D/Solver/k2Contact.h"
#include "Runtime/Physics2D/Solver/k2World.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

namespace
{
using physics2dtest::kNaN;

// The tests change a collider through its setters, transform or body, then inspect the solver
// shapes it built. Area and extent are compared instead of vertex lists, so the tests do not
// depend on where the tessellation cuts or which vertex comes first.
class Collider2DTest : public physics2dtest::Physics2DTest
{
protected:
    // The cast is unchecked and relies on T::kClassID creating a T.
    template<class T>
    T& Add(GameObject& gameObject)
    {
        return static_cast<T&>(xformtest::AddComponent(gameObject, T::kClassID));
    }

    // Only for box and polygon colliders, since the cast to k2PolygonShape is unchecked; an edge
    // builds a k2ChainShape instead. The index must be below the instance count, so a test that
    // may have no shapes checks for that first.
    static const k2PolygonShape& Polygon(const Collider2D& collider, size_t index = 0)
    {
        return *static_cast<const k2PolygonShape*>(collider.GetShapeInstances()[index]->GetShape());
    }

    // The box's corners in body space, as (min, max).
    static void Extent(const k2PolygonShape& shape, Vector2f& lower, Vector2f& upper)
    {
        // Starting from the first vertex avoids artificial limits but requires a shape with at
        // least one vertex.
        lower = upper = shape.m_Vertices[0];
        for (int i = 1; i < shape.m_Count; ++i)
        {
            lower = Vector2f(std::min(lower.x, shape.m_Vertices[i].x), std::min(lower.y, shape.m_Vertices[i].y));
            upper = Vector2f(std::max(upper.x, shape.m_Vertices[i].x), std::max(upper.y, shape.m_Vertices[i].y));
        }
    }

    // Shoelace formula: the cross products of neighbouring vertices add up to twice the area. For
    // the unit square from (0, 0) they are 0, 1, 1 and 0, giving 0.5 * 2 = 1. The absolute value
    // makes the winding irrelevant.
    static float Area(const k2PolygonShape& shape)
    {
        float twice = 0.0f;
        for (int i = 0; i < shape.m_Count; ++i)
        {
            const Vector2f& a = shape.m_Vertices[i];
            const Vector2f& b = shape.m_Vertices[(i + 1) % shape.m_Count];
            twice += a.x * b.y - a.y * b.x;
        }
        return 0.5f * std::fabs(twice);
    }

    // Adding the component already builds the default pentagon. The paths are then replaced in the
    // collider's own polygon, with the path count set before any path is stored by index, and the
    // rebuild comes last so that the pieces come from the new paths.
    PolygonCollider2D& PolygonWith(const std::vector<std::vector<Vector2f>>& paths)
    {
        GameObject& gameObject = xformtest::MakeGameObject("polygon");
        PolygonCollider2D& collider = Add<PolygonCollider2D>(gameObject);
        Polygon2D& polygon = collider.GetPolygonForEditing();
        polygon.SetPathCount(int(paths.size()));
        for (size_t i = 0; i < paths.size(); ++i)
        {
            Polygon2D::Path path(kMemPhysics);
            path.assign(paths[i].data(), paths[i].data() + paths[i].size());
            polygon.SetPath(int(i), path);
        }
        collider.RebuildShapes(false, nullptr);
        return collider;
    }

    // The summed area of the pieces, and whether any piece's inside holds the point.
    float PiecesArea(const Collider2D& collider)
    {
        // Overlapping pieces would be counted twice, so a total above the expected area points to
        // overlaps and one below it to gaps.
        float area = 0.0f;
        for (size_t i = 0; i < collider.GetShapeInstances().size(); ++i)
            area += Area(Polygon(collider, i));
        return area;
    }
};

// Runs counterclockwise when x0 < x1 and y0 < y1. All callers pass their corners that way, so
// nested squares have the same winding.
std::vector<Vector2f> Square(float x0, float y0, float x1, float y1)
{
    return {Vector2f(x0, y0), Vector2f(x1, y0), Vector2f(x1, y1), Vector2f(x0, y1)};
}

TEST_F(Collider2DTest, ShapesGoToTheNearestActiveBodyAboveOrToTheGround)
{
    GameObject& lone = xformtest::MakeGameObject("lone");
    BoxCollider2D& grounded = Add<BoxCollider2D>(lone);
    ASSERT_EQ(grounded.GetShapeInstances().size(), 1u);
    // With no body above it the collider still gets a shape, held by the module's ground body,
    // while the attached rigidbody is reported as null.
    EXPECT_EQ(grounded.GetShapeInstances()[0]->GetBody(), GetGroundBody());
    EXPECT_EQ(grounded.GetAttachedRigidbody(), nullptr);

    GameObject& grandparent = xformtest::MakeGameObject("grandparent");
    Rigidbody2D& top = Add<Rigidbody2D>(grandparent);
    GameObject& parent = xformtest::MakeGameObject("parent", grandparent.GetTransform());
    GameObject& child = xformtest::MakeGameObject("child", parent.GetTransform());
    BoxCollider2D& box = Add<BoxCollider2D>(child);
    EXPECT_EQ(box.GetAttachedRigidbody(), &top);

    // A body on an inactive object is passed over; destroying the nearer body moves the shapes up.
    GameObject& sleeper = xformtest::MakeGameObject("sleeper", grandparent.GetTransform(), false, false);
    Add<Rigidbody2D>(sleeper);
    // The search begins at the object itself, so the sleeper's own body is the first candidate. It
    // is skipped because its object is inactive, and the grandparent's is found.
    EXPECT_EQ(FindAttachedRigidbody2D(&sleeper, nullptr), &top);
    Rigidbody2D& middle = Add<Rigidbody2D>(parent);
    // The rebuild makes the box look for its body again, and the one on the parent is now nearer
    // than the grandparent's.
    box.RebuildShapes(false, nullptr);
    EXPECT_EQ(box.GetAttachedRigidbody(), &middle);
    // No rebuild is requested here: deactivating the body must itself pass the shapes on to the
    // next body up.
    middle.Deactivate(0);
    EXPECT_EQ(box.GetAttachedRigidbody(), &top);
}

TEST_F(Collider2DTest, AColliderOnItsBodysObjectKeepsTheScaleButNotThePlacement)
{
    GameObject& gameObject = xformtest::MakeGameObject("body");
    Transform& transform = *gameObject.GetTransform();
    transform.SetPosition(Vector3f(5.0f, 7.0f, 0.0f));
    // A quaternion holds the half angle, so this is a turn of 0.8 radians about z.
    transform.SetRotation(Quaternionf(0.0f, 0.0f, std::sin(0.4f), std::cos(0.4f)));
    transform.SetLocalScale(Vector3f(2.0f, 3.0f, 1.0f));
    Add<Rigidbody2D>(gameObject);
    BoxCollider2D& box = Add<BoxCollider2D>(gameObject);
    Vector2f lower, upper;
    // The body carries position and rotation, so only the scale may appear in the vertices: the 1
    // x 1 box becomes 2 x 3, or 1 and 1.5 to each side. Had the turn been baked in too, the upper
    // x would be about 1.77.
    Extent(Polygon(box), lower, upper);
    EXPECT_NEAR(lower.x, -1.0f, 1e-4f);
    EXPECT_NEAR(upper.x, 1.0f, 1e-4f);
    EXPECT_NEAR(lower.y, -1.5f, 1e-4f);
    EXPECT_NEAR(upper.y, 1.5f, 1e-4f);

    // A child turned by 90 degrees rebuilds and appears turned in the body's space.
    GameObject& childObject = xformtest::MakeGameObject("child", &transform);
    childObject.GetTransform()->SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));
    BoxCollider2D& child = Add<BoxCollider2D>(childObject);
    child.SetSize(Vector2f(4.0f, 1.0f));
    // The half angle is a quarter of pi, which makes 90 degrees. The shape is read right
    // afterwards without a rebuild call, so the transform change has to trigger the rebuild.
    childObject.GetTransform()->SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sin(0.25f * 3.14159265f), std::cos(0.25f * 3.14159265f)));
    Extent(Polygon(child), lower, upper);
    // Under the parent's (2, 3) scale: the 4 x 1 box turned upright is 1 * 2 wide and 4 * 3 high.
    EXPECT_NEAR(upper.x - lower.x, 2.0f, 1e-3f);
    EXPECT_NEAR(upper.y - lower.y, 12.0f, 1e-3f);
}

TEST_F(Collider2DTest, BoxSizesAndCentresAreClampedAndDegenerateBoxesBuildNothing)
{
    GameObject& gameObject = xformtest::MakeGameObject("box");
    BoxCollider2D& box = Add<BoxCollider2D>(gameObject);
    box.SetSize(Vector2f(0.0f, 5.0f));
    // The stored size is raised to the minimum, yet a box this thin is still too degenerate for a
    // solver shape. A valid size value therefore does not guarantee that a shape exists.
    EXPECT_FLOAT_EQ(box.GetSize().x, 0.0001f);
    EXPECT_TRUE(box.GetShapeInstances().empty());
    EXPECT_EQ(box.GetShapeStatus(), Collider2D::kNoValidShape);

    // The unclamped argument differs from the stored 0.0001: both calls rebuild.
    box.SetSize(Vector2f(1.0f, 1.0f));
    const k2ShapeInstance* before = box.GetShapeInstances()[0];
    box.SetSize(Vector2f(1.0f, 1.0f));
    EXPECT_EQ(box.GetShapeInstances()[0], before);

    // The setters raise sizes (a NaN takes 1); the load check repairs what the stream holds.
    struct Case
    {
        // A NaN size is replaced per component by the setter, so (NaN, 2) becomes (1, 2). An
        // infinity passes the setter and is caught by the load check, which resets the whole
        // vector: (inf, 2) becomes (1, 1). A centre with one non-finite component likewise returns
        // to (0, 0) as a whole.
        Vector2f size, center, expectedSize, expectedCenter;
    } cases[] = {
        {Vector2f(-3.0f, 2.0f), Vector2f(1.0f, 2.0f), Vector2f(0.0001f, 2.0f), Vector2f(1.0f, 2.0f)},
        {Vector2f(INFINITY, 2.0f), Vector2f(-INFINITY, 0.0f), Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f)},
        {Vector2f(1.0f, 2.0f), Vector2f(1.0f, kNaN), Vector2f(1.0f, 2.0f), Vector2f(0.0f, 0.0f)},
        {Vector2f(kNaN, 2.0f), Vector2f(0.0f, 0.0f), Vector2f(1.0f, 2.0f), Vector2f(0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        box.SetSize(c.size);
        box.SetCenter(c.center);
        box.CheckConsistency();
        EXPECT_FLOAT_EQ(box.GetSize().x, c.expectedSize.x);
        EXPECT_FLOAT_EQ(box.GetSize().y, c.expectedSize.y);
        EXPECT_FLOAT_EQ(box.GetCenter().x, c.expectedCenter.x);
        EXPECT_FLOAT_EQ(box.GetCenter().y, c.expectedCenter.y);
    }

    GameObject& flat = xformtest::MakeGameObject("flat");
    // The size is valid here; the zero y scale alone flattens the box. It is set before the
    // collider is added so that the very first build meets it.
    flat.GetTransform()->SetLocalScale(Vector3f(1.0f, 0.0f, 1.0f));
    BoxCollider2D& flattened = Add<BoxCollider2D>(flat);
    EXPECT_TRUE(flattened.GetShapeInstances().empty());
    EXPECT_EQ(flattened.GetShapeStatus(), Collider2D::kNoValidShape);
}

TEST_F(Collider2DTest, CirclesTakeTheLargerScaleAndANaNRadiusTakesTheDefault)
{
    GameObject& gameObject = xformtest::MakeGameObject("circle");
    gameObject.GetTransform()->SetLocalScale(Vector3f(-3.0f, 1.0f, 1.0f));
    CircleCollider2D& circle = Add<CircleCollider2D>(gameObject);
    ASSERT_EQ(circle.GetShapeInstances().size(), 1u);
    // The sign of the scale is dropped and the larger axis wins: 0.5 * max(3, 1) = 1.5.
    EXPECT_FLOAT_EQ(circle.GetShapeInstances()[0]->GetShape()->m_Radius, 1.5f);

    // Pairs of the radius that is set and the radius expected after the check: NaN takes the
    // default, and the others are clamped to the range 0.0001 to 1000000.
    const float radii[][2] = {{kNaN, 0.5f}, {0.0f, 0.0001f}, {5e6f, 1000000.0f}};
    for (const auto& r : radii)
    {
        circle.SetRadius(r[0]);
        circle.CheckConsistency();
        EXPECT_FLOAT_EQ(circle.GetRadius(), r[1]) << r[0];
    }
    // A NaN that reaches the builder (a script-set radius before any check) still gives a circle.
    circle.SetRadius(kNaN);
    circle.RebuildShapes(false, nullptr);
    // The object's scale is still -3, yet the result is 0.5 and not 1.5: the fallback replaces the
    // scaled radius and is not scaled itself.
    EXPECT_FLOAT_EQ(circle.GetShapeInstances()[0]->GetShape()->m_Radius, 0.5f);
}

TEST_F(Collider2DTest, EdgesWeldClosePointsAndDropNonFiniteOnes)
{
    GameObject& gameObject = xformtest::MakeGameObject("edge");
    EdgeCollider2D& edge = Add<EdgeCollider2D>(gameObject);
    // expectedCount is the number of chain vertices left after welding and dropping. Points 0.001
    // apart merge into one, and a chain needs two, so a case left with a single point expects no
    // shape at all.
    struct Case
    {
        std::vector<Vector2f> points;
        int expectedCount;
    } cases[] = {
        {{Vector2f(0, 0), Vector2f(0.001f, 0), Vector2f(1, 0)}, 2},
        {{Vector2f(0, 0), Vector2f(0.001f, 0)}, 0},
        {{Vector2f(0, 0), Vector2f(kNaN, 0), Vector2f(1, 0), Vector2f(INFINITY, 2)}, 2},
        {{Vector2f(kNaN, kNaN), Vector2f(1, 0)}, 0},
    };
    for (const Case& c : cases)
    {
        // Setting the points succeeds even when they build nothing; the shape status reports that
        // instead. The shapes are read without a rebuild call, so the setter must have rebuilt
        // them.
        ASSERT_TRUE(edge.SetPoints(c.points.data(), int(c.points.size())));
        if (c.expectedCount == 0)
        {
            EXPECT_TRUE(edge.GetShapeInstances().empty());
            EXPECT_EQ(edge.GetShapeStatus(), Collider2D::kNoValidShape);
            continue;
        }
        ASSERT_EQ(edge.GetShapeInstances().size(), 1u);
        const k2ChainShape& chain = *static_cast<const k2ChainShape*>(edge.GetShapeInstances()[0]->GetShape());
        ASSERT_EQ(chain.m_Count, c.expectedCount);
        // Exactly 0, not 0.001: of two welded points the earlier one is kept.
        EXPECT_EQ(chain.m_Vertices[0].x, 0.0f);
        EXPECT_EQ(chain.m_Vertices[1].x, 1.0f);
    }
    const Vector2f one[] = {Vector2f(3, 3)};
    // A single point is refused and the previous array stays. That is the last case's pair, (NaN,
    // NaN) and (1, 0), hence a size of 2.
    EXPECT_FALSE(edge.SetPoints(one, 1));
    EXPECT_EQ(edge.GetPoints().size(), 2u);
    // Without a renderer or mesh, fitting leaves the points alone.
    edge.ResetWithDefaults();
    // The stored points keep their NaN, since non-finite points are filtered out while building
    // the shape and not in the array.
    EXPECT_TRUE(std::isnan(edge.GetPoints()[0].x));
}

// A collider added to an object with a mesh fits itself to the mesh's local bounds; the
// fallback sizes are only for objects without a renderer or mesh.
TEST_F(Collider2DTest, NewCollidersFitTheObjectsMeshBounds)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    // The bounds are given as centre (1, 2, 0) and half-extents (3, 4, 0.5), so the mesh spans x
    // from -2 to 4 and y from -2 to 6.
    mesh->SetBounds(AABB(Vector3f(1, 2, 0), Vector3f(3, 4, 0.5f)));
    // The mesh is assigned before the caller adds a collider, because the fitting happens as the
    // collider is added.
    auto fitted = [&](const char* name) -> GameObject& {
        GameObject& gameObject = xformtest::MakeGameObject(name);
        MeshFilter& filter = static_cast<MeshFilter&>(xformtest::AddComponent(gameObject, MeshFilter::kClassID));
        filter.SetSharedMesh(PPtr<Mesh>(mesh));
        return gameObject;
    };

    BoxCollider2D& box = Add<BoxCollider2D>(fitted("box"));
    // Twice the half-extents 3 and 4; the z extent plays no part.
    EXPECT_EQ(box.GetSize(), Vector2f(6, 8));
    EXPECT_EQ(box.GetCenter(), Vector2f(1, 2));

    CircleCollider2D& circle = Add<CircleCollider2D>(fitted("circle"));
    // The larger half-extent, so the circle reaches the full height and goes past the sides.
    EXPECT_FLOAT_EQ(circle.GetRadius(), 4.0f);
    EXPECT_EQ(circle.GetCenter(), Vector2f(1, 2));

    EdgeCollider2D& edge = Add<EdgeCollider2D>(fitted("edge"));
    ASSERT_EQ(edge.GetPoints().size(), 2u);
    // The edge runs level through the centre, from 1 - 3 = -2 to 1 + 3 = 4 at y = 2.
    EXPECT_EQ(edge.GetPoints()[0], Vector2f(-2, 2));
    EXPECT_EQ(edge.GetPoints()[1], Vector2f(4, 2));

    // The pentagon's first point is its top: offset plus (0, d) with d the larger half-extent.
    PolygonCollider2D& polygon = Add<PolygonCollider2D>(fitted("polygon"));
    ASSERT_EQ(polygon.GetPolygon().GetPathCount(), 1);
    const Polygon2D::Path& path = polygon.GetPolygon().GetPath(0);
    ASSERT_EQ(path.size(), 5u);
    EXPECT_NEAR(path[0].x, 1.0f, 1e-5f);
    EXPECT_NEAR(path[0].y, 6.0f, 1e-5f);

    BoxCollider2D& plain = Add<BoxCollider2D>(xformtest::MakeGameObject("plain"));
    EXPECT_EQ(plain.GetSize(), Vector2f(1, 1));
    EXPECT_EQ(plain.GetCenter(), Vector2f(0, 0));
}

TEST_F(Collider2DTest, TheTriggerSwitchRebuildsOnlyOnChangeAndMaterialsFallBack)
{
    GameObject& gameObject = xformtest::MakeGameObject("box");
    BoxCollider2D& box = Add<BoxCollider2D>(gameObject);
    // The collider has no material and no default is set in the settings yet, so these are the
    // built-in values.
    EXPECT_FLOAT_EQ(box.GetShapeInstances()[0]->m_Friction, 0.4f);
    EXPECT_FLOAT_EQ(box.GetShapeInstances()[0]->m_Restitution, 0.0f);
    // The instance's address serves as the sign of a rebuild: if it is unchanged, the shape was
    // left in place.
    const k2ShapeInstance* before = box.GetShapeInstances()[0];
    box.SetIsTrigger(false);
    EXPECT_EQ(box.GetShapeInstances()[0], before);
    box.SetIsTrigger(true);
    EXPECT_TRUE(box.GetShapeInstances()[0]->IsSensor());

    PhysicsMaterial2D* material = static_cast<PhysicsMaterial2D*>(CreateObjectByClassId(PhysicsMaterial2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    material->friction = 0.7f;
    material->bounciness = 0.3f;
    settings->SetDefaultMaterial(PPtr<PhysicsMaterial2D>(material));
    // Friction and restitution are held by each shape instance, so a new default material reaches
    // an existing collider through a rebuild.
    box.RebuildShapes(false, nullptr);
    EXPECT_FLOAT_EQ(box.GetShapeInstances()[0]->m_Friction, 0.7f);
    EXPECT_FLOAT_EQ(box.GetShapeInstances()[0]->m_Restitution, 0.3f);
    // Clears the default again so that this test's material does not linger in the settings.
    settings->SetDefaultMaterial(PPtr<PhysicsMaterial2D>());
}

TEST_F(Collider2DTest, ALayerChangeRefiltersEveryPieceOfAPolygon)
{
    // Without gravity the boxes do not fall away from the arms of the L during the step.
    GetPhysics2DWorld()->SetGravity(Vector2f(0.0f, 0.0f));
    // An L of two pieces over two dynamic boxes, one under each piece.
    PolygonCollider2D& l = PolygonWith({{Vector2f(0, 0), Vector2f(4, 0), Vector2f(4, 1), Vector2f(1, 1), Vector2f(1, 4), Vector2f(0, 4)}});
    ASSERT_GE(l.GetShapeInstances().size(), 2u);
    // The first box covers x 2.5 to 3.5 in the horizontal arm and the second y 2.5 to 3.5 in the
    // vertical one. The L has no body and sits on the ground, so dynamic bodies are used to get
    // contacts with it.
    for (const Vector3f& at : {Vector3f(3.0f, 0.5f, 0.0f), Vector3f(0.5f, 3.0f, 0.0f)})
    {
        GameObject& body = xformtest::MakeGameObject("body");
        body.GetTransform()->SetPosition(at);
        Add<Rigidbody2D>(body);
        Add<BoxCollider2D>(body);
    }
    // The contacts come into being in this step; without it the list below would have nothing to
    // flag.
    GetPhysics2DManager()->StepWorld(0.02f);
    ASSERT_GE(GetPhysics2DWorld()->GetContactCount(), 2);
    // No step follows before the flags are read, so they show what the layer change itself marked.
    l.LayersChanged();
    int withL = 0, flagged = 0;
    for (const k2Contact* c = GetPhysics2DWorld()->GetContactList(); c != nullptr; c = c->m_Next)
        if (c->GetShapeA()->m_Owner == &l || c->GetShapeB()->m_Owner == &l)
        {
            ++withL;
            flagged += (c->m_Flags & k2Contact::kFilterFlag) != 0 ? 1 : 0;
        }
    // Without this check an empty list would pass the next one with 0 == 0. Refiltering only the
    // first piece would leave flagged below withL.
    EXPECT_GE(withL, 2);
    EXPECT_EQ(flagged, withL);
}

TEST_F(Collider2DTest, PolygonsTessellateIntoConvexPiecesOfAtMostEightVertices)
{
    // The default pentagon: one piece of five.
    GameObject& gameObject = xformtest::MakeGameObject("pentagon");
    PolygonCollider2D& pentagon = Add<PolygonCollider2D>(gameObject);
    ASSERT_EQ(pentagon.GetShapeInstances().size(), 1u);
    EXPECT_EQ(Polygon(pentagon).m_Count, 5);

    // A square with a square hole: the hole stays empty.
    PolygonCollider2D& ring = PolygonWith({Square(-2, -2, 2, 2), Square(-1, -1, 1, 1)});
    EXPECT_GE(ring.GetShapeInstances().size(), 2u);
    EXPECT_NEAR(PiecesArea(ring), 12.0f, 1e-3f);
    EXPECT_FALSE(ring.ContainsPoint(Vector2f(0.0f, 0.0f)));
    EXPECT_TRUE(ring.ContainsPoint(Vector2f(1.5f, 0.0f)));

    // Two squares overlapping by half: the overlap is empty.
    PolygonCollider2D& pair = PolygonWith({Square(0, 0, 2, 2), Square(1, 0, 3, 2)});
    EXPECT_NEAR(PiecesArea(pair), 4.0f, 1e-3f);
    EXPECT_FALSE(pair.ContainsPoint(Vector2f(1.5f, 1.0f)));
    EXPECT_TRUE(pair.ContainsPoint(Vector2f(0.5f, 1.0f)));

    // A concave L: at least two pieces that cover its area.
    PolygonCollider2D& l = PolygonWith({{Vector2f(0, 0), Vector2f(4, 0), Vector2f(4, 1), Vector2f(1, 1), Vector2f(1, 4), Vector2f(0, 4)}});
    EXPECT_GE(l.GetShapeInstances().size(), 2u);
    // The lower arm has 4 * 1 and the rest of the upright 1 * 3, together 7.
    EXPECT_NEAR(PiecesArea(l), 7.0f, 1e-4f);

    // A 20-point circle: several pieces, none above eight vertices.
    std::vector<Vector2f> circle;
    // The step is pi / 10, or 18 degrees, so twenty points close the circle. Each diagonal cut
    // adds two vertices to the total: k pieces share 20 + 2(k - 1) vertices, and with at most
    // eight in each, k must be at least 3.
    for (int i = 0; i < 20; ++i)
        circle.push_back(Vector2f(std::cos(0.31415927f * float(i)), std::sin(0.31415927f * float(i))));
    PolygonCollider2D& round = PolygonWith({circle});
    EXPECT_GE(round.GetShapeInstances().size(), 3u);
    for (size_t i = 0; i < round.GetShapeInstances().size(); ++i)
        EXPECT_LE(Polygon(round, i).m_Count, 8);
}

TEST_F(Collider2DTest, PolygonPathsThatCannotBuildAreLeftOut)
{
    // A first path of two points builds nothing and leaves the status alone.
    PolygonCollider2D& two = PolygonWith({{Vector2f(0, 0), Vector2f(1, 0)}, Square(0, 0, 1, 1)});
    EXPECT_TRUE(two.GetShapeInstances().empty());
    EXPECT_EQ(two.GetShapeStatus(), Collider2D::kShapesBuilt);

    // A path with a NaN or a far point contributes nothing; the valid one still builds.
    for (const Vector2f& bad : {Vector2f(kNaN, 0.5f), Vector2f(2000000.0f, 0.0f)})
    {
        // Only the unit square's area may remain. Had the far point been accepted, its triangle
        // would have added about 1000000.
        PolygonCollider2D& mixed = PolygonWith({Square(0, 0, 1, 1), {Vector2f(5, 5), bad, Vector2f(6, 6)}});
        EXPECT_NEAR(PiecesArea(mixed), 1.0f, 1e-4f);
    }

    // All points within 0.005 of each other: no shape and status 1.
    PolygonCollider2D& tiny = PolygonWith({{Vector2f(0, 0), Vector2f(0.001f, 0), Vector2f(0.001f, 0.001f)}});
    EXPECT_TRUE(tiny.GetShapeInstances().empty());
    EXPECT_EQ(tiny.GetShapeStatus(), Collider2D::kNoValidShape);
}
} // namespace

namespace
{
// The collider fields as scene files hold them: the stream round-trips each class, the polygon's
// paths as a count of point arrays, and the type trees name the "Vector2f" and "Polygon2D" nodes.
TEST_F(Collider2DTest, TheColliderFieldsRoundTripThroughTheStreamAndTheTypeTree)
{
    GameObject& gameObject = xformtest::MakeGameObject("fields");
    BoxCollider2D& box = Add<BoxCollider2D>(gameObject);
    // The values differ from the defaults, so finding them after the reset and the read proves
    // that they came through the stream.
    box.SetSize(Vector2f(2.0f, 3.0f));
    box.SetCenter(Vector2f(0.5f, -1.0f));
    box.SetIsTrigger(true);
    EdgeCollider2D& edge = Add<EdgeCollider2D>(gameObject);
    const Vector2f points[3] = {Vector2f(0, 0), Vector2f(1, 1), Vector2f(2, 0)};
    edge.SetPoints(points, 3);
    PolygonCollider2D& polygon = PolygonWith({Square(0, 0, 1, 1), {Vector2f(5, 5), Vector2f(6, 5), Vector2f(6, 6)}});

    // All three are written before the resets below, which wipe the fields so that a value the
    // reader skips cannot pass as restored.
    const xformtest::Bytes boxBytes = xformtest::WriteObjectBytes(box);
    const xformtest::Bytes edgeBytes = xformtest::WriteObjectBytes(edge);
    const xformtest::Bytes polygonBytes = xformtest::WriteObjectBytes(polygon);
    box.ResetFields();
    edge.ResetFields();
    polygon.ResetFields();
    xformtest::ReadObjectBytes(box, boxBytes);
    xformtest::ReadObjectBytes(edge, edgeBytes);
    xformtest::ReadObjectBytes(polygon, polygonBytes);
    EXPECT_EQ(box.GetSize(), Vector2f(2.0f, 3.0f));
    EXPECT_EQ(box.GetCenter(), Vector2f(0.5f, -1.0f));
    EXPECT_TRUE(box.GetIsTrigger());
    ASSERT_EQ(edge.GetPoints().size(), 3u);
    EXPECT_EQ(edge.GetPoints()[1], Vector2f(1, 1));
    // The two paths have four and three points, so each must keep its own length in the stream.
    ASSERT_EQ(polygon.GetPolygon().GetPathCount(), 2);
    ASSERT_EQ(polygon.GetPolygon().GetPath(1).size(), 3u);
    EXPECT_EQ(polygon.GetPolygon().GetPath(1)[2], Vector2f(6, 6));

    TypeTree tree;
    xformtest::BuildTypeTree(box, tree);
    // Each entry is the field name and its type joined by a colon, so renaming either one fails
    // the test.
    const std::vector<std::string> boxFields = xformtest::ChildFields(tree);
    EXPECT_NE(std::find(boxFields.begin(), boxFields.end(), "m_Size:Vector2f"), boxFields.end());
    EXPECT_NE(std::find(boxFields.begin(), boxFields.end(), "m_Material:PPtr<PhysicsMaterial2D>"), boxFields.end());
    TypeTree polygonTree;
    xformtest::BuildTypeTree(polygon, polygonTree);
    const std::vector<std::string> polygonFields = xformtest::ChildFields(polygonTree);
    // The polygon has to be the last field of its collider; a field written after it would fail
    // here.
    EXPECT_EQ(polygonFields.back(), "m_Poly:Polygon2D");
}
} // namespace
