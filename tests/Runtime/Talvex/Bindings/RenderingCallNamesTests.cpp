// Every internal call the rendering-side wrappers of scripts ask for (cameras, lights, meshes,
// renderers, compute buffers, gizmos, textures, materials, shaders, sprites, graphics, the screen,
// GL, GUI elements, fonts, gradients), taken from their definition lists: each is registered at
// start-up, or waits for the engine area that will bind it and is not registered yet.
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Graphics/Bindings/Calls/SpriteCalls.h"
#include "Runtime/IMGUI/Bindings/Calls/FontCalls.h"
#include "Runtime/Graphics/Bindings/Calls/TextureCalls.h"
#include "Runtime/Meshes/Bindings/Calls/MeshCalls.h"
#include "Runtime/Meshes/Bindings/Calls/RendererCalls.h"
#include "Runtime/Meshes/Bindings/Calls/SpriteRendererCalls.h"
#include "Runtime/Rendering/Bindings/CameraCalls.h"
#include "Runtime/Rendering/Bindings/GraphicsCalls.h"
#include "Runtime/Rendering/Bindings/LightCalls.h"
#include "Runtime/Shaders/Bindings/Calls/MaterialCalls.h"
#include "Runtime/Shaders/Bindings/Calls/TextureComputeCalls.h"
#include "scripting/engine/GUIElements.h"
#include "scripting/engine/Graphics.h"
#include "scripting/engine/Light.h"
#include "scripting/engine/Material.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/LiveEngine.h"

namespace renderingcallnamestest
{
#define RENDERING_CALL_NAME(ClassToken, className, Method, R, Parameters, ...) className "::" #Method,

// Bound by the engine today.
const char* const kRegisteredCalls[] = {
    KYRELENGINE_CAMERA_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_SHADER_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_LIGHT_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_MESH_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_MESHFILTER_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_RENDERER_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_SKINNEDMESHRENDERER_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_SPRITERENDERER_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_COMPUTEBUFFER_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_TEXTURE3D_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_GIZMOS_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_TEXTURE_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_TEXTURE2D_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_RENDERTEXTURE_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_QUALITYSETTINGS_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_GRADIENT_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_SHADERLOOKUP_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_MATERIAL_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_SPRITE_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_SPRITEDATAUTILITY_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_GRAPHICS_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_GL_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_SCREEN_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_FONT_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_TEXTMESH_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_PARTICLESYSTEM_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_GUIELEMENT_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_GUITEXTURE_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_GUITEXT_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_GRAPHICSGUI_INTERNAL_CALLS(RENDERING_CALL_NAME)
    KYRELENGINE_PROCEDURALMATERIAL_INTERNAL_CALLS(RENDERING_CALL_NAME)
    // The core calls these wrappers share, and the GUI layer's hit test.
    "KyrelEngine.Component::InternalGetTransform",
    "KyrelEngine.Component::InternalGetGameObject",
    "KyrelEngine.GUILayer::INTERNAL_CALL_HitTest",
};

// Waiting for the area that brings their engine bodies.
struct PendingCalls
{
    const char* area;
    std::vector<const char*> names;
};
// None at present; an area's calls go here while it is unbuilt.
const std::vector<PendingCalls> kPendingCalls = {};
#undef RENDERING_CALL_NAME

class RenderingCallNames : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { liveengine::Start(); }
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
    }
};

TEST_F(RenderingCallNames, EachIsRegisteredOrWaitsForItsArea)
{
    std::set<std::string> seen;
    for (const char* name : kRegisteredCalls)
    {
        EXPECT_TRUE(seen.insert(name).second) << "listed twice: " << name;
        EXPECT_NE(nullptr, TalvexLookupInternalCall(name)) << "not registered: " << name;
    }
    size_t pending = 0;
    for (const PendingCalls& calls : kPendingCalls)
    {
        for (const char* name : calls.names)
        {
            EXPECT_TRUE(seen.insert(name).second) << "listed twice: " << name;
            // Once its area binds it, the call moves to the registered table.
            EXPECT_EQ(nullptr, TalvexLookupInternalCall(name)) << name << " is registered: its area (" << calls.area << ") has landed";
            ++pending;
        }
    }
    EXPECT_EQ(0u, pending);
    EXPECT_GT(seen.size(), 200u);
}
} // namespace renderingcallnamestest
