/*
 * Checks how a camera turns what it culled into render loop calls, and how the camera manager
 * orders cameras within a frame. Most tests build shaders from text, put materials on test
 * renderers, then cull and render a camera; the recording modules stand in for the real loops and
 * note each call with its queue entries, sort distances and flags. Device state is read from a
 * recording device, and script messages from a shared log. The device, the keyword set and the
 * message hook are shared state, so the fixture or the test itself resets them. Pending renderer
 * changes are applied before a cull.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/RenderQueues.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RecordingRenderingModules.h"
#include "tests/support/RenderingTestSupport.h"
#include "tests/support/ShaderTestSupport.h"

namespace
{
using rendertest::Log;
using rendertest::TestRenderer;

// A device that keeps its wireframe switch, so a test can see it put back.
class WireframeDevice : public RecordingGfxDevice
{
public:
    void SetWireframe(bool wire) override
    {
        // Kept here for GetWireframe and then passed on, so that the call is recorded as well.
        m_Wire = wire;
        RecordingGfxDevice::SetWireframe(wire);
    }
    bool GetWireframe() const override { return m_Wire; }

private:
    bool m_Wire = false;
};

// The device and the modules are members, so they outlive TearDown and start out empty for each
// test.
class RenderQueueTest : public rendertest::RenderingTest
{
protected:
    void SetUp() override
    {
        // Done once, by the static's initializer in the first test; the classes are registered
        // before the tables are built from them.
        static const bool registered = [] {
            Shader::RegisterClass();
            Material::RegisterClass();
            Texture::RegisterClass();
            RenderTexture::RegisterClass();
            ScriptMapper::RegisterClass();
            BuildClassTables();
            return true;
        }();
        (void)registered;
        rendertest::RenderingTest::SetUp();
        // Comes after the base SetUp so that this device is the one in place when the shader
        // system starts and the test makes its shaders.
        SetGfxDevice(&wireDevice);
        Tintforge::ShaderSystemInit();
        // The keyword set is global. It is cleared here and again in TearDown, so a keyword that
        // one test turns on does not reach the next.
        GlobalKeywordSet.Reset();
        modules.Install();
    }
    void TearDown() override
    {
        GlobalKeywordSet.Reset();
        rendertest::RenderingTest::TearDown();
    }

    // Takes the text of one or more SubShader blocks and wraps it in a shader named "T"; the tests
    // tell shaders apart by pointer, not by name.
    Shader* NewShader(const std::string& subShaders)
    {
        Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetScript(EngineString(("Shader \"T\" {\n" + subShaders + "}\n").c_str()));
        return shader;
    }
    // A customQueue of -1 leaves the choice to the shader's own queue tag.
    Material* NewMaterial(Shader* shader, int customQueue)
    {
        Material* material = Material::CreateMaterial(*shader, 0);
        material->SetCustomRenderQueue(customQueue);
        return material;
    }
    // One slot per material, in the given order, so the slot numbers in the recorded entries are
    // indices into this list. The default depth of 5 puts the renderer in front of a camera at the
    // origin.
    TestRenderer& RendererWith(const char* name, const std::vector<Material*>& materials, float z = 5.0f)
    {
        TestRenderer& renderer = MakeRenderer(name);
        renderer.GetGameObject()->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, z));
        renderer.SetMaterialCount(int(materials.size()));
        for (size_t i = 0; i < materials.size(); i++)
            renderer.SetMaterial(PPtr<Material>(materials[i]), int(i));
        return renderer;
    }
    // Culls and renders the camera the way the camera manager does.
    void RenderCamera(Camera& camera, uint32_t flags = kRenderFlagSetRenderTarget)
    {
        // Applied before Cull, so that renderers the test has just made or changed are taken into
        // account.
        UpdatePendingRenderers();
        CullResults results;
        camera.Cull(results);
        camera.Render(results, flags);
    }
    // Gives the first matching call, or null when that loop did not run. The pointer refers into
    // the recorded calls, so it must not be used after they are cleared.
    const RecordedRenderLoopCall* FindLoopCall(const char* loop, bool opaque)
    {
        for (const RecordedRenderLoopCall& call : modules.loopCalls)
            if (call.loop == loop && call.opaque == opaque)
                return &call;
        return nullptr;
    }

    WireframeDevice wireDevice;
    RecordingRenderingModules modules;
};

// Each recorded entry is a slot and its queue. Slot 0 at 2500 is still opaque and slot 1 at 2501
// is transparent; the two slots with -1 get 2000 and 3000 from their shaders. The opaque entries
// arrive in slot order, 2500 ahead of 2000, so they are not yet sorted by queue at this point.
// Only the first loop clears the target; a clear in the second would wipe the opaque image.
TEST_F(RenderQueueTest, QueuesSplitAfter2500AndNegativeCustomQueuesUseTheShaders)
{
    Shader* geometry = NewShader("SubShader { " + ProgramPass("") + " }");
    Shader* transparent = NewShader("SubShader { Tags { \"Queue\"=\"Transparent\" } " + ProgramPass("") + " }");
    Camera& camera = MakeCamera("cam");
    camera.SetRenderingPath(kRenderPathForward);
    RendererWith("r", {NewMaterial(geometry, 2500), NewMaterial(geometry, 2501), NewMaterial(geometry, -1), NewMaterial(transparent, -1)});
    RenderCamera(camera);
    const RecordedRenderLoopCall* opaque = FindLoopCall("forward", true);
    const RecordedRenderLoopCall* transparentCall = FindLoopCall("forward", false);
    ASSERT_NE(nullptr, opaque);
    ASSERT_NE(nullptr, transparentCall);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 2500}, {2, 2000}}), opaque->entries);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 2501}, {3, 3000}}), transparentCall->entries);
    EXPECT_TRUE(opaque->clearTarget);
    EXPECT_FALSE(transparentCall->clearTarget);
}

TEST_F(RenderQueueTest, RenderingPathsPickTheirLoops)
{
    Shader* geometry = NewShader("SubShader { " + ProgramPass("") + " }");
    RendererWith("r", {NewMaterial(geometry, -1), NewMaterial(geometry, 3000)});
    Camera& camera = MakeCamera("cam");
    // Both capabilities are on for all rows, so the loops that run depend on the path and the
    // leftovers alone.
    GetGraphicsCaps().hasPrePassRenderLoop = true;
    GetGraphicsCaps().hasRenderToTexture = true;
    struct Case
    {
        int path;
        // How many objects the recorded pre-pass reports as not drawn; one is enough to bring in a
        // forward opaque loop after it.
        int leftovers;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {kRenderPathVertexLit, 0, {"vertexlit:opaque", "vertexlit:transparent"}},
        {kRenderPathForward, 0, {"forward:opaque", "forward:transparent"}},
        {kRenderPathPrePass, 0, {"prepass:opaque", "forward:transparent"}},
        {kRenderPathPrePass, 1, {"prepass:opaque", "forward:opaque", "forward:transparent"}},
    };
    for (const Case& c : cases)
    {
        camera.SetRenderingPath(c.path);
        modules.prePassLeftovers = c.leftovers;
        modules.calls.clear();
        modules.loopCalls.clear();
        RenderCamera(camera);
        std::vector<std::string> loops;
        // Loop calls are the ones recorded with a colon, as in "forward:opaque". Others, such as
        // "CullLights", are left out of the comparison.
        for (const std::string& call : modules.calls)
            if (call.find(':') != std::string::npos)
                loops.push_back(call);
        EXPECT_EQ(c.calls, loops) << c.path << " " << c.leftovers;
        if (c.leftovers > 0)
        {
            // The extra forward loop has to know that it follows the pre-pass, whose image is
            // already in the target.
            EXPECT_TRUE(FindLoopCall("forward", true)->afterPrePass);
        }
    }
}

// The pre-pass's camera textures take what it could not draw itself: the transparent list goes
// into the depth texture and the depth-normals texture, the forward leftovers into the
// depth-normals texture only (the pre-pass drew them into the depth texture), each as the
// camera's depth texture mode asks.
TEST_F(RenderQueueTest, PrePassDepthTexturesTakeWhatThePrePassLeftOver)
{
    GetGraphicsCaps().hasPrePassRenderLoop = true;
    GetGraphicsCaps().hasRenderToTexture = true;
    GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB32] = true;
    // The camera finds its two depth shaders by name through this mapper, which therefore has to
    // be installed as a manager before the first render.
    ScriptMapper* mapper = static_cast<ScriptMapper*>(CreateObjectByClassId(ScriptMapper::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerByIndex(ManagerContext::kScriptMapper, mapper);
    // The depth shaders and the renderers' shader carry the same RenderType, so replacement finds
    // a SubShader for both renderers.
    const std::string opaqueSubShader = "SubShader { Tags { \"RenderType\"=\"Opaque\" } " + ProgramPass("") + " }";
    for (const char* name : {"Hidden/Camera-DepthTexture", "Hidden/Camera-DepthNormalTexture"})
        mapper->GetShaders().Add(NewShader(opaqueSubShader)->GetInstanceID(), EngineString(name));
    // Lookups by name go through an index, so it is rebuilt once both shaders have been added.
    mapper->GetShaders().RebuildNameIndex();
    Shader* tagged = NewShader(opaqueSubShader);
    // Queue 2000 from its shader puts this one on the opaque side, where it becomes a forward
    // leftover; the next one, at 3000, goes to the transparent list.
    TestRenderer& solid = RendererWith("solid", {NewMaterial(tagged, -1)});
    TestRenderer& glass = RendererWith("glass", {NewMaterial(tagged, 3000)});
    auto target = [] {
        RenderTexture* texture = static_cast<RenderTexture*>(CreateObjectByClassId(kClassID_RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
        texture->SetWidth(64);
        texture->SetHeight(64);
        return texture;
    };
    RenderTexture* depth = target();
    RenderTexture* depthNormals = target();
    bool handsBack = true;
    // Only a request that carries a place for the textures can receive them. When handsBack is off
    // that place is left as it was, which plays a pre-pass that supplied no textures.
    modules.onLoop = [&](const RenderLoopRequest& request) {
        if (request.prePassTextures != nullptr && handsBack)
            *request.prePassTextures = PrePassTextures{depth, depthNormals, true};
    };
    modules.prePassLeftovers = 1;
    Camera& camera = MakeCamera("cam");
    camera.SetRenderingPath(kRenderPathPrePass);
    // The OpenGL ES devices are where the pre-pass supplies the depth texture (the shaders above
    // were made for the recording device's own programs).
    const int renderer = wireDevice.GetRenderer();
    wireDevice.SetRendererForTest(kGfxRendererOpenGLES30);

    struct Case
    {
        uint32_t mode;
        bool handsBack;
        size_t solidDraws, glassDraws;
    };
    // Mode bit 1 asks for the depth texture and bit 2 for depth-normals. With mode 3 the
    // transparent renderer is drawn into both, the leftover into depth-normals alone, which gives
    // 2 and 1 draws. Without textures from the pre-pass there is nothing to draw into, even with
    // both bits set.
    const Case cases[] = {
        {0, true, 0, 0}, {1, true, 0, 1}, {2, true, 1, 1}, {3, true, 1, 2}, {3, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        camera.SetDepthTextureMode(c.mode);
        handsBack = c.handsBack;
        // The recording loops do not draw the renderers, so the subsets counted here come from the
        // depth texture passes alone.
        solid.drawnSubsets.clear();
        glass.drawnSubsets.clear();
        RenderCamera(camera);
        EXPECT_EQ(c.solidDraws, solid.drawnSubsets.size()) << c.mode << " " << c.handsBack;
        EXPECT_EQ(c.glassDraws, glass.drawnSubsets.size()) << c.mode << " " << c.handsBack;
    }
    // Undoes what the test changed by hand: the active texture, the installed mapper and the
    // device's renderer type.
    RenderTexture::SetActive(nullptr, 0, -1, 0);
    SetManagerByIndex(ManagerContext::kScriptMapper, nullptr);
    wireDevice.SetRendererForTest(renderer);
}

TEST_F(RenderQueueTest, ReplacementTagsPickSubShadersAndDropUntaggedSlots)
{
    Shader* opaque = NewShader("SubShader { Tags { \"RenderType\"=\"Opaque\" } " + ProgramPass("") + " }");
    Shader* untagged = NewShader("SubShader { " + ProgramPass("") + " }");
    // The first SubShader matches no material in the scene, so the choice has to go by the tag's
    // value and not by position. Slot 1 finds the second SubShader; slot 0 has no RenderType tag
    // and drops out of the queue.
    Shader* replacement = NewShader("SubShader { Tags { \"RenderType\"=\"Cutout\" } Pass { } }\n"
                                    "SubShader { Tags { \"RenderType\"=\"Opaque\" } " + ProgramPass("") + " }");
    Camera& camera = MakeCamera("cam");
    camera.SetRenderingPath(kRenderPathForward);
    RendererWith("r", {NewMaterial(untagged, -1), NewMaterial(opaque, -1)});
    UpdatePendingRenderers();
    // This call does its own culling, so only the pending renderers are brought up to date before
    // it.
    camera.RenderWithShader(kRenderFlagSetRenderTarget, replacement, "RenderType");
    const RecordedRenderLoopCall* call = FindLoopCall("forward", true);
    ASSERT_NE(nullptr, call);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 2000}}), call->entries);
    // A replacement render sends neither "OnPreRender" nor "OnPostRender".
    for (const std::string& line : Log())
        EXPECT_EQ(std::string::npos, line.find("Render:")) << line;
}

TEST_F(RenderQueueTest, RenderWithShaderWithoutAShaderRendersNormally)
{
    Camera& camera = MakeCamera("cam");
    // A disabled camera can still be rendered by an explicit call.
    camera.SetEnabled(false);
    camera.RenderWithShader(kRenderFlagSetRenderTarget, nullptr, "");
    std::vector<std::string> renderMessages;
    // "Render:" matches both OnPreRender and OnPostRender but not OnPreCull, so the culling
    // message stays out of the comparison.
    for (const std::string& line : Log())
        if (line.find("Render:") != std::string::npos)
            renderMessages.push_back(line);
    EXPECT_EQ((std::vector<std::string>{"OnPreRender:cam", "OnPostRender:cam"}), renderMessages);
}

TEST_F(RenderQueueTest, RenderWithShaderPutsBackTheActiveTextureUnlessTheRenderDestroyedIt)
{
    GetGraphicsCaps().hasRenderToTexture = true;
    GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB32] = true;
    Camera& camera = MakeCamera("cam");
    for (bool destroy : {false, true})
    {
        RenderTexture* texture = static_cast<RenderTexture*>(CreateObjectByClassId(kClassID_RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
        texture->SetWidth(16);
        texture->SetHeight(16);
        // The texture is made active before the render, which binds the camera's own target in its
        // place and has to bring this one back afterwards.
        RenderTexture::SetActive(texture, 0, -1, 0);
        ASSERT_EQ(texture, GetActiveRenderTexture());
        // The hook holds the local pointer by reference and nulls it on deletion. That way the
        // check below expects null in the destroyed case, and the texture is not deleted a second
        // time at the end.
        rendertest::OnMessage() = [&texture, destroy](const std::string& message, Object&) {
            if (destroy && message == "OnPostRender" && texture != nullptr)
            {
                DeleteObject(texture);
                texture = nullptr;
            }
        };
        camera.RenderWithShader(kRenderFlagSetRenderTarget, nullptr, "");
        // Removed right after the render, as the hook refers to a variable of this loop pass.
        rendertest::OnMessage() = nullptr;
        EXPECT_EQ(destroy ? nullptr : texture, GetActiveRenderTexture()) << destroy;
        RenderTexture::SetActive(nullptr, 0, -1, 0);
        if (texture != nullptr)
            DeleteObject(texture);
    }
}

// At (3, 0, 4) the two measures differ: the squared distance is 9 + 16 = 25, the plane depth is 4.
// Mode 0 follows the projection, distance for perspective and plane depth for orthographic; mode 1
// takes distance even when orthographic, and mode 2 plane depth even in perspective.
TEST_F(RenderQueueTest, SortModesChoosePlaneDepthOrDistance)
{
    Shader* geometry = NewShader("SubShader { " + ProgramPass("") + " }");
    TestRenderer& renderer = RendererWith("r", {NewMaterial(geometry, -1)}, 5.0f);
    renderer.GetGameObject()->GetTransform()->SetPosition(Vector3f(3.0f, 0.0f, 4.0f));
    Camera& camera = MakeCamera("cam");
    camera.SetRenderingPath(kRenderPathForward);
    struct Case
    {
        int mode;
        bool orthographic;
        float sortDistance;
    };
    // Plane depth: the camera-space z (in front is negative); distance: minus the square.
    const Case cases[] = {{0, false, -25.0f}, {0, true, -4.0f}, {1, true, -25.0f}, {2, false, -4.0f}};
    for (const Case& c : cases)
    {
        camera.SetTransparencySortMode(c.mode);
        camera.SetOrthographic(c.orthographic);
        // Without this, FindLoopCall would return the first case's call again.
        modules.loopCalls.clear();
        RenderCamera(camera);
        const RecordedRenderLoopCall* call = FindLoopCall("forward", true);
        ASSERT_NE(nullptr, call);
        ASSERT_EQ(1u, call->sortDistances.size());
        EXPECT_NEAR(c.sortDistance, call->sortDistances[0], 1e-4f) << c.mode << " " << c.orthographic;
    }
}

// The fade is left out of the call and comes through as 0 in scale.z, with the inverse scale in
// scale.w; the keyword is turned on all the same.
TEST_F(RenderQueueTest, InverseScaleAndLODFadeKeyword)
{
    EXPECT_FALSE(GlobalKeywordSet.IsEnabled(GetLODFadeKeyword()));
    SetInverseScaleAndLODFade(GetGfxDevice(), 0.5f);
    EXPECT_TRUE(GlobalKeywordSet.IsEnabled(GetLODFadeKeyword()));
    EXPECT_FLOAT_EQ(0.5f, GetGfxDevice().GetBuiltinParamValues().scale.w);
    EXPECT_FLOAT_EQ(0.0f, GetGfxDevice().GetBuiltinParamValues().scale.z);
}

TEST_F(RenderQueueTest, WireframeIsRestoredWhenALoopThrows)
{
    Shader* geometry = NewShader("SubShader { " + ProgramPass("") + " }");
    RendererWith("r", {NewMaterial(geometry, -1)});
    Camera& camera = MakeCamera("cam");
    camera.SetRenderingPath(kRenderPathForward);
    // Plays a loop that changes the device and then fails. The switch was off before the render,
    // so RenderCameraQueues has to turn it off again while the exception passes through it.
    modules.onLoop = [](const RenderLoopRequest&) {
        GetGfxDevice().SetWireframe(true);
        throw std::runtime_error("loop failed");
    };
    UpdatePendingRenderers();
    CullResults results;
    camera.Cull(results);
    // Called directly with results that were culled beforehand, so the exception comes from the
    // queue rendering and not from the camera's own Render.
    EXPECT_THROW(RenderCameraQueues(camera.GetRenderLoop(), kRenderPathForward, results), std::runtime_error);
    EXPECT_FALSE(GetGfxDevice().GetWireframe());
}

// The values follow from near 0.3 and far 1000: y is far / near = 3333.333, x is 1 - y, and z and
// w are x and y divided by far. A shader gets the eye depth as 1 / (z * depth + w): a depth of 0
// gives 1 / 3.333333 = 0.3, a depth of 1 gives 1 / 0.001 = 1000.
TEST_F(RenderQueueTest, ZBufferParamsForTheDefaultClipPlanes)
{
    Camera& camera = MakeCamera("cam");
    camera.SetupRender(0);
    const Vector4f z = GetGfxDevice().GetBuiltinParamValues().GetVectorParam(kShaderVecZBufferParams);
    EXPECT_NEAR(-3332.333f, z.x, 1e-2f);
    EXPECT_NEAR(3333.333f, z.y, 1e-2f);
    EXPECT_NEAR(-3.332333f, z.z, 1e-5f);
    EXPECT_NEAR(3.333333f, z.w, 1e-5f);
    const Vector4f screen = GetGfxDevice().GetBuiltinParamValues().GetVectorParam(kShaderVecScreenParams);
    EXPECT_FLOAT_EQ(640.0f, screen.x);
    EXPECT_FLOAT_EQ(480.0f, screen.y);
}

TEST_F(RenderQueueTest, ClearFlagsTable)
{
    Camera& camera = MakeCamera("cam");
    struct Case
    {
        int flags;
        bool colorOnly;
        const char* clear;
    };
    // Bit 1 of the device's flags is colour, so 7 clears everything and 6 leaves the colour
    // standing. A camera value of 4 clears nothing, and 7, which is none of the values 1 to 4,
    // gets the full clear. With colorOnly the rest is masked off: 2 comes down to 1, and 3 has
    // nothing left, so no Clear is sent at all.
    const Case cases[] = {{1, false, "flags=7"}, {2, false, "flags=7"}, {3, false, "flags=6"}, {4, false, nullptr},
                          {7, false, "flags=7"}, {2, true, "flags=1"}, {3, true, nullptr}};
    for (const Case& c : cases)
    {
        camera.SetClearFlags(c.flags);
        wireDevice.ClearCalls();
        camera.ClearTarget(c.colorOnly);
        const std::vector<std::string> clears = wireDevice.CallsNamed("Clear");
        if (c.clear == nullptr)
            EXPECT_TRUE(clears.empty()) << c.flags;
        else
        {
            ASSERT_EQ(1u, clears.size()) << c.flags;
            EXPECT_NE(std::string::npos, clears[0].find(c.clear)) << clears[0];
        }
    }
}

// A null current target stands for the back buffer, 640 by 480 here. The rectangle is normalized:
// a left edge and a width of 0.5 become 0.5 * 640 = 320 pixels each.
TEST_F(RenderQueueTest, BackBufferOrTargetTexture)
{
    Camera& camera = MakeCamera("cam");
    camera.SetClearFlags(kCameraClearNothing);
    camera.SetupRender(kRenderFlagSetRenderTarget);
    EXPECT_EQ(nullptr, camera.GetCurrentTargetTexture());
    // Binding the target sets its whole size first; the camera's viewport comes last.
    EXPECT_EQ("SetViewport(0, 0, 640, 480)", wireDevice.CallsNamed("SetViewport").back());
    // The viewport follows the camera's pixel rectangle.
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    // Dropped so that the last viewport recorded is sure to come from the second setup.
    wireDevice.ClearCalls();
    camera.SetupRender(kRenderFlagSetRenderTarget);
    EXPECT_EQ("SetViewport(320, 0, 320, 480)", wireDevice.CallsNamed("SetViewport").back());
}

TEST_F(RenderQueueTest, TargetTextureIsTheCurrentTarget)
{
    GetGraphicsCaps().hasRenderToTexture = true;
    GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB32] = true;
    // Given a size but not created here; binding it as the camera's target has to do that, which
    // IsCreated checks below.
    RenderTexture* target = static_cast<RenderTexture*>(CreateObjectByClassId(kClassID_RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
    target->SetWidth(64);
    target->SetHeight(32);
    Camera& camera = MakeCamera("cam");
    camera.SetTargetTexture(target);
    // The texture has to be bound whether or not anything is cleared, so a setup without a clear
    // is tried too.
    for (int clearFlags : {kCameraClearSolidColor, kCameraClearNothing})
    {
        camera.SetClearFlags(clearFlags);
        wireDevice.ClearCalls();
        camera.SetupRender(kRenderFlagSetRenderTarget);
        EXPECT_EQ(target, camera.GetCurrentTargetTexture()) << clearFlags;
        EXPECT_TRUE(target->IsCreated());
        EXPECT_EQ("SetViewport(0, 0, 64, 32)", wireDevice.CallsNamed("SetViewport").back());
    }
    // Neither the camera nor the active slot is left pointing at the texture.
    camera.SetTargetTexture(nullptr);
    RenderTexture::SetActive(nullptr, 0, -1, 0);
}

TEST_F(RenderQueueTest, RenderingFromItsOwnOnPostRenderWarns)
{
    Camera& camera = MakeCamera("cam");
    int postRenders = 0;
    rendertest::OnMessage() = [&camera, &postRenders](const std::string& message, Object&) {
        // The counter moves for OnPostRender alone, because the first condition cuts the others
        // off. From the second such message on the hook returns at once, so a nested render that
        // did go through could not recurse without end.
        if (message != "OnPostRender" || postRenders++ > 0)
            return;
        CullResults inner;
        camera.Cull(inner);
        camera.Render(inner, kRenderFlagSetRenderTarget);
    };
    ConsoleCapture console;
    RenderCamera(camera);
    EXPECT_TRUE(console.Contains("Attempting to render from a camera that is currently rendering. Create a copy of the camera "
                                 "(Camear.CopyFrom) if you wish to do this."));
    // One message in total means that the inner render was refused before it sent its own.
    EXPECT_EQ(1, postRenders);
    // The refused call must not leave the camera marked as rendering, or later frames would be
    // refused as well.
    EXPECT_FALSE(camera.IsRendering());
}

// The scene has no renderers, and still both forward loops run: the steps of a render do not
// depend on there being something to draw.
TEST_F(RenderQueueTest, RenderCallsFollowTheirOrder)
{
    Camera& camera = MakeCamera("cam");
    camera.SetRenderingPath(kRenderPathForward);
    RenderCamera(camera);
    const std::vector<std::string> expected = {"CullLights", "forward:opaque", "forward:transparent", "OnRenderObject", "GUILayer"};
    EXPECT_EQ(expected, modules.calls);
}

TEST_F(RenderQueueTest, SoftParticlesKeywordFollowsThePathAndDepthTextureMode)
{
    // Static because the lambda below captures nothing and can reach it only that way; each case
    // sets it before the update.
    static bool s_Soft;
    GetRenderingModules().getQualityValues = [] {
        RenderingQualityValues values;
        values.softParticles = s_Soft;
        return values;
    };
    GetGraphicsCaps().hasPrePassRenderLoop = true;
    GetGraphicsCaps().hasRenderToTexture = true;
    GetGraphicsCaps().supportsRenderTextureFormat[1] = true;
    Camera& camera = MakeCamera("cam");
    struct Case
    {
        bool soft;
        int path;
        uint32_t depthMode;
        bool keyword;
    };
    // Soft particles need a depth texture to read. The pre-pass path has one without being asked,
    // while the forward path has one only if the depth mode holds bit 1; depth-normals alone, mode
    // 2, is not enough. The quality setting can turn the keyword off on any path.
    const Case cases[] = {
        {true, kRenderPathPrePass, 0, true}, {false, kRenderPathPrePass, 0, false}, {true, kRenderPathForward, 0, false},
        {true, kRenderPathForward, 1, true}, {true, kRenderPathForward, 2, false},
    };
    const int keyword = ShaderKeywordMap::Create("SOFTPARTICLES_ON");
    for (const Case& c : cases)
    {
        s_Soft = c.soft;
        camera.SetRenderingPath(c.path);
        camera.SetDepthTextureMode(c.depthMode);
        // Turned on beforehand, so in the rows that expect it off the update itself must have
        // switched it off.
        GlobalKeywordSet.Enable(keyword);
        CullResults results;
        // No depth shaders are mapped: nothing is rendered, only the keyword decided.
        camera.UpdateDepthTextures(results);
        EXPECT_EQ(c.keyword, GlobalKeywordSet.IsEnabled(keyword)) << c.soft << " " << c.path << " " << c.depthMode;
    }
}

// ---- Camera manager ------------------------------------------------------------------------------

class CameraManagerTest : public RenderQueueTest
{
protected:
    // Gives the names of the cameras in the order they rendered. 12 is the length of
    // "OnPreRender:", which is cut off; the log keeps growing until a test clears it.
    std::vector<std::string> PreRenders()
    {
        std::vector<std::string> out;
        for (const std::string& line : Log())
            if (line.compare(0, 12, "OnPreRender:") == 0)
                out.push_back(line.substr(12));
        return out;
    }
    // One frame's worth of cameras, with those that draw into textures first, so that the screen
    // cameras can use the result.
    void Frame()
    {
        GetCameraManager().RenderOffscreenCameras();
        GetCameraManager().RenderCameras();
    }
};

// Lower depths render first, and cameras of equal depth keep the order in which they were made.
TEST_F(CameraManagerTest, DepthOrderWithInsertionOrderForTies)
{
    MakeCamera("first1", 1.0f);
    MakeCamera("minus1", -1.0f);
    MakeCamera("second1", 1.0f);
    Frame();
    EXPECT_EQ((std::vector<std::string>{"minus1", "first1", "second1"}), PreRenders());
}

TEST_F(CameraManagerTest, TargetsMoveCamerasOffscreenAndTheyRenderFirst)
{
    MakeCamera("screen", -5.0f);
    Camera& offscreen = MakeCamera("offscreen", 5.0f);
    // Static, so that the surface outlives the test's body and the camera that was given its
    // address.
    static RenderSurfaceBase surface;
    surface.width = 64;
    surface.height = 64;
    RenderSurfaceHandle color = &surface;
    Shader* geometry = NewShader("SubShader { " + ProgramPass("") + " }");
    RendererWith("r", {NewMaterial(geometry, -1)});
    offscreen.SetTargetBuffers(nullptr, 1, &color, nullptr, nullptr);
    // Only a target texture moves a camera between the lists; raw surfaces keep it on screen.
    EXPECT_EQ(2u, GetCameraManager().GetOnscreenCameras().size());
    EXPECT_TRUE(GetCameraManager().GetOffscreenCameras().empty());
    Frame();
    // Both cameras are in the same list, so depth decides: -5 comes before 5.
    EXPECT_EQ((std::vector<std::string>{"screen", "offscreen"}), PreRenders());
}

TEST_F(CameraManagerTest, ATargetTextureMovesACameraOffscreenWhereItRendersFirst)
{
    RenderTexture* target = static_cast<RenderTexture*>(CreateObjectByClassId(kClassID_RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
    target->SetWidth(16);
    target->SetHeight(16);
    // The depths alone would put this camera first; the target texture of the other one has to
    // override them.
    MakeCamera("screen", -5.0f);
    Camera& offscreen = MakeCamera("offscreen", 5.0f);
    offscreen.SetTargetTexture(target);
    EXPECT_EQ(1u, GetCameraManager().GetOnscreenCameras().size());
    // The lists hold instance IDs, not pointers.
    EXPECT_EQ(std::list<int32_t>{offscreen.GetInstanceID()}, GetCameraManager().GetOffscreenCameras());
    Frame();
    EXPECT_EQ((std::vector<std::string>{"offscreen", "screen"}), PreRenders());
    // Without its texture the camera goes back to the screen list.
    offscreen.SetTargetTexture(nullptr);
    EXPECT_EQ(2u, GetCameraManager().GetOnscreenCameras().size());
    RenderTexture::SetActive(nullptr, 0, -1, 0);
}

TEST_F(CameraManagerTest, ListChangesDuringTheLoopWaitForItsEnd)
{
    Camera& a = MakeCamera("a", 0.0f);
    Camera& late = MakeCamera("late", 1.0f);
    late.SetEnabled(false);
    Camera& doomed = MakeCamera("doomed", 2.0f);
    rendertest::OnMessage() = [&late, &doomed](const std::string& message, Object& receiver) {
        if (message == "OnPostRender" && std::string(receiver.GetName()) == "a")
        {
            late.SetEnabled(true);
            // The list still holds "a" and "doomed": a camera that is enabled while the loop runs
            // joins once the loop is over, so the walk over the list is not disturbed.
            EXPECT_EQ(2u, GetCameraManager().GetOnscreenCameras().size());
        }
        if (message == "OnPostRender" && std::string(receiver.GetName()) == "doomed")
            doomed.SetEnabled(false);
    };
    Frame();
    EXPECT_EQ((std::vector<std::string>{"a", "doomed"}), PreRenders());
    // Two again, but no longer the same two: "late" has come in and "doomed" has gone.
    EXPECT_EQ(2u, GetCameraManager().GetOnscreenCameras().size());
    // Emptied so that PreRenders reports the second frame alone.
    Log().clear();
    rendertest::OnMessage() = nullptr;
    Frame();
    EXPECT_EQ((std::vector<std::string>{"a", "late"}), PreRenders());
    (void)a;
}

// With the current camera gone the manager falls back to the first one in the screen list, so
// there is still a current camera.
TEST_F(CameraManagerTest, DisablingTheCurrentCameraMakesTheFirstScreenCameraCurrent)
{
    Camera& first = MakeCamera("first", 0.0f);
    Camera& second = MakeCamera("second", 1.0f);
    GetCameraManager().SetCurrentCamera(&second);
    second.SetEnabled(false);
    EXPECT_EQ(&first, GetCameraManager().GetCurrentCamera());
}

TEST_F(CameraManagerTest, CameraDisabledInItsOwnOnPreCullIsCulledButNotRendered)
{
    Camera& camera = MakeCamera("cam");
    rendertest::OnMessage() = [&camera](const std::string& message, Object&) {
        if (message == "OnPreCull")
            camera.SetEnabled(false);
    };
    Frame();
    // The whole log is compared: after OnPreCull no render message follows, so the manager has to
    // look again at whether the camera is enabled between culling and rendering.
    EXPECT_EQ(std::vector<std::string>{"OnPreCull:cam"}, Log());
}

TEST_F(CameraManagerTest, WindowRectRefreshesImplicitAspects)
{
    Camera& camera = MakeCamera("cam");
    // An aspect that was not set by hand follows the window: 300 / 100 = 3.
    GetCameraManager().SetWindowRect(Rectf(0.0f, 0.0f, 300.0f, 100.0f));
    EXPECT_FLOAT_EQ(3.0f, camera.GetAspect());
    // From here on the aspect is explicit, so the square window below, which would give 1, leaves
    // it at 2.
    camera.SetAspect(2.0f);
    GetCameraManager().SetWindowRect(Rectf(0.0f, 0.0f, 100.0f, 100.0f));
    EXPECT_FLOAT_EQ(2.0f, camera.GetAspect());
}
} // namespace
