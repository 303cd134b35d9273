// The terrain collider over the physics kit: the height-field shape and its scales, tree
// capsules, rebuilding on a new asset, and letting go before the asset's heightmap goes.
#include <limits>
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "tests/Runtime/Physics/Module/PhysicsTestSupport.h"
#include "substitutes/physicskit/HeightField.h"

namespace
{
// These tests assign a terrain asset to a collider and inspect the physics shapes that result, by
// ray casts and by reading the shapes directly. Assigning the asset is what builds the
// height-field shape and the tree capsules, so trees are planted and flags set beforehand. The
// collider and the asset's heightmap share one height field, and the later tests check that the
// collider follows it when the asset is swapped, updated or destroyed.
class TerrainColliderTest : public physicstest::PhysicsTest
{
protected:
    void SetUp() override
    {
        // A function-local static runs the registration once per process, although SetUp runs for
        // every test. The class tables are built last, when both terrain classes are registered.
        static const bool registered = [] {
            physicstest::EnsurePhysicsClasses();
            TerrainData::RegisterClass();
            TerrainCollider::RegisterClass();
            BuildClassTables();
            return true;
        }();
        (void)registered;
        PhysicsTest::SetUp();
        InitializeTerrainManager();
    }
    void RegisterTestHandlers() override { TerrainCollider::InitializeClass(); }
    void TearDown() override
    {
        // Teardown mirrors SetUp: the terrain manager goes first, while the physics set up before
        // it still exists.
        CleanupTerrainManager();
        PhysicsTest::TearDown();
    }

    // A 17 x 17 terrain of one height sample everywhere.
    TerrainData& NewTerrain(int16_t sample, Vector3f scale)
    {
        TerrainData* data = static_cast<TerrainData*>(CreateObjectByClassId(kClassID_TerrainData, 0, kMemTerrain, kCreateObjectDefault));
        data->GetHeightmap().Create(0, scale);
        // Level 0 has 17 samples a side, so the array must hold 17 * 17 = 289 values.
        data->GetHeightmap().SetHeights(std::vector<int16_t>(17 * 17, sample));
        return *data;
    }

    TerrainCollider& ColliderOn(GameObject& gameObject, TerrainData* data)
    {
        TerrainCollider& collider = AddCollider<TerrainCollider>(gameObject);
        // The collider takes the asset by instance ID, with 0 for none. The shapes can be read as
        // soon as this call returns.
        collider.SetTerrainData(data != nullptr ? data->GetInstanceID() : 0);
        return collider;
    }

    // A tree prefab with a capsule collider (none when radius is 0).
    GameObject& TreePrefab(float radius, float height, Vector3f centre, int layer = 0)
    {
        GameObject& prefab = xformtest::MakeGameObject("tree");
        prefab.SetLayer(uint32_t(layer));
        if (radius > 0)
        {
            CapsuleCollider& capsule = AddCollider<CapsuleCollider>(prefab);
            capsule.SetRadius(radius);
            capsule.SetHeight(height);
            capsule.SetCenter(centre);
        }
        return prefab;
    }

    void PlantTree(TerrainData& data, GameObject& prefab, Vector3f position, float width, float height)
    {
        TreeDatabase& trees = data.GetTreeDatabase();
        // This replaces the whole prototype list, so the single prefab is the one at index 0.
        // Instances are appended instead, and the tests plant one tree per asset.
        trees.GetPrototypes() = {TreePrototype{PPtr<GameObject>(&prefab), 1.0f}};
        TreeInstance tree;
        // The position is a fraction of the terrain's size, not world units: 0.5 on a terrain 16
        // wide is 8.
        tree.position = position;
        tree.widthScale = width;
        tree.heightScale = height;
        trees.GetInstances().push_back(tree);
    }
};

TEST_F(TerrainColliderTest, ARayDownHitsTheTopSampleAtScaleYAboveTheTerrainIgnoringRotationAndScale)
{
    // Full-height samples put the surface 600 above the object. The 16 intervals cover 16 * 2 = 32
    // along X and 16 * 3 = 48 along Z.
    TerrainData& data = NewTerrain(32766, Vector3f(2, 600, 3));
    GameObject& terrain = xformtest::MakeGameObject("terrain");
    Transform& transform = *terrain.GetTransform();
    transform.SetPosition(Vector3f(10, 5, 20));
    // Rotation and scale are set only to be ignored: the ground must still cover X 10 to 42 and Z
    // 20 to 68, with its top level at 5 + 600 = 605.
    transform.SetLocalRotation(EulerToQuaternion(Vector3f(0.3f, 0.7f, 0.0f)));
    transform.SetLocalScale(Vector3f(3, 3, 3));
    TerrainCollider& collider = ColliderOn(terrain, &data);
    physicskit::Shape* shape = collider.GetShape();
    ASSERT_NE(nullptr, shape);
    EXPECT_EQ(physicskit::kShapeHeightField, shape->getType());
    EXPECT_EQ(data.GetHeightmap().GetHeightField(), shape->getHeightField());
    // The height scale is world units per sample step. Rows run along X and columns along Z, so
    // the next two values are the X and Z spacing.
    EXPECT_FLOAT_EQ(600.0f / 32766.0f, shape->getHeightScale());
    EXPECT_EQ(2.0f, shape->getRowScale());
    EXPECT_EQ(3.0f, shape->getColumnScale());
    EXPECT_EQ(1, shape->getHoleMaterial());

    // Over the far corner of the grid (32 along X, 48 along Z) and near its origin.
    for (const Vector3f& over : {Vector3f(10.5f, 0, 20.5f), Vector3f(41.5f, 0, 67.5f), Vector3f(26, 0, 44)})
    {
        PhysicsRaycastHit hit;
        // The ray starts well above 605 and is long enough to reach the surface. The points at
        // 41.5 and 67.5 lie half a unit inside the far borders.
        ASSERT_TRUE(manager->Raycast(Vector3f(over.x, 2000, over.z), Vector3f(0, -1, 0), hit, 0xFFFFFFFFu, 5000.0f)) << over.x;
        EXPECT_NEAR(605.0f, hit.point.y, 1e-2f) << over.x;
        EXPECT_EQ(&collider, hit.collider);
    }
    PhysicsRaycastHit miss;
    // X 43 is one unit past the border at 42.
    EXPECT_FALSE(manager->Raycast(Vector3f(43, 2000, 20.5f), Vector3f(0, -1, 0), miss, 0xFFFFFFFFu, 5000.0f));
}

TEST_F(TerrainColliderTest, TreeCapsulesScaleWithTheTreeAndStandOnItsGroundPosition)
{
    const struct
    {
        const char* name;
        float radius, height;
        float width, heightScale;
        // The expected height is the straight part between the two end caps. In the first case the
        // radius is 0.5 * 2 = 1 and the height 4 - 2 * 1 = 2. In the second, 0.5 - 2 * 0.5 is
        // negative, so the tiny minimum is used.
        float expectedRadius, expectedHeight;
    } cases[] = {
        {"radius 0.5, height 4, width 2", 0.5f, 4.0f, 2.0f, 1.0f, 1.0f, 2.0f},
        {"a capsule shorter than its diameter", 0.5f, 0.5f, 1.0f, 1.0f, 0.5f, 0.00001f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TerrainData& data = NewTerrain(0, Vector3f(1, 600, 1));
        PlantTree(data, TreePrefab(c.radius, c.height, Vector3f(0, 2, 0), 5), Vector3f(0.5f, 0.0f, 0.25f), c.width, c.heightScale);
        GameObject& terrain = xformtest::MakeGameObject("terrain");
        terrain.GetTransform()->SetPosition(Vector3f(100, 1, 0));
        TerrainCollider& collider = ColliderOn(terrain, &data);
        ASSERT_EQ(1u, collider.GetTreeShapes().size());
        const physicskit::Shape& capsule = *collider.GetTreeShapes()[0];
        EXPECT_EQ(physicskit::kShapeCapsule, capsule.getType());
        EXPECT_FLOAT_EQ(c.expectedRadius, capsule.getRadius());
        EXPECT_FLOAT_EQ(c.expectedHeight, capsule.getHeight());
        // The group is the prefab's layer, 5, not that of the terrain object.
        EXPECT_EQ(5, capsule.getGroup());
        // The tree shape points back to the terrain collider that made it.
        EXPECT_EQ(&collider, capsule.userData);
        const physicskit::Mat34 pose = capsule.getGlobalPose();
        // X is 100 + 0.5 * 16 = 108, and Z below is 0 + 0.25 * 16 = 4.
        EXPECT_FLOAT_EQ(108.0f, pose.t.x);
        EXPECT_FLOAT_EQ(3.0f, pose.t.y); // 2 above the ground at the terrain's height 1
        EXPECT_FLOAT_EQ(4.0f, pose.t.z);
        // Destroying the collider takes the tree actors with it.
        DeleteObject(&collider);
    }
}

TEST_F(TerrainColliderTest, NoTreeActorsWithoutTheFlagOrACapsule)
{
    TerrainData& withCapsule = NewTerrain(0, Vector3f(1, 1, 1));
    PlantTree(withCapsule, TreePrefab(0.5f, 4.0f, Vector3f(0, 2, 0)), Vector3f(0.5f, 0, 0.5f), 1, 1);
    GameObject& off = xformtest::MakeGameObject("off");
    TerrainCollider& flagOff = AddCollider<TerrainCollider>(off);
    // The flag is cleared before the asset is assigned, because the assignment already builds the
    // tree shapes.
    flagOff.SetCreateTreeColliders(false);
    flagOff.SetTerrainData(withCapsule.GetInstanceID());
    // The flag affects trees alone; the ground keeps its shape.
    EXPECT_NE(nullptr, flagOff.GetShape());
    EXPECT_TRUE(flagOff.GetTreeShapes().empty());

    TerrainData& bare = NewTerrain(0, Vector3f(1, 1, 1));
    PlantTree(bare, TreePrefab(0, 0, Vector3f(0, 0, 0)), Vector3f(0.5f, 0, 0.5f), 1, 1);
    GameObject& plain = xformtest::MakeGameObject("plain");
    EXPECT_TRUE(ColliderOn(plain, &bare).GetTreeShapes().empty());

    // Without an asset there is no shape and nothing is reported.
    GameObject& empty = xformtest::MakeGameObject("empty");
    EXPECT_EQ(nullptr, AddCollider<TerrainCollider>(empty).GetShape());
}

TEST_F(TerrainColliderTest, TheSameAssetDoesNotRebuildAnotherRebuildsAtOnce)
{
    TerrainData& first = NewTerrain(100, Vector3f(1, 10, 1));
    TerrainData& second = NewTerrain(200, Vector3f(1, 10, 1));
    GameObject& terrain = xformtest::MakeGameObject("terrain");
    TerrainCollider& collider = ColliderOn(terrain, &first);
    physicskit::Shape* shape = collider.GetShape();
    ASSERT_NE(nullptr, shape);
    collider.SetTerrainData(first.GetInstanceID());
    // The same pointer as before shows that assigning the same asset again left the shape in
    // place.
    EXPECT_EQ(shape, collider.GetShape());
    collider.SetTerrainData(second.GetInstanceID());
    ASSERT_NE(nullptr, collider.GetShape());
    // The height field is compared rather than the shape's address, since a new shape could reuse
    // the old one's memory.
    EXPECT_EQ(second.GetHeightmap().GetHeightField(), collider.GetShape()->getHeightField());

    // New heights rebuild the shape through the heightmap.
    second.GetHeightmap().UpdatePhysics();
    // Both sides are read after the update, so a collider still holding a replaced height field
    // would fail here.
    EXPECT_EQ(second.GetHeightmap().GetHeightField(), collider.GetShape()->getHeightField());
}

TEST_F(TerrainColliderTest, ADestroyedAssetTakesTheShapeAwayFirst)
{
    // No Terrain component on the object: the asset has no user to tell.
    TerrainData& data = NewTerrain(100, Vector3f(1, 10, 1));
    PlantTree(data, TreePrefab(0.5f, 4.0f, Vector3f(0, 2, 0)), Vector3f(0.5f, 0, 0.5f), 1, 1);
    GameObject& terrain = xformtest::MakeGameObject("terrain");
    TerrainCollider& collider = ColliderOn(terrain, &data);
    // Both kinds of shape must exist first, or finding them gone afterwards would prove nothing.
    ASSERT_NE(nullptr, collider.GetShape());
    ASSERT_EQ(1u, collider.GetTreeShapes().size());
    // The data reference is dead after this line; only the collider may be used from here on.
    DeleteObject(&data);
    EXPECT_EQ(nullptr, collider.GetShape());
    EXPECT_TRUE(collider.GetTreeShapes().empty());
    // Later rebuilds find no asset and leave nothing behind.
    collider.SetEnabled(false);
    // Switching the collider off and on drives a rebuild while it still refers to the destroyed
    // asset.
    collider.SetEnabled(true);
    EXPECT_EQ(nullptr, collider.GetShape());
}
} // namespace
