#pragma once
// Test scripts of the UI suites: handler components that note the events they get, and a
// raycaster whose hits the test sets.
#include "tests/scripting/ui/UITestSupport.h"
#include "talvex/TalvexContainers.h"

namespace uitest
{
using namespace KyrelEngine;
using namespace KyrelEngine::EventSystems;

// Every handler interface; notes "<game object>:<event>".
struct EventProbe : TalvexBehaviour
{
    GameObject* selectOnSelect;   // selected again from its select handler when set
    TALVEX_OBJECT(EventProbe);
};
// Only the click handler.
struct ClickProbe : TalvexBehaviour { TALVEX_OBJECT(ClickProbe); };
// Only the drag handlers.
struct DragProbe : TalvexBehaviour { TALVEX_OBJECT(DragProbe); };

// One hit the fake raycaster reports while the pointer's x lies in [fromX, toX).
struct FakeHit
{
    GameObject* gameObject;
    float fromX, toX;
    float distance;
    int32_t depth;
};
TalvexGCVector<FakeHit>& FakeHits();
// Reports the FakeHits under the pointer, in their order; its camera is `camera` when set.
struct FakeRaycaster : BaseRaycaster
{
    Camera* camera;
    TALVEX_OBJECT(FakeRaycaster);
};
} // namespace uitest
