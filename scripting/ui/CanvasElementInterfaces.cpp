// The interfaces of the drawn elements and of layout. Registered in a file of their own that
// comes before every class implementing them, since a class's interface slots are laid out from
// the interfaces registered before it.
#include "scripting/ui/ExecuteEvents.h"
#include "scripting/ui/Graphics.h"

using namespace KyrelEngine;
using namespace KyrelEngine::UI;
using namespace KyrelEngine::UI::CoroutineTween;

#include "CanvasElementInterfaces.talvex.h"

namespace KyrelEngine::UI
{
bool UIImplements(TalvexObject* object, TalvexClass* interfaceClass) { return EventSystems::ExecuteEvents::IsInstance(object, interfaceClass); }
} // namespace KyrelEngine::UI
