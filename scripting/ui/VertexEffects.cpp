/*
 * Alters the vertices of the graphic on the same object: shadows and outlines add offset, tinted
 * copies, and another effect writes each position into uv1. Setters, enabling and disabling mark
 * the graphic's vertices dirty; ModifyVertices edits the list it is given in place, and leaves it
 * alone while the effect is inactive. Shadow and Outline share ApplyShadow, which does the
 * copying.
 */
#include <algorithm>
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/Graphics.h"

namespace KyrelEngine::UI
{
namespace
{
using EffectModifyVerticesCall = TalvexVirtual<BaseVertexEffect, "ModifyVertices", void(VertexList*)>;

void DirtyGraphic(BaseVertexEffect* self)
{
    if (Graphic* graphic = self->graphic(); Alive(graphic))
        graphic->SetVerticesDirty();
}

} // namespace

Graphic* BaseVertexEffect::graphic()
{
    // The graphic is looked up again whenever the kept one isn't alive; the search may find none,
    // so callers must check the result.
    if (!Alive(m_Graphic))
        m_Graphic = GetComponent<Graphic>();
    return m_Graphic;
}

void BaseVertexEffect::OnEnable() { DirtyGraphic(this); }
void BaseVertexEffect::OnDisable() { DirtyGraphic(this); }

void Shadow::ctor()
{
    m_EffectColor = Color{0.0f, 0.0f, 0.0f, 0.5f};
    m_EffectDistance = Vector2{1.0f, -1.0f};
    m_UseGraphicAlpha = true;
}
Color Shadow::effectColor() { return m_EffectColor; }
Vector2 Shadow::effectDistance() { return m_EffectDistance; }
bool Shadow::useGraphicAlpha() { return m_UseGraphicAlpha; }
void Shadow::set_useGraphicAlpha(bool value)
{
    m_UseGraphicAlpha = value;
    DirtyGraphic(this);
}

void Shadow::ModifyVertices(VertexList* verts)
{
    if (!IsActive())
        return;
    ApplyShadow(verts, Color32_op_Implicit(m_EffectColor), 0, verts->Count(), m_EffectDistance.x, m_EffectDistance.y);
}

void Outline::ModifyVertices(VertexList* verts)
{
    if (!IsActive())
        return;
    // Taken once, because each pass grows the list. A pass turns its range into shadow and appends
    // the untouched originals, which become the range of the next pass: with 4 vertices the ranges
    // start at 0, 4, 8 and 12, and the originals end up at 16 to 19.
    const int32_t n = verts->Count();
    const float dx = m_EffectDistance.x, dy = m_EffectDistance.y;
    const Color32 color = Color32_op_Implicit(m_EffectColor);
    ApplyShadow(verts, color, 0, n, dx, dy);
    ApplyShadow(verts, color, n, 2 * n, dx, -dy);
    ApplyShadow(verts, color, 2 * n, 3 * n, -dx, dy);
    ApplyShadow(verts, color, 3 * n, 4 * n, -dx, -dy);
}

void PositionAsUV1::ModifyVertices(VertexList* verts)
{
    if (!IsActive())
        return;
    for (int32_t i = 0; i < verts->Count(); ++i)
    {
        UIVertex vertex = verts->Item(i);
        vertex.uv1 = Vector2{vertex.position.x, vertex.position.y};
        verts->set_Item(i, vertex);
    }
}

void Shadow::set_effectColor(Color value)
{
    m_EffectColor = value;
    DirtyGraphic(this);
}

void Shadow::set_effectDistance(Vector2 value)
{
    value.x = std::clamp(value.x, -kShadowMaxDistance, kShadowMaxDistance);
    value.y = std::clamp(value.y, -kShadowMaxDistance, kShadowMaxDistance);
    // Compared after clamping, so going from the limit to a value beyond it changes nothing; moves
    // shorter than 0.00001 are dropped too.
    const float dx = m_EffectDistance.x - value.x, dy = m_EffectDistance.y - value.y;
    if (dx * dx + dy * dy < 1e-10f)
        return;
    m_EffectDistance = value;
    DirtyGraphic(this);
}

void Shadow::ApplyShadow(VertexList* verts, Color32 color, int32_t start, int32_t end, float x, float y)
{
    const int32_t count = verts->Count();
    if (verts->Capacity() < count * 2)
        verts->set_Capacity(count * 2);
    for (int32_t i = start; i < end; ++i)
    {
        UIVertex vertex = verts->Item(i);
        verts->Add(vertex);
        vertex.position.x += x;
        vertex.position.y += y;
        Color32 shadowColor = color;
        if (m_UseGraphicAlpha)
            shadowColor.a = uint8_t(int32_t(color.a) * int32_t(verts->Item(i).color.a) / 255);
        // Slot i still holds the original vertex here, so its alpha scales the shadow's: 128 with
        // 128 gives 16384 / 255, cut to 64.
        vertex.color = shadowColor;
        verts->set_Item(i, vertex);
    }
}

void BaseVertexEffect::ModifyVertices(VertexList* verts) { EffectModifyVerticesCall::Call(this, verts); }
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

#include "VertexEffects.talvex.h"
