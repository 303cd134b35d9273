/*
 * Places test renderers in the scene, culls it through a camera and checks which nodes come out
 * visible, with what transform data and after which messages. Renderers enter the scene with
 * UpdatePendingRenderers, after which their scene handle indexes the node arrays. Scripts are
 * imitated by the OnMessage hook, which lets a test move, deactivate or destroy a renderer, or
 * cull again, in the middle of a cull. Two tests skip the camera and call the node filter and the
 * frustum pass directly. The occlusion tests install a fake kit and a data source through global
 * hooks that must be taken out again afterwards.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/CameraUtil.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/FakeOcclusionKit.h"
#include "tests/support/RenderingTestSupport.h"

namespace
{
using rendertest::Log;
using rendertest::TestRenderer;

class CameraCullingTest : public rendertest::RenderingTest
{
protected:
    // The position is set before the caller runs UpdatePendingRenderers, so the scene takes its
    // bounds from the right place. Without that call the renderer has no node to cull.
    TestRenderer& MakeRendererAt(const char* name, const Vector3f& position, int layer = 0)
    {
        TestRenderer& renderer = MakeRenderer(name);
        renderer.GetGameObject()->GetTransform()->SetPosition(position);
        renderer.GetGameObject()->SetLayer(uint32_t(layer));
        return renderer;
    }
    // Names come in the order of the visible nodes. Each renderer is read through its pointer, so
    // it must still be alive and be a TestRenderer.
    static std::vector<std::string> VisibleNames(const CullResults& results)
    {
        std::vector<std::string> names;
        for (const VisibleNode& node : results.visibleNodes)
            names.push_back(static_cast<TestRenderer*>(node.renderer)->GetName());
        return names;
    }
    // The renderer's game object gets "OnWillRenderObject" from culling.
    void WantCullCallback(TestRenderer& renderer)
    {
        // The flag sits on the scene node, so the renderer needs a valid handle: call this after
        // UpdatePendingRenderers.
        GetRendererScene().GetNode(renderer.GetSceneHandle()).needsCullCallback = 1;
    }
};

TEST_F(CameraCullingTest, FrustumLayerMaskAndFarPlaneDecide)
{
    Camera& camera = MakeCamera("cam");
    // Clears bit 3, so "masked" is dropped for its layer alone; it stands exactly where "front"
    // does.
    camera.SetCullingMask(~(1u << 3));
    MakeRendererAt("front", Vector3f(0.0f, 0.0f, 5.0f));
    // The four renderers other than "front" each fail for one reason: behind the camera, on a
    // masked layer, beyond the far plane, or outside a side plane.
    MakeRendererAt("behind", Vector3f(0.0f, 0.0f, -5.0f));
    MakeRendererAt("masked", Vector3f(0.0f, 0.0f, 5.0f), 3);
    MakeRendererAt("far", Vector3f(0.0f, 0.0f, 2000.0f));
    MakeRendererAt("side", Vector3f(100.0f, 0.0f, 5.0f));
    UpdatePendingRenderers();
    CullResults results;
    camera.Cull(results);
    EXPECT_TRUE(results.culled);
    EXPECT_EQ(std::vector<std::string>{"front"}, VisibleNames(results));
    // The whole log is compared, which fixes the order of the messages and shows that the dropped
    // renderers receive none.
    const std::vector<std::string> expected = {"OnPreCull:cam", "event0:front", "OnBecameVisible:front"};
    EXPECT_EQ(expected, Log());
}

TEST_F(CameraCullingTest, NodeFilterByLayerDistanceAndLOD)
{
    TestRenderer& renderer = MakeRendererAt("r", Vector3f(0.0f, 0.0f, 0.0f));
    UpdatePendingRenderers();
    // Indexed by the node's lodGroupIndex. A node with mask 2 is dropped in group 0, as 2 & 1 is
    // 0, and kept in group 1, as 2 & 3 is 2.
    const uint8_t lodMasks[] = {1, 3};
    struct Case
    {
        const char* what;
        uint32_t cullingMask;
        int layerCullType;
        float distance;
        float centerZ;
        uint32_t lodGroup;
        uint32_t lodMask;
        bool visible;
    };
    // The boxes reach 0.5 to each side of centerZ. At 11 the nearest point is 10.5, still past the
    // spherical limit of 10; at 30 the box starts at 29.5, past the planar limit of 20. A
    // spherical distance of 0 switches the limit off, so even 500 passes.
    const Case cases[] = {
        {"layer off", 0u, kLayerCullNone, 0.0f, 5.0f, 0, 0, false},
        {"lod mask 0 never dropped", ~0u, kLayerCullNone, 0.0f, 5.0f, 0, 0, true},
        {"mask 2 against group byte 1", ~0u, kLayerCullNone, 0.0f, 5.0f, 0, 2, false},
        {"mask 2 against group byte 3", ~0u, kLayerCullNone, 0.0f, 5.0f, 1, 2, true},
        {"spherical 0 means no limit", ~0u, kLayerCullSpherical, 0.0f, 500.0f, 0, 0, true},
        {"spherical inside", ~0u, kLayerCullSpherical, 10.0f, 9.0f, 0, 0, true},
        {"spherical outside", ~0u, kLayerCullSpherical, 10.0f, 11.0f, 0, 0, false},
        {"planar before the layer plane", ~0u, kLayerCullPlanar, 20.0f, 10.0f, 0, 0, true},
        {"planar behind the layer plane", ~0u, kLayerCullPlanar, 20.0f, 30.0f, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        SceneCullingParameters parameters;
        parameters.cullingMask = c.cullingMask;
        parameters.layerCullType = c.layerCullType;
        parameters.layerCullDistances[0] = c.distance;
        // The far plane faces the camera from +z: inside is z <= distance.
        parameters.cullingPlanes[5] = Plane(0.0f, 0.0f, -1.0f, 0.0f);
        parameters.lodMasks = lodMasks;
        parameters.lodMaskCount = 2;
        // A copy, so the LOD fields set for one case do not reach the scene's own node or the next
        // case.
        SceneNode node = GetRendererScene().GetNode(renderer.GetSceneHandle());
        node.lodGroupIndex = c.lodGroup;
        node.lodMask = c.lodMask;
        // The bounds are passed in separately, so the renderer's own position at the origin plays
        // no part in the result.
        const AABB bounds(Vector3f(0.0f, 0.0f, c.centerZ), Vector3f(0.5f, 0.5f, 0.5f));
        EXPECT_EQ(c.visible, IsNodeVisible(node, bounds, parameters)) << c.what;
    }
}

TEST_F(CameraCullingTest, RendererRemovedInOnWillRenderObjectIsStillDrawnThenSkipped)
{
    Camera& camera = MakeCamera("cam");
    TestRenderer& a = MakeRendererAt("a", Vector3f(0.0f, 0.0f, 5.0f));
    MakeRendererAt("b", Vector3f(0.0f, 0.0f, 6.0f));
    UpdatePendingRenderers();
    WantCullCallback(a);
    const int handle = a.GetSceneHandle();
    // Deactivating from the callback happens while the cull is still working on its list. The node
    // is therefore marked for removal and keeps its slot, and this cull still returns both
    // renderers.
    rendertest::OnMessage() = [&a](const std::string& message, Object&) {
        if (message == "OnWillRenderObject")
            a.GetGameObject()->Deactivate();
    };
    CullResults first;
    camera.Cull(first);
    EXPECT_EQ(2u, first.visibleNodes.size());
    // Both nodes are visible, so the position in visibleNodes equals the scene handle and can be
    // used as an index here.
    EXPECT_EQ(&a, first.visibleNodes[size_t(handle)].renderer);
    EXPECT_TRUE(GetRendererScene().GetNode(handle).removalPending);
    rendertest::OnMessage() = nullptr;
    // The node marked during the first cull no longer shows up, leaving "b" alone.
    CullResults second;
    camera.Cull(second);
    EXPECT_EQ(std::vector<std::string>{"b"}, VisibleNames(second));
}

TEST_F(CameraCullingTest, FrustumPassAgreesWithIntersectAABBPlanes)
{
    // Boxes in and around a frustum, some touching a plane exactly, some flat, one with NaN; 203
    // of them so that the last few do not fill a group of four.
    Plane frustum[10];
    Matrix4x4f projection, view, worldToClip;
    // Near plane 0.3 and far plane 100. The view matrix flips z, so the frustum opens towards +z
    // like a camera looking forward.
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    MultiplyMatrices4x4(projection, view, worldToClip);
    ExtractProjectionPlanes(worldToClip, frustum);
    // Four slanted planes in opposite pairs. The normal has length 1, as 0.36 + 0.64 = 1, and the
    // distances are 18, 21, 24 and 27. Planes 6 and 7 are the tighter pair and keep points with
    // 0.6x + 0.8z between -18 and 21, which cuts away the far part of the frustum.
    for (int i = 6; i < 10; i++)
        frustum[i] = Plane(Vector3f(0.6f, 0.0f, 0.8f) * (i % 2 == 0 ? 1.0f : -1.0f), float(i) * 3.0f);
    std::vector<AABB> bounds;
    uint32_t seed = 12345u;
    // A generator with a fixed seed, so a failure can be repeated. Unsigned overflow wraps by
    // definition. The upper 24 bits are scaled to 0 up to but not including 1, then to -range up
    // to range.
    auto next = [&seed](float range) {
        seed = seed * 1664525u + 1013904223u;
        return (float(seed >> 8) / float(1u << 24) - 0.5f) * 2.0f * range;
    };
    // Every ninth box, starting with the first, has no height and so tests a zero extent.
    for (int i = 0; i < 200; i++)
        bounds.emplace_back(Vector3f(next(60.0f), next(60.0f), next(120.0f)), Vector3f(std::fabs(next(3.0f)), i % 9 == 0 ? 0.0f : 1.0f, 0.5f));
    // A single point a hair beyond the near plane, where a difference in rounding between the two
    // tests would show.
    bounds.emplace_back(Vector3f(0.0f, 0.0f, 0.3f + 1e-7f), Vector3f(0.0f, 0.0f, 0.0f));
    // Flat in x and y and reaching from z = -1 to 0, so it ends at the camera's position, short of
    // the near plane.
    bounds.emplace_back(Vector3f(0.0f, 0.0f, -0.5f), Vector3f(0.0f, 0.0f, 0.5f));
    // Comparisons with NaN are false, so the result depends on which way round a test is written.
    // Both implementations must give the same answer for this box.
    bounds.emplace_back(Vector3f(std::nanf(""), 0.0f, 5.0f), Vector3f(1.0f, 1.0f, 1.0f));
    TestRenderer& renderer = MakeRenderer("r");
    // Nodes and bounds are parallel arrays with the same index. All nodes share one renderer
    // because this pass is checked by index alone.
    std::vector<SceneNode> nodes(bounds.size());
    for (SceneNode& node : nodes)
        node = SceneNode{&renderer, 0, -1, 0, 0, 0, 0, 0};

    // 6 is the whole frustum, 4 leaves out the last two planes, 10 adds the slanted ones, and 0
    // tests nothing, so all 203 boxes must pass.
    for (int planeCount : {6, 4, 10, 0})
    {
        CullResults results;
        // A reference into results, so the node counts set below are already in place when
        // AllocateIndexLists runs.
        SceneCullingParameters& parameters = results.sceneCullParameters;
        for (int i = 0; i < planeCount; i++)
            parameters.cullingPlanes[i] = frustum[i];
        parameters.cullingPlaneCount = planeCount;
        parameters.cullingMask = ~0u;
        parameters.renderers[kDynamicRenderers].nodes = nodes.data();
        parameters.renderers[kDynamicRenderers].bounds = bounds.data();
        parameters.renderers[kDynamicRenderers].rendererCount = int(bounds.size());
        results.AllocateIndexLists();
        FrustumCullRendererLists(parameters, results.visibleIndices);
        // The plain test of one box at a time is the reference. Filling the list in index order
        // also requires the pass to keep the nodes in order.
        std::vector<int> expected;
        for (int i = 0; i < int(bounds.size()); i++)
            if (IntersectAABBPlanes(bounds[size_t(i)], frustum, planeCount))
                expected.push_back(i);
        const CullIndexList& list = results.visibleIndices[kDynamicRenderers];
        EXPECT_EQ(expected, std::vector<int>(list.indices, list.indices + list.size)) << planeCount;
        // Guards against an empty agreement: some boxes must pass, and with planes given at least
        // one must fail. With 0 planes the limit is 204, so the full 203 are allowed.
        EXPECT_GT(list.size, 0) << planeCount;
        EXPECT_LT(list.size, planeCount == 0 ? int(bounds.size()) + 1 : int(bounds.size())) << planeCount;
    }
}

TEST_F(CameraCullingTest, VisibleNodesCarryTheRenderersCurrentTransform)
{
    // The cull copies transform data from the scene; a renderer moved since the scene took its
    // bounds, here by a script during the cull, is read from the renderer itself.
    Camera& camera = MakeCamera("cam");
    TestRenderer& still = MakeRendererAt("still", Vector3f(1.0f, 0.0f, 5.0f));
    TestRenderer& mover = MakeRendererAt("mover", Vector3f(-1.0f, 0.0f, 6.0f));
    // Doubling the scale turns the half extent of 0.5 into 1 and makes the inverse scale 0.5, so a
    // copy that ignores scale is caught.
    still.GetGameObject()->GetTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    UpdatePendingRenderers();
    WantCullCallback(mover);
    int moves = 0;
    rendertest::OnMessage() = [&mover, &moves](const std::string& message, Object&) {
        // The counter goes up with each matching message, because && evaluates it after the name
        // has matched, but the move happens for the first one alone. Two frames thus end with
        // moves at 2 and a single change of position.
        if (message == "OnWillRenderObject" && moves++ == 0)
            mover.GetGameObject()->GetTransform()->SetPosition(Vector3f(-1.0f, 2.0f, 7.0f));
    };
    struct Expect
    {
        TestRenderer* renderer;
        Vector3f position;
        float extent;
        float inverseScale;
    };
    // Both frames expect the same values but reach them by different ways: in frame 0 the mover is
    // read from the renderer itself, in frame 1 from the scene.
    const Expect frames[2][2] = {
        {{&still, Vector3f(1.0f, 0.0f, 5.0f), 1.0f, 0.5f}, {&mover, Vector3f(-1.0f, 2.0f, 7.0f), 0.5f, 1.0f}},
        // The next cull takes the moved bounds into the scene and copies from there.
        {{&still, Vector3f(1.0f, 0.0f, 5.0f), 1.0f, 0.5f}, {&mover, Vector3f(-1.0f, 2.0f, 7.0f), 0.5f, 1.0f}},
    };
    for (int frame = 0; frame < 2; frame++)
    {
        CullResults results;
        camera.Cull(results);
        ASSERT_EQ(2u, results.visibleNodes.size()) << frame;
        for (const Expect& expect : frames[frame])
        {
            // Looks the node up by renderer, so the check does not depend on the order of the
            // visible nodes.
            const VisibleNode* found = nullptr;
            for (const VisibleNode& node : results.visibleNodes)
                if (node.renderer == expect.renderer)
                    found = &node;
            ASSERT_NE(nullptr, found) << frame;
            const std::string what = std::to_string(frame) + " " + expect.renderer->GetName();
            EXPECT_EQ(expect.position, found->worldMatrix.GetPosition()) << what;
            EXPECT_EQ(expect.position, found->worldAABB.GetCenter()) << what;
            EXPECT_EQ(Vector3f(expect.extent, expect.extent, expect.extent), found->worldAABB.GetExtent()) << what;
            // Local bounds stay at 0.5 even for the scaled renderer; scale belongs to the world
            // bounds alone.
            EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.5f), found->localAABB.GetExtent()) << what;
            EXPECT_EQ(expect.inverseScale, found->inverseScale) << what;
            EXPECT_EQ(expect.renderer->GetTransformType(), found->transformType) << what;
        }
        EXPECT_EQ(0.0f, results.visibleNodes[0].lodFade);
    }
    EXPECT_EQ(2, moves);
    rendertest::OnMessage() = nullptr;
}

TEST_F(CameraCullingTest, TransformCopiesFollowNodesMovedByARemoval)
{
    Camera& camera = MakeCamera("cam");
    // The three positions differ in all coordinates, so a transform copied from the wrong node
    // cannot match by chance.
    TestRenderer* renderers[] = {&MakeRendererAt("a", Vector3f(-2.0f, 0.0f, 5.0f)), &MakeRendererAt("b", Vector3f(0.0f, 1.0f, 6.0f)),
                                 &MakeRendererAt("c", Vector3f(2.0f, -1.0f, 7.0f))};
    UpdatePendingRenderers();
    // Step 0 culls all three, step 1 culls right after the removal, and step 2 culls again with
    // nothing changed, to show that the moved node keeps its own data.
    for (int step = 0; step < 3; step++)
    {
        // Step 1 removes node 0, so the last node moves into its slot.
        if (step == 1)
        {
            for (TestRenderer* renderer : renderers)
                if (renderer->GetSceneHandle() == 0)
                    renderer->GetGameObject()->Deactivate();
        }
        CullResults results;
        camera.Cull(results);
        ASSERT_EQ(step == 0 ? 3u : 2u, results.visibleNodes.size()) << step;
        for (const VisibleNode& node : results.visibleNodes)
        {
            // The expected position comes from the renderer the node points to. If the node moved
            // but its transform copy did not, the two would disagree.
            const Vector3f position = static_cast<TestRenderer*>(node.renderer)->GetGameObject()->GetTransform()->GetPosition();
            EXPECT_EQ(position, node.worldMatrix.GetPosition()) << step << " " << static_cast<TestRenderer*>(node.renderer)->GetName();
        }
    }
}

TEST_F(CameraCullingTest, RecursiveCullReportsAndLeavesTheInnerResultsEmpty)
{
    Camera& camera = MakeCamera("cam");
    TestRenderer& a = MakeRendererAt("a", Vector3f(0.0f, 0.0f, 5.0f));
    UpdatePendingRenderers();
    WantCullCallback(a);
    // Starts as true so that the check below fails if the callback never ran; the inner cull has
    // to turn it false.
    bool innerCulled = true;
    rendertest::OnMessage() = [&camera, &innerCulled](const std::string& message, Object&) {
        if (message != "OnWillRenderObject")
            return;
        CullResults inner;
        camera.Cull(inner);
        innerCulled = inner.culled;
    };
    ConsoleCapture console;
    CullResults outer;
    // The inner cull is refused with a message, but the outer one completes and clears the culling
    // state, so the camera can be used again.
    camera.Cull(outer);
    EXPECT_TRUE(console.Contains("Recursive culling with the same camera is not possible."));
    EXPECT_FALSE(innerCulled);
    EXPECT_TRUE(outer.culled);
    EXPECT_FALSE(camera.IsCulling());
}

TEST_F(CameraCullingTest, DisabledCameraIsOnlyCulledWhenForced)
{
    Camera& camera = MakeCamera("cam");
    MakeRendererAt("a", Vector3f(0.0f, 0.0f, 5.0f));
    UpdatePendingRenderers();
    camera.SetEnabled(false);
    // Cull sends "OnPreCull" and then leaves the results unculled because the camera is disabled,
    // while CustomCull goes on and finds the renderer.
    CullResults plain;
    camera.Cull(plain);
    EXPECT_FALSE(plain.culled);
    CullResults forced;
    camera.CustomCull(nullptr, "", forced);
    EXPECT_TRUE(forced.culled);
    EXPECT_EQ(1u, forced.visibleNodes.size());
    // "OnPreCull" was sent both times.
    EXPECT_EQ("OnPreCull:cam", Log()[0]);
    EXPECT_EQ("OnPreCull:cam", Log()[1]);
}

// Replaces the occlusion kit and the scene's data source with members of the fixture. Both are
// installed as global pointers, so they have to be cleared before the fixture dies.
class OcclusionCullingTest : public CameraCullingTest
{
protected:
    void SetUp() override
    {
        CameraCullingTest::SetUp();
        SetOcclusionKit(&kit);
        // ReadSource is installed as a plain function without access to the fixture, so it finds
        // the current test's source through this static pointer.
        s_Source = &source;
        SetSceneOcclusionSourceFunction(&ReadSource);
    }
    void TearDown() override
    {
        // The base class tears down first, while the kit and source are still installed; the
        // global pointers are cleared after that.
        CameraCullingTest::TearDown();
        SetSceneOcclusionSourceFunction(nullptr);
        SetOcclusionKit(nullptr);
    }
    static bool ReadSource(SceneOcclusionSource& out)
    {
        out = *s_Source;
        return true;
    }
    // Two static objects (a, b) from the baked data, one dynamic renderer (c).
    void BuildScene()
    {
        TestRenderer& a = MakeRendererAt("a", Vector3f(0.0f, 0.0f, 5.0f));
        TestRenderer& b = MakeRendererAt("b", Vector3f(1.0f, 0.0f, 5.0f));
        MakeRendererAt("c", Vector3f(-1.0f, 0.0f, 5.0f));
        UpdatePendingRenderers();
        // The references are crossed on purpose. Object 0 has user index 1 and so refers to a,
        // object 1 has user index 0 and refers to b. Mixing up object and reference indices would
        // swap the two renderers.
        references[0] = b.GetInstanceID();
        references[1] = a.GetInstanceID();
        data.objectUserIndices = {1, 0};
        source.occlusionData = &data;
        source.objectReferences = references;
        source.objectReferenceCount = 2;
        // Comes after the renderers have their nodes, since the references must be matched to
        // them. Refreshing at once lets a test inspect the static nodes before any cull.
        GetRendererScene().InvalidateOcclusion();
        GetRendererScene().RefreshOcclusionIfNeeded();
    }

    static SceneOcclusionSource* s_Source;
    FakeOcclusionKit kit;
    OcclusionData data;
    SceneOcclusionSource source;
    int32_t references[2] = {0, 0};
};
SceneOcclusionSource* OcclusionCullingTest::s_Source = nullptr;

TEST_F(OcclusionCullingTest, TheKitDecidesStaticAndDynamicVisibility)
{
    BuildScene();
    ASSERT_EQ(2, GetRendererScene().GetStaticNodeCount());
    // Node 0 must hold a renderer whose handle is 0: handles have to stay in step when the static
    // objects are sorted to the front.
    EXPECT_EQ(0, static_cast<TestRenderer*>(GetRendererScene().GetNodes()[0].renderer)->GetSceneHandle());
    Camera& camera = MakeCamera("cam");
    struct Case
    {
        const char* what;
        bool occlusionCulling;
        bool failQuery;
        std::vector<int> visibleStatic;
        float boxMinXBelow;
        std::vector<std::string> visible;
        bool queried;
    };
    // In the first case object 1 is visible, which is b, and c passes because its box starts at or
    // below x = -1, under the limit of 0. The other two cases fall back to the frustum, which sees
    // all three, even where the kit lists no visible static object.
    const Case cases[] = {
        {"kit answers", true, false, {1}, 0.0f, {"b", "c"}, true},
        {"culling off: frustum", false, false, {1}, 0.0f, {"a", "b", "c"}, false},
        {"failure code 5: frustum", true, true, {}, 0.0f, {"a", "b", "c"}, true},
    };
    // One camera and one kit serve all cases, so each case sets every input it depends on and
    // clears the recorded calls first.
    for (const Case& c : cases)
    {
        camera.SetOcclusionCulling(c.occlusionCulling);
        kit.failQuery = c.failQuery;
        kit.visibleStaticObjects = c.visibleStatic;
        kit.visibleBoxMinXBelow = c.boxMinXBelow;
        kit.calls.clear();
        CullResults results;
        camera.Cull(results);
        EXPECT_EQ(c.visible, VisibleNames(results)) << c.what;
        EXPECT_EQ(c.queried, !kit.calls.empty() && kit.calls.back() == "RunQuery") << c.what;
        if (c.failQuery)
        {
            // A failed query must also switch occlusion off in the parameters, so that later steps
            // of the same cull do not rely on results that were never filled.
            EXPECT_FALSE(results.sceneCullParameters.useOcclusion) << c.what;
        }
    }
}

// Off-screen cameras apply no removals: a renderer deactivated and destroyed in its
// "OnWillRenderObject" leaves a marked node behind for frames. Under the address sanitizer
// nothing may read the destroyed renderer meanwhile.
TEST_F(CameraCullingTest, RendererDestroyedDuringAnOffscreenCullIsNeverReadAgain)
{
    // Render is called below for its effect on the scene's state, so the drawing itself is
    // replaced by an empty function.
    GetRenderingModules().renderForwardLoop = [](const RenderLoopRequest&) {};
    Camera& camera = MakeCamera("offscreen");
    // Targets that are not the back buffer keep the camera off the screen list's path.
    static RenderSurfaceBase surface;
    surface.width = 64;
    surface.height = 64;
    surface.colorSurface = 1;
    RenderSurfaceHandle color = &surface;
    // The surface is static, so the address given to the camera stays valid after the test body
    // has ended.
    camera.SetTargetBuffers(nullptr, 1, &color, nullptr, nullptr);
    TestRenderer& victim = MakeRendererAt("victim", Vector3f(0.0f, 0.0f, 5.0f));
    MakeRendererAt("other", Vector3f(0.0f, 0.0f, 6.0f));
    UpdatePendingRenderers();
    WantCullCallback(victim);
    TestRenderer* doomed = &victim;
    rendertest::OnMessage() = [&doomed](const std::string& message, Object&) {
        if (message != "OnWillRenderObject" || doomed == nullptr)
            return;
        TestRenderer* renderer = doomed;
        // Cleared before the renderer is touched, so a further message, even one sent during the
        // destruction, returns early and the renderer is destroyed once.
        doomed = nullptr;
        renderer->GetGameObject()->Deactivate();
        DestroyObjectChecked(renderer);
    };
    // The victim goes in the first cull and must be missing from that cull's results already,
    // unlike a renderer that is merely deactivated, which is still listed. The later frames run
    // the update, cull and render steps over the node left behind.
    for (int frame = 0; frame < 3; frame++)
    {
        GetRendererScene().NotifyInvisible();
        SyncParticlesAndUpdateRenderers();
        CullResults results;
        camera.Cull(results);
        camera.Render(results, kRenderFlagSetRenderTarget);
        EXPECT_EQ(std::vector<std::string>{"other"}, VisibleNames(results)) << frame;
    }
    EXPECT_EQ(nullptr, doomed);
    // Applied by hand because the off-screen frames never do it. Just the node of "other" remains.
    GetRendererScene().ApplyPendingRemovals();
    EXPECT_EQ(1, GetRendererScene().GetNodeCount());
}
} // namespace
