/*
 * Lists the material and shader calls as macros that apply a given CALL macro to one row per call:
 * native name prefix, managed class, method, return type and parameter types. The lists are
 * expanded into declarations here and into bindings in MaterialBindings.cpp, so a row and its
 * function there must change together.
 */
#pragma once
// The internal calls of KyrelEngine.Material and Shader's look-ups, bound by
// Runtime/Shaders/Bindings/MaterialBindings.cpp and called by scripting/engine/Material.h.
// (Shader::PropertyToID is the rendering pipeline's: Runtime/Rendering/Bindings/CameraCalls.h.)
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
// Forward declarations are enough because the rows use these types through pointers or, in
// GetColor, as the return type of a declared function, which C++ allows for an incomplete type.
// Code that defines or calls GetColor needs the full Color.
struct Vector2;
struct Color;
struct Matrix4x4;
} // namespace KyrelEngine

// Prefix and method join into the function's name: KyrelEngine_Shader and Find make
// KyrelEngine_Shader_Find. Some rows add a class name after the parameters, so CALL must accept
// both forms; in this header those rows take the object and plain scalars and return a scalar or
// nothing.
#define KYRELENGINE_SHADERLOOKUP_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Shader, "KyrelEngine.Shader", Find, TalvexObject*, (TalvexString*)) \
    CALL(KyrelEngine_Shader, "KyrelEngine.Shader", get_isSupported, bool, (TalvexObject*), Shader)
// The list ends at its first line without a trailing backslash, so a row appended to it needs one
// on the row before.
TALVEX_ICALL_DECLARE(KYRELENGINE_SHADERLOOKUP_INTERNAL_CALLS)

#define KYRELENGINE_MATERIAL_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Material, "KyrelEngine.Material", Internal_CreateWithShader, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_Material, "KyrelEngine.Material", Internal_CreateWithMaterial, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_Material, "KyrelEngine.Material", get_shader, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Material, "KyrelEngine.Material", set_shader, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_Material, "KyrelEngine.Material", INTERNAL_CALL_SetColor, void, (TalvexObject*, int32_t, KyrelEngine::Color*)) \
    CALL(KyrelEngine_Material, "KyrelEngine.Material", GetColor, KyrelEngine::Color, (TalvexObject*, int32_t)) \
    CALL(KyrelEngine_Material, "KyrelEngine.Material", SetFloat, void, (TalvexObject*, int32_t, float), Material) \
    CALL(KyrelEngine_Material, "KyrelEngine.Material", INTERNAL_CALL_SetMatrix, void, (TalvexObject*, int32_t, KyrelEngine::Matrix4x4*)) \
    CALL(KyrelEngine_Material, "KyrelEngine.Material", SetTexture, void, (TalvexObject*, int32_t, TalvexObject*)) \
    CALL(KyrelEngine_Material, "KyrelEngine.Material", GetTexture, TalvexObject*, (TalvexObject*, int32_t)) \
    CALL(KyrelEngine_Material, "KyrelEngine.Material", INTERNAL_CALL_SetTextureOffset, void, (TalvexObject*, TalvexString*, KyrelEngine::Vector2*)) \
    CALL(KyrelEngine_Material, "KyrelEngine.Material", INTERNAL_CALL_SetTextureScale, void, (TalvexObject*, TalvexString*, KyrelEngine::Vector2*)) \
    CALL(KyrelEngine_Material, "KyrelEngine.Material", SetBuffer, void, (TalvexObject*, TalvexString*, TalvexObject*)) \
    CALL(KyrelEngine_Material, "KyrelEngine.Material", HasProperty, bool, (TalvexObject*, int32_t), Material) \
    CALL(KyrelEngine_Material, "KyrelEngine.Material", get_passCount, int32_t, (TalvexObject*), Material) \
    CALL(KyrelEngine_Material, "KyrelEngine.Material", SetPass, bool, (TalvexObject*, int32_t), Material) \
    CALL(KyrelEngine_Material, "KyrelEngine.Material", get_renderQueue, int32_t, (TalvexObject*), Material) \
    CALL(KyrelEngine_Material, "KyrelEngine.Material", set_renderQueue, void, (TalvexObject*, int32_t), Material) \
    CALL(KyrelEngine_Material, "KyrelEngine.Material", CopyPropertiesFromMaterial, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_Material, "KyrelEngine.Material", EnableKeyword, void, (TalvexObject*, TalvexString*)) \
    CALL(KyrelEngine_Material, "KyrelEngine.Material", get_shaderKeywords, TalvexArray*, (TalvexObject*))
TALVEX_ICALL_DECLARE(KYRELENGINE_MATERIAL_INTERNAL_CALLS)
