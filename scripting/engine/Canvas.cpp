// The class records of KyrelEngine.RectTransform, Canvas, CanvasGroup and CanvasRenderer.
#include "scripting/engine/Canvas.h"

namespace KyrelEngine
{
TALVEX_CLASS(RectTransform, Transform, KYREL_ENGINE_IMAGE, "KyrelEngine", "RectTransform", kPublicClass | kTalvexTypeAttrSealed) {}
TALVEX_CLASS(Canvas, Behaviour, KYREL_ENGINE_IMAGE, "KyrelEngine", "Canvas", kPublicClass | kTalvexTypeAttrSealed) {}
TALVEX_CLASS(CanvasGroup, Behaviour, KYREL_ENGINE_IMAGE, "KyrelEngine", "CanvasGroup", kPublicClass | kTalvexTypeAttrSealed) {}
TALVEX_CLASS(CanvasRenderer, Component, KYREL_ENGINE_IMAGE, "KyrelEngine", "CanvasRenderer", kPublicClass | kTalvexTypeAttrSealed) {}
} // namespace KyrelEngine
