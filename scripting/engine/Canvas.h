/*
 * Declares the script-side types and functions of the UI canvas and rectangle system. Simple calls
 * are generated from macro lists, while structures such as colours, rectangles and vectors pass
 * through small inline functions that hand the engine an address. Two events, one for canvases
 * about to render and one for driven rectangles, each keep a single multicast delegate in a
 * class-wide statics block that their add, remove and send functions share. Vertex uploads are
 * checked against a fixed limit before they go to the renderer.
 */
#pragma once
// KyrelEngine.Canvas, CanvasGroup, CanvasRenderer, RectTransform, RectTransformUtility and
// UIVertex's defaults as compiled scripts use them. The members forward to the internal calls of
// Runtime/UI/Bindings/CanvasCalls.h; the two static events, the vertex limit of SetVertices and
// the rectangle geometry are managed logic. The engine calls Canvas.SendWillRenderCanvases once a
// frame before batching and RectTransform.SendReapplyDrivenProperties after a rectangle was set
// up or changed natively.
#include "scripting/engine/ScriptMemberLists.h"
#include "Runtime/UI/Bindings/CanvasCalls.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/corlib/List.h"

namespace KyrelEngine
{
struct Material;
struct Texture;

// The values are written out over a fixed int32_t, so reordering the names does not change the
// numbers exchanged with the engine.
enum RenderMode : int32_t
{
    RenderMode_ScreenSpaceOverlay = 0,
    RenderMode_ScreenSpaceCamera = 1,
    RenderMode_WorldSpace = 2,
};

struct RectTransform : Transform { TALVEX_MEMBERS_RectTransform TALVEX_OBJECT(RectTransform); };
struct Canvas : Behaviour { TALVEX_MEMBERS_Canvas TALVEX_OBJECT(Canvas); };
struct CanvasGroup : Behaviour { TALVEX_MEMBERS_CanvasGroup TALVEX_OBJECT(CanvasGroup); };
struct CanvasRenderer : Component { TALVEX_MEMBERS_CanvasRenderer TALVEX_OBJECT(CanvasRenderer); };
struct ICanvasRaycastFilter : TalvexObject { TALVEX_INTERFACE(ICanvasRaycastFilter); };

KYRELENGINE_CANVAS_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
KYRELENGINE_CANVASGROUP_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
KYRELENGINE_CANVASRENDERER_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
KYRELENGINE_RECTTRANSFORM_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)

// ---- Canvas ---------------------------------------------------------------------------------
struct CanvasWillRenderCanvases : TalvexMulticastDelegate { TALVEX_OBJECT(CanvasWillRenderCanvases); };
// Null means that nobody is subscribed, a normal state in which sending does nothing.
struct CanvasStatics
{
    CanvasWillRenderCanvases* willRenderCanvases;
};
void Canvas_add_willRenderCanvases(CanvasWillRenderCanvases* value);
void Canvas_remove_willRenderCanvases(CanvasWillRenderCanvases* value);
void Canvas_SendWillRenderCanvases();
// Runs the handlers at once on the caller's stack and returns when they are done, so work they do
// is finished by the next statement.
inline void Canvas_ForceUpdateCanvases() { Canvas_SendWillRenderCanvases(); }

// ---- CanvasGroup ----------------------------------------------------------------------------
// The point and camera play no part: a group lets rays through exactly when it blocks them.
inline bool CanvasGroup_IsRaycastLocationValid(CanvasGroup* self, Vector2, Camera*) { return CanvasGroup_get_blocksRaycasts(self); }

// ---- CanvasRenderer -------------------------------------------------------------------------
constexpr int32_t kCanvasRendererMaxVertices = 65535;
// The engine gets the address of the by-value parameter, which ends with this call.
inline void CanvasRenderer_SetColor(CanvasRenderer* self, Color color) { CanvasRenderer_INTERNAL_CALL_SetColor(self, &color); }
// Over-long input never reaches the renderer: the list is emptied (null raises), the array draws
// nothing; one warning each time.
void CanvasRenderer_SetVertices(CanvasRenderer* self, TalvexList<UIVertex>* vertices);
// The limit is tested against size, the number of vertices to use, and not against the array's own
// length.
void CanvasRenderer_SetVertices(CanvasRenderer* self, TalvexArrayOf<UIVertex>* vertices, int32_t size);

// ---- UIVertex's defaults --------------------------------------------------------------------
struct UIVertexStatics
{
    Color32 s_DefaultColor;
    Vector4 s_DefaultTangent;
    // Holds its own copies of the default colour and tangent, next to the normal (0, 0, -1).
    UIVertex simpleVert;
};
UIVertexStatics* UIVertex_Statics();

// ---- RectTransform --------------------------------------------------------------------------
enum RectTransformEdge : int32_t { Edge_Left = 0, Edge_Right = 1, Edge_Top = 2, Edge_Bottom = 3 };
// Edges 0 and 1 lie on the horizontal axis and 2 and 3 on the vertical one. The functions below
// take a plain int32_t, so an edge passed where an axis is meant still compiles.
enum RectTransformAxis : int32_t { Axis_Horizontal = 0, Axis_Vertical = 1 };

struct RectTransformReapplyDrivenProperties : TalvexMulticastDelegate { TALVEX_OBJECT(RectTransformReapplyDrivenProperties); };
struct RectTransformStatics
{
    RectTransformReapplyDrivenProperties* reapplyDrivenProperties;
};
void RectTransform_add_reapplyDrivenProperties(RectTransformReapplyDrivenProperties* value);
void RectTransform_remove_reapplyDrivenProperties(RectTransformReapplyDrivenProperties* value);
// Unlike the canvas event, this one carries an argument: the rectangle concerned.
void RectTransform_SendReapplyDrivenProperties(RectTransform* driven);

inline Rect RectTransform_get_rect(RectTransform* self)
{
    // Starts value-initialised, so the result is defined whatever the call writes. The rectangle
    // has no matching setter among these inline properties.
    Rect rect{};
    RectTransform_INTERNAL_get_rect(self, &rect);
    return rect;
}
// Pastes the name into four identifiers. For pivot it defines RectTransform_get_pivot and
// RectTransform_set_pivot, which call RectTransform_INTERNAL_get_pivot and
// RectTransform_INTERNAL_set_pivot. A name without both internal calls does not compile.
#define KYREL_RECTTRANSFORM_VECTOR2_PROPERTY(name) \
    inline Vector2 RectTransform_get_##name(RectTransform* self) \
    { \
        Vector2 value{}; \
        RectTransform_INTERNAL_get_##name(self, &value); \
        return value; \
    } \
    inline void RectTransform_set_##name(RectTransform* self, Vector2 value) { RectTransform_INTERNAL_set_##name(self, &value); }
// These five properties share the one body above; the macro is undefined after the last so that it
// does not leak into files including this header.
KYREL_RECTTRANSFORM_VECTOR2_PROPERTY(anchorMin)
KYREL_RECTTRANSFORM_VECTOR2_PROPERTY(anchorMax)
KYREL_RECTTRANSFORM_VECTOR2_PROPERTY(anchoredPosition)
KYREL_RECTTRANSFORM_VECTOR2_PROPERTY(sizeDelta)
KYREL_RECTTRANSFORM_VECTOR2_PROPERTY(pivot)
#undef KYREL_RECTTRANSFORM_VECTOR2_PROPERTY

void RectTransform_GetLocalCorners(RectTransform* self, TalvexArrayOf<Vector3>* fourCornersArray);
// Returns nothing: the corners are delivered through the array that the caller passes in.
void RectTransform_GetWorldCorners(RectTransform* self, TalvexArrayOf<Vector3>* fourCornersArray);
void RectTransform_SetInsetAndSizeFromParentEdge(RectTransform* self, int32_t edge, float inset, float size);
void RectTransform_SetSizeWithCurrentAnchors(RectTransform* self, int32_t axis, float size);
Vector2 RectTransform_GetParentSize(RectTransform* self);

// Layout components tell it what they drive; nothing reads it back.
struct DrivenRectTransformTracker { TALVEX_MEMBERS_DrivenRectTransformTracker TALVEX_VALUE_TYPE(DrivenRectTransformTracker); };
// An empty body with unnamed parameters, so the arguments are ignored, null included. It exists so
// that layout code can make the call.
inline void DrivenRectTransformTracker_Add(DrivenRectTransformTracker*, Object*, RectTransform*, int32_t) {}
inline void DrivenRectTransformTracker_Clear(DrivenRectTransformTracker*) {}

// ---- RectTransformUtility -------------------------------------------------------------------
struct RectTransformUtility : TalvexObject { TALVEX_MEMBERS_RectTransformUtility TALVEX_OBJECT(RectTransformUtility); };
// One array pointer for the whole class, so whatever is stored there is shared between callers and
// not private to one call.
struct RectTransformUtilityStatics
{
    TalvexArrayOf<Vector3>* s_Corners;
};
bool RectTransformUtility_RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* cam);
Vector2 RectTransformUtility_PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas);
Rect RectTransformUtility_PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas);
Ray RectTransformUtility_ScreenPointToRay(Camera* cam, Vector2 screenPos);
// Gives two results, the bool and the point written through the reference, so the caller has to
// provide a variable for the point.
bool RectTransformUtility_ScreenPointToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector3& worldPoint);
// The local result has two components where the world one has three, being expressed in the
// rectangle's own plane.
bool RectTransformUtility_ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector2& localPoint);
// Takes a single axis as a number, with 0 horizontal and 1 vertical as in RectTransformAxis; the
// function below has no axis parameter.
void RectTransformUtility_FlipLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive);
void RectTransformUtility_FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive);
} // namespace KyrelEngine
