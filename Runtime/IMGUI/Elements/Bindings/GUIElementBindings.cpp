// The engine side of the KyrelEngine.GUIElement, GUITexture and GUIText internal calls
// (definition lists in scripting/engine/GUIElements.h), of GUILayer's hit test
// (Runtime/Talvex/Bindings/Calls/MouseEventCalls.h) and of Graphics.DrawTexture
// (scripting/engine/Graphics.h). A wrapper without its element raises
// System.NullReferenceException.
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/IMGUI/Elements/GUIText.h"
#include "Runtime/IMGUI/Elements/GUITexture.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/IMGUI/GUITextureDrawing.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/Bindings/Calls/MouseEventCalls.h"
#include "scripting/engine/GUIElements.h"
#include "scripting/engine/Graphics.h"

namespace
{
// Tests the point against the element's screen rectangle, computed for the camera's pixel rect or,
// with no camera, for the whole screen. Only x and y of the point are used.
bool KyrelEngine_GUIElement_INTERNAL_CALL_HitTest(TalvexObject* self, KyrelEngine::Vector3* point, TalvexObject* cameraObject)
{
    GUIElement* element = ScriptingObjectToObjectOrRaise<GUIElement>(self);
    Camera* camera = ScriptingObjectToObject<Camera>(cameraObject);
    // Stays empty when there is neither a camera nor a screen manager; the element is still asked,
    // with a zero-sized rect.
    Rectf rect(0, 0, 0, 0);
    if (camera)
        rect = camera->GetPixelRect(false);
    else if (ScreenManager* screen = GetScreenManagerPtr())
        rect = Rectf(0, 0, float(screen->GetWidth()), float(screen->GetHeight()));
    // The element was resolved before this test, so a missing element raises even when the point
    // is null. A null point alone gives false.
    return point && element->HitTest(Vector2f(point->x, point->y), rect);
}

// The topmost element under the screen point, or null.
TalvexObject* KyrelEngine_GUILayer_INTERNAL_CALL_HitTest(TalvexObject* self, KyrelEngine::Vector3* point)
{
    GUILayer* layer = ScriptingObjectToObjectOrRaise<GUILayer>(self);
    // A null point gives null without asking the layer.
    return point ? ObjectToScriptingObject(layer->HitTest(Vector2f(point->x, point->y))) : nullptr;
}

void KyrelEngine_GUITexture_INTERNAL_get_color(TalvexObject* self, KyrelEngine::Color* out)
{
    const ColorRGBAf& c = ScriptingObjectToObjectOrRaise<GUITexture>(self)->GetColor();
    // The colour goes back through a pointer, and the element is resolved first, so a null out
    // does not hide a missing element.
    if (out)
        *out = KyrelEngine::Color{c.r, c.g, c.b, c.a};
}

void KyrelEngine_GUITexture_INTERNAL_set_color(TalvexObject* self, KyrelEngine::Color* value)
{
    GUITexture* texture = ScriptingObjectToObjectOrRaise<GUITexture>(self);
    if (value)
        texture->SetColor(ColorRGBAf(value->r, value->g, value->b, value->a));
}

TalvexObject* KyrelEngine_GUITexture_get_texture(TalvexObject* self)
{
    return ObjectToScriptingObject(ScriptingObjectToObjectOrRaise<GUITexture>(self)->GetTexture());
}

void KyrelEngine_GUITexture_set_texture(TalvexObject* self, TalvexObject* texture)
{
    // Only the wrapper goes through the raising conversion. The texture uses the plain one, so
    // clearing it with null is not treated as an error here.
    ScriptingObjectToObjectOrRaise<GUITexture>(self)->SetTexture(ScriptingObjectToObject<Texture>(texture));
}

void KyrelEngine_GUITexture_INTERNAL_set_pixelInset(TalvexObject* self, KyrelEngine::Rect* inset)
{
    GUITexture* texture = ScriptingObjectToObjectOrRaise<GUITexture>(self);
    // Both rectangle types hold a position and a size, so width and height pass through unchanged
    // and are not maximum edges.
    if (inset)
        texture->SetPixelInset(Rectf(inset->m_XMin, inset->m_YMin, inset->m_Width, inset->m_Height));
}

TalvexObject* KyrelEngine_GUIText_get_material(TalvexObject* self)
{
    return ObjectToScriptingObject(ScriptingObjectToObjectOrRaise<GUIText>(self)->GetMaterial());
}

void KyrelEngine_GUIText_set_fontSize(TalvexObject* self, int32_t size)
{
    // Written straight to the field, with no range check and no other call on the element.
    ScriptingObjectToObjectOrRaise<GUIText>(self)->m_FontSize = size;
}

// Draws in the current matrices: the GUI's, during a repaint.
void KyrelEngine_Graphics_DrawTexture(KyrelEngine::InternalDrawTextureArguments* arguments)
{
    if (arguments == nullptr)
        return;
    // These are references into the caller's argument block, so they hold only for the duration of
    // the call.
    const KyrelEngine::Rect& r = arguments->screenRect;
    const KyrelEngine::Rect& s = arguments->sourceRect;
    const KyrelEngine::Color32& c = arguments->color;
    // Borders are given in the order left, right, top, bottom. The colour is already in bytes and
    // needs no scaling, unlike the float colours above. Texture and material are converted with
    // the plain conversion, not the raising one.
    DrawGUITexture(Rectf(r.m_XMin, r.m_YMin, r.m_Width, r.m_Height), ScriptingObjectToObject<Texture>(arguments->texture),
                   Rectf(s.m_XMin, s.m_YMin, s.m_Width, s.m_Height),
                   RectOffset{arguments->leftBorder, arguments->rightBorder, arguments->topBorder, arguments->bottomBorder}, ColorRGBA32(c.r, c.g, c.b, c.a),
                   ScriptingObjectToObject<Material>(arguments->mat));
}
} // namespace

// One bind for each definition list. They have to follow the functions in this source file,
// because the unnamed namespace hides those from other files.
TALVEX_ICALL_BIND(KYRELENGINE_GRAPHICSGUI_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_GUIELEMENT_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_GUILAYER_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_GUITEXTURE_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_GUITEXT_INTERNAL_CALLS)
