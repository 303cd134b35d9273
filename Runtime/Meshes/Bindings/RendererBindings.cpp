// The engine side of the KyrelEngine.Renderer and QualitySettings internal calls (definition lists in
// Runtime/Meshes/Bindings/Calls/RendererCalls.h). A managed renderer without a live native one raises
// System.NullReferenceException.
#include <algorithm>
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Meshes/Bindings/Calls/RendererCalls.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"

namespace
{
// Entry point of every renderer call below; the conversion raises for a dead renderer, so the
// dereference needs no test.
Renderer& RendererSelf(TalvexObject* self)
{
    return *ScriptingObjectToObjectOrRaise<Renderer>(self);
}

// A Material[] of the given length, all null.
TalvexArray* NewScriptMaterialArray(int length)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    // Null covers both a missing manager and a missing class. The array getters below test for it
    // and pass it on to the script.
    ScriptingClassPtr elementClass = manager != nullptr ? manager->GetClassForClassId(kClassID_Material) : nullptr;
    if (elementClass == nullptr)
        return nullptr;
    return CreateScriptingArray(elementClass, sizeof(void*), length);
}

bool KyrelEngine_Renderer_get_enabled(TalvexObject* self) { return RendererSelf(self).GetEnabled(); }
void KyrelEngine_Renderer_set_enabled(TalvexObject* self, bool enabled) { RendererSelf(self).SetEnabled(enabled); }

// The renderer's own copy, made on first use.
TalvexObject* KyrelEngine_Renderer_get_material(TalvexObject* self)
{
    return ObjectToScriptingObject(RendererSelf(self).GetInstantiatedMaterial(0, false));
}

void KyrelEngine_Renderer_set_material(TalvexObject* self, TalvexObject* material)
{
    Renderer& renderer = RendererSelf(self);
    // Slot 0 must exist before it is written. A renderer with no materials grows to 1, while one
    // with 3 keeps 3, so the other slots survive.
    renderer.SetMaterialCount(std::max(1, renderer.GetMaterialCount()));
    renderer.SetMaterial(PPtr<Material>(ScriptingObjectToObject<Material>(material)), 0);
}

TalvexObject* KyrelEngine_Renderer_get_sharedMaterial(TalvexObject* self)
{
    Renderer& renderer = RendererSelf(self);
    // Without this test an empty renderer would be asked for a slot it does not have.
    if (renderer.GetMaterialCount() == 0)
        return nullptr;
    return ObjectToScriptingObject(renderer.GetMaterial(0).Get());
}

TalvexArray* KyrelEngine_Renderer_get_sharedMaterials(TalvexObject* self)
{
    Renderer& renderer = RendererSelf(self);
    const int count = renderer.GetMaterialCount();
    TalvexArray* array = NewScriptMaterialArray(count);
    // The null test sits in the loop condition, so a failed array skips the loop and is returned
    // as null.
    for (int i = 0; array != nullptr && i < count; ++i)
        SetScriptingArrayObjectElement(array, i, ObjectToScriptingObject(renderer.GetMaterial(i).Get()));
    return array;
}

// Elements that are not live materials leave their slot empty.
void KyrelEngine_Renderer_set_sharedMaterials(TalvexObject* self, TalvexArray* materials)
{
    Renderer& renderer = RendererSelf(self);
    const int count = materials != nullptr ? GetScriptingArrayLength(materials) : 0;
    // Resizing comes first because the loop writes slots 0 to count - 1. A shorter array drops the
    // surplus slots, and a null one leaves the renderer with no materials.
    renderer.SetMaterialCount(count);
    for (int i = 0; i < count; ++i)
        renderer.SetMaterial(PPtr<Material>(ScriptingObjectToObject<Material>(GetScriptingArrayObjectElement(materials, i))), i);
}

TalvexArray* KyrelEngine_Renderer_get_materials(TalvexObject* self)
{
    Renderer& renderer = RendererSelf(self);
    const int count = renderer.GetMaterialCount();
    TalvexArray* array = NewScriptMaterialArray(count);
    // Asks for the renderer's own copy in every slot, so one read of this property can create as
    // many materials as there are slots. get_sharedMaterials returns the stored ones and creates
    // none.
    for (int i = 0; array != nullptr && i < count; ++i)
        SetScriptingArrayObjectElement(array, i, ObjectToScriptingObject(renderer.GetInstantiatedMaterial(i, false)));
    return array;
}

int32_t KyrelEngine_Renderer_get_sortingLayerID(TalvexObject* self) { return RendererSelf(self).GetSortingLayerID(); }
int32_t KyrelEngine_Renderer_get_sortingOrder(TalvexObject* self) { return RendererSelf(self).GetSortingOrder(); }
// Keeps the low 16 bits, so values wrap and are not clamped: 40000 becomes -25536, 65536 becomes
// 0, and -1 stays -1.
void KyrelEngine_Renderer_set_sortingOrder(TalvexObject* self, int32_t order) { RendererSelf(self).SetSortingOrder(int16_t(uint16_t(uint32_t(order)))); }

// A static property, so there is no self to resolve and nothing to raise for.
int32_t KyrelEngine_QualitySettings_get_activeColorSpace() { return GetProjectColorSpace(); }
} // namespace

// Binds each list to the functions above; the registration below uses the bound form.
TALVEX_ICALL_BIND(KYRELENGINE_RENDERER_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_QUALITYSETTINGS_INTERNAL_CALLS)

void RegisterRendererInternalCalls()
{
    // Each list is registered by its own line, so a new list needs a bind above and a line here.
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_RENDERER_INTERNAL_CALLS));
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_QUALITYSETTINGS_INTERNAL_CALLS));
}
