#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraManager.h"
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
    TestRenderer& MakeRendererAt(const char* name, const Vector3f& position, int layer = 0)
    {
        TestRenderer& renderer = MakeRenderer(name);
        renderer.GetGameObject()->GetTransform()->SetPosition(position);
        renderer.GetGameObject()->SetLayer(uint32_t(layer));
        return renderer;
    }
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
        GetRendererScene().GetNode(renderer.GetSceneHandle()).needsCullCallback = 1;
    }
};

TEST_F(CameraCullingTest, FrustumLayerMaskAndFarPlaneDecide)
{
    Camera& camera = MakeCamera("cam");
    camera.SetCullingMask(~(1u << 3));
    MakeRendererAt("front", Vector3f(0.0f, 0.0f, 5.0f));
    MakeRendererAt("behind", Vector3f(0.0f, 0.0f, -5.0f));
    MakeRendererAt("masked", Vector3f(0.0f, 0.0f, 5.0f), 3);
    MakeRendererAt("far", Vector3f(0.0f, 0.0f, 2000.0f));
    MakeRendererAt("side", Vector3f(100.0f, 0.0f, 5.0f));
    UpdatePendingRenderers();
    CullResults results;
    camera.Cull(results);
    EXPECT_TRUE(results.culled);
    EXPECT_EQ(std::vector<std::string>{"front"}, VisibleNames(results));
    const std::vector<std::string> expected = {"OnPreCull:cam", "event0:front", "OnBecameVisible:front"};
    EXPECT_EQ(expected, Log());
}

TEST_F(CameraCullingTest, NodeFilterByLayerDistanceAndLOD)
{
    TestRenderer& renderer = MakeRendererAt("r", Vector3f(0.0f, 0.0f, 0.0f));
    UpdatePendingRenderers();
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
        SceneNode node = GetRendererScene().GetNode(renderer.GetSceneHandle());
        node.lodGroupIndex = c.lodGroup;
        node.lodMask = c.lodMask;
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
    rendertest::OnMessage() = [&a](const std::string& message, Object&) {
        if (message == "OnWillRenderObject")
            a.GetGameObject()->Deactivate();
    };
    CullResults first;
    camera.Cull(first);
    EXPECT_EQ(2u, first.visibleNodes.size());
    EXPECT_EQ(&a, first.visibleNodes[size_t(handle)].renderer);
    EXPECT_TRUE(GetRendererScene().GetNode(handle).removalPending);
    rendertest::OnMessage() = nullptr;
    CullResults second;
    camera.Cull(second);
    EXPECT_EQ(std::vector<std::string>{"b"}, VisibleNames(second));
}

TEST_F(CameraCullingTest, RecursiveCullReportsAndLeavesTheInnerResultsEmpty)
{
    Camera& camera = MakeCamera("cam");
    TestRenderer& a = MakeRendererAt("a", Vector3f(0.0f, 0.0f, 5.0f));
    UpdatePendingRenderers();
    WantCullCallback(a);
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

class OcclusionCullingTest : public CameraCullingTest
{
protected:
    void SetUp() override
    {
        CameraCullingTest::SetUp();
        SetOcclusionKit(&kit);
        s_Source = &source;
        SetSceneOcclusionSourceFunction(&ReadSource);
    }
    void TearDown() override
    {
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
        references[0] = b.GetInstanceID();
        references[1] = a.GetInstanceID();
        data.objectUserIndices = {1, 0};
        source.occlusionData = &data;
        source.objectReferences = references;
        source.objectReferenceCount = 2;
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
    const Case cases[] = {
        {"kit answers", true, false, {1}, 0.0f, {"b", "c"}, true},
        {"culling off: frustum", false, false, {1}, 0.0f, {"a", "b", "c"}, false},
        {"failure code 5: frustum", true, true, {}, 0.0f, {"a", "b", "c"}, true},
    };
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
            EXPECT_FALSE(results.sceneCullParameters.useOcclusion) << c.what;
        }
    }
}

// Off-screen cameras apply no removals: a renderer deactivated and destroyed in its
// "OnWillRenderObject" leaves a marked node behind for frames. Under the address sanitizer
// nothing may read the destroyed renderer meanwhile.
TEST_F(CameraCullingTest, RendererDestroyedDuringAnOffscreenCullIsNeverReadAgain)
{
    GetRenderingModules().renderForwardLoop = [](const RenderLoopRequest&) {};
    Camera& camera = MakeCamera("offscreen");
    // Targets that are not the back buffer keep the camera off the screen list's path.
    static RenderSurfaceBase surface;
    surface.width = 64;
    surface.height = 64;
    surface.colorSurface = 1;
    RenderSurfaceHandle color = &surface;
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
        doomed = nullptr;
        renderer->GetGameObject()->Deactivate();
        DestroyObjectChecked(renderer);
    };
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
    GetRendererScene().ApplyPendingRemovals();
    EXPECT_EQ(1, GetRendererScene().GetNodeCount());
}
} // namespace
