// The engine side of the UI system's internal calls (definition lists in
// Runtime/UI/Bindings/CanvasCalls.h). A managed object without a live native component raises
// System.NullReferenceException; the RectTransformUtility calls take missing objects as null.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include "Runtime/Math/Color.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/UI/Bindings/CanvasCalls.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/RectTransform.h"
#include "Runtime/UI/UIModule.h"
#include "scripting/engine/KyrelEngine.h"

// Equal sizes say nothing about field order. Vector2, Rect and Color are therefore copied member
// by member below, while UIVertex arrays are read in place and need the offset checks as well.
static_assert(sizeof(KyrelEngine::Vector2) == sizeof(Vector2f), "KyrelEngine.Vector2 has the layout of Vector2f");
static_assert(sizeof(KyrelEngine::Rect) == sizeof(Rectf), "KyrelEngine.Rect has the layout of Rectf");
static_assert(sizeof(KyrelEngine::Color) == sizeof(ColorRGBA), "KyrelEngine.Color has the layout of ColorRGBA");
static_assert(sizeof(KyrelEngine::UIVertex) == sizeof(UIVertex), "KyrelEngine.UIVertex has the layout of UIVertex");
// The renderers copy managed vertex arrays as they are: every field at the native offset.
#define KYREL_UIVERTEX_FIELD_AT(field) \
    static_assert(offsetof(KyrelEngine::UIVertex, field) == offsetof(UIVertex, field), "KyrelEngine.UIVertex." #field " sits where UIVertex's does")
// A new vertex field needs its own line here, since the size check alone would let two swapped
// fields of equal size pass.
KYREL_UIVERTEX_FIELD_AT(position);
KYREL_UIVERTEX_FIELD_AT(normal);
KYREL_UIVERTEX_FIELD_AT(color);
KYREL_UIVERTEX_FIELD_AT(uv0);
KYREL_UIVERTEX_FIELD_AT(uv1);
KYREL_UIVERTEX_FIELD_AT(tangent);
#undef KYREL_UIVERTEX_FIELD_AT

namespace
{
Canvas& CanvasSelf(TalvexObject* self)
{
    // A missing canvas raises instead of returning, so the dereference sees only a live one. The
    // three helpers below work the same way, which is why the calls that use them do not test for
    // null.
    return *ScriptingObjectToObjectOrRaise<Canvas>(self);
}

UI::CanvasGroup& CanvasGroupSelf(TalvexObject* self)
{
    return *ScriptingObjectToObjectOrRaise<UI::CanvasGroup>(self);
}

UI::CanvasRenderer& CanvasRendererSelf(TalvexObject* self)
{
    return *ScriptingObjectToObjectOrRaise<UI::CanvasRenderer>(self);
}

UI::RectTransform& RectTransformSelf(TalvexObject* self)
{
    return *ScriptingObjectToObjectOrRaise<UI::RectTransform>(self);
}

Vector2f FromManagedVector2(const KyrelEngine::Vector2* value)
{
    // The pointer is read unchecked; the managed side has to pass the address of a real value. The
    // result is a copy, so later writes to the managed value do not reach it.
    return Vector2f(value->x, value->y);
}

void ToManagedVector2(const Vector2f& value, KyrelEngine::Vector2* out)
{
    out->x = value.x;
    out->y = value.y;
}

KyrelEngine::Rect ToManagedRect(const Rectf& rect)
{
    return KyrelEngine::Rect{rect.x, rect.y, rect.width, rect.height};
}

// ---- Canvas -----------------------------------------------------------------------------------

int32_t KyrelEngine_Canvas_get_renderMode(TalvexObject* self)
{
    // The enum crosses as its plain number, so renumbering the native values would change what
    // scripts see.
    return CanvasSelf(self).GetRenderMode();
}

bool KyrelEngine_Canvas_get_isRootCanvas(TalvexObject* self)
{
    // A canvas counts as root exactly when it has no parent canvas.
    return CanvasSelf(self).GetParentCanvas() == nullptr;
}

TalvexObject* KyrelEngine_Canvas_get_worldCamera(TalvexObject* self)
{
    return ObjectToScriptingObject(CanvasSelf(self).GetWorldCamera());
}

float KyrelEngine_Canvas_get_scaleFactor(TalvexObject* self)
{
    return CanvasSelf(self).GetScaleFactor();
}

void KyrelEngine_Canvas_set_scaleFactor(TalvexObject* self, float value)
{
    // No range check is made here. A scale of exactly 0 makes PixelAdjustPoint and PixelAdjustRect
    // return their input unsnapped.
    CanvasSelf(self).SetScaleFactor(value);
}

float KyrelEngine_Canvas_get_referencePixelsPerUnit(TalvexObject* self)
{
    return CanvasSelf(self).GetReferencePixelsPerUnit();
}

void KyrelEngine_Canvas_set_referencePixelsPerUnit(TalvexObject* self, float value)
{
    CanvasSelf(self).SetReferencePixelsPerUnit(value);
}

bool KyrelEngine_Canvas_get_pixelPerfect(TalvexObject* self)
{
    // The pixel adjust calls at the end do not look at this flag, so a caller that wants snapping
    // only on pixel-perfect canvases has to test it itself.
    return CanvasSelf(self).GetPixelPerfect();
}

int32_t KyrelEngine_Canvas_get_renderOrder(TalvexObject* self)
{
    // Resolved before the manager is fetched, so a dead canvas raises even when there is no
    // manager. A live canvas without a manager gets 0.
    Canvas& canvas = CanvasSelf(self);
    CanvasManager* manager = GetCanvasManagerPtr();
    return manager != nullptr ? manager->IndexOfCanvas(canvas) : 0;
}

int32_t KyrelEngine_Canvas_get_sortingOrder(TalvexObject* self)
{
    return CanvasSelf(self).GetSortingOrder();
}

int32_t KyrelEngine_Canvas_get_cachedSortingLayerValue(TalvexObject* self)
{
    return CanvasSelf(self).GetCachedSortingLayerValue();
}

TalvexObject* KyrelEngine_Canvas_GetDefaultCanvasMaterial()
{
    // A static call: there is no self, and so nothing to raise for.
    return ObjectToScriptingObject(GetDefaultCanvasMaterial());
}

TalvexObject* KyrelEngine_Canvas_GetDefaultCanvasTextMaterial()
{
    return ObjectToScriptingObject(GetDefaultCanvasTextMaterial());
}

// ---- CanvasGroup ------------------------------------------------------------------------------

bool KyrelEngine_CanvasGroup_get_interactable(TalvexObject* self)
{
    return CanvasGroupSelf(self).GetInteractable();
}

bool KyrelEngine_CanvasGroup_get_blocksRaycasts(TalvexObject* self)
{
    return CanvasGroupSelf(self).GetBlocksRaycasts();
}

bool KyrelEngine_CanvasGroup_get_ignoreParentGroups(TalvexObject* self)
{
    return CanvasGroupSelf(self).GetIgnoreParentGroups();
}

// ---- CanvasRenderer ---------------------------------------------------------------------------

void KyrelEngine_CanvasRenderer_INTERNAL_CALL_SetColor(TalvexObject* self, KyrelEngine::Color* value)
{
    CanvasRendererSelf(self).SetColor(ColorRGBA(value->r, value->g, value->b, value->a));
}

KyrelEngine::Color KyrelEngine_CanvasRenderer_GetColor(TalvexObject* self)
{
    // The members are copied into the returned struct, so a script that edits the result does not
    // change the renderer until it calls SetColor.
    const ColorRGBA& color = CanvasRendererSelf(self).GetColor();
    return KyrelEngine::Color{color.r, color.g, color.b, color.a};
}

void KyrelEngine_CanvasRenderer_set_isMask(TalvexObject* self, bool value)
{
    CanvasRendererSelf(self).SetIsMask(value);
}

void KyrelEngine_CanvasRenderer_SetMaterial(TalvexObject* self, TalvexObject* material, TalvexObject* texture)
{
    UI::CanvasRenderer& renderer = CanvasRendererSelf(self);
    // Only the renderer itself raises. Material and texture use the conversion that lets missing
    // objects through as null, so either can be left out.
    renderer.SetMaterial(ScriptingObjectToObject<Material>(material), ScriptingObjectToObject<Texture>(texture));
}

// A list's backing array and its count; none for null or a list the runtime does not lay out
// as expected.
void KyrelEngine_CanvasRenderer_SetVerticesInternal(TalvexObject* self, TalvexObject* list)
{
    UI::CanvasRenderer& renderer = CanvasRendererSelf(self);
    // These starting values stand for an empty list and stay in place when the list is null or its
    // layout is not valid.
    TalvexArray* items = nullptr;
    int count = 0;
    if (list != nullptr)
    {
        // The offsets of the array and the count belong to the list's concrete class, so they are
        // looked up from the object itself.
        const ScriptingListLayout& layout = GetScriptingListLayout(GetScriptingObjectClass(list));
        if (layout.valid)
        {
            const char* base = reinterpret_cast<const char*>(list);
            // Copies the bytes at the offset, which avoids reading the object through a pointer of
            // an unrelated type.
            std::memcpy(&items, base + layout.items, sizeof(items));
            std::memcpy(&count, base + layout.size, sizeof(count));
        }
    }
    if (items == nullptr || count < 0)
        count = 0;
    else
        count = std::min(count, GetScriptingArrayLength(items));
    // The address of element 0 is asked for only when there is one; otherwise the source stays
    // null.
    const UIVertex* source = count > 0 ? static_cast<const UIVertex*>(GetScriptingArrayElementAddress(items, 0, int(sizeof(UIVertex)))) : nullptr;
    // Also called with null and 0, so that an emptied list reaches the renderer too. The source
    // points straight into the managed array, not into a copy.
    renderer.SetVertices(source, count);
}

// A null array and a negative size both mean no vertices.
void KyrelEngine_CanvasRenderer_SetVerticesInternalArray(TalvexObject* self, TalvexArray* array, int32_t size)
{
    UI::CanvasRenderer& renderer = CanvasRendererSelf(self);
    int count = 0;
    // The size may be smaller than the array, to use just its first part, and is cut down when
    // larger: 10 over an array of 4 gives 4.
    if (array != nullptr && size > 0)
        count = std::min(int(size), GetScriptingArrayLength(array));
    const UIVertex* source = count > 0 ? static_cast<const UIVertex*>(GetScriptingArrayElementAddress(array, 0, int(sizeof(UIVertex)))) : nullptr;
    renderer.SetVertices(source, count);
}

void KyrelEngine_CanvasRenderer_Clear(TalvexObject* self)
{
    CanvasRendererSelf(self).Clear();
}

int32_t KyrelEngine_CanvasRenderer_get_absoluteDepth(TalvexObject* self)
{
    return CanvasRendererSelf(self).GetAbsoluteDepth();
}

// ---- RectTransform ----------------------------------------------------------------------------

void KyrelEngine_RectTransform_INTERNAL_get_rect(TalvexObject* self, KyrelEngine::Rect* out)
{
    *out = ToManagedRect(RectTransformSelf(self).GetRect());
}

// Both in one call, for UI code that watches a rect transform every frame.
void KyrelEngine_RectTransform_INTERNAL_GetRectAndLocalToWorldMatrix(TalvexObject* self, KyrelEngine::Rect* rect, KyrelEngine::Matrix4x4* matrix)
{
    // The matrix is written straight into the caller's memory through a cast, so the sizes have to
    // agree.
    static_assert(sizeof(KyrelEngine::Matrix4x4) == sizeof(Matrix4x4f));
    UI::RectTransform& transform = RectTransformSelf(self);
    *rect = ToManagedRect(transform.GetRect());
    // Must come after GetRect, which may run the first layout and move the local position that
    // this matrix is built from.
    transform.CalculateLocalToWorldMatrix(*reinterpret_cast<Matrix4x4f*>(matrix));
}

void KyrelEngine_RectTransform_INTERNAL_get_anchorMin(TalvexObject* self, KyrelEngine::Vector2* out)
{
    // Reads the stored field and triggers no layout, unlike the rect getter; the other field
    // getters below do the same.
    ToManagedVector2(RectTransformSelf(self).GetAnchorMin(), out);
}

void KyrelEngine_RectTransform_INTERNAL_set_anchorMin(TalvexObject* self, KyrelEngine::Vector2* value)
{
    // The layout runs inside the call: rectangle, local position and affected children are up to
    // date, and the dimension messages sent, before control returns to the script. This holds for
    // all five setters.
    RectTransformSelf(self).SetAnchorMin(FromManagedVector2(value));
}

void KyrelEngine_RectTransform_INTERNAL_get_anchorMax(TalvexObject* self, KyrelEngine::Vector2* out)
{
    ToManagedVector2(RectTransformSelf(self).GetAnchorMax(), out);
}

void KyrelEngine_RectTransform_INTERNAL_set_anchorMax(TalvexObject* self, KyrelEngine::Vector2* value)
{
    // Moving one anchor alone stretches the rectangle. Under a parent 800 wide, with the minimum
    // at 0.5 and a size delta of 100, raising the maximum from 0.5 to 1 takes the width from 100
    // to 500.
    RectTransformSelf(self).SetAnchorMax(FromManagedVector2(value));
}

void KyrelEngine_RectTransform_INTERNAL_get_anchoredPosition(TalvexObject* self, KyrelEngine::Vector2* out)
{
    // Also reflects moves made through the transform's position, because OnTransformChanged folds
    // them into this field.
    ToManagedVector2(RectTransformSelf(self).GetAnchoredPosition(), out);
}

void KyrelEngine_RectTransform_INTERNAL_set_anchoredPosition(TalvexObject* self, KyrelEngine::Vector2* value)
{
    // Moves the local position but leaves the local rectangle's size and pivot offset alone, so
    // children normally need no new layout.
    RectTransformSelf(self).SetAnchoredPosition(FromManagedVector2(value));
}

void KyrelEngine_RectTransform_INTERNAL_get_sizeDelta(TalvexObject* self, KyrelEngine::Vector2* out)
{
    ToManagedVector2(RectTransformSelf(self).GetSizeDelta(), out);
}

void KyrelEngine_RectTransform_INTERNAL_set_sizeDelta(TalvexObject* self, KyrelEngine::Vector2* value)
{
    // This is the size itself only when both anchors coincide or there is no parent rectangle;
    // otherwise it is added to the anchor span and may well be negative.
    RectTransformSelf(self).SetSizeDelta(FromManagedVector2(value));
}

void KyrelEngine_RectTransform_INTERNAL_get_pivot(TalvexObject* self, KyrelEngine::Vector2* out)
{
    ToManagedVector2(RectTransformSelf(self).GetPivot(), out);
}

void KyrelEngine_RectTransform_INTERNAL_set_pivot(TalvexObject* self, KyrelEngine::Vector2* value)
{
    // With coinciding anchors the pivot point stays put and the rectangle shifts around it: at a
    // width of 100, going from 0.5 to 0 takes the local x from -50 to 0.
    RectTransformSelf(self).SetPivot(FromManagedVector2(value));
}

// ---- RectTransformUtility ---------------------------------------------------------------------

bool KyrelEngine_RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint(TalvexObject* rect, KyrelEngine::Vector2* point,
                                                                                 TalvexObject* camera)
{
    // A missing camera is not an error but selects the test in the screen plane, so a script whose
    // camera is gone gets an answer of a different kind instead of an exception.
    return RectTransformUtility::RectangleContainsScreenPoint(ScriptingObjectToObject<UI::RectTransform>(rect), FromManagedVector2(point),
                                                              ScriptingObjectToObject<Camera>(camera));
}

void KyrelEngine_RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint(KyrelEngine::Vector2* point, TalvexObject* element,
                                                                     TalvexObject* canvas, KyrelEngine::Vector2* out)
{
    // The element may be any Transform, not just a RectTransform. The result is complete before
    // out is written, so point and out may be the same variable.
    const Vector2f result = RectTransformUtility::PixelAdjustPoint(FromManagedVector2(point), ScriptingObjectToObject<Transform>(element),
                                                                   ScriptingObjectToObject<Canvas>(canvas));
    ToManagedVector2(result, out);
}

KyrelEngine::Rect KyrelEngine_RectTransformUtility_PixelAdjustRect(TalvexObject* rect, TalvexObject* canvas)
{
    // A missing rectangle gives an all-zero one, while a missing canvas gives the element's own
    // rectangle unsnapped.
    return ToManagedRect(
        RectTransformUtility::PixelAdjustRect(ScriptingObjectToObject<UI::RectTransform>(rect), ScriptingObjectToObject<Canvas>(canvas)));
}
} // namespace

// The functions above have internal linkage, so they have to be bound in this file. Each list
// bound here also needs its line in RegisterUIInternalCalls.
TALVEX_ICALL_BIND(KYRELENGINE_CANVAS_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_CANVASGROUP_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_CANVASRENDERER_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_RECTTRANSFORM_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_RECTTRANSFORMUTILITY_INTERNAL_CALLS)

void RegisterUIInternalCalls()
{
    // One registration for each list bound above. A class added to the bindings needs both lines,
    // since binding alone does not hand its functions to the runtime.
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_CANVAS_INTERNAL_CALLS));
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_CANVASGROUP_INTERNAL_CALLS));
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_CANVASRENDERER_INTERNAL_CALLS));
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_RECTTRANSFORM_INTERNAL_CALLS));
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_RECTTRANSFORMUTILITY_INTERNAL_CALLS));
}
