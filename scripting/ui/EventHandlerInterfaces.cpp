// The handler interfaces of the event dispatch. Registered in a file of their own that comes
// before every class implementing them, since a class's interface slots are laid out from the
// interfaces registered before it.
#include "scripting/ui/ExecuteEvents.h"

using namespace KyrelEngine::EventSystems;

#include "EventHandlerInterfaces.talvex.h"

#define KYREL_UI_HANDLER_REGISTER(Interface, Operation, Record, accessor) \
    TALVEX_INTERFACE_CLASS(Interface, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", #Interface, kTalvexTypeAttrPublic) \
    { \
        TALVEX_IMPLEMENTS(IEventSystemHandler); \
        TALVEX_ABSTRACT_METHOD(#Operation, void(Record*), kTalvexMethodPublic); \
    }
KYREL_UI_HANDLERS(KYREL_UI_HANDLER_REGISTER)
#undef KYREL_UI_HANDLER_REGISTER
