// The engine side of the KyrelEngine.ProceduralMaterial internal calls (definition list in
// Runtime/ProceduralMaterials/Calls/ProceduralMaterialCalls.h): the inputs' values and
// descriptions, and rebuilding the textures.
#include <cstring>
#include "Runtime/ProceduralMaterials/Calls/ProceduralMaterialCalls.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "scripting/engine/ProceduralMaterials.h"

namespace
{
ProceduralMaterial& Self(TalvexObject* self)
{
    // Dereferenced without a null test, so the calls below rely on the conversion raising a script
    // error when no native material stands behind the object.
    return *ScriptingObjectToObjectOrRaise<ProceduralMaterial>(self);
}

std::string InputName(TalvexString* name)
{
    const EngineString text = ScriptingStringToUtf8(name);
    // Built from pointer and length, so a name containing a zero character is kept whole instead
    // of being cut there.
    return std::string(text.c_str(), text.size());
}

TalvexString* NewString(const std::string& text)
{
    return static_cast<TalvexString*>(CreateScriptingStringWithLength(text.data(), int(text.size())));
}

TalvexArrayOf<TalvexString*>* NewStringArray(const std::vector<std::string>& texts, ScriptingClassPtr stringClass)
{
    // The elements are references, hence the pointer size. An empty vector asks for an array of
    // length 0, so scripts get an empty array where an input has no options or labels.
    TalvexArray* array = CreateScriptingArray(stringClass, sizeof(void*), int(texts.size()));
    for (size_t i = 0; i < texts.size(); i++)
        SetScriptingArrayObjectElement(array, int(i), NewString(texts[i]));
    return reinterpret_cast<TalvexArrayOf<TalvexString*>*>(array);
}

// Builds one managed description per input, in the order of the material's input list. The result
// is null when the scripting manager or either class it needs is absent, for instance before the
// managed side is loaded.
TalvexArray* KyrelEngine_ProceduralMaterial_GetProceduralPropertyDescriptions(TalvexObject* self)
{
    ProceduralMaterial& material = Self(self);
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr)
        return nullptr;
    ScriptingClassPtr descriptionClass = manager->GetCommonClasses().proceduralPropertyDescription;
    ScriptingClassPtr stringClass = manager->GetCommonClasses().string;
    if (descriptionClass == nullptr || stringClass == nullptr)
        return nullptr;
    // Copied under the input lock; the managed objects are made after it.
    std::vector<SubstanceInput> inputs;
    {
        Mutex::AutoLock lock(ProceduralMaterial::GetInputLock());
        // Working on a copy keeps the references taken in the loop below valid even if another
        // thread changes the inputs meanwhile. Edits made after this point do not show in the
        // result.
        inputs = material.GetInputs();
    }
    TalvexArray* array = CreateScriptingArray(descriptionClass, sizeof(void*), int(inputs.size()));
    for (size_t i = 0; i < inputs.size(); i++)
    {
        const SubstanceInput& input = inputs[i];
        auto* description = static_cast<KyrelEngine::ProceduralPropertyDescription*>(CreateScriptingObject(descriptionClass));
        // Stored before its fields are filled, so the array already refers to the object while the
        // strings and arrays below are being allocated.
        SetScriptingArrayObjectElement(array, int(i), description);
        description->name = NewString(input.name);
        description->label = NewString(input.label);
        description->group = NewString(input.group);
        description->type = input.type;
        // Minimum and maximum are copied whether or not the clamp flag is set, so a script has to
        // look at hasRange before treating them as limits.
        description->hasRange = (input.flags & kSubstanceInputClamp) != 0;
        description->minimum = input.minimum;
        description->maximum = input.maximum;
        description->step = input.step;
        // Only the texts are passed on, in stored order; the number belonging to each enumeration
        // item stays on the native side.
        std::vector<std::string> options;
        for (const SubstanceEnumItem& item : input.enumValues)
            options.push_back(item.text);
        description->enumOptions = NewStringArray(options, stringClass);
        description->componentLabels = NewStringArray(input.componentLabels, stringClass);
    }
    return array;
}

float KyrelEngine_ProceduralMaterial_GetProceduralFloat(TalvexObject* self, TalvexString* name)
{
    float value[4];
    Self(self).GetInputValue(InputName(name), value);
    return value[0];
}

void KyrelEngine_ProceduralMaterial_SetProceduralFloat(TalvexObject* self, TalvexString* name, float x)
{
    // Input values travel as four floats whatever the input's type. A single float takes the first
    // place, so 0.5 is sent as 0.5, 0, 0, 0.
    const float value[4] = {x, 0, 0, 0};
    Self(self).SetInputValue(InputName(name), value);
}

KyrelEngine::Color KyrelEngine_ProceduralMaterial_GetProceduralColor(TalvexObject* self, TalvexString* name)
{
    float value[4];
    Self(self).GetInputValue(InputName(name), value);
    return KyrelEngine::Color{value[0], value[1], value[2], value[3]};
}

void KyrelEngine_ProceduralMaterial_INTERNAL_CALL_SetProceduralColor(TalvexObject* self, TalvexString* name, KyrelEngine::Color* color)
{
    ProceduralMaterial& material = Self(self);
    // Red, green, blue and alpha fill components 0 to 3, the same order GetProceduralColor reads
    // them back in.
    const float value[4] = {color->r, color->g, color->b, color->a};
    material.SetInputValue(InputName(name), value);
}

void KyrelEngine_ProceduralMaterial_RebuildTextures(TalvexObject* self)
{
    Self(self).RebuildTextures();
}
} // namespace

TALVEX_ICALL_BIND(KYRELENGINE_PROCEDURALMATERIAL_INTERNAL_CALLS)

void RegisterProceduralMaterialInternalCalls()
{
    // The functions above have internal linkage, so this registration is what lets the script
    // runtime reach them by way of the list.
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_PROCEDURALMATERIAL_INTERNAL_CALLS));
}
