/*
 * Hides or shows a mask's own graphic, tells maskable components below it when its state changes,
 * and shares stencil materials between users. On enabling, disabling or a change in a sibling
 * graphic, Mask flags the canvas renderer, marks the material dirty and notifies the children. Its
 * GetModifiedMaterial hands out a private copy whose colour writes may be switched off.
 * StencilMaterial keeps one static, reference-counted list of copies, so every Add that returned a
 * material must be matched by one Remove.
 */
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/Graphics.h"

namespace KyrelEngine::UI
{
namespace
{
using MaskMaskableCall = TalvexVirtual<IMaskable, "ParentMaskStateChanged", void()>;

// The equal comparison in the graphics device's numbering.
constexpr int32_t kStencilCompareEqual = 3;
// The four lowest bits set, 1 + 2 + 4 + 8, one for each colour channel.
constexpr int32_t kColorMaskAll = 15;

// Runs as the static constructor registered at the end, so that List() has a list to return before
// the first Add.
void StencilMaterial_cctor() { TalvexStaticsOf<StencilMaterialStatics, StencilMaterial>()->m_List = TalvexList_New<StencilMaterialEntry*>(); }

} // namespace

// ---- Mask -----------------------------------------------------------------------------------
void Mask::ctor() { m_ShowMaskGraphic = true; }
bool Mask::showMaskGraphic() { return m_ShowMaskGraphic; }

RectTransform* Mask::rectTransform()
{
    // A found transform is kept for good; a failed lookup leaves null and is tried again on the
    // next call.
    if (m_RectTransform == nullptr)
        m_RectTransform = GetComponent<RectTransform>();
    return m_RectTransform;
}

// The mask owns its copy, so it destroys it here; clearing the pointer keeps a second call from
// destroying it twice.
void Mask::ClearCachedMaterial()
{
    if (m_RenderMaterial != nullptr)
        Misc::DestroyImmediate(m_RenderMaterial);
    m_RenderMaterial = nullptr;
}

void Mask::NotifyMaskStateChanged()
{
    if (Graphic* graphic = this->graphic(); Alive(graphic))
    {
        graphic->canvasRenderer()->set_isMask(IsActive());
        graphic->SetMaterialDirty();
    }
    // The list is borrowed from a pool. The loop only skips with continue, so the Release at the
    // end is always reached.
    TalvexList<Component*>* components = ComponentListPool::Get();
    GameObject* own = gameObject();
    // The search also returns components on the mask's own object, which the loop has to leave
    // out.
    own->GetComponentsInChildren<Component>(false, components);
    for (int32_t i = 0; i < components->Count(); ++i)
    {
        Component* component = components->Item(i);
        if (!Alive(component) || component->gameObject() == own || !UIImplements<IMaskable>(component))
            continue;
        // The cast holds only because the test above confirmed that the component implements the
        // interface.
        MaskMaskableCall::Call(reinterpret_cast<IMaskable*>(component));
    }
    ComponentListPool::Release(components);
}

void Mask::OnEnable() { NotifyMaskStateChanged(); }
void Mask::OnDisable()
{
    // The copy goes before the graphic is marked dirty, so no later material request can meet the
    // old one.
    ClearCachedMaterial();
    NotifyMaskStateChanged();
}
void Mask::OnSiblingGraphicEnabledDisabled() { NotifyMaskStateChanged(); }

bool Mask::IsRaycastLocationValid(Vector2 sp, Camera* eventCamera)
{
    // Only the rectangle counts; the shape or transparency of the graphic is not looked at.
    return RectTransformUtility::RectangleContainsScreenPoint(rectTransform(), sp, eventCamera);
}

TalvexString* StencilMaterial::StencilName() { return TalvexStringNew("_Stencil"); }
TalvexString* StencilMaterial::StencilCompName() { return TalvexStringNew("_StencilComp"); }
TalvexString* StencilMaterial::ColorMaskName() { return TalvexStringNew("_ColorMask"); }

TalvexList<StencilMaterialEntry*>* StencilMaterial::List() { return TalvexStaticsOf<StencilMaterialStatics, StencilMaterial>()->m_List; }

// Returns a shared copy of the material set up for one stencil ID. Two calls with the same
// material and ID 1 give the same copy with a count of 2, and it takes two Removes to destroy it.
// A null result was not counted and needs no Remove.
Material* StencilMaterial::Add(Material* baseMat, int32_t stencilID)
{
    if (stencilID <= 0 || !Alive(baseMat))
        return nullptr;
    if (!baseMat->HasProperty(StencilName()))
    {
        Debug::LogWarning(UIStringFormat("StencilMaterial.NoStencil", baseMat->name()), baseMat);
        return nullptr;
    }
    TalvexList<StencilMaterialEntry*>* list = List();
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        StencilMaterialEntry* entry = list->Item(i);
        // Material and ID form the key together: the same material under another ID gets its own
        // copy.
        if (Same(entry->baseMat, baseMat) && entry->stencilID == stencilID)
        {
            entry->count += 1;
            return entry->customMat;
        }
    }
    StencilMaterialEntry* entry = TalvexNew<StencilMaterialEntry>();
    entry->count = 1;
    entry->baseMat = baseMat;
    // The stencil values go into a copy, which leaves the base material unchanged for its other
    // users.
    entry->customMat = Material::New(baseMat);
    entry->customMat->set_name(UIStringFormat("StencilMaterial.CopyName", TalvexBox(stencilID), baseMat->name()));
    entry->customMat->set_hideFlags(HideFlags_HideAndDontSave);
    entry->stencilID = stencilID;
    // The comparison property is optional, while the stencil property was already required above.
    if (baseMat->HasProperty(StencilCompName()))
        entry->customMat->SetInt(StencilCompName(), kStencilCompareEqual);
    entry->customMat->SetInt(StencilName(), stencilID);
    list->Add(entry);
    return entry->customMat;
}

// Looks the entry up by the copy that Add returned, not by the base material. A material that is
// not in the list is ignored.
void StencilMaterial::Remove(Material* customMat)
{
    if (!Alive(customMat))
        return;
    TalvexList<StencilMaterialEntry*>* list = List();
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        StencilMaterialEntry* entry = list->Item(i);
        if (!Same(entry->customMat, customMat))
            continue;
        entry->count -= 1;
        if (entry->count == 0)
        {
            Misc::DestroyImmediate(entry->customMat);
            entry->baseMat = nullptr;
            // Removing inside the loop does not upset the index, because the method returns
            // straight after.
            list->RemoveAt(i);
        }
        return;
    }
}

Graphic* Mask::graphic()
{
    // Tests for a live object rather than for null, so a destroyed graphic is looked up again.
    if (!Alive(m_Graphic))
        m_Graphic = GetComponent<Graphic>();
    return m_Graphic;
}

void Mask::set_showMaskGraphic(bool value)
{
    if (m_ShowMaskGraphic == value)
        return;
    m_ShowMaskGraphic = value;
    if (Graphic* graphic = this->graphic(); Alive(graphic))
        graphic->SetMaterialDirty();
}

bool Mask::MaskEnabled() { return IsActive() && Alive(graphic()); }

Material* Mask::GetModifiedMaterial(Material* baseMaterial)
{
    // Runs even when the mask is inactive, so a mask holds at most one copy. The material returned
    // by the previous call is destroyed here.
    ClearCachedMaterial();
    if (!IsActive())
        return baseMaterial;
    Material* copy = Material::New(baseMaterial);
    copy->set_name(UIStringFormat("Mask.CopyName", baseMaterial->name()));
    copy->set_hideFlags(HideFlags_HideAndDontSave);
    // Stored before the property test, so that the copy returned early is also destroyed later.
    m_RenderMaterial = copy;
    if (!copy->HasProperty(StencilMaterial::ColorMaskName()))
    {
        Debug::LogWarning(UIStringFormat("Mask.NoColorMask", baseMaterial->name()), baseMaterial);
        return copy;
    }
    // With the graphic hidden the value is 0: it is still drawn but writes no colour.
    copy->SetInt(StencilMaterial::ColorMaskName(), m_ShowMaskGraphic ? kColorMaskAll : 0);
    return copy;
}
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

TALVEX_REGISTERS(StencilMaterialEntry);
#include "Mask.talvex.h"

// Abstract and sealed together are how type metadata marks a static class, one that can be neither
// created nor derived from.
TALVEX_CLASS(StencilMaterial, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "StencilMaterial", kTalvexTypeAttrPublic | kTalvexTypeAttrAbstract | kTalvexTypeAttrSealed)
{
    TALVEX_STATIC_FIELDS(StencilMaterialStatics);
    TALVEX_STATIC_FIELD(StencilMaterialStatics, m_List, kTalvexFieldPrivate);
    TALVEX_STATIC_CONSTRUCTOR(StencilMaterial_cctor);
    TALVEX_STATIC_METHODS(kTalvexMethodPublic, Add, Remove);
}

#include "Mask.talvex.h"
