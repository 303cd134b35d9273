#include "scripting/ui/Graphics.h"

namespace KyrelEngine::UI
{
namespace
{
using MaskMaskableCall = TalvexVirtualCall<IMaskable, "ParentMaskStateChanged", void(IMaskable*)>;

// The equal comparison in the graphics device's numbering.
constexpr int32_t kStencilCompareEqual = 3;
constexpr int32_t kColorMaskAll = 15;

void StencilMaterial_cctor() { TalvexStaticsOf<StencilMaterialStatics, StencilMaterial>()->m_List = TalvexList_New<StencilMaterialEntry*>(); }


// ---- Mask -----------------------------------------------------------------------------------
void Mask_ctor(Mask* self) { self->m_ShowMaskGraphic = true; }
bool Mask_get_showMaskGraphic(Mask* self) { return self->m_ShowMaskGraphic; }

RectTransform* Mask_get_rectTransform(Mask* self)
{
    if (self->m_RectTransform == nullptr)
        self->m_RectTransform = Component_GetComponent<RectTransform>(self);
    return self->m_RectTransform;
}

void Mask_ClearCachedMaterial(Mask* self)
{
    if (self->m_RenderMaterial != nullptr)
        Misc_DestroyImmediate(self->m_RenderMaterial);
    self->m_RenderMaterial = nullptr;
}

void Mask_NotifyMaskStateChanged(Mask* self)
{
    if (Graphic* graphic = Mask_get_graphic(self); Object_op_Inequality(graphic, nullptr))
    {
        CanvasRenderer_set_isMask(Graphic_get_canvasRenderer(graphic), EventSystems::UIBehaviour_IsActive(self));
        Graphic_SetMaterialDirty(graphic);
    }
    TalvexList<Component*>* components = ComponentListPool_Get();
    GameObject* own = Component_get_gameObject(self);
    GameObject_GetComponentsInChildren<Component>(own, false, components);
    for (int32_t i = 0; i < TalvexList_get_Count(components); ++i)
    {
        Component* component = TalvexList_get_Item(components, i);
        if (Object_op_Equality(component, nullptr) || Component_get_gameObject(component) == own || !UIImplements<IMaskable>(component))
            continue;
        MaskMaskableCall::Call(reinterpret_cast<IMaskable*>(component));
    }
    ComponentListPool_Release(components);
}

void Mask_OnEnable(Mask* self) { Mask_NotifyMaskStateChanged(self); }
void Mask_OnDisable(Mask* self)
{
    Mask_ClearCachedMaterial(self);
    Mask_NotifyMaskStateChanged(self);
}
void Mask_OnSiblingGraphicEnabledDisabled(Mask* self) { Mask_NotifyMaskStateChanged(self); }

bool Mask_IsRaycastLocationValid(Mask* self, Vector2 sp, Camera* eventCamera)
{
    return RectTransformUtility_RectangleContainsScreenPoint(Mask_get_rectTransform(self), sp, eventCamera);
}
} // namespace

TalvexString* StencilMaterial_StencilName() { return TalvexStringNew("_Stencil"); }
TalvexString* StencilMaterial_StencilCompName() { return TalvexStringNew("_StencilComp"); }
TalvexString* StencilMaterial_ColorMaskName() { return TalvexStringNew("_ColorMask"); }

TalvexList<StencilMaterialEntry*>* StencilMaterial_List() { return TalvexStaticsOf<StencilMaterialStatics, StencilMaterial>()->m_List; }

Material* StencilMaterial_Add(Material* baseMat, int32_t stencilID)
{
    if (stencilID <= 0 || Object_op_Equality(baseMat, nullptr))
        return nullptr;
    if (!Material_HasProperty(baseMat, StencilMaterial_StencilName()))
    {
        Debug_LogWarning(UIStringFormat("StencilMaterial.NoStencil", Object_get_name(baseMat)), baseMat);
        return nullptr;
    }
    TalvexList<StencilMaterialEntry*>* list = StencilMaterial_List();
    for (int32_t i = 0; i < TalvexList_get_Count(list); ++i)
    {
        StencilMaterialEntry* entry = TalvexList_get_Item(list, i);
        if (Object_op_Equality(entry->baseMat, baseMat) && entry->stencilID == stencilID)
        {
            entry->count += 1;
            return entry->customMat;
        }
    }
    StencilMaterialEntry* entry = TalvexNew<StencilMaterialEntry>(TalvexClassOf<StencilMaterialEntry>());
    entry->count = 1;
    entry->baseMat = baseMat;
    entry->customMat = Material_New(baseMat);
    Object_set_name(entry->customMat, UIStringFormat("StencilMaterial.CopyName", TalvexBox(stencilID), Object_get_name(baseMat)));
    Object_set_hideFlags(entry->customMat, HideFlags_HideAndDontSave);
    entry->stencilID = stencilID;
    if (Material_HasProperty(baseMat, StencilMaterial_StencilCompName()))
        Material_SetInt(entry->customMat, StencilMaterial_StencilCompName(), kStencilCompareEqual);
    Material_SetInt(entry->customMat, StencilMaterial_StencilName(), stencilID);
    TalvexList_Add(list, entry);
    return entry->customMat;
}

void StencilMaterial_Remove(Material* customMat)
{
    if (Object_op_Equality(customMat, nullptr))
        return;
    TalvexList<StencilMaterialEntry*>* list = StencilMaterial_List();
    for (int32_t i = 0; i < TalvexList_get_Count(list); ++i)
    {
        StencilMaterialEntry* entry = TalvexList_get_Item(list, i);
        if (!Object_op_Equality(entry->customMat, customMat))
            continue;
        entry->count -= 1;
        if (entry->count == 0)
        {
            Misc_DestroyImmediate(entry->customMat);
            entry->baseMat = nullptr;
            TalvexList_RemoveAt(list, i);
        }
        return;
    }
}

Graphic* Mask_get_graphic(Mask* self)
{
    if (Object_op_Equality(self->m_Graphic, nullptr))
        self->m_Graphic = Component_GetComponent<Graphic>(self);
    return self->m_Graphic;
}

void Mask_set_showMaskGraphic(Mask* self, bool value)
{
    if (self->m_ShowMaskGraphic == value)
        return;
    self->m_ShowMaskGraphic = value;
    if (Graphic* graphic = Mask_get_graphic(self); Object_op_Inequality(graphic, nullptr))
        Graphic_SetMaterialDirty(graphic);
}

bool Mask_MaskEnabled(Mask* self) { return EventSystems::UIBehaviour_IsActive(self) && Object_op_Inequality(Mask_get_graphic(self), nullptr); }

Material* Mask_GetModifiedMaterial(Mask* self, Material* baseMaterial)
{
    Mask_ClearCachedMaterial(self);
    if (!EventSystems::UIBehaviour_IsActive(self))
        return baseMaterial;
    Material* copy = Material_New(baseMaterial);
    Object_set_name(copy, UIStringFormat("Mask.CopyName", Object_get_name(baseMaterial)));
    Object_set_hideFlags(copy, HideFlags_HideAndDontSave);
    self->m_RenderMaterial = copy;
    if (!Material_HasProperty(copy, StencilMaterial_ColorMaskName()))
    {
        Debug_LogWarning(UIStringFormat("Mask.NoColorMask", Object_get_name(baseMaterial)), baseMaterial);
        return copy;
    }
    Material_SetInt(copy, StencilMaterial_ColorMaskName(), self->m_ShowMaskGraphic ? kColorMaskAll : 0);
    return copy;
}
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

TALVEX_CLASS(StencilMaterialEntry, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "StencilMaterial+MatEntry", 0)
{
    TALVEX_FIELD(baseMat, kTalvexFieldPublic);
    TALVEX_FIELD(customMat, kTalvexFieldPublic);
    TALVEX_FIELD(count, kTalvexFieldPublic);
    TALVEX_FIELD(stencilID, kTalvexFieldPublic);
}

TALVEX_CLASS(StencilMaterial, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "StencilMaterial", kTalvexTypeAttrPublic | kTalvexTypeAttrAbstract | kTalvexTypeAttrSealed)
{
    TALVEX_STATIC_FIELDS(StencilMaterialStatics);
    TALVEX_STATIC_FIELD(StencilMaterialStatics, m_List, kTalvexFieldPrivate);
    TALVEX_STATIC_CONSTRUCTOR(StencilMaterial_cctor);
    TALVEX_STATIC_METHOD("Add", StencilMaterial_Add, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Remove", StencilMaterial_Remove, kTalvexMethodPublic);
}

TALVEX_CLASS(Mask, UIBehaviour, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "Mask", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "UI/Mask");
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::ExecuteInEditMode);
    TALVEX_IMPLEMENTS(IGraphicEnabledDisabled);
    TALVEX_IMPLEMENTS(IMask);
    TALVEX_IMPLEMENTS(ICanvasRaycastFilter);
    TALVEX_IMPLEMENTS(IMaterialModifier);
    TALVEX_FIELD(m_ShowMaskGraphic, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "m_ShowGraphic");
    TALVEX_FIELD(m_RenderMaterial, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_Graphic, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_RectTransform, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(Mask_ctor);
    TALVEX_METHOD("get_graphic", Mask_get_graphic, kTalvexMethodPublic);
    TALVEX_METHOD("get_showMaskGraphic", Mask_get_showMaskGraphic, kTalvexMethodPublic);
    TALVEX_METHOD("set_showMaskGraphic", Mask_set_showMaskGraphic, kTalvexMethodPublic);
    TALVEX_METHOD("get_rectTransform", Mask_get_rectTransform, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("MaskEnabled", Mask_MaskEnabled, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnSiblingGraphicEnabledDisabled", Mask_OnSiblingGraphicEnabledDisabled, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("IsRaycastLocationValid", Mask_IsRaycastLocationValid, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetModifiedMaterial", Mask_GetModifiedMaterial, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnEnable", Mask_OnEnable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDisable", Mask_OnDisable, kTalvexMethodFamily);
    TALVEX_METHOD("NotifyMaskStateChanged", Mask_NotifyMaskStateChanged, kTalvexMethodPrivate);
    TALVEX_METHOD("ClearCachedMaterial", Mask_ClearCachedMaterial, kTalvexMethodPrivate);
}
