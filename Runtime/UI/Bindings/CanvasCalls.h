/*
 * Holds the signatures of the canvas and rect transform calls as X-macro lists, one per managed
 * class, so that a single table can drive several expansions. A row gives a class token, the
 * managed type name, the method, its return type and its parameter list; all lists but the last
 * add a sixth argument. Each list is handed to TALVEX_ICALL_DECLARE right after its definition and
 * stays defined, so an including file can expand the same rows again with its own CALL. The engine
 * structs are only forward declared here, which is enough for signatures.
 */
#pragma once
// The internal calls of KyrelEngine.Canvas, CanvasGroup, CanvasRenderer, RectTransform and
// RectTransformUtility, bound by Runtime/UI/UIBindings.cpp. Conventions as in
// Runtime/Talvex/Bindings/Calls/CoreCalls.h; managed enums travel as int32_t.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
// Passed only by pointer in the rows below, so the incomplete type is enough to declare and to
// forward these calls. Code that reads or writes x and y through the pointer needs the full
// definition first.
struct Vector2;
// Used in two ways: INTERNAL_get_rect fills one through a pointer, while PixelAdjustRect returns
// one by value. C++ lets a function be declared with an incomplete return type, but defining or
// calling PixelAdjustRect needs the complete struct.
struct Rect;
// GetColor returns this by value, so its definition and its callers need the complete type;
// INTERNAL_CALL_SetColor takes a pointer and can be declared without it.
struct Color;
struct Matrix4x4;
} // namespace KyrelEngine

// CALL is a macro supplied by whoever expands the list. The parameter types sit in their own
// parentheses so that their commas do not split the row: set_scaleFactor passes (TalvexObject*,
// float) as one argument, the fifth of six. A row without parameters still needs its empty (), as
// the two GetDefault rows show. Every row but the last ends in a backslash; a // comment inside
// the list would swallow the rows after it, because lines are joined before comments are removed.
#define KYRELENGINE_CANVAS_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Canvas, "KyrelEngine.Canvas", get_renderMode, int32_t, (TalvexObject*), Canvas) \
    CALL(KyrelEngine_Canvas, "KyrelEngine.Canvas", get_isRootCanvas, bool, (TalvexObject*), Canvas) \
    CALL(KyrelEngine_Canvas, "KyrelEngine.Canvas", get_worldCamera, TalvexObject*, (TalvexObject*), Canvas) \
    CALL(KyrelEngine_Canvas, "KyrelEngine.Canvas", get_scaleFactor, float, (TalvexObject*), Canvas) \
    CALL(KyrelEngine_Canvas, "KyrelEngine.Canvas", set_scaleFactor, void, (TalvexObject*, float), Canvas) \
    CALL(KyrelEngine_Canvas, "KyrelEngine.Canvas", get_referencePixelsPerUnit, float, (TalvexObject*), Canvas) \
    CALL(KyrelEngine_Canvas, "KyrelEngine.Canvas", set_referencePixelsPerUnit, void, (TalvexObject*, float), Canvas) \
    CALL(KyrelEngine_Canvas, "KyrelEngine.Canvas", get_pixelPerfect, bool, (TalvexObject*), Canvas) \
    CALL(KyrelEngine_Canvas, "KyrelEngine.Canvas", get_renderOrder, int32_t, (TalvexObject*), Canvas) \
    CALL(KyrelEngine_Canvas, "KyrelEngine.Canvas", get_sortingOrder, int32_t, (TalvexObject*), Canvas) \
    CALL(KyrelEngine_Canvas, "KyrelEngine.Canvas", get_cachedSortingLayerValue, int32_t, (TalvexObject*), Canvas) \
    CALL(KyrelEngine_Canvas, "KyrelEngine.Canvas", GetDefaultCanvasMaterial, TalvexObject*, (), Canvas) \
    CALL(KyrelEngine_Canvas, "KyrelEngine.Canvas", GetDefaultCanvasTextMaterial, TalvexObject*, (), Canvas)
// The list is passed by name, without parentheses: a function-like macro is not expanded until a (
// follows it, so TALVEX_ICALL_DECLARE receives the list itself and not its rows. This stands at
// global scope, outside the namespace closed above, which is why rows in the later lists spell out
// KyrelEngine::Color and the other structs in full.
TALVEX_ICALL_DECLARE(KYRELENGINE_CANVAS_INTERNAL_CALLS)

#define KYRELENGINE_CANVASGROUP_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_CanvasGroup, "KyrelEngine.CanvasGroup", get_interactable, bool, (TalvexObject*), CanvasGroup) \
    CALL(KyrelEngine_CanvasGroup, "KyrelEngine.CanvasGroup", get_blocksRaycasts, bool, (TalvexObject*), CanvasGroup) \
    CALL(KyrelEngine_CanvasGroup, "KyrelEngine.CanvasGroup", get_ignoreParentGroups, bool, (TalvexObject*), CanvasGroup)
TALVEX_ICALL_DECLARE(KYRELENGINE_CANVASGROUP_INTERNAL_CALLS)

// SetVerticesInternal takes a List<UIVertex> (null: no vertices); SetVerticesInternalArray an
// array and a count (the smaller of the count and the array length; negative counts as 0).
#define KYRELENGINE_CANVASRENDERER_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_CanvasRenderer, "KyrelEngine.CanvasRenderer", INTERNAL_CALL_SetColor, void, (TalvexObject*, KyrelEngine::Color*), CanvasRenderer) \
    CALL(KyrelEngine_CanvasRenderer, "KyrelEngine.CanvasRenderer", GetColor, KyrelEngine::Color, (TalvexObject*), CanvasRenderer) \
    CALL(KyrelEngine_CanvasRenderer, "KyrelEngine.CanvasRenderer", set_isMask, void, (TalvexObject*, bool), CanvasRenderer) \
    CALL(KyrelEngine_CanvasRenderer, "KyrelEngine.CanvasRenderer", SetMaterial, void, (TalvexObject*, TalvexObject*, TalvexObject*), CanvasRenderer) \
    CALL(KyrelEngine_CanvasRenderer, "KyrelEngine.CanvasRenderer", SetVerticesInternal, void, (TalvexObject*, TalvexObject*), CanvasRenderer) \
    CALL(KyrelEngine_CanvasRenderer, "KyrelEngine.CanvasRenderer", SetVerticesInternalArray, void, (TalvexObject*, TalvexArray*, int32_t), CanvasRenderer) \
    CALL(KyrelEngine_CanvasRenderer, "KyrelEngine.CanvasRenderer", Clear, void, (TalvexObject*), CanvasRenderer) \
    CALL(KyrelEngine_CanvasRenderer, "KyrelEngine.CanvasRenderer", get_absoluteDepth, int32_t, (TalvexObject*), CanvasRenderer)
TALVEX_ICALL_DECLARE(KYRELENGINE_CANVASRENDERER_INTERNAL_CALLS)

#define KYRELENGINE_RECTTRANSFORM_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_RectTransform, "KyrelEngine.RectTransform", INTERNAL_get_rect, void, (TalvexObject*, KyrelEngine::Rect*), RectTransform) \
    CALL(KyrelEngine_RectTransform, "KyrelEngine.RectTransform", INTERNAL_GetRectAndLocalToWorldMatrix, void, \
         (TalvexObject*, KyrelEngine::Rect*, KyrelEngine::Matrix4x4*), RectTransform) \
    CALL(KyrelEngine_RectTransform, "KyrelEngine.RectTransform", INTERNAL_get_anchorMin, void, (TalvexObject*, KyrelEngine::Vector2*), RectTransform) \
    CALL(KyrelEngine_RectTransform, "KyrelEngine.RectTransform", INTERNAL_set_anchorMin, void, (TalvexObject*, KyrelEngine::Vector2*), RectTransform) \
    CALL(KyrelEngine_RectTransform, "KyrelEngine.RectTransform", INTERNAL_get_anchorMax, void, (TalvexObject*, KyrelEngine::Vector2*), RectTransform) \
    CALL(KyrelEngine_RectTransform, "KyrelEngine.RectTransform", INTERNAL_set_anchorMax, void, (TalvexObject*, KyrelEngine::Vector2*), RectTransform) \
    CALL(KyrelEngine_RectTransform, "KyrelEngine.RectTransform", INTERNAL_get_anchoredPosition, void, (TalvexObject*, KyrelEngine::Vector2*), RectTransform) \
    CALL(KyrelEngine_RectTransform, "KyrelEngine.RectTransform", INTERNAL_set_anchoredPosition, void, (TalvexObject*, KyrelEngine::Vector2*), RectTransform) \
    CALL(KyrelEngine_RectTransform, "KyrelEngine.RectTransform", INTERNAL_get_sizeDelta, void, (TalvexObject*, KyrelEngine::Vector2*), RectTransform) \
    CALL(KyrelEngine_RectTransform, "KyrelEngine.RectTransform", INTERNAL_set_sizeDelta, void, (TalvexObject*, KyrelEngine::Vector2*), RectTransform) \
    CALL(KyrelEngine_RectTransform, "KyrelEngine.RectTransform", INTERNAL_get_pivot, void, (TalvexObject*, KyrelEngine::Vector2*), RectTransform) \
    CALL(KyrelEngine_RectTransform, "KyrelEngine.RectTransform", INTERNAL_set_pivot, void, (TalvexObject*, KyrelEngine::Vector2*), RectTransform)
TALVEX_ICALL_DECLARE(KYRELENGINE_RECTTRANSFORM_INTERNAL_CALLS)

// These pass a missing rect transform, element, camera or canvas through as null.
#define KYRELENGINE_RECTTRANSFORMUTILITY_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_RectTransformUtility, "KyrelEngine.RectTransformUtility", INTERNAL_CALL_RectangleContainsScreenPoint, bool, (TalvexObject*, KyrelEngine::Vector2*, TalvexObject*)) \
    CALL(KyrelEngine_RectTransformUtility, "KyrelEngine.RectTransformUtility", INTERNAL_CALL_PixelAdjustPoint, void, (KyrelEngine::Vector2*, TalvexObject*, TalvexObject*, KyrelEngine::Vector2*)) \
    CALL(KyrelEngine_RectTransformUtility, "KyrelEngine.RectTransformUtility", PixelAdjustRect, KyrelEngine::Rect, (TalvexObject*, TalvexObject*))
TALVEX_ICALL_DECLARE(KYRELENGINE_RECTTRANSFORMUTILITY_INTERNAL_CALLS)
