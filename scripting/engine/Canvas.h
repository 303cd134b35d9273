#pragma once
// The managed classes of the canvases' engine components, as records only: scripts reach
// their members through the internal calls of Runtime/UI/Bindings/CanvasCalls.h.
#include "scripting/engine/KyrelEngine.h"

namespace KyrelEngine
{
struct RectTransform : Transform { TALVEX_OBJECT(RectTransform); };
struct Canvas : Behaviour { TALVEX_OBJECT(Canvas); };
struct CanvasGroup : Behaviour { TALVEX_OBJECT(CanvasGroup); };
struct CanvasRenderer : Component { TALVEX_OBJECT(CanvasRenderer); };
} // namespace KyrelEngine
