/*
 * Draws a texture, or the part of it chosen by a uv rectangle, as one coloured quad. The texture
 * size times the uv rectangle gives a pixel count that both SetNativeSize and OnFillVBO build on.
 * The setters ignore equal values and otherwise mark only what has to be rebuilt.
 */
#include <cmath>
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/Graphics.h"

namespace KyrelEngine::UI
{
namespace
{

// The texture's pixel count over the uv rectangle on each axis.
void PixelCounts(RawImage* self, Texture* texture, float& w, float& h)
{
    // A texture 256 wide with a uv width of 0.5 counts as 128 pixels, and with a uv width of 2 as
    // 512.
    w = std::round(float(texture->width()) * self->m_UVRect.m_Width);
    h = std::round(float(texture->height()) * self->m_UVRect.m_Height);
}
} // namespace

void RawImage::ctor()
{
    MaskableGraphic::ctor();
    // The unit rectangle shows the whole texture once.
    m_UVRect = Rect{0.0f, 0.0f, 1.0f, 1.0f};
}

Texture* RawImage::mainTexture()
{
    return !Alive(m_Texture) ? Statics()->s_WhiteTexture : m_Texture;
}
Texture* RawImage::texture() { return m_Texture; }
Rect RawImage::uvRect() { return m_UVRect; }

void RawImage::set_texture(Texture* value)
{
    if (Same(m_Texture, value))
        return;
    m_Texture = value;
    // The quad depends on the texture's size, so the vertices are rebuilt along with the material.
    SetVerticesDirty();
    Graphic::SetMaterialDirty();
}

void RawImage::set_uvRect(Rect value)
{
    const Rect current = m_UVRect;
    if (current.m_XMin == value.m_XMin && current.m_YMin == value.m_YMin && current.m_Width == value.m_Width && current.m_Height == value.m_Height)
        return;
    m_UVRect = value;
    // The texture stays the same, so the material needs no rebuild.
    SetVerticesDirty();
}

void RawImage::SetNativeSize()
{
    Texture* texture = Graphic::mainTexture();
    if (!Alive(texture))
        return;
    float w, h;
    PixelCounts(this, texture, w, h);
    RectTransform* rectTransform = this->rectTransform();
    // Bringing both anchors to one point makes sizeDelta the size itself; with anchors apart it
    // would be added to the span between them.
    rectTransform->set_anchorMax(rectTransform->anchorMin());
    rectTransform->set_sizeDelta(Vector2{w, h});
}

// Without a texture of its own nothing is drawn (the white stand-in only fills the material).
void RawImage::OnFillVBO(VertexList* vbo)
{
    Texture* texture = m_Texture;
    if (!Alive(texture))
        return;
    float w, h;
    PixelCounts(this, texture, w, h);
    // No pixels on an axis: there is no quad to draw (and no ratio to take).
    if (w == 0.0f || h == 0.0f)
        return;
    // Odd counts are padded to even ones. A width of 101 gives 102, so the quad covers 101/102 of
    // the rectangle; a width of 100 covers all of it.
    const float paddedW = std::fmod(w, 2.0f) == 0.0f ? w : w + 1.0f;
    const float paddedH = std::fmod(h, 2.0f) == 0.0f ? h : h + 1.0f;
    RectTransform* rectTransform = this->rectTransform();
    const Vector2 pivot = rectTransform->pivot();
    const Rect r = rectTransform->rect();
    // Positions are relative to the pivot. With a rectangle 200 wide, a pivot of 0.5 and an even
    // count, x runs from -100 to 100.
    const float x0 = (0.0f - pivot.x) * r.m_Width, y0 = (0.0f - pivot.y) * r.m_Height;
    const float x1 = (w / paddedW - pivot.x) * r.m_Width, y1 = (h / paddedH - pivot.y) * r.m_Height;
    const Rect uv = m_UVRect;
    const float u0 = uv.m_XMin, v0 = uv.m_YMin, u1 = uv.m_XMin + uv.m_Width, v1 = uv.m_YMin + uv.m_Height;
    const Color32 color = Color32_op_Implicit(m_Color);
    // The four corners go round the quad from bottom left by way of top left, and each position
    // keeps its matching uv corner.
    vbo->Clear();
    vbo->Add(Vertex(color, x0, y0, u0, v0));
    vbo->Add(Vertex(color, x0, y1, u0, v1));
    vbo->Add(Vertex(color, x1, y1, u1, v1));
    vbo->Add(Vertex(color, x1, y0, u1, v0));
}
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

#include "RawImage.talvex.h"
