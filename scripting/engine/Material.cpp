// KyrelEngine.Material's constructors, its two fixed property names and its members by name.
#include "scripting/engine/Material.h"
#include "talvex/TalvexMetadata.h"

namespace KyrelEngine
{
// Works on an object that already exists: it only passes self and the shader on to the engine's
// create call, so the allocation has to come first, as Material_New does it. The shader pointer
// goes through unchecked.
void Material_ctor(Material* self, Shader* shader)
{
    MaterialCalls::Internal_CreateWithShader(self, shader);
}

// Chosen over the shader constructor purely by the static type of the second argument. A bare
// nullptr would match both overloads and not compile, so a null argument needs a cast to Shader*
// or Material*.
void Material_ctor(Material* self, Material* source)
{
    MaterialCalls::Internal_CreateWithMaterial(self, source);
}

// Returns the managed string for the main colour property. Material_get_color and
// Material_set_color go through here on each access, so the cost after the first call matters.
TalvexString* Material_MainColorName()
{
    // The function-local static registers the literal once, on the first call, and keeps its
    // index; C++ guarantees that this initialisation runs once even when threads race. Later calls
    // only fetch the string by that index.
    static const uint32_t s_Literal = TalvexRegisterStringLiteral("_Color");
    return TalvexGetStringLiteral(s_Literal);
}

// Same scheme as the colour name, but with its own static index, so the two literals are
// registered independently and in whichever order they are first used.
TalvexString* Material_MainTextureName()
{
    static const uint32_t s_Literal = TalvexRegisterStringLiteral("_MainTex");
    return TalvexGetStringLiteral(s_Literal);
}

// Allocation and construction are separate steps, as in managed code: TalvexNew makes the object
// from its class, then the constructor gives it its engine side. Returning between the two would
// hand out a material for which the create call never ran.
Material* Material_New(Shader* shader)
{
    Material* material = TalvexNew<Material>(TalvexClassOf<Material>());
    Material_ctor(material, shader);
    return material;
}

// The result is a new managed object distinct from source; source is only read as the argument of
// the create call.
Material* Material_New(Material* source)
{
    Material* material = TalvexNew<Material>(TalvexClassOf<Material>());
    Material_ctor(material, source);
    return material;
}
namespace
{
// The by-name forms of the overloads.
void Material_CtorWithShader(Material* self, Shader* shader) { Material_ctor(self, shader); }
// Needed because both constructors are called Material_ctor in C++: a bare overloaded name does
// not say which function is meant, while this name has exactly one signature.
void Material_CtorWithMaterial(Material* self, Material* source) { Material_ctor(self, source); }
Color Material_GetColorByName(Material* self, TalvexString* name) { return Material_GetColor(self, name); }
// Here name is the integer property identifier despite its spelling, and it goes straight to the
// engine call; the ByName twin pays for a Shader_PropertyToID look-up first.
Color Material_GetColorById(Material* self, int32_t name) { return Material_GetColor(self, name); }
void Material_SetColorByName(Material* self, TalvexString* name, Color color) { Material_SetColor(self, name, color); }
void Material_SetColorById(Material* self, int32_t name, Color color) { Material_SetColor(self, name, color); }
// Both vector forms end in the engine's colour call, since Material_SetVector repacks the four
// components as a Color.
void Material_SetVectorByName(Material* self, TalvexString* name, Vector4 vector) { Material_SetVector(self, name, vector); }
void Material_SetVectorById(Material* self, int32_t name, Vector4 vector) { Material_SetVector(self, name, vector); }
Texture* Material_GetTextureByName(Material* self, TalvexString* name) { return Material_GetTexture(self, name); }
Texture* Material_GetTextureById(Material* self, int32_t name) { return Material_GetTexture(self, name); }
void Material_SetTextureByName(Material* self, TalvexString* name, Texture* texture) { Material_SetTexture(self, name, texture); }
void Material_SetTextureById(Material* self, int32_t name, Texture* texture) { Material_SetTexture(self, name, texture); }
void Material_SetMatrixByName(Material* self, TalvexString* name, Matrix4x4 matrix) { Material_SetMatrix(self, name, matrix); }
void Material_SetMatrixById(Material* self, int32_t name, Matrix4x4 matrix) { Material_SetMatrix(self, name, matrix); }
void Material_SetFloatByName(Material* self, TalvexString* name, float value) { Material_SetFloat(self, name, value); }
void Material_SetFloatById(Material* self, int32_t name, float value) { Material_SetFloat(self, name, value); }
bool Material_HasPropertyByName(Material* self, TalvexString* name) { return Material_HasProperty(self, name); }
bool Material_HasPropertyById(Material* self, int32_t name) { return Material_HasProperty(self, name); }
} // namespace

// Ties the script-visible names to the C++ functions. The quoted strings are what scripts know, so
// renaming a C++ function is harmless, while changing a string changes the scripting interface.
TALVEX_CLASS(Material, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "Material", kPublicClass)
{
    // Both constructors are registered, told apart by their parameter type: a Shader or a
    // Material.
    TALVEX_CONSTRUCTOR(Material_CtorWithShader);
    TALVEX_CONSTRUCTOR(Material_CtorWithMaterial);
    TALVEX_METHOD("get_shader", Material_get_shader, kTalvexMethodPublic);
    TALVEX_METHOD("set_shader", Material_set_shader, kTalvexMethodPublic);
    TALVEX_METHOD("get_color", Material_get_color, kTalvexMethodPublic);
    TALVEX_METHOD("set_color", Material_set_color, kTalvexMethodPublic);
    // GetColor appears twice, once taking a string and once an integer, as do SetColor, SetVector,
    // GetTexture, SetTexture, SetMatrix, SetFloat and HasProperty. The name alone therefore does
    // not identify a method; the parameter types must be considered too.
    TALVEX_METHOD("GetColor", Material_GetColorByName, kTalvexMethodPublic);
    TALVEX_METHOD("GetColor", Material_GetColorById, kTalvexMethodPublic);
    TALVEX_METHOD("SetColor", Material_SetColorByName, kTalvexMethodPublic);
    TALVEX_METHOD("SetColor", Material_SetColorById, kTalvexMethodPublic);
    TALVEX_METHOD("SetVector", Material_SetVectorByName, kTalvexMethodPublic);
    TALVEX_METHOD("SetVector", Material_SetVectorById, kTalvexMethodPublic);
    TALVEX_METHOD("get_mainTexture", Material_get_mainTexture, kTalvexMethodPublic);
    TALVEX_METHOD("set_mainTexture", Material_set_mainTexture, kTalvexMethodPublic);
    TALVEX_METHOD("GetTexture", Material_GetTextureByName, kTalvexMethodPublic);
    TALVEX_METHOD("GetTexture", Material_GetTextureById, kTalvexMethodPublic);
    TALVEX_METHOD("SetTexture", Material_SetTextureByName, kTalvexMethodPublic);
    TALVEX_METHOD("SetTexture", Material_SetTextureById, kTalvexMethodPublic);
    TALVEX_METHOD("set_mainTextureOffset", Material_set_mainTextureOffset, kTalvexMethodPublic);
    TALVEX_METHOD("set_mainTextureScale", Material_set_mainTextureScale, kTalvexMethodPublic);
    TALVEX_METHOD("SetTextureOffset", Material_SetTextureOffset, kTalvexMethodPublic);
    TALVEX_METHOD("SetTextureScale", Material_SetTextureScale, kTalvexMethodPublic);
    TALVEX_METHOD("SetMatrix", Material_SetMatrixByName, kTalvexMethodPublic);
    TALVEX_METHOD("SetMatrix", Material_SetMatrixById, kTalvexMethodPublic);
    TALVEX_METHOD("SetFloat", Material_SetFloatByName, kTalvexMethodPublic);
    TALVEX_METHOD("SetFloat", Material_SetFloatById, kTalvexMethodPublic);
    // Registered once and without a wrapper, because SetInt exists only in the form that takes a
    // property name; the integer becomes a float on its way to SetFloat.
    TALVEX_METHOD("SetInt", Material_SetInt, kTalvexMethodPublic);
    TALVEX_METHOD("SetBuffer", Material_SetBuffer, kTalvexMethodPublic);
    TALVEX_METHOD("HasProperty", Material_HasPropertyByName, kTalvexMethodPublic);
    TALVEX_METHOD("HasProperty", Material_HasPropertyById, kTalvexMethodPublic);
    TALVEX_METHOD("get_passCount", Material_get_passCount, kTalvexMethodPublic);
    TALVEX_METHOD("SetPass", Material_SetPass, kTalvexMethodPublic);
    TALVEX_METHOD("get_renderQueue", Material_get_renderQueue, kTalvexMethodPublic);
    TALVEX_METHOD("set_renderQueue", Material_set_renderQueue, kTalvexMethodPublic);
    TALVEX_METHOD("CopyPropertiesFromMaterial", Material_CopyPropertiesFromMaterial, kTalvexMethodPublic);
    TALVEX_METHOD("EnableKeyword", Material_EnableKeyword, kTalvexMethodPublic);
    TALVEX_METHOD("get_shaderKeywords", Material_get_shaderKeywords, kTalvexMethodPublic);
}
// The base named here, Material, has to agree with the C++ struct in Material.h, which derives
// from Material as well. The methods listed above are not repeated for this class.
TALVEX_CLASS(ProceduralMaterial, Material, KYREL_ENGINE_IMAGE, "KyrelEngine", "ProceduralMaterial", kSealedClass)
{
    TALVEX_METHOD("GetProceduralPropertyDescriptions", ProceduralMaterial_GetProceduralPropertyDescriptions, kTalvexMethodPublic);
    TALVEX_METHOD("GetProceduralFloat", ProceduralMaterial_GetProceduralFloat, kTalvexMethodPublic);
    TALVEX_METHOD("SetProceduralFloat", ProceduralMaterial_SetProceduralFloat, kTalvexMethodPublic);
    TALVEX_METHOD("GetProceduralColor", ProceduralMaterial_GetProceduralColor, kTalvexMethodPublic);
    TALVEX_METHOD("SetProceduralColor", ProceduralMaterial_SetProceduralColor, kTalvexMethodPublic);
    TALVEX_METHOD("RebuildTextures", ProceduralMaterial_RebuildTextures, kTalvexMethodPublic);
}
} // namespace KyrelEngine
