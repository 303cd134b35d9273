/*
 * Tabulates the script-callable functions of textures, render textures and gradients, one macro
 * table per managed class. Every table takes the name of another macro and applies it to each row,
 * which gives the C++ name prefix, the managed class name, the method, the result type and the
 * parenthesised parameters. TALVEX_ICALL_DECLARE expands the tables here, and the bindings source
 * expands them again with TALVEX_ICALL_BIND. A signature therefore lives in one row, and the
 * definition in the bindings source has to change along with it.
 */
#pragma once
// The internal calls of KyrelEngine.Texture, Texture2D, RenderTexture and Gradient, bound by
// Runtime/Graphics/Bindings/TextureBindings.cpp and called by the managed side
// (scripting/engine/Texture.h). Managed enums travel as int32_t, an IntPtr as intptr_t.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
// The rows name Vector2 behind a pointer and Color both behind a pointer and as a by-value result.
// Declaring a function allows an incomplete type in either place, so the full definitions can stay
// out of this header; the bindings source gets them from KyrelEngine.h.
struct Vector2;
struct Color;
} // namespace KyrelEngine

// The texel size goes back through a Vector2 pointer instead of a return value, so its definition
// has to cope with a null pointer. The width and height rows here answer for textures in general;
// RenderTexture has rows of the same method names in its own table, under another prefix, and
// those read different native getters. Some rows end with a sixth argument and others do not, so
// CALL must be a macro that takes either form.
#define KYRELENGINE_TEXTURE_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Texture, "KyrelEngine.Texture", Internal_GetWidth, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_Texture, "KyrelEngine.Texture", Internal_GetHeight, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_Texture, "KyrelEngine.Texture", set_filterMode, void, (TalvexObject*, int32_t), Texture) \
    CALL(KyrelEngine_Texture, "KyrelEngine.Texture", set_anisoLevel, void, (TalvexObject*, int32_t), Texture) \
    CALL(KyrelEngine_Texture, "KyrelEngine.Texture", set_wrapMode, void, (TalvexObject*, int32_t), Texture) \
    CALL(KyrelEngine_Texture, "KyrelEngine.Texture", Internal_GetTexelSize, void, (TalvexObject*, KyrelEngine::Vector2*))
// Each table is followed directly by its own declare line. A new table needs that line here and a
// matching bind line in the bindings source.
TALVEX_ICALL_DECLARE(KYRELENGINE_TEXTURE_INTERNAL_CALLS)

#define KYRELENGINE_TEXTURE2D_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Texture2D, "KyrelEngine.Texture2D", Internal_Create, void, (TalvexObject*, int32_t, int32_t, int32_t, bool, bool, intptr_t)) \
    CALL(KyrelEngine_Texture2D, "KyrelEngine.Texture2D", get_mipmapCount, int32_t, (TalvexObject*), Texture2D) \
    CALL(KyrelEngine_Texture2D, "KyrelEngine.Texture2D", get_format, int32_t, (TalvexObject*), Texture2D) \
    CALL(KyrelEngine_Texture2D, "KyrelEngine.Texture2D", get_whiteTexture, TalvexObject*, ()) \
    CALL(KyrelEngine_Texture2D, "KyrelEngine.Texture2D", INTERNAL_CALL_SetPixel, void, (TalvexObject*, int32_t, int32_t, KyrelEngine::Color*)) \
    CALL(KyrelEngine_Texture2D, "KyrelEngine.Texture2D", GetPixel, KyrelEngine::Color, (TalvexObject*, int32_t, int32_t)) \
    CALL(KyrelEngine_Texture2D, "KyrelEngine.Texture2D", GetPixelBilinear, KyrelEngine::Color, (TalvexObject*, float, float)) \
    CALL(KyrelEngine_Texture2D, "KyrelEngine.Texture2D", SetPixels, void, (TalvexObject*, int32_t, int32_t, int32_t, int32_t, TalvexArray*, int32_t)) \
    CALL(KyrelEngine_Texture2D, "KyrelEngine.Texture2D", GetPixels, TalvexArray*, (TalvexObject*, int32_t, int32_t, int32_t, int32_t, int32_t)) \
    CALL(KyrelEngine_Texture2D, "KyrelEngine.Texture2D", Apply, void, (TalvexObject*, bool, bool), Texture2D)
TALVEX_ICALL_DECLARE(KYRELENGINE_TEXTURE2D_INTERNAL_CALLS)

#define KYRELENGINE_RENDERTEXTURE_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_RenderTexture, "KyrelEngine.RenderTexture", Internal_CreateRenderTexture, void, (TalvexObject*)) \
    CALL(KyrelEngine_RenderTexture, "KyrelEngine.RenderTexture", GetTemporary, TalvexObject*, (int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)) \
    CALL(KyrelEngine_RenderTexture, "KyrelEngine.RenderTexture", ReleaseTemporary, void, (TalvexObject*)) \
    CALL(KyrelEngine_RenderTexture, "KyrelEngine.RenderTexture", Internal_GetWidth, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_RenderTexture, "KyrelEngine.RenderTexture", Internal_SetWidth, void, (TalvexObject*, int32_t)) \
    CALL(KyrelEngine_RenderTexture, "KyrelEngine.RenderTexture", Internal_GetHeight, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_RenderTexture, "KyrelEngine.RenderTexture", Internal_SetHeight, void, (TalvexObject*, int32_t)) \
    CALL(KyrelEngine_RenderTexture, "KyrelEngine.RenderTexture", Internal_SetSRGBReadWrite, void, (TalvexObject*, bool)) \
    CALL(KyrelEngine_RenderTexture, "KyrelEngine.RenderTexture", set_depth, void, (TalvexObject*, int32_t), RenderTexture) \
    CALL(KyrelEngine_RenderTexture, "KyrelEngine.RenderTexture", get_format, int32_t, (TalvexObject*), RenderTexture) \
    CALL(KyrelEngine_RenderTexture, "KyrelEngine.RenderTexture", set_format, void, (TalvexObject*, int32_t), RenderTexture) \
    CALL(KyrelEngine_RenderTexture, "KyrelEngine.RenderTexture", INTERNAL_CALL_DiscardContents, void, (TalvexObject*)) \
    CALL(KyrelEngine_RenderTexture, "KyrelEngine.RenderTexture", INTERNAL_CALL_MarkRestoreExpected, void, (TalvexObject*)) \
    CALL(KyrelEngine_RenderTexture, "KyrelEngine.RenderTexture", set_active, void, (TalvexObject*))
TALVEX_ICALL_DECLARE(KYRELENGINE_RENDERTEXTURE_INTERNAL_CALLS)


#define KYRELENGINE_GRADIENT_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Gradient, "KyrelEngine.Gradient", Init, void, (TalvexObject*)) \
    CALL(KyrelEngine_Gradient, "KyrelEngine.Gradient", Cleanup, void, (TalvexObject*))
TALVEX_ICALL_DECLARE(KYRELENGINE_GRADIENT_INTERNAL_CALLS)
