// KyrelEngine.Graphics, GL and Screen as compiled scripts use them, over the started player and
// the recording device: the immediate-mode calls and their refusals, the matrix stacks, clears,
// the GPU projection of each clip-space convention, drawing a mesh after a pass set-up, and the
// screen's size.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "scripting/engine/Graphics.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GfxDeviceFakes.h"
#include "tests/support/InternalCallDoubles.h"
#include "tests/scripting/engine/LiveObjectsFixture.h"
#include "tests/support/LiveEngine.h"
#include "tests/support/RecordingGfxDevice.h"

namespace graphicscallstest
{
using KyrelEngine::Color;
using KyrelEngine::Matrix4x4;

// The recording device with the clip-space convention a test asks for (the OpenGL ES devices
// follow OpenGL's; the Metal device does not).
class ConventionDevice : public RecordingGfxDevice
{
public:
    // The convention is fixed for the device's whole life, before the device is made the main one,
    // so a test that wants the other convention builds another device.
    explicit ConventionDevice(bool openGL) { m_UsesOpenGLTextureCoords = openGL; }
};

// Every test here runs with m_Device as the main graphics device. A script-level call can then be
// checked by the named calls it left on the device, or by the state the device holds afterwards.
class GraphicsCalls : public LiveObjectsTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, and the recording device replaces the main one only after
        // it.
        LiveObjectsTest::SetUp();
        m_MainDevice = std::make_unique<ScopedMainGfxDevice>(m_Device);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the base is torn down while the recording device is still the main
        // one, and only then does the replacement end.
        LiveObjectsTest::TearDown();
        m_MainDevice.reset();
    }
    // The number of places where part starts in text. The search resumes one character after each
    // match, so overlapping matches count too: "aa" is found twice in "aaa".
    static int Count(const std::string& text, const std::string& part)
    {
        int count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    // Declared before the scope that is given it. Members are destroyed in reverse order, so the
    // scope goes first even if TearDown has not reset it.
    RecordingGfxDevice m_Device;
    // Held by pointer so that the replacement can begin in SetUp, after the base's, instead of
    // when the fixture is constructed.
    std::unique_ptr<ScopedMainGfxDevice> m_MainDevice;
};

TEST_F(GraphicsCalls, ImmediateModeForwardsOrRefuses)
{
    // Scripts and the device number the primitives differently: mode 4 has to arrive as 0 and mode
    // 7 as 2. No pair has equal numbers, so a mode forwarded unconverted fails in each round.
    const struct
    {
        int32_t mode, primitive;
    } modes[] = {{1, 3}, {4, 0}, {5, 1}, {7, 2}};
    for (const auto& m : modes)
    {
        // Calls pile up on the device, so each round starts from an empty list. Otherwise the
        // second round would see two begins and two vertices.
        m_Device.ClearCalls();
        KyrelEngine::GL_Begin(m.mode);
        KyrelEngine::GL_Vertex3(1, 2, 3);
        KyrelEngine::GL_End();
        EXPECT_EQ((std::vector<std::string>{"ImmediateBegin(" + std::to_string(m.primitive) + ")"}), m_Device.CallsNamed("ImmediateBegin")) << m.mode;
        EXPECT_EQ(1, m_Device.CountCalls("ImmediateVertex"));
    }

    m_Device.ClearCalls();
    // Mode 2 is not in the table above. The refusal is an exception, raised before anything
    // reaches the device, as the zero count after it shows.
    EXPECT_EQ("KyrelException: Invalid mode for GL.Begin", liveengine::RaisedBy([] { KyrelEngine::GL_Begin(2); }));
    EXPECT_EQ(0, m_Device.CountCalls("ImmediateBegin"));

    // A negative unit never reaches the device, like one above 7 that the device refuses.
    {
        ConsoleCapture console;
        KyrelEngine::GL_MultiTexCoord2(-1, 0.5f, 0.5f);
        EXPECT_TRUE(console.Contains("Invalid unit for texcoord"));
        EXPECT_EQ(0, m_Device.CountCalls("ImmediateTexCoord"));
    }
    // The first call addresses one unit and the second all of them, each under its own name on the
    // device. Scripts give two coordinates here, and the third arrives as 0.
    KyrelEngine::GL_MultiTexCoord2(1, 0.5f, 0.25f);
    KyrelEngine::GL_TexCoord2(0.5f, 0.25f);
    EXPECT_EQ((std::vector<std::string>{"ImmediateTexCoord(1, 0.5, 0.25, 0)"}), m_Device.CallsNamed("ImmediateTexCoord"));
    EXPECT_EQ((std::vector<std::string>{"ImmediateTexCoordAll(0.5, 0.25, 0)"}), m_Device.CallsNamed("ImmediateTexCoordAll"));
}

// Depth 1 holds the identity: a pop there is refused by all three stacks and the device gets the
// identity back; fifteen pushes fill the stacks and the sixteenth is refused by all three.
TEST_F(GraphicsCalls, MatrixStacksHoldFifteenPushes)
{
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(1, 2, 3));
    // A view that is not the identity, so that the identity found after the refused pop must have
    // been put there by the pop.
    m_Device.SetViewMatrix(moved);
    {
        ConsoleCapture console;
        KyrelEngine::GL_PopMatrix();
        // One message from each stack.
        EXPECT_EQ(3, Count(console.Text(), "Matrix stack empty")) << console.Text();
        EXPECT_TRUE(m_Device.GetViewMatrix().IsIdentity());
    }

    // The refused pop replaced the view with the identity, so it is set again for the pushes to
    // save.
    m_Device.SetViewMatrix(moved);
    {
        ConsoleCapture console;
        for (int i = 0; i < 15; ++i)
            KyrelEngine::GL_PushMatrix();
        EXPECT_EQ("", console.Text());
        // The stacks start at depth 1 and stand at 16 after fifteen pushes. This refused push adds
        // no level, so the fifteen pops below bring them back to where they began.
        KyrelEngine::GL_PushMatrix();
        EXPECT_EQ(3, Count(console.Text(), "Matrix stack full depth reached")) << console.Text();
    }
    // Only the current matrix changes; the saved ones below it stay, and the pops have to bring
    // the translation back.
    KyrelEngine::GL_LoadIdentity();
    EXPECT_TRUE(m_Device.GetViewMatrix().IsIdentity());
    for (int i = 0; i < 15; ++i)
        KyrelEngine::GL_PopMatrix();
    // Row 2, column 3 holds the z translation of moved, which is 3. The identity has 0 there.
    EXPECT_EQ(3.0f, m_Device.GetViewMatrix().Get(2, 3));
}

TEST_F(GraphicsCalls, ClearsColourAloneOrDepthWithStencil)
{
    // The flags are bits: 1 for colour, and 6 for depth and stencil together, which a script's
    // single depth argument always asks for. Both arguments give 1 + 6 = 7.
    const struct
    {
        bool depth, color;
        unsigned flags;
    } cases[] = {{false, true, 1}, {true, false, 6}, {true, true, 7}};
    for (const auto& c : cases)
    {
        m_Device.ClearCalls();
        KyrelEngine::GL_Clear(c.depth, c.color, Color{1, 0, 0, 1}, 1.0f);
        const std::vector<std::string> clears = m_Device.CallsNamed("Clear");
        ASSERT_EQ(1u, clears.size());
        // A match at position 0 makes this a prefix test, leaving the rest of the call's text
        // open. The comma after the number keeps 1 from matching a longer number such as 16.
        EXPECT_EQ(0u, clears[0].find("Clear(flags=" + std::to_string(c.flags) + ","));
    }
}

// Unchanged under the OpenGL convention; otherwise, into a texture, the y row is negated, and
// depth is mapped from -1..1 to 0..1 in either case.
TEST_F(GraphicsCalls, GPUProjectionFollowsTheDeviceConvention)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.5f, 10.0f);
    Matrix4x4 managed;
    // The script's matrix and the engine's hold their elements in the same order, so the bytes are
    // copied across unchanged, here and on the way back.
    std::memcpy(&managed, &projection, sizeof(managed));
    for (const bool openGL : {true, false})
        for (const bool intoTexture : {true, false})
        {
            // A new device for each of the four combinations, made current over the fixture's own.
            // The scope is declared after the device and so ends before it.
            ConventionDevice device(openGL);
            ScopedMainGfxDevice scoped(device);
            Matrix4x4 converted = KyrelEngine::GL_GetGPUProjectionMatrix(managed, intoTexture);
            Matrix4x4f out;
            std::memcpy(&out, &converted, sizeof(out));
            for (int column = 0; column < 4; ++column)
            {
                const float y = projection.Get(1, column), z = projection.Get(2, column), w = projection.Get(3, column);
                // Only one of the four combinations negates the row: no OpenGL convention, and
                // into a texture. Where the row holds 0 the negated value is -0, which compares
                // equal.
                EXPECT_EQ(openGL || !intoTexture ? y : -y, out.Get(1, column)) << openGL << intoTexture;
                // With z' = (z + w) / 2, the near plane's z = -w becomes 0 and the far plane's z =
                // w stays w. In column 2 here, z is about -1.105 and w is -1, which gives about
                // -1.053.
                EXPECT_EQ(openGL ? z : 0.5f * z + 0.5f * w, out.Get(2, column)) << openGL << intoTexture;
            }
        }
}

// Drawing needs a pass a script set; a sub-mesh below -1 or a mesh without sub-meshes draws
// nothing and says why.
TEST_F(GraphicsCalls, DrawMeshNowDrawsWithTheLastPass)
{
    KyrelEngine::Mesh* quad = KyrelEngine::Mesh_New();
    m_Made.push_back(quad);
    TalvexArrayOf<KyrelEngine::Vector3>* corners = TalvexArrayNewOf<KyrelEngine::Vector3>(4);
    // The low bit of i is x and the next one y, so the corners are (0,0), (1,0), (0,1) and (1,1).
    for (int i = 0; i < 4; ++i)
        TalvexArraySet(corners, i, KyrelEngine::Vector3{float(i & 1), float(i >> 1), 0});
    KyrelEngine::Mesh_set_vertices(quad, corners);
    TalvexArrayOf<int32_t>* triangles = TalvexArrayNewOf<int32_t>(6);
    // Two triangles that share the edge between corners 1 and 2, both wound the same way.
    const int32_t indices[] = {0, 2, 1, 1, 2, 3};
    for (int i = 0; i < 6; ++i)
        TalvexArraySet(triangles, i, indices[i]);
    KyrelEngine::Mesh_set_triangles(quad, triangles);
    KyrelEngine::Mesh* empty = KyrelEngine::Mesh_New();
    m_Made.push_back(empty);
    // With no sub-meshes even index 0 is out of range, which the second refused case relies on.
    KyrelEngine::Mesh_set_subMeshCount(empty, 0);
    const Matrix4x4 identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // A pass whose shader is gone counts as none.
    ::Shader* native = static_cast<::Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
    native->SetScript(EngineString("Shader \"Test/Draw\" { SubShader { Pass { Program \"vp\" { SubProgram \"gles \" { \"!!GLES\" } } "
                                   "Program \"fp\" { SubProgram \"gles \" { \"!!GLES\" } } } } }"));
    // Material_New takes the script-side object, so the native shader is converted first.
    KyrelEngine::Shader* shader = static_cast<KyrelEngine::Shader*>(ObjectToScriptingObject(native));
    KyrelEngine::Material* material = KyrelEngine::Material_New(shader);
    m_Made.push_back(material);
    m_Made.push_back(shader);
    // Sets the pass that the draws below use; they name no material themselves. Without it the
    // refusals further down would be about the missing pass, so the test stops here on failure.
    ASSERT_TRUE(KyrelEngine::Material_SetPass(material, 0));

    m_Device.ClearCalls();
    KyrelEngine::Graphics_DrawMeshNow(quad, identity, 0);
    EXPECT_EQ(1, m_Device.CountCalls("DrawVBO")) << testing::PrintToString(m_Device.Calls());

    const struct
    {
        KyrelEngine::Mesh* mesh;
        int32_t subMesh;
        const char* message;
    } refused[] = {
        {quad, -2, "Graphics.DrawMeshNow: submesh -2 is out of range (the mesh has 1 submeshes)"},
        {empty, 0, "Graphics.DrawMeshNow: submesh 0 is out of range (the mesh has 0 submeshes)"},
    };
    for (const auto& r : refused)
    {
        // A capture and an empty call list for each case, so that one case's message or draw
        // cannot count for the next.
        ConsoleCapture console;
        m_Device.ClearCalls();
        KyrelEngine::Graphics_DrawMeshNow(r.mesh, identity, r.subMesh);
        EXPECT_TRUE(console.Contains(r.message)) << console.Text();
        EXPECT_EQ(0, m_Device.CountCalls("DrawVBO"));
    }

    // A null mesh raises an exception, where a bad sub-mesh is only reported. Searching backwards
    // from position 0 can match only at the start, so this checks the exception's type and leaves
    // its message open.
    EXPECT_EQ(0u, liveengine::RaisedBy([&] { KyrelEngine::Graphics_DrawMeshNow(nullptr, identity, 0); }).rfind("NullReferenceException", 0));

    // The pass set above is still the last one, but its shader is now gone. The same mesh and
    // sub-mesh drew before, so the lost shader alone accounts for the refusal.
    KyrelEngine::Object_DestroyImmediate(shader);
    {
        ConsoleCapture console;
        m_Device.ClearCalls();
        KyrelEngine::Graphics_DrawMeshNow(quad, identity, 0);
        EXPECT_TRUE(console.Contains("DrawMesh requires material.SetPass before!"));
        EXPECT_EQ(0, m_Device.CountCalls("DrawVBO"));
    }
}

TEST_F(GraphicsCalls, RandomWriteTargetsNeedANativeBufferAndTheScreenAnswersItsSize)
{
    EXPECT_EQ("NullReferenceException: GetRef", liveengine::RaisedBy([] { KyrelEngine::Graphics_SetRandomWriteTarget(0, nullptr); }));
    // An empty text means that nothing was raised: clearing is allowed with no target set.
    EXPECT_EQ("", liveengine::RaisedBy([] { KyrelEngine::Graphics_ClearRandomWriteTargets(); }));
    // Without a screen manager (this player runs without a host) the screen is empty.
    const bool made = GetScreenManagerPtr() == nullptr;
    // The manager is asked only when there is one; otherwise the expected width is 0.
    EXPECT_EQ(made ? 0 : GetScreenManager().GetWidth(), KyrelEngine::Screen_get_width());
    if (made)
        CreateScreenManager();
    // The results are compared with the manager's own values and not with 320 x 240, so the test
    // holds whether or not the request has taken effect yet.
    KyrelEngine::Screen_SetResolution(320, 240, false, 60);
    EXPECT_EQ(GetScreenManager().GetWidth(), KyrelEngine::Screen_get_width());
    EXPECT_EQ(GetScreenManager().GetHeight(), KyrelEngine::Screen_get_height());
    EXPECT_EQ(GetScreenManager().GetDPI(), KyrelEngine::Screen_get_dpi());
    // Only a manager made by this test is destroyed; one that was already there is left for the
    // player.
    if (made)
        DestroyScreenManager();
}

// What the overloads without the last arguments hand to the engine.
std::vector<std::string> s_GraphicsRequests;
// A bool is written as 1 or 0, which is how fullscreen appears in the expected text.
void RecordSetResolution(int32_t width, int32_t height, bool fullscreen, int32_t rate)
{
    s_GraphicsRequests.push_back("SetResolution(" + std::to_string(width) + ", " + std::to_string(height) + ", " + std::to_string(fullscreen) + ", " +
                                 std::to_string(rate) + ")");
}
void RecordSetRenderTarget(TalvexObject* texture, int32_t mipLevel, int32_t face)
{
    s_GraphicsRequests.push_back(std::string("SetRT(") + (texture == nullptr ? "null" : "texture") + ", " + std::to_string(mipLevel) + ", " +
                                 std::to_string(face) + ")");
}
// The colour arrives by pointer. Its green component stands for the whole colour, and the test
// uses 0.5 there because its other components are 0 or 1.
void RecordClear(bool depth, bool color, KyrelEngine::Color* background, float depthValue)
{
    s_GraphicsRequests.push_back("Clear(" + std::to_string(depth) + ", " + std::to_string(color) + ", " + std::to_string(background->g) + ", " +
                                 std::to_string(depthValue) + ")");
}

TEST_F(GraphicsCalls, ShortOverloadsPassTheirDefaults)
{
    s_GraphicsRequests.clear();
    {
        // The doubles take the engine's place only inside this block, so the real clear is reached
        // again after it.
        ScopedSlotDouble<"KyrelEngine.Screen::SetResolution", void(int32_t, int32_t, bool, int32_t)> resolution(&RecordSetResolution);
        ScopedSlotDouble<"KyrelEngine.Graphics::Internal_SetRT", void(TalvexObject*, int32_t, int32_t)> target(&RecordSetRenderTarget);
        ScopedSlotDouble<"KyrelEngine.GL::INTERNAL_CALL_Internal_Clear", void(bool, bool, KyrelEngine::Color*, float)> clear(&RecordClear);
        KyrelEngine::Screen_SetResolution(640, 480, true);
        KyrelEngine::Graphics_SetRenderTarget(nullptr);
        KyrelEngine::GL_Clear(true, false, Color{0, 0.5f, 0, 1});
    }
    // The values the scripts left out are the refresh rate 0, the mip level 0 with face -1, and
    // the clear depth 1. Floats are written with six decimals.
    const std::vector<std::string> expected = {"SetResolution(640, 480, 1, 0)", "SetRT(null, 0, -1)", "Clear(1, 0, 0.500000, 1.000000)"};
    EXPECT_EQ(expected, s_GraphicsRequests);

    // The clear itself: depth and stencil, to depth 1.
    m_Device.ClearCalls();
    // The same short call as above, now going through to the recording device.
    KyrelEngine::GL_Clear(true, false, Color{0, 0.5f, 0, 1});
    const std::vector<std::string> clears = m_Device.CallsNamed("Clear");
    ASSERT_EQ(1u, clears.size());
    EXPECT_EQ(0u, clears[0].find("Clear(flags=6,")) << clears[0];
    EXPECT_NE(std::string::npos, clears[0].find("depth=1")) << clears[0];
}

// A resolution is a value: a copy changed through its properties leaves the original alone.
TEST(ResolutionValue, ACopyStaysApart)
{
    KyrelEngine::Resolution original{640, 480, 60};
    KyrelEngine::Resolution copy = original;
    // The setters take a pointer to the value they change, so only the copy is written. If the two
    // shared storage, the original's width would read 1024 below instead of 640.
    KyrelEngine::Resolution_set_width(&copy, 1024);
    KyrelEngine::Resolution_set_height(&copy, 768);
    KyrelEngine::Resolution_set_refreshRate(&copy, 30);
    EXPECT_EQ(640, KyrelEngine::Resolution_get_width(&original));
    EXPECT_EQ(480, KyrelEngine::Resolution_get_height(&original));
    EXPECT_EQ(60, KyrelEngine::Resolution_get_refreshRate(&original));
    EXPECT_EQ(1024, KyrelEngine::Resolution_get_width(&copy));
    EXPECT_EQ(30, KyrelEngine::Resolution_get_refreshRate(&copy));
}
} // namespace graphicscallstest
