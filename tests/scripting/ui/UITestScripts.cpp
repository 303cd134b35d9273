/*
 * Implements the test components' callbacks and, in the blocks at the end, binds them to method
 * names. An event reaching a probe becomes a "<game object>:<event>" entry in Notes(), which a
 * test reads back in order of arrival. The raycaster takes its answers from the shared FakeHits()
 * list, so a test fills that list before it raycasts.
 */
#include "tests/scripting/ui/UITestScripts.h"
#include <cstring>

namespace uitest
{
namespace
{
void Note(Component* self, const char* event) { Notes().push_back(NameOf(self->gameObject()) + ":" + event); }

// A select handler may change the selection again (which the event system refuses).
void ProbeNote(EventProbe* self, const char* event)
{
    // Noted before the selection is touched, so this entry precedes any that the nested
    // SetSelectedGameObject call causes.
    Note(self, event);
    if (strcmp(event, "OnSelect") == 0 && self->selectOnSelect != nullptr)
        EventSystem::current()->SetSelectedGameObject(self->selectOnSelect);
}

// Expands once per row of KYREL_UI_HANDLERS: an Operation of OnSelect yields EventProbe_OnSelect,
// which passes on "OnSelect". The same list drives the registrations below, so functions,
// interfaces and method names stay in step.
#define UITEST_PROBE_HANDLER(Interface, Operation, Record, accessor) \
    void EventProbe_##Operation(EventProbe* self, Record*) { ProbeNote(self, #Operation); }
KYREL_UI_HANDLERS(UITEST_PROBE_HANDLER)
#undef UITEST_PROBE_HANDLER

void ClickProbe_OnPointerClick(ClickProbe* self, PointerEventData*) { Note(self, "OnPointerClick"); }
void DragProbe_OnInitializePotentialDrag(DragProbe* self, PointerEventData*) { Note(self, "OnInitializePotentialDrag"); }
void DragProbe_OnBeginDrag(DragProbe* self, PointerEventData*) { Note(self, "OnBeginDrag"); }
void DragProbe_OnDrag(DragProbe* self, PointerEventData*) { Note(self, "OnDrag"); }
void DragProbe_OnEndDrag(DragProbe* self, PointerEventData*) { Note(self, "OnEndDrag"); }

void FakeRaycaster_Raycast(FakeRaycaster* self, PointerEventData* eventData, TalvexList<RaycastResult>* results)
{
    for (const FakeHit& hit : FakeHits())
    {
        // The upper bound is exclusive, so adjoining ranges never both match: with [0, 10) and
        // [10, 20), x = 10 hits only the second. The y position plays no part.
        if (eventData->position.x < hit.fromX || eventData->position.x >= hit.toX)
            continue;
        RaycastResult result{};
        result.m_GameObject = hit.gameObject;
        result.module = self;
        result.distance = hit.distance;
        result.depth = hit.depth;
        // Taken before the Add, so numbering continues after results already in the list: with two
        // present, the next gets index 2.
        result.index = float(results->Count());
        results->Add(result);
    }
}
Camera* FakeRaycaster_get_eventCamera(FakeRaycaster* self) { return self->camera; }
} // namespace

TalvexGCVector<FakeHit>& FakeHits()
{
    // One list for the whole process, shared by every FakeRaycaster; hits stay in it until a test
    // removes them.
    static TalvexGCVector<FakeHit> s_Hits;
    return s_Hits;
}
} // namespace uitest

using namespace uitest;

TALVEX_PUBLIC_CLASS(EventProbe, TalvexBehaviour, "Assembly-CSharp", "UITests")
{
#define UITEST_PROBE_IMPLEMENTS(Interface, Operation, Record, accessor) TALVEX_IMPLEMENTS(Interface);
    KYREL_UI_HANDLERS(UITEST_PROBE_IMPLEMENTS)
#undef UITEST_PROBE_IMPLEMENTS
    TALVEX_FIELD(selectOnSelect, kTalvexFieldPublic);
// The name registered is the Operation's own text, the same string the handler writes to the
// notes.
#define UITEST_PROBE_METHOD(Interface, Operation, Record, accessor) TALVEX_VIRTUAL_METHOD(#Operation, EventProbe_##Operation, kTalvexMethodPublic);
    KYREL_UI_HANDLERS(UITEST_PROBE_METHOD)
#undef UITEST_PROBE_METHOD
}

TALVEX_PUBLIC_CLASS(ClickProbe, TalvexBehaviour, "Assembly-CSharp", "UITests")
{
    TALVEX_IMPLEMENTS(IPointerClickHandler);
    TALVEX_VIRTUAL_METHOD("OnPointerClick", ClickProbe_OnPointerClick, kTalvexMethodPublic);
}

TALVEX_PUBLIC_CLASS(DragProbe, TalvexBehaviour, "Assembly-CSharp", "UITests")
{
    TALVEX_IMPLEMENTS(IInitializePotentialDragHandler);
    TALVEX_IMPLEMENTS(IBeginDragHandler);
    TALVEX_IMPLEMENTS(IDragHandler);
    TALVEX_IMPLEMENTS(IEndDragHandler);
    TALVEX_VIRTUAL_METHOD("OnInitializePotentialDrag", DragProbe_OnInitializePotentialDrag, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnBeginDrag", DragProbe_OnBeginDrag, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnDrag", DragProbe_OnDrag, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnEndDrag", DragProbe_OnEndDrag, kTalvexMethodPublic);
}

TALVEX_PUBLIC_CLASS(FakeRaycaster, BaseRaycaster, "Assembly-CSharp", "UITests")
{
    TALVEX_FIELD(camera, kTalvexFieldPublic);
    TALVEX_VIRTUAL_METHOD("Raycast", FakeRaycaster_Raycast, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_eventCamera", FakeRaycaster_get_eventCamera, kTalvexMethodPublic);
}
