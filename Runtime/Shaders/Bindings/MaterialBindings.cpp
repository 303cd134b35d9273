// The engine side of the KyrelEngine.Material internal calls and of Shader's look-ups
// (definition lists in Runtime/Shaders/Bindings/Calls/MaterialCalls.h).
#include <cstring>
#include "Runtime/GfxDevice/DrawFunctions.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Shaders/Bindings/Calls/MaterialCalls.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingPropertyID.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "scripting/engine/KyrelEngine.h"

namespace
{
// KyrelEngine.ComputeBuffer keeps its native buffer in its first field.
struct ManagedMaterialComputeBuffer : TalvexObject
{
    // SetBuffer reads this by casting the managed object, so it has to stay directly behind the
    // TalvexObject header; a field placed before it would shift the read to the wrong word.
    ComputeBuffer* m_Ptr;
};

// The conversion is dereferenced untested: callers rely on it raising a script exception, not
// returning null, for an object without a native Material.
Material& MaterialSelf(TalvexObject* self)
{
    return *ScriptingObjectToObjectOrRaise<Material>(self);
}

// A material made for a script: hide flags 0, bound to its managed object.
void BindScriptMaterial(TalvexObject* managed, Material* material)
{
    // Binding comes before OnCreatedFromScript, so that call already finds the material tied to
    // its managed object. With a null managed object the binding is skipped but the call is still
    // made.
    if (managed != nullptr)
        BindScriptingObject(managed, *material);
    material->OnCreatedFromScript();
}

// ---- KyrelEngine.Shader ----------------------------------------------------------------------

TalvexObject* KyrelEngine_Shader_Find(TalvexString* name)
{
    // Without a mapper the script simply gets null; nothing is raised or logged.
    ScriptMapper* mapper = GetScriptMapperPtr();
    if (mapper == nullptr)
        return nullptr;
    return ObjectToScriptingObject(mapper->FindShader(ScriptingStringToUtf8(name)));
}

bool KyrelEngine_Shader_get_isSupported(TalvexObject* self)
{
    return ScriptingObjectToObjectOrRaise<Shader>(self)->IsSupported();
}

// ---- KyrelEngine.Material --------------------------------------------------------------------

void KyrelEngine_Material_Internal_CreateWithShader(TalvexObject* managed, TalvexObject* shader)
{
    // Converted before the new material is created, so an exception here leaves no unbound
    // material behind.
    Shader& source = *ScriptingObjectToObjectOrRaise<Shader>(shader);
    BindScriptMaterial(managed, Material::CreateMaterial(source, 0));
}

void KyrelEngine_Material_Internal_CreateWithMaterial(TalvexObject* managed, TalvexObject* material)
{
    const Material& source = *ScriptingObjectToObjectOrRaise<Material>(material);
    BindScriptMaterial(managed, Material::CreateMaterialCopy(source, 0));
}

TalvexObject* KyrelEngine_Material_get_shader(TalvexObject* self)
{
    return ObjectToScriptingObject(MaterialSelf(self).GetShader());
}

void KyrelEngine_Material_set_shader(TalvexObject* self, TalvexObject* shader)
{
    // Unlike the conversion of self, this one can yield null, and SetShader then receives it.
    MaterialSelf(self).SetShader(ScriptingObjectToObject<Shader>(shader));
}

void KyrelEngine_Material_INTERNAL_CALL_SetColor(TalvexObject* self, int32_t name, KyrelEngine::Color* color)
{
    Material& material = MaterialSelf(self);
    // The value used when the pointer is null: black with zero alpha.
    ColorRGBA value(0, 0, 0, 0);
    // A raw byte copy, which relies on both colour types having the same size and component order.
    if (color != nullptr)
        std::memcpy(&value, static_cast<const void*>(color), sizeof(value));
    material.SetColor(name, value);
}

KyrelEngine::Color KyrelEngine_Material_GetColor(TalvexObject* self, int32_t name)
{
    const ColorRGBA value = MaterialSelf(self).GetColor(name);
    KyrelEngine::Color result;
    // The reverse copy takes its size from the managed type and relies on the same matching
    // layout.
    std::memcpy(static_cast<void*>(&result), &value, sizeof(result));
    return result;
}

void KyrelEngine_Material_SetFloat(TalvexObject* self, int32_t name, float value)
{
    MaterialSelf(self).SetFloat(name, value);
}

void KyrelEngine_Material_INTERNAL_CALL_SetMatrix(TalvexObject* self, int32_t name, KyrelEngine::Matrix4x4* matrix)
{
    Material& material = MaterialSelf(self);
    // A null matrix sets the identity. Otherwise sixteen floats are copied as they lie, so both
    // matrix types must store their elements in the same order.
    Matrix4x4f value;
    if (matrix != nullptr)
        std::memcpy(static_cast<void*>(&value), static_cast<const void*>(matrix), sizeof(float) * 16);
    else
        value.SetIdentity();
    material.SetMatrix(name, value);
}

void KyrelEngine_Material_SetTexture(TalvexObject* self, int32_t name, TalvexObject* texture)
{
    MaterialSelf(self).SetTexture(name, ScriptingObjectToObject<Texture>(texture));
}

TalvexObject* KyrelEngine_Material_GetTexture(TalvexObject* self, int32_t name)
{
    return ObjectToScriptingObject(MaterialSelf(self).GetTexture(name));
}

// Null becomes (0, 0) for offset and scale alike, so a null scale does not mean the neutral (1,
// 1).
Vector2f MaterialVectorIn(const KyrelEngine::Vector2* value)
{
    return value != nullptr ? Vector2f(value->x, value->y) : Vector2f(0, 0);
}

void KyrelEngine_Material_INTERNAL_CALL_SetTextureOffset(TalvexObject* self, TalvexString* name, KyrelEngine::Vector2* offset)
{
    Material& material = MaterialSelf(self);
    // These calls receive the property by name and turn it into an identifier here, whereas
    // SetFloat or SetTexture are handed the identifier directly.
    material.SetTextureOffset(ScriptingStringToPropertyID(name), MaterialVectorIn(offset));
}

void KyrelEngine_Material_INTERNAL_CALL_SetTextureScale(TalvexObject* self, TalvexString* name, KyrelEngine::Vector2* scale)
{
    Material& material = MaterialSelf(self);
    material.SetTextureScale(ScriptingStringToPropertyID(name), MaterialVectorIn(scale));
}

// The buffer's device handle, 0 for a null buffer or one without its native buffer.
void KyrelEngine_Material_SetBuffer(TalvexObject* self, TalvexString* name, TalvexObject* buffer)
{
    Material& material = MaterialSelf(self);
    // The cast does no class check; it depends on the script side passing a
    // KyrelEngine.ComputeBuffer.
    const ComputeBuffer* native = buffer != nullptr ? static_cast<ManagedMaterialComputeBuffer*>(buffer)->m_Ptr : nullptr;
    // Going through uint32_t zero-extends the handle: a 32-bit -1 becomes 0x00000000FFFFFFFF, not
    // 64 set bits.
    material.SetComputeBuffer(ScriptingStringToPropertyID(name), native != nullptr ? uint64_t(uint32_t(native->GetHandle())) : 0u);
}

bool KyrelEngine_Material_HasProperty(TalvexObject* self, int32_t name)
{
    return MaterialSelf(self).HasProperty(name);
}

int32_t KyrelEngine_Material_get_passCount(TalvexObject* self)
{
    return MaterialSelf(self).GetPassCount();
}

// A pass the quality level cannot run answers false silently; a pass out of range is reported.
// Both leave the immediate-drawing state as it was.
bool KyrelEngine_Material_SetPass(TalvexObject* self, int32_t pass)
{
    Material& material = MaterialSelf(self);
    const int count = material.GetPassCount();
    // With a count of 2, passes 0 and 1 are accepted. The test comes first because the same index
    // is used below to fetch the parsed pass.
    if (pass < 0 || pass >= count)
    {
        ErrorStringObject(FormatString("Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.", pass, material.GetName(), count),
                          material.GetInstanceID());
        return false;
    }
    Shader* shader = material.GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    // Without a parsed form, or with a subshader index outside it, the option check is skipped and
    // the pass goes straight to SetPass.
    Tintforge::ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (parsed != nullptr && subShader >= 0 && subShader < parsed->GetSubShaderCount())
    {
        // Only the low 16 bits hold the options tested here: a word of 0x00030005 gives 0x0005.
        const uint32_t required = parsed->GetSubShader(subShader).GetPass(pass)->lightModeWord & 0xFFFFu;
        if (!PassOptionsSatisfied(required))
            return false;
    }
    // Touched only after both refusals above. If SetPass itself returns null the state has changed
    // all the same: it holds this shader's identifier with null channels, and the call answers
    // false.
    ScriptImmediatePass& state = GetScriptImmediatePass();
    state.shaderInstanceID = material.GetShaderPPtr().GetInstanceID();
    state.channels = material.SetPass(pass, subShader);
    return state.channels != nullptr;
}

int32_t KyrelEngine_Material_get_renderQueue(TalvexObject* self)
{
    return MaterialSelf(self).GetActualRenderQueue();
}

void KyrelEngine_Material_set_renderQueue(TalvexObject* self, int32_t queue)
{
    Material& material = MaterialSelf(self);
    // Compared with the custom queue, not the actual one that the getter returns. Assigning the
    // value just read is therefore still stored whenever the custom queue differs from it.
    if (material.GetCustomRenderQueue() != queue)
        material.SetCustomRenderQueue(queue);
}

void KyrelEngine_Material_CopyPropertiesFromMaterial(TalvexObject* self, TalvexObject* source)
{
    Material& material = MaterialSelf(self);
    // A null source is logged against the target material and leaves its properties unchanged.
    Material* other = ScriptingObjectToObject<Material>(source);
    if (other == nullptr)
    {
        ErrorStringObject("Trying to copy properties from null material.", material.GetInstanceID());
        return;
    }
    material.CopyPropertiesFromMaterial(*other);
}

void KyrelEngine_Material_EnableKeyword(TalvexObject* self, TalvexString* keyword)
{
    Material& material = MaterialSelf(self);
    material.EnableKeyword(ScriptingStringToUtf8(keyword));
}

TalvexArray* KyrelEngine_Material_get_shaderKeywords(TalvexObject* self)
{
    const std::vector<EngineString>& keywords = MaterialSelf(self).GetShaderKeywords();
    ScriptingManager* manager = GetScriptingManagerPtr();
    // Null is returned when the string class is unavailable; a material without keywords instead
    // gets an array created with length 0.
    ScriptingClassPtr stringClass = manager != nullptr ? manager->GetCommonClasses().string : nullptr;
    if (stringClass == nullptr)
        return nullptr;
    // The elements are references to string objects, hence the pointer-sized slots.
    TalvexArray* array = CreateScriptingArray(stringClass, sizeof(void*), int(keywords.size()));
    for (size_t i = 0; i < keywords.size(); ++i)
        SetScriptingArrayObjectElement(array, int(i), CreateScriptingStringWithLength(keywords[i].c_str(), int(keywords[i].size())));
    return array;
}
} // namespace

// The bound functions live in the unnamed namespace above and cannot be named from another source
// file, so the lists are bound here, after the definitions.
TALVEX_ICALL_BIND(KYRELENGINE_SHADERLOOKUP_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_MATERIAL_INTERNAL_CALLS)
