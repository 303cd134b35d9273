/*
 * Hands UI events to a list of entries, each pairing an event type with a callback. The table of
 * operations is expanded twice: into handler functions, which all pass their event type and record
 * to one walk over the entries, and into the virtual methods registered for the script class. The
 * interfaces that the class declares come from the handler table shared with ExecuteEvents, so
 * both tables have to name the same operations.
 */
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/ExecuteEvents.h"

namespace KyrelEngine::EventSystems
{
namespace
{

// Every entry of the type runs, in list order. The count is read at each step, so a callback
// that removes entries ends the walk at the list's end instead of past it.
void EventTrigger_Execute(EventTrigger* self, EventTriggerType id, BaseEventData* eventData)
{
    // A trigger without a list ignores the event.
    if (self->delegates == nullptr)
        return;
    // An entry that a callback appends is reached in the same walk: with two entries, a third one
    // added during the walk is read at i = 2.
    for (int32_t i = 0; i < self->delegates->Count(); ++i)
    {
        EventTriggerEntry* entry = self->delegates->Item(i);
        // Several entries may carry the same type, so a match does not end the walk.
        if (entry != nullptr && entry->eventID == id && entry->callback != nullptr)
            entry->callback->InvokeBoxed(eventData);
    }
}

#define KYREL_UI_TRIGGER_TYPES(TYPE) \
    TYPE(OnPointerEnter, PointerEventData, PointerEnter) TYPE(OnPointerExit, PointerEventData, PointerExit) \
    TYPE(OnPointerDown, PointerEventData, PointerDown) TYPE(OnPointerUp, PointerEventData, PointerUp) \
    TYPE(OnPointerClick, PointerEventData, PointerClick) TYPE(OnDrag, PointerEventData, Drag) TYPE(OnDrop, PointerEventData, Drop) \
    TYPE(OnScroll, PointerEventData, Scroll) TYPE(OnUpdateSelected, BaseEventData, UpdateSelected) TYPE(OnSelect, BaseEventData, Select) \
    TYPE(OnDeselect, BaseEventData, Deselect) TYPE(OnMove, AxisEventData, Move) \
    TYPE(OnInitializePotentialDrag, PointerEventData, InitializePotentialDrag) TYPE(OnBeginDrag, PointerEventData, BeginDrag) \
    TYPE(OnEndDrag, PointerEventData, EndDrag) TYPE(OnSubmit, BaseEventData, Submit) TYPE(OnCancel, BaseEventData, Cancel)

// The row (OnDrag, PointerEventData, Drag) becomes EventTrigger_OnDrag, which runs the entries of
// EventTriggerType_Drag.
#define KYREL_UI_TRIGGER_HANDLER(Operation, Record, Type) \
    void EventTrigger_##Operation(EventTrigger* self, Record* eventData) { EventTrigger_Execute(self, EventTriggerType_##Type, eventData); }
KYREL_UI_TRIGGER_TYPES(KYREL_UI_TRIGGER_HANDLER)
#undef KYREL_UI_TRIGGER_HANDLER
} // namespace

void EventTriggerEntry::ctor()
{
    eventID = EventTriggerType_PointerClick;
    callback = TriggerEvent_New();
}

TriggerEvent* TriggerEvent_New()
{
    // The class passed in decides what object is made, which is what the cast to TriggerEvent
    // rests on.
    return static_cast<TriggerEvent*>(Events::KyrelEventN_New(TalvexClassOf<TriggerEvent>()));
}

EventTriggerEntry* EventTriggerEntry_New()
{
    return TalvexNew<EventTriggerEntry>();
}
} // namespace KyrelEngine::EventSystems

using namespace KyrelEngine::EventSystems;

#include "EventTrigger.talvex.h"

TALVEX_PUBLIC_CLASS(EventTrigger, KyrelEngine::TalvexBehaviour, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems")
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "Event/Event Trigger");
#define KYREL_UI_TRIGGER_IMPLEMENTS(Interface, Operation, Record, accessor) TALVEX_IMPLEMENTS(Interface);
    KYREL_UI_HANDLERS(KYREL_UI_TRIGGER_IMPLEMENTS)
#undef KYREL_UI_TRIGGER_IMPLEMENTS
    TALVEX_FIELD(delegates, kTalvexFieldPublic);
    TALVEX_METHOD("Execute", EventTrigger_Execute, kTalvexMethodPrivate);
// The operation's name in the table is also the method name that scripts see, so renaming a row
// changes both.
#define KYREL_UI_TRIGGER_METHOD(Operation, Record, Type) TALVEX_VIRTUAL_METHOD(#Operation, EventTrigger_##Operation, kTalvexMethodPublic);
    KYREL_UI_TRIGGER_TYPES(KYREL_UI_TRIGGER_METHOD)
#undef KYREL_UI_TRIGGER_METHOD
}
