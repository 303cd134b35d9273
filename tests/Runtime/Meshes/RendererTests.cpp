/*
 * Checks the bookkeeping a Renderer does around the renderer scene. An active renderer first waits
 * in a global pending list; UpdatePendingRenderers moves it into the scene, where its handle is
 * the index of its node and its bounds. Tests that look at a node or a handle therefore flush the
 * list first. The rest covers visibility events, bounds and their dirty flags, material subsets,
 * sort keys, lightmap indices, property hashes and the serialized layout. The scene, the pending
 * list and the message log are shared state, so the order of steps within a test matters.
 */
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RenderingTestSupport.h"

namespace
{
using rendertest::Log;
using rendertest::TestRenderer;

class RendererTest : public rendertest::RenderingTest
{
protected:
    // Makes the renderer visible through the scene the way a cull does.
    void SeeInScene(Renderer& renderer)
    {
        // The renderer must already be in the scene, or its handle names no node. The list only
        // points at this local, which is enough because it is used during the call; the other four
        // lists stay empty.
        int index = renderer.GetSceneHandle();
        CullIndexList lists[5] = {};
        lists[1].indices = &index;
        lists[1].size = 1;
        GetRendererScene().NotifyVisible(lists);
    }
};

TEST_F(RendererTest, EntersTheSceneThroughThePendingListOnlyWhileItsGameObjectIsActive)
{
    TestRenderer& inactive = MakeRenderer("inactive", false);
    TestRenderer& active = MakeRenderer("active");
    EXPECT_FALSE(inactive.IsPendingSceneUpdate());
    EXPECT_TRUE(active.IsPendingSceneUpdate());
    EXPECT_FALSE(active.IsInScene());
    UpdatePendingRenderers();
    EXPECT_TRUE(active.IsInScene());
    EXPECT_FALSE(inactive.IsInScene());
    EXPECT_EQ(1, GetRendererScene().GetNodeCount());

    // Activation only queues the renderer; the scene's node count grows at the next
    // UpdatePendingRenderers.
    inactive.GetGameObject()->Activate();
    EXPECT_TRUE(inactive.IsPendingSceneUpdate());
    UpdatePendingRenderers();
    EXPECT_TRUE(inactive.IsInScene());
    EXPECT_EQ(2, GetRendererScene().GetNodeCount());

    // Deactivation leaves the scene and the pending list at once.
    active.GetGameObject()->Deactivate();
    EXPECT_FALSE(active.IsInScene());
    EXPECT_FALSE(active.IsPendingSceneUpdate());
    EXPECT_EQ(1, GetRendererScene().GetNodeCount());
    // This renderer entered second, behind the one just removed, and now has handle 0. Handles are
    // renumbered so that they stay below the node count, so one must not be kept across a removal.
    EXPECT_EQ(0, inactive.GetSceneHandle());
}

TEST_F(RendererTest, UnrenderableVisibleRendererSendsInvisibleAndFiresKindOneTwice)
{
    TestRenderer& renderer = MakeRenderer("r");
    UpdatePendingRenderers();
    SeeInScene(renderer);
    EXPECT_TRUE(renderer.IsVisibleInScene());
    // Drops what becoming visible logged, leaving only the entries caused by SetRenderable.
    Log().clear();
    renderer.SetRenderable(false);
    // The message comes first, then the kind 1 event two times. The comparison is exact, so
    // merging the two events or changing their order fails the test.
    const std::vector<std::string> expected = {"OnBecameInvisible:r", "event1:r", "event1:r"};
    EXPECT_EQ(expected, Log());
    EXPECT_FALSE(renderer.IsInScene());
    EXPECT_EQ(0, GetRendererScene().GetNodeCount());
}

TEST_F(RendererTest, BecameVisibleFiresKindZeroThenTheMessage)
{
    TestRenderer& renderer = MakeRenderer("r");
    UpdatePendingRenderers();
    SeeInScene(renderer);
    // The order is the reverse of losing visibility: here the event precedes the message.
    const std::vector<std::string> expected = {"event0:r", "OnBecameVisible:r"};
    EXPECT_EQ(expected, Log());
}

TEST_F(RendererTest, EnablingAPendingRendererKeepsItsPlaceInTheList)
{
    TestRenderer& first = MakeRenderer("first");
    TestRenderer& second = MakeRenderer("second");
    // New entries go to the front of the list, so the renderer made last comes first.
    EXPECT_EQ(&second, GetFirstPendingRenderer());
    // Enabling a renderer that is already queued must neither move it to the front nor add it
    // again; the count stays at 2.
    first.SetEnabled(true);
    EXPECT_EQ(&second, GetFirstPendingRenderer());
    EXPECT_EQ(2, GetPendingRendererCount());
    // Disabled while only pending: the registration pass leaves it out.
    first.SetEnabled(false);
    UpdatePendingRenderers();
    EXPECT_FALSE(first.IsInScene());
    EXPECT_TRUE(second.IsInScene());
    // Disabling one in the scene removes it at once; enabling again only queues it.
    second.SetEnabled(false);
    EXPECT_FALSE(second.IsInScene());
    second.SetEnabled(true);
    EXPECT_FALSE(second.IsInScene());
    EXPECT_EQ(&second, GetFirstPendingRenderer());
}

TEST_F(RendererTest, RegistrationMayDisableOrDestroyTheNextPendingRenderer)
{
    // Both rounds change the list while UpdatePendingRenderers is walking it: the first unlinks
    // the next entry by disabling it, the second by destroying it. A pass that had saved a pointer
    // to the next entry before updating the current one would go on to a renderer that has left
    // the list or no longer exists.
    for (bool destroy : {false, true})
    {
        TestRenderer& next = MakeRenderer("next");
        // The renderer named next enters the scene here and is queued again below, so it has both
        // a node and a pending entry to lose. Making first afterwards puts it ahead in the list.
        UpdatePendingRenderers();
        next.TransformChanged();
        next.SetPendingSceneUpdate(true);
        TestRenderer& first = MakeRenderer("first");
        ASSERT_EQ(&first, GetFirstPendingRenderer());
        first.onUpdateLocalAABB = [&next, destroy] {
            if (destroy)
                DeleteObject(&next);
            else
                next.SetEnabled(false);
        };
        UpdatePendingRenderers();
        // The callback holds a reference to next, which may be gone by now, so it must not run
        // again.
        first.onUpdateLocalAABB = nullptr;
        EXPECT_EQ(0, GetPendingRendererCount()) << destroy;
        // The one node left belongs to first; the node of next goes away in both rounds.
        EXPECT_EQ(1, GetRendererScene().GetNodeCount()) << destroy;
        EXPECT_EQ(0, first.GetSceneHandle()) << destroy;
        // Empties the scene again, so that the counts and the handle of the second round start
        // from zero.
        first.GetGameObject()->Deactivate();
        if (!destroy)
            DeleteObject(&next);
        DeleteObject(&first);
    }
}

TEST_F(RendererTest, SubsetIndicesFollowTheMaterialSlots)
{
    TestRenderer& renderer = MakeRenderer("r");
    renderer.SetMaterialCount(3);
    EXPECT_EQ(3, renderer.GetSubsetIndex(3)) << "an empty list draws subset = slot";
    // Setting one slot of an empty list first fills it up to the material count with subset =
    // slot, giving 0, 1, 2, and then replaces entry 1 with 5.
    renderer.SetSubsetIndex(1, 5);
    ASSERT_EQ(3u, renderer.GetSubsetIndices().size());
    EXPECT_EQ(0u, renderer.GetSubsetIndices()[0]);
    EXPECT_EQ(5u, renderer.GetSubsetIndices()[1]);
    EXPECT_EQ(2u, renderer.GetSubsetIndices()[2]);

    // The steps read the renderer's node, so it needs a valid handle first.
    UpdatePendingRenderers();
    struct Step
    {
        const char* what;
        void (*run)(TestRenderer&);
        bool marksBounds;
        std::vector<uint32_t> subsetsAfter;
    };
    // The steps run in order on one renderer, so each starts from the list the previous one left.
    // Growing to 5 appends 3 and 4 to 0, 5, 2, and shrinking to 2 keeps 0, 5. A slot outside the
    // list changes no entry but still marks the bounds; an unchanged material count marks nothing.
    const Step steps[] = {
        {"same material count", [](TestRenderer& r) { r.SetMaterialCount(3); }, false, {0, 5, 2}},
        {"slot outside the list", [](TestRenderer& r) { r.SetSubsetIndex(9, 1); }, true, {0, 5, 2}},
        {"grow", [](TestRenderer& r) { r.SetMaterialCount(5); }, true, {0, 5, 2, 3, 4}},
        {"shrink", [](TestRenderer& r) { r.SetMaterialCount(2); }, true, {0, 5}},
        {"clear", [](TestRenderer& r) { r.ClearSubsetIndices(); }, true, {}},
    };
    for (const Step& step : steps)
    {
        AABB box;
        // Fetching the box clears the renderer's own dirty flag and UpdateDirtyBounds clears the
        // node's, so that whatever is set after the step was set by it.
        renderer.GetWorldAABB(box);
        GetRendererScene().UpdateDirtyBounds();
        step.run(renderer);
        EXPECT_EQ(step.marksBounds, renderer.IsBoundsDirty()) << step.what;
        EXPECT_EQ(step.marksBounds, GetRendererScene().GetNode(renderer.GetSceneHandle()).dirtyBounds != 0) << step.what;
        std::vector<uint32_t> subsets(renderer.GetSubsetIndices().begin(), renderer.GetSubsetIndices().end());
        EXPECT_EQ(step.subsetsAfter, subsets) << step.what;
    }
}

TEST_F(RendererTest, StaticBatchWithoutItsRootDrawsInTheIdentityTransform)
{
    // The identity transform is created explicitly, and CleanupClass at the end of the test is its
    // counterpart.
    Renderer::CreateIdentityTransform();
    ASSERT_NE(nullptr, Renderer::GetIdentityTransform());
    EXPECT_EQ(13, Renderer::GetIdentityTransform()->GetGameObject()->GetHideFlags());
    TestRenderer& renderer = MakeRenderer("r");
    // The renderer at x = 5, the root at y = 3 and the identity at the origin give three different
    // box centres, so the centre tells which transform was used.
    renderer.GetGameObject()->GetTransform()->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    GameObject& root = xformtest::MakeGameObject("root");
    root.GetTransform()->SetPosition(Vector3f(0.0f, 3.0f, 0.0f));
    // A subset list that is not empty is what puts the renderer in a batch; clearing it below
    // takes the renderer out.
    renderer.SetSubsetIndex(0, 0);
    renderer.SetStaticBatchRoot(root.GetTransform());
    AABB box;
    renderer.GetWorldAABB(box);
    EXPECT_EQ(Vector3f(0.0f, 3.0f, 0.0f), box.m_Center);

    DestroyObjectChecked(&root);
    // Marks the cached box as out of date, so that the next GetWorldAABB computes it again.
    renderer.TransformChanged();
    renderer.GetWorldAABB(box);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), box.m_Center);
    // Leaving the batch draws at the game object again.
    renderer.ClearSubsetIndices();
    renderer.TransformChanged();
    renderer.GetWorldAABB(box);
    EXPECT_EQ(Vector3f(5.0f, 0.0f, 0.0f), box.m_Center);
    Renderer::CleanupClass();
}

TEST_F(RendererTest, NonUniformScaleKeepsTheFullWorldBoxAndScalesTheLocalBox)
{
    TestRenderer& renderer = MakeRenderer("r");
    renderer.GetGameObject()->GetTransform()->SetLocalScale(Vector3f(2.0f, 1.0f, 1.0f));
    AABB box;
    renderer.GetWorldAABB(box);
    // The test box has half extents of 0.5, so a scale of 2 on x gives 1.0 there. The local box
    // comes out with the scale already applied, and must not be scaled a second time.
    EXPECT_EQ(Vector3f(1.0f, 0.5f, 0.5f), box.m_Extent);
    EXPECT_EQ(Vector3f(1.0f, 0.5f, 0.5f), renderer.GetLocalAABB().m_Extent);
    EXPECT_FALSE(renderer.IsTransformDirty());
}

TEST_F(RendererTest, SortKeyPacksOrderAndLayerValueAsSixteenBitHalves)
{
    TestRenderer& renderer = MakeRenderer("r");
    struct Case
    {
        int16_t order;
        int16_t layerValue;
        uint32_t key;
    };
    // The order fills the upper 16 bits and the layer value the lower, each in two's complement:
    // -3 is 0xFFFD and -1 is 0xFFFF, together 0xFFFDFFFF. The case 0, -2 shows that the lower half
    // must be cut to 16 bits before the two are joined, or its sign would spill into the order.
    const Case cases[] = {{0, 0, 0u}, {1, 2, 0x00010002u}, {-1, 0, 0xFFFF0000u}, {0, -2, 0x0000FFFEu}, {-3, -1, 0xFFFDFFFFu}};
    for (const Case& c : cases)
    {
        renderer.SetSortingOrder(c.order);
        renderer.SetSortingLayerValue(c.layerValue);
        EXPECT_EQ(c.key, renderer.GetSortKey()) << c.order << " " << c.layerValue;
    }
    renderer.SetSortingLayerValue(0);
    EXPECT_EQ(0, renderer.GetSortingLayerID());
}

TEST_F(RendererTest, LayerAndBoundsChangesReachTheNode)
{
    TestRenderer& renderer = MakeRenderer("r");
    UpdatePendingRenderers();
    // A layer change is written to the node at once. A move only marks the node's bounds dirty,
    // and the new box can be read from the scene after UpdateDirtyBounds.
    renderer.GetGameObject()->SetLayer(5);
    EXPECT_EQ(5, GetRendererScene().GetNode(renderer.GetSceneHandle()).layer);
    renderer.GetGameObject()->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, 9.0f));
    EXPECT_TRUE(GetRendererScene().GetNode(renderer.GetSceneHandle()).dirtyBounds);
    GetRendererScene().UpdateDirtyBounds();
    EXPECT_EQ(9.0f, GetRendererScene().GetBounds()[renderer.GetSceneHandle()].m_Center.z);
}

TEST_F(RendererTest, LightmapIndexRange)
{
    TestRenderer& renderer = MakeRenderer("r");
    struct Case
    {
        int set;
        int get;
        bool error;
        bool lightmapped;
        bool hasIndex;
    };
    // -1 means no index and is accepted quietly, while 300 and -5 report an error and read back as
    // -1. 254 counts as having an index without being lightmapped; 3 is both.
    const Case cases[] = {{-1, -1, false, false, false}, {300, -1, true, false, false}, {-5, -1, true, false, false},
                          {254, 254, false, false, true}, {3, 3, false, true, true}};
    for (const Case& c : cases)
    {
        // A new capture for each case keeps an earlier case's error from being found again.
        ConsoleCapture console;
        renderer.SetLightmapIndex(c.set);
        EXPECT_EQ(c.get, renderer.GetLightmapIndex()) << c.set;
        EXPECT_EQ(c.error, console.Contains("Lightmap index must be less than 256")) << c.set;
        EXPECT_EQ(c.lightmapped, renderer.IsLightmapped()) << c.set;
        EXPECT_EQ(c.hasIndex, renderer.HasLightmapIndex()) << c.set;
    }
}

TEST_F(RendererTest, CustomPropertiesHashFollowsTheValues)
{
    TestRenderer& a = MakeRenderer("a");
    TestRenderer& b = MakeRenderer("b");
    a.ComputeCustomPropertiesHash();
    // With no properties the hash is 0.
    EXPECT_EQ(0u, a.GetCustomPropertiesHash());
    a.GetOrCreatePropertyBlock().AddPropertyFloat(1, 2.0f);
    b.GetOrCreatePropertyBlock().AddPropertyFloat(1, 2.0f);
    a.ComputeCustomPropertiesHash();
    b.ComputeCustomPropertiesHash();
    EXPECT_NE(0u, a.GetCustomPropertiesHash());
    // The two blocks are separate objects with equal contents, so the hash must depend on names
    // and values and not on the block's address.
    EXPECT_EQ(a.GetCustomPropertiesHash(), b.GetCustomPropertiesHash());
}

TEST_F(RendererTest, SerializedFormRoundTrips)
{
    TestRenderer& source = MakeRenderer("source");
    // The values are picked to differ from a new renderer's, so a field that is not transferred
    // shows up in the copy. The subset list written is 0, 4.
    source.SetMaterialCount(2);
    source.SetSubsetIndex(1, 4);
    source.SetLightmapIndex(7);
    source.SetSortingOrder(-3);
    source.SetEnabled(false);
    const xformtest::Bytes bytes = xformtest::WriteObjectBytes(source);
    TestRenderer& copy = MakeRenderer("copy");
    xformtest::ReadObjectBytes(copy, bytes);
    EXPECT_FALSE(copy.GetEnabled());
    EXPECT_EQ(2, copy.GetMaterialCount());
    ASSERT_EQ(2u, copy.GetSubsetIndices().size());
    EXPECT_EQ(4u, copy.GetSubsetIndices()[1]);
    EXPECT_EQ(7, copy.GetLightmapIndex());
    EXPECT_EQ(-3, copy.GetSortingOrder());

    TypeTree tree;
    xformtest::BuildTypeTree(source, tree);
    const std::vector<std::string> fields = xformtest::ChildFields(tree);
    // Only the end of the list is compared, as fields from the base classes come before it. Names,
    // types and order must all match, because they describe the layout of the stored data.
    const std::vector<std::string> expectedTail = {
        "m_Enabled:bool", "m_CastShadows:bool", "m_ReceiveShadows:bool", "m_LightmapIndex:UInt8", "m_LightmapTilingOffset:Vector4f",
        "m_Materials:vector", "m_SubsetIndices:vector", "m_StaticBatchRoot:PPtr<Transform>", "m_UseLightProbes:bool",
        "m_LightProbeAnchor:PPtr<Transform>", "m_SortingLayerID:unsigned int", "m_SortingOrder:SInt16"};
    // Guards the iterator arithmetic below, which would step before the beginning of a shorter
    // list.
    ASSERT_GE(fields.size(), expectedTail.size());
    EXPECT_EQ(expectedTail, std::vector<std::string>(fields.end() - long(expectedTail.size()), fields.end()));
}

TEST_F(RendererTest, DestroyedRendererLeavesNoNodeBehind)
{
    TestRenderer& a = MakeRenderer("a");
    TestRenderer& b = MakeRenderer("b");
    UpdatePendingRenderers();
    DeleteObject(&a);
    EXPECT_EQ(1, GetRendererScene().GetNodeCount());
    // With one node left, the only valid handle is 0, and the surviving renderer must hold it.
    EXPECT_EQ(0, b.GetSceneHandle());
}
} // namespace
