/*
 * Gives compiled scripts typed free functions over the engine's untyped material calls. Most
 * property accesses come in two overloads: the one taking a string turns it into an identifier
 * with Shader_PropertyToID and calls the one taking an integer, which makes the engine call. The
 * main colour and main texture accessors sit on top of these and supply a fixed property name.
 * Value arguments such as colours and matrices are taken by copy and passed to the engine by
 * address, and returned objects are cast to their script type. No state is held here apart from
 * what the engine keeps for each material.
 */
#pragma once
// KyrelEngine.Material and Shader's look-ups as compiled scripts use them: each member forwards
// to its internal call (Runtime/Shaders/Bindings/Calls/MaterialCalls.h; the procedural
// material's: Runtime/ProceduralMaterials/Calls/ProceduralMaterialCalls.h).
#include "scripting/engine/ScriptMemberLists.h"
#include "Runtime/ProceduralMaterials/Calls/ProceduralMaterialCalls.h"
#include "Runtime/Shaders/Bindings/Calls/MaterialCalls.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/ProceduralMaterials.h"
#include "scripting/engine/TextureCompute.h"

namespace KyrelEngine
{
// Deriving from Material lets a ProceduralMaterial pointer be passed to each Material_ function
// without a cast.
struct ProceduralMaterial : Material { TALVEX_MEMBERS_ProceduralMaterial TALVEX_OBJECT(ProceduralMaterial); };

namespace MaterialCalls = TalvexICall::KyrelEngine_Material;

// The engine call's result is cast to Shader without a run-time check. A null result stays null
// through the cast, so callers that may ask for an unknown name should test it.
inline Shader* Shader_Find(TalvexString* name) { return static_cast<Shader*>(TalvexICall::KyrelEngine_Shader::Find(name)); }
inline bool Shader_get_isSupported(Shader* self) { return TalvexICall::KyrelEngine_Shader::get_isSupported(self); }

// The constructors expect an allocated object; Material_New does both steps and is the form to use
// from C++.
void Material_ctor(Material* self, Shader* shader);
void Material_ctor(Material* self, Material* source);
Material* Material_New(Shader* shader);
Material* Material_New(Material* source);
KYRELENGINE_MATERIAL_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
// ---- Material by property identifier -----------------------------------------------------------
inline Shader* Material_get_shader(Material* self) { return static_cast<Shader*>(MaterialCalls::get_shader(self)); }
inline void Material_set_shader(Material* self, Shader* shader) { MaterialCalls::set_shader(self, shader); }
// The address passed is that of the by-value parameter, so it is valid only until this function
// returns. The matrix, offset and scale setters work the same way.
inline void Material_SetColor(Material* self, int32_t name, Color color) { MaterialCalls::INTERNAL_CALL_SetColor(self, name, &color); }
inline Color Material_GetColor(Material* self, int32_t name) { return MaterialCalls::GetColor(self, name); }
inline void Material_SetMatrix(Material* self, int32_t name, Matrix4x4 matrix) { MaterialCalls::INTERNAL_CALL_SetMatrix(self, name, &matrix); }
inline void Material_SetTexture(Material* self, int32_t name, Texture* texture) { MaterialCalls::SetTexture(self, name, texture); }
// The cast is unchecked: the caller relies on the property holding a Texture, and a null result
// remains null.
inline Texture* Material_GetTexture(Material* self, int32_t name) { return static_cast<Texture*>(MaterialCalls::GetTexture(self, name)); }
inline void Material_SetTextureOffset(Material* self, TalvexString* name, Vector2 offset) { MaterialCalls::INTERNAL_CALL_SetTextureOffset(self, name, &offset); }
inline void Material_SetTextureScale(Material* self, TalvexString* name, Vector2 scale) { MaterialCalls::INTERNAL_CALL_SetTextureScale(self, name, &scale); }
inline void Material_SetBuffer(Material* self, TalvexString* name, ComputeBuffer* buffer) { MaterialCalls::SetBuffer(self, name, buffer); }
inline void Material_CopyPropertiesFromMaterial(Material* self, Material* source) { MaterialCalls::CopyPropertiesFromMaterial(self, source); }
inline void Material_EnableKeyword(Material* self, TalvexString* keyword) { MaterialCalls::EnableKeyword(self, keyword); }
inline TalvexArrayOf<TalvexString*>* Material_get_shaderKeywords(Material* self)
{
    // Only the static type changes here; the array is the one the engine call returned, not a
    // copy.
    return static_cast<TalvexArrayOf<TalvexString*>*>(MaterialCalls::get_shaderKeywords(self));
}
// A vector is kept as a colour property.
inline void Material_SetVector(Material* self, int32_t name, Vector4 vector)
{
    // Components map in order, x to r, y to g, z to b and w to a, with no clamping: (2, -1, 0, 5)
    // is passed on as r 2, g -1, b 0, a 5.
    Color color{vector.x, vector.y, vector.z, vector.w};
    MaterialCalls::INTERNAL_CALL_SetColor(self, name, &color);
}

// ---- Material by property name ----------------------------------------------------------------
// Each access turns the name into its identifier (one look-up per access, nothing kept), except
// the texture offset and scale and SetBuffer, which hand the name itself to the engine.
// The two properties the engine's own drawing names.
TalvexString* Material_MainColorName();
TalvexString* Material_MainTextureName();
// The inner call does not recurse: Shader_PropertyToID yields an integer, which selects the
// identifier overload. Code that touches the same property repeatedly can fetch the identifier
// once and call that overload directly, saving the look-up.
inline Color Material_GetColor(Material* self, TalvexString* name) { return Material_GetColor(self, Shader_PropertyToID(name)); }
inline void Material_SetColor(Material* self, TalvexString* name, Color color) { Material_SetColor(self, Shader_PropertyToID(name), color); }
inline void Material_SetVector(Material* self, TalvexString* name, Vector4 vector) { Material_SetVector(self, Shader_PropertyToID(name), vector); }
inline Texture* Material_GetTexture(Material* self, TalvexString* name) { return Material_GetTexture(self, Shader_PropertyToID(name)); }
inline void Material_SetTexture(Material* self, TalvexString* name, Texture* texture) { Material_SetTexture(self, Shader_PropertyToID(name), texture); }
inline void Material_SetMatrix(Material* self, TalvexString* name, Matrix4x4 matrix) { Material_SetMatrix(self, Shader_PropertyToID(name), matrix); }
inline void Material_SetFloat(Material* self, TalvexString* name, float value) { Material_SetFloat(self, Shader_PropertyToID(name), value); }
// Integers are kept as floats.
inline void Material_SetInt(Material* self, TalvexString* name, int32_t value) { Material_SetFloat(self, name, float(value)); }
inline bool Material_HasProperty(Material* self, TalvexString* name) { return Material_HasProperty(self, Shader_PropertyToID(name)); }
// Equivalent to GetColor with "_Color", including the identifier look-up on each call.
inline Color Material_get_color(Material* self) { return Material_GetColor(self, Material_MainColorName()); }
inline void Material_set_color(Material* self, Color color) { Material_SetColor(self, Material_MainColorName(), color); }
inline Texture* Material_get_mainTexture(Material* self) { return Material_GetTexture(self, Material_MainTextureName()); }
inline void Material_set_mainTexture(Material* self, Texture* texture) { Material_SetTexture(self, Material_MainTextureName(), texture); }
// Takes the by-name path all the way: the texture offset and scale calls accept the string itself,
// so no identifier is looked up.
inline void Material_set_mainTextureOffset(Material* self, Vector2 offset) { Material_SetTextureOffset(self, Material_MainTextureName(), offset); }
inline void Material_set_mainTextureScale(Material* self, Vector2 scale) { Material_SetTextureScale(self, Material_MainTextureName(), scale); }

// ---- ProceduralMaterial ---------------------------------------------------------------------------
KYRELENGINE_PROCEDURALMATERIAL_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline TalvexArrayOf<ProceduralPropertyDescription*>* ProceduralMaterial_GetProceduralPropertyDescriptions(ProceduralMaterial* self)
{
    // As with the shader keywords, the cast gives the returned array its element type and checks
    // nothing.
    return static_cast<TalvexArrayOf<ProceduralPropertyDescription*>*>(
        TalvexICall::KyrelEngine_ProceduralMaterial::GetProceduralPropertyDescriptions(self));
}
inline void ProceduralMaterial_SetProceduralColor(ProceduralMaterial* self, TalvexString* input, Color color)
{
    // The colour is a local copy, so the caller's value cannot be altered through the pointer.
    TalvexICall::KyrelEngine_ProceduralMaterial::INTERNAL_CALL_SetProceduralColor(self, input, &color);
}
} // namespace KyrelEngine
