/*
 * Lets script code draw meshes and textures, issue GL commands and change the screen mode through
 * plain functions. Macro lists of internal calls are expanded into wrappers, and the inline
 * functions written out by hand cover calls whose script signature differs from the engine's.
 * Those mostly take structs by value and pass their address on, or fill in default arguments.
 * Nothing is cached here, so each call goes straight to the engine. Resolution is the exception:
 * its accessors only read and write the struct they are given.
 */
#pragma once
// KyrelEngine.Graphics, GL and Screen as compiled scripts use them: each member forwards to its
// internal call (Runtime/Rendering/Bindings/GraphicsCalls.h).
#include "scripting/engine/ScriptMemberLists.h"
#include "Runtime/Rendering/Bindings/GraphicsCalls.h"
#include "scripting/engine/Material.h"
#include "scripting/engine/Mesh.h"

// Drawing a texture for the GUI, bound by Runtime/IMGUI/Elements/Bindings/GUIElementBindings.cpp.
namespace KyrelEngine
{
// The call list below names a pointer to this struct before its definition, and a declaration is
// enough for a pointer.
struct InternalDrawTextureArguments;
} // namespace KyrelEngine
// A list macro: CALL is applied to each entry with the class, its managed name, the method, the
// return type and the parameters. Another call of this group would be added as a further entry.
#define KYRELENGINE_GRAPHICSGUI_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Graphics, "KyrelEngine.Graphics", DrawTexture, void, (KyrelEngine::InternalDrawTextureArguments*))
// Expanded outside namespace KyrelEngine, which is why the parameter type in the list is fully
// qualified.
TALVEX_ICALL_DECLARE(KYRELENGINE_GRAPHICSGUI_INTERNAL_CALLS)

namespace KyrelEngine
{
// What the GUI hands over to draw one texture; the engine reads it in this layout.
struct InternalDrawTextureArguments
{
    // Order and types are part of the agreement with the engine, so inserting or resizing a member
    // shifts what it reads for all the later ones.
    Rect screenRect;
    Texture* texture;
    Rect sourceRect;
    int32_t leftBorder, rightBorder, topBorder, bottomBorder;
    Color32 color;
    Material* mat;
    TALVEX_VALUE_TYPE(InternalDrawTextureArguments);
};
// These three have no instance functions here: none of the functions below takes a self pointer.
// The types serve as the anchors for the class records.
struct Graphics : TalvexObject { TALVEX_MEMBERS_Graphics TALVEX_OBJECT(Graphics); };
struct GL : TalvexObject { TALVEX_MEMBERS_GL TALVEX_OBJECT(GL); };
struct Screen : TalvexObject { TALVEX_MEMBERS_Screen TALVEX_OBJECT(Screen); };

// GL.Begin's modes.
enum : int32_t
{
    // The values equal OpenGL's primitive constants, which explains the gaps, so they must not be
    // renumbered. An OpenGL header included earlier would define the same names as macros and
    // break this enum.
    GL_LINES = 1,
    GL_TRIANGLES = 4,
    GL_TRIANGLE_STRIP = 5,
    GL_QUADS = 7,
};

// ---- Graphics ----------------------------------------------------------------------------------
namespace GraphicsCalls = TalvexICall::KyrelEngine_Graphics;
KYRELENGINE_GRAPHICS_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline void Graphics_DrawMeshNow(Mesh* mesh, Matrix4x4 matrix, int32_t subMesh = -1)
{
    // The matrix parameter is this function's own copy, so its address holds only until the call
    // returns.
    GraphicsCalls::INTERNAL_CALL_Internal_DrawMeshNow2(mesh, &matrix, subMesh);
}
// The mesh at a position, unrotated and unscaled.
void Graphics_DrawMeshNow(Mesh* mesh, Vector3 position);
inline void Graphics_DrawTexture(InternalDrawTextureArguments* arguments) { GraphicsCalls::DrawTexture(arguments); }
inline void Graphics_Blit(Texture* source, RenderTexture* destination) { GraphicsCalls::Blit(source, destination); }
inline void Graphics_Blit(Texture* source, RenderTexture* destination, Material* material, int32_t pass = -1)
{
    // The last argument is fixed at true; callers of this overload can choose the pass but not
    // that flag.
    GraphicsCalls::Internal_BlitMaterial(source, destination, material, pass, true);
}
inline void Graphics_BlitMultiTap(Texture* source, RenderTexture* destination, Material* material, TalvexArrayOf<Vector2>* offsets)
{
    GraphicsCalls::Internal_BlitMultiTap(source, destination, material, offsets);
}
// With the defaults, a caller that names only a texture gets mip level 0 and a cube face of -1.
inline void Graphics_SetRenderTarget(RenderTexture* texture, int32_t mipLevel = 0, int32_t cubeFace = -1) { GraphicsCalls::Internal_SetRT(texture, mipLevel, cubeFace); }
inline void Graphics_SetRandomWriteTarget(int32_t index, ComputeBuffer* buffer) { GraphicsCalls::Internal_SetRandomWriteTargetBuffer(index, buffer); }
inline void Graphics_DrawProceduralIndirect(int32_t topology, ComputeBuffer* arguments, int32_t argumentsOffset = 0)
{
    GraphicsCalls::DrawProceduralIndirect(topology, arguments, argumentsOffset);
}

// ---- GL ----------------------------------------------------------------------------------------
namespace GLCalls = TalvexICall::KyrelEngine_GL;
KYRELENGINE_GL_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline void GL_LoadProjectionMatrix(Matrix4x4 matrix) { GLCalls::INTERNAL_CALL_LoadProjectionMatrix(&matrix); }
// The projection comes in as a copy and the converted matrix is returned, so the caller's own
// matrix stays unchanged.
inline Matrix4x4 GL_GetGPUProjectionMatrix(Matrix4x4 projection, bool renderIntoTexture)
{
    return GLCalls::INTERNAL_CALL_GetGPUProjectionMatrix(&projection, renderIntoTexture);
}
inline void GL_Clear(bool clearDepth, bool clearColor, Color backgroundColor, float depth = 1.0f)
{
    GLCalls::INTERNAL_CALL_Internal_Clear(clearDepth, clearColor, &backgroundColor, depth);
}
inline void GL_ClearWithSkybox(bool clearDepth, Camera* camera) { GLCalls::ClearWithSkybox(clearDepth, camera); }

// ---- Screen ------------------------------------------------------------------------------------
KYRELENGINE_SCREEN_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
// No preferred refresh rate: the device's.
inline void Screen_SetResolution(int32_t width, int32_t height, bool fullscreen) { Screen_SetResolution(width, height, fullscreen, 0); }

// ---- Resolution --------------------------------------------------------------------------------
inline int32_t Resolution_get_width(Resolution* self) { return self->m_Width; }
// Changes only the struct that self points to. Setting a width here does not resize the screen,
// and the value is stored unchecked, zero and negatives included.
inline void Resolution_set_width(Resolution* self, int32_t value) { self->m_Width = value; }
inline int32_t Resolution_get_height(Resolution* self) { return self->m_Height; }
inline void Resolution_set_height(Resolution* self, int32_t value) { self->m_Height = value; }
inline int32_t Resolution_get_refreshRate(Resolution* self) { return self->m_RefreshRate; }
inline void Resolution_set_refreshRate(Resolution* self, int32_t value) { self->m_RefreshRate = value; }
} // namespace KyrelEngine
