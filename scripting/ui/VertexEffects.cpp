#include <algorithm>
#include "scripting/ui/Graphics.h"

namespace KyrelEngine::UI
{
namespace
{
using EffectModifyVerticesCall = TalvexVirtualCall<BaseVertexEffect, "ModifyVertices", void(BaseVertexEffect*, VertexList*)>;

Graphic* BaseVertexEffect_get_graphic(BaseVertexEffect* self)
{
    if (Object_op_Equality(self->m_Graphic, nullptr))
        self->m_Graphic = Component_GetComponent<Graphic>(self);
    return self->m_Graphic;
}

void DirtyGraphic(BaseVertexEffect* self)
{
    if (Graphic* graphic = BaseVertexEffect_get_graphic(self); Object_op_Inequality(graphic, nullptr))
        Graphic_SetVerticesDirty(graphic);
}

void BaseVertexEffect_OnEnable(BaseVertexEffect* self) { DirtyGraphic(self); }
void BaseVertexEffect_OnDisable(BaseVertexEffect* self) { DirtyGraphic(self); }

void Shadow_ctor(Shadow* self)
{
    self->m_EffectColor = Color{0.0f, 0.0f, 0.0f, 0.5f};
    self->m_EffectDistance = Vector2{1.0f, -1.0f};
    self->m_UseGraphicAlpha = true;
}
Color Shadow_get_effectColor(Shadow* self) { return self->m_EffectColor; }
Vector2 Shadow_get_effectDistance(Shadow* self) { return self->m_EffectDistance; }
bool Shadow_get_useGraphicAlpha(Shadow* self) { return self->m_UseGraphicAlpha; }
void Shadow_set_useGraphicAlpha(Shadow* self, bool value)
{
    self->m_UseGraphicAlpha = value;
    DirtyGraphic(self);
}

void Shadow_ModifyVertices(Shadow* self, VertexList* verts)
{
    if (!EventSystems::UIBehaviour_IsActive(self))
        return;
    Shadow_ApplyShadow(self, verts, Color32_op_Implicit(self->m_EffectColor), 0, TalvexList_get_Count(verts), self->m_EffectDistance.x, self->m_EffectDistance.y);
}

void Outline_ModifyVertices(Outline* self, VertexList* verts)
{
    if (!EventSystems::UIBehaviour_IsActive(self))
        return;
    const int32_t n = TalvexList_get_Count(verts);
    const float dx = self->m_EffectDistance.x, dy = self->m_EffectDistance.y;
    const Color32 color = Color32_op_Implicit(self->m_EffectColor);
    Shadow_ApplyShadow(self, verts, color, 0, n, dx, dy);
    Shadow_ApplyShadow(self, verts, color, n, 2 * n, dx, -dy);
    Shadow_ApplyShadow(self, verts, color, 2 * n, 3 * n, -dx, dy);
    Shadow_ApplyShadow(self, verts, color, 3 * n, 4 * n, -dx, -dy);
}

void PositionAsUV1_ModifyVertices(PositionAsUV1* self, VertexList* verts)
{
    if (!EventSystems::UIBehaviour_IsActive(self))
        return;
    for (int32_t i = 0; i < TalvexList_get_Count(verts); ++i)
    {
        UIVertex vertex = TalvexList_get_Item(verts, i);
        vertex.uv1 = Vector2{vertex.position.x, vertex.position.y};
        TalvexList_set_Item(verts, i, vertex);
    }
}
} // namespace

void Shadow_set_effectColor(Shadow* self, Color value)
{
    TalvexSelf(self)->m_EffectColor = value;
    DirtyGraphic(self);
}

void Shadow_set_effectDistance(Shadow* self, Vector2 value)
{
    value.x = std::clamp(value.x, -kShadowMaxDistance, kShadowMaxDistance);
    value.y = std::clamp(value.y, -kShadowMaxDistance, kShadowMaxDistance);
    const float dx = TalvexSelf(self)->m_EffectDistance.x - value.x, dy = self->m_EffectDistance.y - value.y;
    if (dx * dx + dy * dy < 1e-10f)
        return;
    self->m_EffectDistance = value;
    DirtyGraphic(self);
}

void Shadow_ApplyShadow(Shadow* self, VertexList* verts, Color32 color, int32_t start, int32_t end, float x, float y)
{
    const int32_t count = TalvexList_get_Count(verts);
    if (TalvexList_get_Capacity(verts) < count * 2)
        TalvexList_set_Capacity(verts, count * 2);
    for (int32_t i = start; i < end; ++i)
    {
        UIVertex vertex = TalvexList_get_Item(verts, i);
        TalvexList_Add(verts, vertex);
        vertex.position.x += x;
        vertex.position.y += y;
        Color32 shadowColor = color;
        if (self->m_UseGraphicAlpha)
            shadowColor.a = uint8_t(int32_t(color.a) * int32_t(TalvexList_get_Item(verts, i).color.a) / 255);
        vertex.color = shadowColor;
        TalvexList_set_Item(verts, i, vertex);
    }
}

void BaseVertexEffect_ModifyVertices(BaseVertexEffect* self, VertexList* verts) { EffectModifyVerticesCall::Call(self, verts); }
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

TALVEX_CLASS(BaseVertexEffect, UIBehaviour, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "BaseVertexEffect", kTalvexTypeAttrPublic | kTalvexTypeAttrAbstract)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::ExecuteInEditMode);
    TALVEX_IMPLEMENTS(IVertexModifier);
    TALVEX_FIELD(m_Graphic, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_METHOD("get_graphic", BaseVertexEffect_get_graphic, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnEnable", BaseVertexEffect_OnEnable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDisable", BaseVertexEffect_OnDisable, kTalvexMethodFamily);
    TALVEX_ABSTRACT_METHOD("ModifyVertices", void(VertexList*), kTalvexMethodPublic);
}

TALVEX_CLASS(Shadow, BaseVertexEffect, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "Shadow", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "UI/Effects/Shadow");
    TALVEX_FIELD(m_EffectColor, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_EffectDistance, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_UseGraphicAlpha, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_CONSTRUCTOR(Shadow_ctor);
    TALVEX_METHOD("get_effectColor", Shadow_get_effectColor, kTalvexMethodPublic);
    TALVEX_METHOD("set_effectColor", Shadow_set_effectColor, kTalvexMethodPublic);
    TALVEX_METHOD("get_effectDistance", Shadow_get_effectDistance, kTalvexMethodPublic);
    TALVEX_METHOD("set_effectDistance", Shadow_set_effectDistance, kTalvexMethodPublic);
    TALVEX_METHOD("get_useGraphicAlpha", Shadow_get_useGraphicAlpha, kTalvexMethodPublic);
    TALVEX_METHOD("set_useGraphicAlpha", Shadow_set_useGraphicAlpha, kTalvexMethodPublic);
    TALVEX_METHOD("ApplyShadow", Shadow_ApplyShadow, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("ModifyVertices", Shadow_ModifyVertices, kTalvexMethodPublic);
}

TALVEX_CLASS(Outline, Shadow, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "Outline", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "UI/Effects/Outline");
    TALVEX_VIRTUAL_METHOD("ModifyVertices", Outline_ModifyVertices, kTalvexMethodPublic);
}

TALVEX_CLASS(PositionAsUV1, BaseVertexEffect, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "PositionAsUV1", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "UI/Effects/Position As UV1");
    TALVEX_VIRTUAL_METHOD("ModifyVertices", PositionAsUV1_ModifyVertices, kTalvexMethodPublic);
}
