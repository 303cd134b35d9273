// The engine side of the KyrelEngine.Graphics, GL, Screen and Gizmos internal calls (definition lists
// in Runtime/Rendering/Bindings/GraphicsCalls.h). Drawing errors are reported and the call
// returns without drawing; only GL.Begin with an unknown mode and a random-write buffer without
// its native record raise.
#include <cstring>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/GfxDevice/DrawFunctions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderingSeams.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Rendering/Bindings/GraphicsCalls.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraUtil.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "scripting/engine/KyrelEngine.h"

namespace
{
// KyrelEngine.ComputeBuffer keeps its native buffer in its first field.
struct ManagedGraphicsComputeBuffer : TalvexObject
{
    // The field is read through a plain cast with no type check, so this struct must match the
    // layout of the script class. A field added before it on either side would make the read
    // return some other value.
    ComputeBuffer* m_Ptr;
};

// Null stands both for a null script reference and for a script object whose native pointer is
// null; callers can't tell the two apart.
ComputeBuffer* GraphicsComputeBuffer(TalvexObject* buffer)
{
    return buffer != nullptr ? static_cast<ManagedGraphicsComputeBuffer*>(buffer)->m_Ptr : nullptr;
}

// Copies sixteen floats as they lie in memory, so both matrix types must keep the same element
// order. A null matrix gives identity, which lets the callers below pass their argument on
// unchecked.
Matrix4x4f GraphicsMatrixIn(const KyrelEngine::Matrix4x4* matrix)
{
    Matrix4x4f value;
    if (matrix != nullptr)
        std::memcpy(static_cast<void*>(&value), static_cast<const void*>(matrix), sizeof(float) * 16);
    else
        value.SetIdentity();
    return value;
}

// The script's matrix stacks: world, view and projection, each reset to one identity entry.
struct ScriptMatrixStacks
{
    MatrixStack world, view, projection;
};
// The stacks are built on the first call and shared by PushMatrix and PopMatrix, so a push in one
// script call can be undone in a later one.
ScriptMatrixStacks& GetScriptMatrixStacks()
{
    static ScriptMatrixStacks s_Stacks;
    return s_Stacks;
}

// ---- KyrelEngine.Graphics --------------------------------------------------------------------

// Drawn with the pass a script set last. A sub-mesh below -1, or a mesh without sub-meshes,
// has nothing to draw: reported, nothing drawn.
void KyrelEngine_Graphics_INTERNAL_CALL_Internal_DrawMeshNow2(TalvexObject* mesh, KyrelEngine::Matrix4x4* matrix, int32_t subMesh)
{
    const ScriptImmediatePass& pass = GetScriptImmediatePass();
    // The pass remembers its shader by instance ID, not by pointer. If that ID no longer resolves
    // to a Shader, the draw is refused here, before the pass's channels are used.
    if (pass.shaderInstanceID == 0 || pass.channels == nullptr || dynamic_cast<Shader*>(ObjectFromInstanceId(pass.shaderInstanceID)) == nullptr)
    {
        ErrorString("DrawMesh requires material.SetPass before!");
        return;
    }
    // The mesh class lies above this area: resolved by its class ID, it is a Mesh, whose Object
    // base is its only one.
    Mesh* native = reinterpret_cast<Mesh*>(ScriptingObjectToObjectOrRaise(mesh, kClassID_Mesh));
    const RenderingHooks& hooks = GetRenderingHooks();
    // Without the hook the count is 0, so the test below refuses the draw instead of drawing a
    // mesh whose sub-meshes can't be counted.
    const int count = hooks.getSubMeshCount != nullptr ? hooks.getSubMeshCount(native) : 0;
    // An index of -1 is let through and handed to DrawMeshNow as it is. With three sub-meshes, -1
    // and 0 pass this test while -2 is reported.
    if (subMesh < -1 || count <= 0)
    {
        ErrorString(FormatString("Graphics.DrawMeshNow: submesh %d is out of range (the mesh has %d submeshes)", subMesh, count));
        return;
    }
    DrawMeshNow(*pass.channels, native, GraphicsMatrixIn(matrix), subMesh);
}

void KyrelEngine_Graphics_DrawProceduralIndirect(int32_t topology, TalvexObject* buffer, int32_t argsOffset)
{
    const ComputeBuffer* native = GraphicsComputeBuffer(buffer);
    // The handle goes through uint32_t first, so the upper half of the 64-bit value stays zero
    // whatever the handle's sign. A missing buffer is passed as 0, without an error from this
    // function.
    IssueIndirectProceduralDraw(GfxPrimitiveType(topology), native != nullptr ? uint64_t(uint32_t(native->GetHandle())) : 0u, uint32_t(argsOffset));
}

void KyrelEngine_Graphics_Blit(TalvexObject* source, TalvexObject* destination)
{
    ImageFilters::Blit(ScriptingObjectToObject<Texture>(source), ScriptingObjectToObject<RenderTexture>(destination));
}

void KyrelEngine_Graphics_Internal_BlitMaterial(TalvexObject* source, TalvexObject* destination, TalvexObject* material, int32_t pass, bool setTarget)
{
    Material* native = ScriptingObjectToObject<Material>(material);
    // Only the material is checked here. The source and destination go to ImageFilters as they
    // convert, null included, so any rule about them has to be kept there.
    if (native == nullptr)
    {
        ErrorString("Graphics.Blit: material is null");
        return;
    }
    ImageFilters::BlitWithMaterial(ScriptingObjectToObject<Texture>(source), ScriptingObjectToObject<RenderTexture>(destination), native, pass, setTarget);
}

void KyrelEngine_Graphics_Internal_BlitMultiTap(TalvexObject* source, TalvexObject* destination, TalvexObject* material, TalvexArray* offsets)
{
    Material* native = ScriptingObjectToObject<Material>(material);
    if (native == nullptr)
    {
        ErrorString("Graphics.BlitMultiTap: material is null");
        return;
    }
    const int count = offsets != nullptr ? GetScriptingArrayLength(offsets) : 0;
    // The offsets are read in place, not copied: each array element must be laid out as two
    // floats, and the pointer is good only while the managed array is. A null or empty array gives
    // a count of 0 and a null pointer.
    const Vector2f* elements = count != 0 ? reinterpret_cast<const Vector2f*>(offsets->Elements()) : nullptr;
    ImageFilters::BlitMultiTap(ScriptingObjectToObject<Texture>(source), ScriptingObjectToObject<RenderTexture>(destination), native, count, elements);
}

void KyrelEngine_Graphics_Internal_SetRT(TalvexObject* texture, int32_t mipLevel, int32_t cubeFace)
{
    RenderTexture::SetActive(ScriptingObjectToObject<RenderTexture>(texture), mipLevel, cubeFace, 0);
}

// No device here has random-write targets: the calls check their arguments and end there.
void KyrelEngine_Graphics_ClearRandomWriteTargets()
{
}

void KyrelEngine_Graphics_Internal_SetRandomWriteTargetBuffer(int32_t index, TalvexObject* buffer)
{
    (void)index;
    if (GraphicsComputeBuffer(buffer) == nullptr)
        RaiseNullReferenceException("GetRef");
}

// ---- KyrelEngine.GL --------------------------------------------------------------------------

void KyrelEngine_GL_Begin(int32_t mode)
{
    // Has no value until the switch gives it one. The default case sets nothing, so it depends on
    // RaiseKyrelException not returning; otherwise ImmediateBegin would be handed an unset value.
    GfxPrimitiveType primitive;
    switch (mode)
    {
        case 1: primitive = kPrimitiveLines; break;
        case 4: primitive = kPrimitiveTriangles; break;
        case 5: primitive = kPrimitiveTriangleStrip; break;
        case 7: primitive = kPrimitiveQuads; break;
        default: RaiseKyrelException("Invalid mode for GL.Begin");
    }
    GetGfxDevice().ImmediateBegin(primitive);
}

void KyrelEngine_GL_End() { GetGfxDevice().ImmediateEnd(); }
void KyrelEngine_GL_Vertex3(float x, float y, float z) { GetGfxDevice().ImmediateVertex(x, y, z); }
void KyrelEngine_GL_TexCoord2(float x, float y) { GetGfxDevice().ImmediateTexCoordAll(x, y, 0.0f); }

// The devices refuse units outside 0..7; a negative unit is refused here the same way, so no
// device indexes its coordinate sets with it.
void KyrelEngine_GL_MultiTexCoord2(int32_t unit, float x, float y)
{
    if (unit < 0)
    {
        ErrorString("Invalid unit for texcoord");
        return;
    }
    GetGfxDevice().ImmediateTexCoord(unit, x, y, 0.0f);
}

void KyrelEngine_GL_LoadOrtho() { LoadOrthoProjection(false, GetGfxDevice(), -1.0f, 100.0f); }
void KyrelEngine_GL_INTERNAL_CALL_LoadProjectionMatrix(KyrelEngine::Matrix4x4* matrix) { GetGfxDevice().SetProjectionMatrix(GraphicsMatrixIn(matrix)); }

void KyrelEngine_GL_LoadIdentity()
{
    Matrix4x4f identity;
    identity.SetIdentity();
    GetGfxDevice().SetViewMatrix(identity);
}

// Saves the device's three current matrices without changing them. The stacks are pushed together
// here and popped together in PopMatrix, so their depths stay equal; a change to one function must
// be mirrored in the other.
void KyrelEngine_GL_PushMatrix()
{
    GfxDevice& device = GetGfxDevice();
    ScriptMatrixStacks& stacks = GetScriptMatrixStacks();
    stacks.view.Push(device.GetViewMatrix());
    stacks.world.Push(device.GetWorldMatrix());
    stacks.projection.Push(device.GetProjectionMatrix());
}

// A refused pop still sets the device from the stacks' tops.
void KyrelEngine_GL_PopMatrix()
{
    GfxDevice& device = GetGfxDevice();
    ScriptMatrixStacks& stacks = GetScriptMatrixStacks();
    // The pops come before any top is read, so what the device gets depends on what MatrixStack
    // reports as its top after a pop.
    stacks.world.Pop();
    stacks.view.Pop();
    stacks.projection.Pop();
    // The view matrix goes to the device before the world matrix, the same order in which
    // HaloManager::RenderRenderable puts its saved pair back. Keep it unless the device is known
    // to treat the two independently.
    device.SetViewMatrix(stacks.view.GetTop());
    device.SetWorldMatrix(stacks.world.GetTop());
    device.SetProjectionMatrix(stacks.projection.GetTop());
}

KyrelEngine::Matrix4x4 KyrelEngine_GL_INTERNAL_CALL_GetGPUProjectionMatrix(KyrelEngine::Matrix4x4* matrix, bool renderIntoTexture)
{
    const bool openGLConventions = GetGfxDevice().UsesOpenGLTextureCoords();
    Matrix4x4f converted;
    // The third argument is true only for a device without OpenGL conventions that renders into a
    // texture. With OpenGL conventions it is false even when renderIntoTexture is true.
    GetGPUProjectionMatrix(GraphicsMatrixIn(matrix), openGLConventions, renderIntoTexture && !openGLConventions, converted);
    KyrelEngine::Matrix4x4 result;
    // The reverse of GraphicsMatrixIn: sixteen floats copied as they lie, under the same rule
    // about element order.
    std::memcpy(static_cast<void*>(&result), static_cast<const void*>(&converted), sizeof(float) * 16);
    return result;
}

// Depth and stencil go together.
void KyrelEngine_GL_INTERNAL_CALL_Internal_Clear(bool clearDepth, bool clearColor, KyrelEngine::Color* color, float depth)
{
    // Starts with every bit set and takes away what isn't wanted: 1 is colour, 6 is depth and
    // stencil. Clearing depth alone gives 7 - 1 = 6, colour alone 7 - 6 = 1, and neither gives 0.
    // Each amount is taken off at most once, so the subtraction can't borrow from another bit.
    uint32_t flags = 7;
    if (!clearColor)
        flags -= 1;
    if (!clearDepth)
        flags -= 6;
    // A null colour clears to zero in all four channels, alpha included. Otherwise sixteen bytes
    // are copied, so the script's Color must be four floats in the order ClearRenderTarget
    // expects.
    float rgba[4] = {0, 0, 0, 0};
    if (color != nullptr)
        std::memcpy(rgba, static_cast<const void*>(color), sizeof(rgba));
    ClearRenderTarget(flags, rgba, depth, 0);
}

void KyrelEngine_GL_ClearWithSkybox(bool clearDepth, TalvexObject* camera)
{
    Camera* native = ScriptingObjectToObject<Camera>(camera);
    const RenderingModules& modules = GetRenderingModules();
    // The skybox functions are hooks that may not be installed. A missing hook or camera ends the
    // call silently, unlike the drawing calls above, which report their errors.
    if (native == nullptr || modules.getSkyboxMaterial == nullptr || modules.renderSkybox == nullptr)
        return;
    Material* skybox = modules.getSkyboxMaterial(*native);
    if (skybox == nullptr)
        return;
    // The clear waits until a skybox material has been found, so a camera without one keeps its
    // depth buffer as it was.
    if (clearDepth)
    {
        const float black[4] = {0, 0, 0, 0};
        // The flags 6 leave out the colour bit, so the black passed here only fills the argument;
        // depth is cleared to 1.
        ClearRenderTarget(6u, black, 1.0f, 0);
    }
    modules.renderSkybox(*skybox, *native);
}

// ---- KyrelEngine.Screen ----------------------------------------------------------------------

void KyrelEngine_Screen_SetResolution(int32_t width, int32_t height, bool fullScreen, int32_t refreshRate)
{
    // There may be no screen manager. The setters then drop the request without an error, and the
    // getters below answer 0, so a caller that divides by the width or height must allow for that.
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->RequestResolution(width, height, fullScreen ? 1 : 0, refreshRate);
}

void KyrelEngine_Screen_set_showCursor(bool show)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetShowCursor(show);
}

void KyrelEngine_Screen_set_lockCursor(bool lock)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetLockCursor(lock);
}

int32_t KyrelEngine_Screen_get_width()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetWidth() : 0;
}

int32_t KyrelEngine_Screen_get_height()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetHeight() : 0;
}

float KyrelEngine_Screen_get_dpi()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetDPI() : 0.0f;
}

// ---- KyrelEngine.Gizmos ----------------------------------------------------------------------

void KyrelEngine_Gizmos_INTERNAL_CALL_DrawLine(KyrelEngine::Vector3*, KyrelEngine::Vector3*) {}
// Both gizmo calls accept their arguments and do nothing: no line is drawn and no colour is kept.
void KyrelEngine_Gizmos_INTERNAL_set_color(KyrelEngine::Color*) {}
} // namespace

// The functions above are local to this file, so the binding macros have to stand here, after
// them.
TALVEX_ICALL_BIND(KYRELENGINE_GRAPHICS_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_GL_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_SCREEN_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_GIZMOS_INTERNAL_CALLS)
