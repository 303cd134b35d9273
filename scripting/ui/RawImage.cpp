#include <cmath>
#include "scripting/ui/Graphics.h"

namespace KyrelEngine::UI
{
namespace
{
void RawImage_ctor(RawImage* self)
{
    MaskableGraphic_ctor(self);
    self->m_UVRect = Rect{0.0f, 0.0f, 1.0f, 1.0f};
}

Texture* RawImage_get_mainTexture(RawImage* self)
{
    return Object_op_Equality(self->m_Texture, nullptr) ? Graphic_Statics()->s_WhiteTexture : self->m_Texture;
}
Texture* RawImage_get_texture(RawImage* self) { return self->m_Texture; }
Rect RawImage_get_uvRect(RawImage* self) { return self->m_UVRect; }

// The texture's pixel count over the uv rectangle on each axis.
void PixelCounts(RawImage* self, Texture* texture, float& w, float& h)
{
    w = std::round(float(Texture_get_width(texture)) * self->m_UVRect.m_Width);
    h = std::round(float(Texture_get_height(texture)) * self->m_UVRect.m_Height);
}
} // namespace

void RawImage_set_texture(RawImage* self, Texture* value)
{
    if (Object_op_Equality(TalvexSelf(self)->m_Texture, value))
        return;
    self->m_Texture = value;
    Graphic_SetVerticesDirty(self);
    Graphic_SetMaterialDirty(self);
}

void RawImage_set_uvRect(RawImage* self, Rect value)
{
    const Rect current = TalvexSelf(self)->m_UVRect;
    if (current.m_XMin == value.m_XMin && current.m_YMin == value.m_YMin && current.m_Width == value.m_Width && current.m_Height == value.m_Height)
        return;
    self->m_UVRect = value;
    Graphic_SetVerticesDirty(self);
}

void RawImage_SetNativeSize(RawImage* self)
{
    Texture* texture = Graphic_get_mainTexture(self);
    if (Object_op_Equality(texture, nullptr))
        return;
    float w, h;
    PixelCounts(self, texture, w, h);
    RectTransform* rectTransform = Graphic_get_rectTransform(self);
    RectTransform_set_anchorMax(rectTransform, RectTransform_get_anchorMin(rectTransform));
    RectTransform_set_sizeDelta(rectTransform, Vector2{w, h});
}

// Without a texture of its own nothing is drawn (the white stand-in only fills the material).
void RawImage_OnFillVBO(RawImage* self, VertexList* vbo)
{
    Texture* texture = self->m_Texture;
    if (Object_op_Equality(texture, nullptr))
        return;
    float w, h;
    PixelCounts(self, texture, w, h);
    // No pixels on an axis: there is no quad to draw (and no ratio to take).
    if (w == 0.0f || h == 0.0f)
        return;
    const float paddedW = std::fmod(w, 2.0f) == 0.0f ? w : w + 1.0f;
    const float paddedH = std::fmod(h, 2.0f) == 0.0f ? h : h + 1.0f;
    RectTransform* rectTransform = Graphic_get_rectTransform(self);
    const Vector2 pivot = RectTransform_get_pivot(rectTransform);
    const Rect r = RectTransform_get_rect(rectTransform);
    const float x0 = (0.0f - pivot.x) * r.m_Width, y0 = (0.0f - pivot.y) * r.m_Height;
    const float x1 = (w / paddedW - pivot.x) * r.m_Width, y1 = (h / paddedH - pivot.y) * r.m_Height;
    const Rect uv = self->m_UVRect;
    const float u0 = uv.m_XMin, v0 = uv.m_YMin, u1 = uv.m_XMin + uv.m_Width, v1 = uv.m_YMin + uv.m_Height;
    const Color32 color = Color32_op_Implicit(self->m_Color);
    TalvexList_Clear(vbo);
    TalvexList_Add(vbo, Graphic_Vertex(color, x0, y0, u0, v0));
    TalvexList_Add(vbo, Graphic_Vertex(color, x0, y1, u0, v1));
    TalvexList_Add(vbo, Graphic_Vertex(color, x1, y1, u1, v1));
    TalvexList_Add(vbo, Graphic_Vertex(color, x1, y0, u1, v0));
}
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

TALVEX_CLASS(RawImage, MaskableGraphic, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "RawImage", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "UI/Raw Image");
    TALVEX_FIELD(m_Texture, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "m_Tex");
    TALVEX_FIELD(m_UVRect, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_CONSTRUCTOR(RawImage_ctor);
    TALVEX_VIRTUAL_METHOD("get_mainTexture", RawImage_get_mainTexture, kTalvexMethodPublic);
    TALVEX_METHOD("get_texture", RawImage_get_texture, kTalvexMethodPublic);
    TALVEX_METHOD("set_texture", RawImage_set_texture, kTalvexMethodPublic);
    TALVEX_METHOD("get_uvRect", RawImage_get_uvRect, kTalvexMethodPublic);
    TALVEX_METHOD("set_uvRect", RawImage_set_uvRect, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetNativeSize", RawImage_SetNativeSize, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnFillVBO", RawImage_OnFillVBO, kTalvexMethodFamily);
}
