// The tree renderer and its imposters: the culling tree's leaves, the effective distances, the
// split into meshes and billboards with their shadows, the tree lights, the imposter atlas's
// widths, still frames and view terms, and the billboard vertices.
#include <cmath>
#include <limits>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "tests/Runtime/Terrain/TerrainTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
using namespace terraintest;

// Drives the tree renderer and its imposter atlas on a 1000 x 1000 terrain and reads their
// decisions back through getters. The fixture builds one prefab and its prototype data; a test
// then plants trees, constructs a renderer and calls Render with a camera and distances. That
// order matters, because the culling tree already exists when the constructor returns. Device
// capabilities and the global property sheet are shared state, set before the code that reads
// them. Angles go to the atlas in radians, which is what kDegree converts to.
const float kDegree = 0.017453292f;

TEST(TreeImposterAtlasTest, WidthsAndRectanglesFollowTheAspects)
{
    std::vector<Rectf> rects;
    EXPECT_EQ(256, TreeImposterAtlas::ComputeRectangles({1.0f}, rects));
    ASSERT_EQ(1u, rects.size());
    EXPECT_FLOAT_EQ(1.0f / 256.0f, rects[0].x);
    EXPECT_EQ(0.0f, rects[0].y);
    // An aspect of 1 wants 256 texels plus 1, or 257, and the atlas takes the nearer power of two,
    // 256. The tree's share is 256 / 257 of the width, less one texel of border on either side.
    EXPECT_FLOAT_EQ(256.0f / 257.0f - 2.0f / 256.0f, rects[0].width);
    EXPECT_EQ(1.0f, rects[0].height);
    // A zero-size mesh's NaN aspect counts as 1.
    std::vector<Rectf> fromNaN;
    EXPECT_EQ(256, TreeImposterAtlas::ComputeRectangles({std::numeric_limits<float>::quiet_NaN()}, fromNaN));
    EXPECT_FLOAT_EQ(rects[0].width, fromNaN[0].width);
    // Twenty prototypes want 4096: at most 2048.
    EXPECT_EQ(2048, TreeImposterAtlas::ComputeRectangles(std::vector<float>(20, 1.0f), rects));
    // The vector still held a rectangle from the first call, so a count of exactly 20 also shows
    // that the output is replaced, not appended to.
    EXPECT_EQ(20u, rects.size());
    // Narrow trees take less of the atlas, in prototype order.
    EXPECT_EQ(512, TreeImposterAtlas::ComputeRectangles({1.0f, 0.5f}, rects));
    EXPECT_LT(rects[1].width, rects[0].width);
    // The comparison is strict: neighbouring rectangles must leave a gap, not merely avoid
    // overlapping.
    EXPECT_GT(rects[1].x, rects[0].x + rects[0].width);
}

class TreeRendererTest : public TerrainObjectsTest
{
protected:
    void SetUp() override
    {
        TerrainObjectsTest::SetUp();
        // Must be set before an atlas is constructed for it to report support; one test below
        // turns it off to get a renderer without billboards.
        caps.caps().hasRenderToTexture = true;
        NewNamedShader("Hidden/TerrainEngine/BillboardTree", "Properties { _MainTex (\"M\", 2D) = \"white\" {} }");
        NewNamedShader("Test/Tree Billboard");
        Shader* bark = NewNamedShader("Test/Tree", "Properties { _Color (\"C\", Color) = (1,1,1,1) } Dependency \"BillboardShader\" = \"Test/Tree Billboard\"");
        // 10 high, 2 wide.
        Mesh* mesh = NewMesh({Vector3f(-1, 0, -1), Vector3f(1, 0, 1), Vector3f(0, 10, 0)});
        // The farthest x is 1, so the prototype is 1.9 wide and 10 high, an aspect of 0.19.
        prefab = &NewPrefab("Tree", mesh, {NewMaterial(bark)});
        data = &NewTerrain(0, Vector3f(62.5f, 100, 62.5f)); // 1000 x 1000
        trees = &data->GetTreeDatabase();
        trees->GetPrototypes() = {TreePrototype{PPtr<GameObject>(prefab), 1.0f}};
        // Reads the prototype list, so it has to follow the assignment above and come before any
        // renderer or atlas that uses the data.
        trees->RebuildPrototypeData();
    }
    // Trees at the world (x, z) points.
    void Plant(const std::vector<std::pair<float, float>>& points)
    {
        for (const auto& [x, z] : points)
        {
            TreeInstance tree;
            // Instances store fractions of the terrain's side: a world x of 500 becomes 0.5. The
            // height stays 0, which is right for the flat terrain.
            tree.position = Vector3f(x / 1000.0f, 0, z / 1000.0f);
            // Appends without clearing, so several calls build one list and instance numbers
            // follow the planting order.
            trees->GetInstances().push_back(tree);
        }
    }
    static int CountLeaves(const TreeCullNode& node)
    {
        // An inner node must have both children, as neither pointer is checked.
        return node.IsLeaf() ? 1 : CountLeaves(*node.left) + CountLeaves(*node.right);
    }

    GameObject* prefab = nullptr;
    TerrainData* data = nullptr;
    TreeDatabase* trees = nullptr;
};

// Identical positions cannot be separated by any split, so a crowd at one spot has to stay a
// single leaf whatever its size; otherwise splitting would have no natural end.
TEST_F(TreeRendererTest, LeavesSplitPast500UnlessAllTreesShareOneSpot)
{
    const struct
    {
        const char* name;
        int count;
        bool sameSpot;
        bool leaf;
    } cases[] = {
        {"500 trees", 500, false, true},
        {"501 trees", 501, false, false},
        {"2000 trees at one spot", 2000, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        trees->GetInstances().clear();
        std::vector<std::pair<float, float>> points;
        // Spread trees form rows of 50 at a spacing of 20, so 501 trees fill ten rows and put one
        // tree in an eleventh. No two of them share a position.
        for (int i = 0; i < c.count; ++i)
            points.push_back(c.sameSpot ? std::make_pair(500.0f, 500.0f) : std::make_pair(float(i % 50) * 20.0f, float(i / 50) * 20.0f));
        Plant(points);
        TreeRenderer renderer(trees, Vector3f(0, 0, 0), -1);
        ASSERT_NE(nullptr, renderer.GetCullingTree());
        EXPECT_EQ(c.leaf, renderer.GetCullingTree()->IsLeaf());
        if (!c.leaf)
        {
            // One tree over the limit needs a single split, which gives two leaves.
            EXPECT_EQ(2, CountLeaves(*renderer.GetCullingTree()));
        }
    }
}

TEST_F(TreeRendererTest, DistancesAreClampedAndWithoutRenderTexturesEndAtTheBillboardDistance)
{
    Plant({{500, 500}});
    Camera& camera = MakeCamera(Vector3f(500, 5, 400));
    const struct
    {
        bool renderTextures;
        float billboard, tree, crossFade;
        float treeDistance, crossFadeLength, fadeEnd;
    } cases[] = {
        {true, 50, 100, -1, 100, 0, 50},   // a negative cross-fade gives 0
        {true, 50, 100, 80, 100, 50, 100}, // cut to tree - billboard
        {true, 150, 100, 5, 100, 0, 100},  // the billboard distance cut to the tree distance
        {false, 50, 100, 5, 50, 0, 50},    // no billboards: trees end at the billboard distance
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.billboard << " " << c.tree << " " << c.crossFade << " " << c.renderTextures);
        // Set before the renderer is constructed, since its atlas reports support according to
        // this capability.
        caps.caps().hasRenderToTexture = c.renderTextures;
        TreeRenderer renderer(trees, Vector3f(0, 0, 0), -1);
        renderer.Render(camera, {}, 50, 0, c.billboard, c.tree, c.crossFade);
        EXPECT_FLOAT_EQ(c.treeDistance * c.treeDistance, renderer.GetTreeDistanceSquared());
        EXPECT_FLOAT_EQ(c.crossFadeLength, renderer.GetCrossFadeLength());
        // The fade ends at the clamped billboard distance plus the clamped cross-fade. In the
        // second row that is 50 + 50 = 100; in the third 150 is first cut to 100, which leaves no
        // room for a fade. Distances are kept squared, so the expected values are squared too.
        EXPECT_FLOAT_EQ(c.fadeEnd * c.fadeEnd, renderer.GetFadeEndSquared());
        EXPECT_EQ(c.renderTextures, renderer.GetImposterAtlas()->IsSupported());
    }
}

TEST_F(TreeRendererTest, NearTreesAreMeshesWithShadowsTheBandFadesWithoutAndFarOnesAreBillboards)
{
    // Camera at z 400 looking along +z: trees 10, 52 and 80 ahead, and a far group of 600 trees.
    Plant({{500, 410}, {500, 452}, {500, 480}});
    std::vector<std::pair<float, float>> far;
    // These become instances 3 to 602, at least 400 away from the camera. With 603 trees in all
    // the culling tree has to split, which lets the far group be batched apart from the nearby
    // trees.
    for (int i = 0; i < 600; ++i)
        far.push_back(std::make_pair(300.0f + float(i % 30) * 10.0f, 800.0f + float(i / 30) * 5.0f));
    Plant(far);
    Camera& camera = MakeCamera(Vector3f(500, 5, 400));
    TreeRenderer renderer(trees, Vector3f(0, 0, 0), -1);
    // Billboards start at 50 and the cross-fade is 5 long, so the band runs from 50 to 55. The
    // tree at 10 is a plain mesh, the one at 52 is a mesh in the band, and the one at 80 is a
    // single billboard.
    renderer.Render(camera, {}, 50, 3, 50, 1000, 5);
    EXPECT_EQ((std::vector<int>{0, 1}), renderer.GetMeshInstances());
    EXPECT_EQ((std::vector<int>{2}), renderer.GetSingleBillboards());
    EXPECT_FALSE(renderer.GetBatches().empty());
    // The argument is the instance's index in the database, not its position among the mesh trees.
    // It is asked for after Render, which chose 0 and 1 as meshes.
    TreeMeshIntermediateRenderer* near = renderer.GetInstanceRenderer(0);
    TreeMeshIntermediateRenderer* band = renderer.GetInstanceRenderer(1);
    EXPECT_TRUE(near->GetCastShadows());
    EXPECT_TRUE(near->GetReceiveShadows());
    EXPECT_FALSE(band->GetCastShadows());
    EXPECT_FALSE(band->GetReceiveShadows());
    EXPECT_EQ(3, near->GetLayer());
    // The scene nodes handed to culling are the mesh trees' renderers.
    DynamicArray<SceneNode> nodes;
    DynamicArray<AABB> bounds;
    renderer.CollectMeshRenderers(nodes, bounds);
    ASSERT_EQ(2u, nodes.size());
    EXPECT_EQ(static_cast<BaseRenderer*>(near), nodes[0].renderer);
    EXPECT_EQ(3, nodes[0].layer);
    // Bounds run parallel to the nodes, so entry 1 belongs to the band tree planted at z 452.
    EXPECT_NEAR(452.0f, bounds[1].GetCenter().z, 1e-3f);
}

TEST_F(TreeRendererTest, TwoLightsClearTheOtherTwoColoursAndKeepTheirDirections)
{
    Plant({{500, 410}});
    SetClassCallbacks(Light::kClassID, &Light::RegisterClass, nullptr, nullptr, nullptr);
    // Light is registered by this test alone, so the tables are rebuilt before a light component
    // is created.
    BuildClassTables();
    std::vector<Light*> lights;
    for (int i = 0; i < 2; ++i)
    {
        GameObject& gameObject = xformtest::MakeGameObject("light");
        Light& light = static_cast<Light&>(xformtest::AddComponent(gameObject, Light::kClassID));
        light.SetColor(ColorRGBA(1, 0.5f, 0.25f, 1));
        light.SetIntensity(0.5f);
        lights.push_back(&light);
    }
    Tintforge::PropertySheet& globals = Tintforge::GetGlobalPropertySheet();
    const int colour3 = FastPropertyName().Init("_TerrainTreeLightColors3");
    const int direction3 = FastPropertyName().Init("_TerrainTreeLightDirections3");
    // Non-zero markers tell a cleared value from an untouched one: the unused colour has to become
    // 0, while the unused direction has to keep its 7s.
    globals.SetVector(colour3, Vector4f(9, 9, 9, 9));
    globals.SetVector(direction3, Vector4f(7, 7, 7, 7));
    Camera& camera = MakeCamera(Vector3f(500, 5, 400));
    TreeRenderer renderer(trees, Vector3f(0, 0, 0), -1);
    renderer.Render(camera, lights, 50, 0, 50, 1000, 5);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), *globals.GetVectorOrDefault(FastPropertyName().Init("_TerrainTreeLightColors2")));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), *globals.GetVectorOrDefault(colour3));
    EXPECT_EQ(Vector4f(7, 7, 7, 7), *globals.GetVectorOrDefault(direction3));
    const Vector4f first = *globals.GetVectorOrDefault(FastPropertyName().Init("_TerrainTreeLightColors0"));
    EXPECT_NE(0.0f, first.x);
    // An unrotated light shines along +z: its direction vector points back.
    EXPECT_EQ(Vector4f(-0.0f, -0.0f, -1.0f, 0), *globals.GetVectorOrDefault(FastPropertyName().Init("_TerrainTreeLightDirections0")));
}

TEST_F(TreeRendererTest, ImpostersRenderWhenTheCameraTurnsAndSwitchToHighQualityAfterSixteenStillFrames)
{
    TreeImposterAtlas atlas(trees);
    ASSERT_TRUE(atlas.IsSupported());
    EXPECT_EQ(64, atlas.GetWidth()); // aspect 1.9 / 10: 256 x 0.19 + 1 texels want 64
    // No surfaces yet: renders into the high-quality texture without switching or counting.
    bool switched = true;
    // The call does more than answer: it also updates the active texture and the still-frame
    // count, so the calls in this test depend on their order. The flag starts as true to show that
    // the call writes false into it.
    EXPECT_TRUE(atlas.NeedsRendering(0, 0, switched));
    EXPECT_FALSE(switched);
    EXPECT_TRUE(atlas.IsHighQualityActive());
    EXPECT_EQ(13, atlas.GetCurrentTexture()->GetHideFlags());
    // Without a created surface the next call would again ask for rendering, whatever the angles.
    for (RenderTexture* texture : {atlas.GetCurrentTexture()})
        ASSERT_TRUE(texture->Create());
    // A still camera keeps the high-quality texture.
    EXPECT_FALSE(atlas.NeedsRendering(0.05f * kDegree, 0, switched));
    // A turn of 0.05 degrees is small enough to count as standing still, whereas the 1 degree
    // below is not.
    EXPECT_EQ(1, atlas.GetStillFrames());
    // The first turn switches to the low-quality texture.
    EXPECT_TRUE(atlas.NeedsRendering(1.0f * kDegree, 0, switched));
    EXPECT_TRUE(switched);
    EXPECT_FALSE(atlas.IsHighQualityActive());
    // The low-quality texture is a separate object and needs a surface of its own before still
    // frames can reuse it.
    ASSERT_TRUE(atlas.GetCurrentTexture()->Create());
    for (int frame = 1; frame <= 16; ++frame)
    {
        EXPECT_FALSE(atlas.NeedsRendering(1.0f * kDegree, 0, switched)) << frame;
        // The turn reset the count, so the first still frame reads 1 and not 2.
        EXPECT_EQ(frame, atlas.GetStillFrames());
    }
    // The seventeenth still call is the one that switches; the sixteen before it reused the
    // low-quality image.
    EXPECT_TRUE(atlas.NeedsRendering(1.0f * kDegree, 0, switched));
    EXPECT_TRUE(switched);
    EXPECT_TRUE(atlas.IsHighQualityActive());
    // Pitches either side of 180 degrees are compared after wrapping.
    atlas.SetLastAngles(-179.97f * kDegree, 0);
    // Unwrapped, the two pitches differ by 359.94 degrees; wrapped, by 0.06, which counts as
    // still. The high-quality surface was created earlier, so a missing surface cannot force a
    // render here.
    EXPECT_FALSE(atlas.NeedsRendering(179.97f * kDegree, 0, switched));
}

TEST_F(TreeRendererTest, ViewTermsOfThePitch)
{
    TreeImposterAtlas atlas(trees);
    // The first term is 1 - cos(pitch), about 0.134 at 30 degrees and 1 at 90. Looking straight up
    // and straight down give the same terms.
    const struct
    {
        float pitch, t1, t2;
    } cases[] = {{30, 1.0f - std::cos(30 * kDegree), 0.1f}, {90, 1.0f, 1.0f}, {65, 1.0f - std::cos(65 * kDegree), 0.5f}, {-90, 1.0f, 1.0f}};
    for (const auto& c : cases)
    {
        // Setting the angles directly lets the terms be computed without rendering the atlas.
        atlas.SetLastAngles(c.pitch * kDegree, 0);
        float t1 = 0, t2 = 0;
        atlas.ComputeViewAngleTerms(t1, t2);
        EXPECT_NEAR(c.t1, t1, 1e-5f) << c.pitch;
        EXPECT_NEAR(c.t2, t2, 1e-5f) << c.pitch;
    }
}

TEST_F(TreeRendererTest, BillboardVerticesSpanTheTreeAndNeverWrapTheirIndices)
{
    Plant({{100, 200}});
    TreePrototypeData& prototype = *trees->GetPrototypeData()[0];
    // Replaces the sizes derived from the mesh before the renderer is built, so the corners come
    // out as round numbers: a width of 4 gives offsets of -2 and 2.
    prototype.treeHeight = 10;
    prototype.treeTop = 10;
    prototype.treeWidth = 4;
    TreeRenderer renderer(trees, Vector3f(0, 0, 0), -1);
    Mesh* mesh = NewMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)});
    renderer.FillBillboardMesh(*mesh, {0}, true);
    ASSERT_EQ(4u, mesh->GetVertexCount());
    // Sized in advance because GetUv writes through a bare pointer, one entry for each vertex.
    std::vector<Vector2f> uv(4), uv2(4);
    mesh->GetUv(0, uv.data());
    mesh->GetUv(1, uv2.data());
    const Rectf rect = renderer.GetImposterAtlas()->GetRectangles()[0];
    // The first set pairs the atlas column with minus or plus half the tree's height; the second
    // holds the corner's offset from the trunk, from 0 up to the top at 10. Corners run bottom
    // left, bottom right, top left, top right.
    EXPECT_EQ(Vector2f(rect.x, -5), uv[0]);
    EXPECT_EQ(Vector2f(rect.x + rect.width, 5), uv[3]);
    EXPECT_EQ(Vector2f(-2, 0), uv2[0]);
    EXPECT_EQ(Vector2f(2, 0), uv2[1]);
    EXPECT_EQ(Vector2f(-2, 10), uv2[2]);
    EXPECT_EQ(Vector2f(2, 10), uv2[3]);
    std::vector<uint32_t> indices;
    mesh->GetTriangles(indices);
    // Both triangles share the diagonal from vertex 1 to vertex 2.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2, 1, 3}), indices);
    EXPECT_NEAR(5.0f, mesh->GetBounds().GetCenter().y, 1e-4f);

    // More quads than one mesh holds: the mesh takes 16383 of them (the rest go to another
    // draw), so its 16-bit indices never wrap.
    std::vector<int> many(16385, 0);
    // 16385 quads would need 65540 vertices, more than 16 bits can number. The 16383 kept use
    // 65532, so the highest index is 65531. Repeating instance 0 is enough, as the quad count is
    // what matters.
    renderer.FillBillboardMesh(*mesh, many, true);
    EXPECT_EQ(65532u, mesh->GetVertexCount());
    mesh->GetTriangles(indices);
    EXPECT_EQ(6u * 16383u, indices.size());
    EXPECT_EQ(65531u, *std::max_element(indices.begin(), indices.end()));
}
} // namespace
