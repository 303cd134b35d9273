// Tree instances and prototypes: validation, insertion, removal in a circle, the prototype data
// made from prefabs, and the Tree component's wind.
#include <cmath>
#include <limits>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeComponent.h"
#include "tests/Runtime/Terrain/TerrainTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
using namespace terraintest;

// Checks how the tree database cleans, extends and thins its instance list, and what it derives
// from prefabs. Most tests write the instance or prototype list directly through the getters, run
// one operation, then compare the surviving entries and the console messages. Positions are
// fractions of the terrain, not world units, and an instance's index picks an entry in the
// prototype list. The prototype list must therefore be filled before trees are inserted or
// validated. The last test leaves the database aside and calls the wind component directly.
TreeInstance TreeAt(float x, float z, int index, float y = 0)
{
    TreeInstance tree;
    tree.position = Vector3f(x, y, z);
    tree.index = index;
    return tree;
}

class TreeDatabaseTest : public TerrainObjectsTest
{
protected:
    void SetUp() override
    {
        TerrainObjectsTest::SetUp();
        data = &NewTerrain(0, Vector3f(1, 100, 1));
        trees = &data->GetTreeDatabase();
        // Two default prototypes make 0 and 1 the valid indices and 2 the first invalid one. They
        // have no prefab, so a test that needs prototype data sets its own and rebuilds.
        trees->GetPrototypes().resize(2);
    }
    TerrainData* data = nullptr;
    TreeDatabase* trees = nullptr;
};

TEST_F(TreeDatabaseTest, ValidationClampsPositionsAndReportsEachInvalidIndexOnceAscending)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Two of the seven trees have a valid index. The bad ones come as 7, 5, 3, 5, 5, which is
    // neither sorted nor unique, so three ascending messages prove both the sorting and the
    // merging of repeats.
    trees->GetInstances() = {TreeAt(-0.2f, 0.5f, 1, 1.5f), TreeAt(0.1f, 0.1f, 7), TreeAt(nan, 0.3f, 0), TreeAt(0.2f, 0.2f, 5),
                             TreeAt(0.3f, 0.3f, 3),   TreeAt(0.4f, 0.4f, 5),  TreeAt(0.5f, 0.5f, 5)};
    ConsoleCapture capture;
    trees->RemoveInvalidTrees();
    const std::vector<std::string> logged = LoggedMessages(capture);
    EXPECT_EQ((std::vector<std::string>{"Tree removed: invalid prototype index 3", "Tree removed: invalid prototype index 5",
                                        "Tree removed: invalid prototype index 7"}),
              logged);
    // The survivors keep their relative order, so the clamped tree is still first. The assertion
    // stops the test before the indexing below could run past a shorter list.
    ASSERT_EQ(2u, trees->GetInstances().size());
    EXPECT_EQ(Vector3f(0, 1, 0.5f), trees->GetInstances()[0].position);
    // A non-finite coordinate becomes 0.
    EXPECT_EQ(Vector3f(0, 0, 0.3f), trees->GetInstances()[1].position);
}

TEST_F(TreeDatabaseTest, InsertingSnapsToTheHeightmapAndRefusesAnIndexPastThePrototypes)
{
    // A terrain of level 0 has 17 samples a side, hence 17 * 17 values. 16383 / 32767 is 0.49998,
    // within the tolerance of 0.5 below, and it must replace the 0.9 passed in.
    data->GetHeightmap().SetHeights(std::vector<int16_t>(17 * 17, 16383));
    EXPECT_TRUE(trees->InsertTree(TreeAt(0.25f, 0.75f, 1, 0.9f)));
    ASSERT_EQ(1u, trees->GetInstances().size());
    const TreeInstance& added = trees->GetInstances()[0];
    EXPECT_EQ(0.25f, added.position.x);
    EXPECT_EQ(0.75f, added.position.z);
    EXPECT_NEAR(0.5f, added.position.y, 1e-4f);

    ConsoleCapture capture;
    EXPECT_FALSE(trees->InsertTree(TreeAt(0.5f, 0.5f, 2)));
    EXPECT_EQ((std::vector<std::string>{"Cannot add tree instance: invalid prototype index 2"}), LoggedMessages(capture));
    EXPECT_EQ(1u, trees->GetInstances().size());
}

TEST_F(TreeDatabaseTest, ErasingInACircle)
{
    const struct
    {
        const char* name;
        Vector2f center;
        int prototype;
        float radius;
        int removed;
        size_t left;
    } cases[] = {
        {"radius 0: only the tree at the centre", Vector2f(0.5f, 0.5f), -1, 0.0f, 1, 3},
        {"any prototype in the circle", Vector2f(0.5f, 0.5f), -1, 0.15f, 3, 1},
        {"one prototype in the circle", Vector2f(0.5f, 0.5f), 1, 0.15f, 1, 3},
        {"nothing matches", Vector2f(0.0f, 0.0f), -1, 0.05f, 0, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Refilled for each row because erasing changes the list. From (0.5, 0.5) the trees lie 0,
        // 0.1, 0.1 and about 0.57 away, so a radius of 0.15 reaches the first three, of which one
        // has prototype 1. A prototype of -1 matches any tree.
        trees->GetInstances() = {TreeAt(0.5f, 0.5f, 0), TreeAt(0.6f, 0.5f, 1), TreeAt(0.5f, 0.4f, 0), TreeAt(0.9f, 0.9f, 1)};
        EXPECT_EQ(c.removed, trees->EraseTreesInRadius(c.center, c.prototype, c.radius));
        EXPECT_EQ(c.left, trees->GetInstances().size());
    }
}

TEST_F(TreeDatabaseTest, PrototypeDataTakesSizesCutoffsAndTheBillboardShaderFromThePrefab)
{
    Shader* billboard = NewNamedShader("Test/Tree Billboard", "Properties { _Color (\"C\", Color) = (1,1,1,1) _HalfOverCutoff (\"H\", Float) = 1 }");
    Shader* leaves = NewNamedShader("Test/Tree Leaves", "Properties { _Color (\"C\", Color) = (1,1,1,1) _Cutoff (\"A\", Float) = 0.25 } "
                                                         "Dependency \"BillboardShader\" = \"Test/Tree Billboard\"");
    Shader* plain = NewNamedShader("Test/Tree Plain");
    ASSERT_EQ(billboard, leaves->GetDependency("BillboardShader"));
    // A trunk from y 0 to 10, 2 wide on x and 1 on z around (0.5, 0).
    Mesh* mesh = NewMesh({Vector3f(-0.5f, 0, -0.5f), Vector3f(1.5f, 0, 0.5f), Vector3f(0.5f, 10, 0)});
    GameObject& prefab = NewPrefab("Birch", mesh, {NewMaterial(leaves), NewMaterial(plain)});
    // The second prototype has no prefab but still gets an entry in the prototype data, so
    // instance indices keep matching the data's positions.
    trees->GetPrototypes() = {TreePrototype{PPtr<GameObject>(&prefab), 0.5f}, TreePrototype{}};
    ConsoleCapture capture;
    trees->RebuildPrototypeData();
    const std::vector<std::string> logged = LoggedMessages(capture);
    ASSERT_EQ(2u, logged.size());
    EXPECT_EQ("The tree Birch must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting will not work correctly.", logged[0]);
    EXPECT_EQ("A tree couldn't be loaded because the prefab is missing.", logged[1]);
    // The hint is not part of the message compared above, so it is searched for in the whole
    // captured text.
    EXPECT_NE(std::string::npos, capture.Text().find("Please select any instance of the Terrain asset in a scene"));

    ASSERT_EQ(2u, trees->GetPrototypeData().size());
    const TreePrototypeData& d = *trees->GetPrototypeData()[0];
    EXPECT_EQ(10.0f, d.treeHeight);
    EXPECT_EQ(10.0f, d.treeTop);
    // The width comes from the farthest x from the mesh's origin, not from its own centre: x runs
    // from -0.5 to 1.5, giving 1.9 * 1.5 = 2.85. Divided by the height of 10, that is the aspect
    // 0.285.
    EXPECT_FLOAT_EQ(1.9f * 1.5f, d.treeWidth);
    EXPECT_FLOAT_EQ(0.285f, d.aspectRatio);
    EXPECT_EQ(0.5f, d.bendFactor);
    ASSERT_EQ(2u, d.halfOverCutoff.size());
    // Half over the material's cutoff: 0.5 / 0.25 = 2. The same value must reach the billboard
    // material, whose shader declares a default of 1.
    EXPECT_EQ(2.0f, d.halfOverCutoff[0]);
    EXPECT_EQ(1.0f, d.halfOverCutoff[1]); // no "_Cutoff"
    Material* billboardMaterial = d.billboardMaterials[0];
    ASSERT_NE(nullptr, billboardMaterial);
    EXPECT_EQ(billboard, billboardMaterial->GetShader());
    EXPECT_EQ(13, billboardMaterial->GetHideFlags());
    EXPECT_EQ(2.0f, billboardMaterial->GetFloat(FastPropertyName().Init("_HalfOverCutoff")));
    // Without a "BillboardShader" dependency the billboard copy keeps the shader of its source
    // material.
    EXPECT_EQ(plain, static_cast<Material*>(d.billboardMaterials[1])->GetShader());
    EXPECT_EQ(leaves, static_cast<Material*>(d.meshMaterials[0])->GetShader());
    EXPECT_TRUE(trees->GetPrototypeData()[1]->meshMaterials.empty());

    // A rebuild replaces the copies rather than adding to them.
    const int before = billboardMaterial->GetInstanceID();
    // The old material is tracked by instance id because its pointer, and the reference d, must
    // not be used once the rebuild has replaced the data.
    trees->RebuildPrototypeData();
    EXPECT_EQ(nullptr, FindObjectById(before));
}

TEST_F(TreeDatabaseTest, TheTreeComponentFeedsTheWindOnlyToAnExactMeshRenderer)
{
    Tree::RegisterClass();
    // The fixture does not register Tree, so the class tables are rebuilt here before a component
    // of that class is added.
    BuildClassTables();
    Mesh* mesh = NewMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)});
    GameObject& withRenderer = NewPrefab("tree", mesh, {NewMaterial(NewNamedShader("Test/Tree"))});
    Tree& tree = static_cast<Tree&>(xformtest::AddComponent(withRenderer, Tree::kClassID));
    EXPECT_EQ(16u, tree.GetSupportedMessages());
    tree.OnWillRenderObject();
    Renderer* renderer = static_cast<Renderer*>(withRenderer.FindComponentExact(kClassID_MeshRenderer));
    ASSERT_NE(nullptr, renderer->GetCustomProperties());
    EXPECT_NE(0u, renderer->GetCustomPropertiesHash());

    GameObject& bare = xformtest::MakeGameObject("bare");
    Tree& alone = static_cast<Tree&>(xformtest::AddComponent(bare, Tree::kClassID));
    alone.OnWillRenderObject(); // nothing to feed, nothing happens
    // The two components are the transform and the Tree itself, so the call added no renderer of
    // its own.
    EXPECT_EQ(2, bare.GetComponentCount());
}
} // namespace
