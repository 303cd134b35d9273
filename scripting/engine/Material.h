#pragma once
// KyrelEngine.Material and Shader's look-ups as compiled scripts use them: each member forwards
// to its internal call (Runtime/Shaders/Bindings/Calls/MaterialCalls.h).
#include "Runtime/Shaders/Bindings/Calls/MaterialCalls.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/TextureCompute.h"

namespace KyrelEngine
{
namespace MaterialCalls = TalvexICall::KyrelEngine_Material;

inline Shader* Shader_Find(TalvexString* name) { return static_cast<Shader*>(TalvexICall::KyrelEngine_Shader::Find(name)); }
inline bool Shader_get_isSupported(Shader* self) { return TalvexICall::KyrelEngine_Shader::get_isSupported(self); }

void Material_ctor(Material* self, Shader* shader);
void Material_ctor(Material* self, Material* source);
Material* Material_New(Shader* shader);
Material* Material_New(Material* source);
KYRELENGINE_MATERIAL_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline Shader* Material_get_shader(Material* self) { return static_cast<Shader*>(MaterialCalls::get_shader(self)); }
inline void Material_set_shader(Material* self, Shader* shader) { MaterialCalls::set_shader(self, shader); }
inline void Material_SetColor(Material* self, int32_t name, Color color) { MaterialCalls::INTERNAL_CALL_SetColor(self, name, &color); }
inline Color Material_GetColor(Material* self, int32_t name) { return MaterialCalls::GetColor(self, name); }
inline void Material_SetMatrix(Material* self, int32_t name, Matrix4x4 matrix) { MaterialCalls::INTERNAL_CALL_SetMatrix(self, name, &matrix); }
inline void Material_SetTexture(Material* self, int32_t name, Texture* texture) { MaterialCalls::SetTexture(self, name, texture); }
inline Texture* Material_GetTexture(Material* self, int32_t name) { return static_cast<Texture*>(MaterialCalls::GetTexture(self, name)); }
inline void Material_SetTextureOffset(Material* self, TalvexString* name, Vector2 offset) { MaterialCalls::INTERNAL_CALL_SetTextureOffset(self, name, &offset); }
inline void Material_SetTextureScale(Material* self, TalvexString* name, Vector2 scale) { MaterialCalls::INTERNAL_CALL_SetTextureScale(self, name, &scale); }
inline void Material_SetBuffer(Material* self, TalvexString* name, ComputeBuffer* buffer) { MaterialCalls::SetBuffer(self, name, buffer); }
inline void Material_CopyPropertiesFromMaterial(Material* self, Material* source) { MaterialCalls::CopyPropertiesFromMaterial(self, source); }
inline void Material_EnableKeyword(Material* self, TalvexString* keyword) { MaterialCalls::EnableKeyword(self, keyword); }
inline TalvexArrayOf<TalvexString*>* Material_get_shaderKeywords(Material* self)
{
    return static_cast<TalvexArrayOf<TalvexString*>*>(MaterialCalls::get_shaderKeywords(self));
}
} // namespace KyrelEngine
