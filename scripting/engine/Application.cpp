// The managed entry points the engine calls: the log callback, the immediate-mode GUI frame
// and windows, and the mouse events.
#include "scripting/engine/KyrelEngine.h"

namespace KyrelEngine
{
namespace
{
// Listeners of log entries come with the debug-log calls; until then nobody listens.
void Application_CallLogCallback(TalvexString*, TalvexString*, int32_t, bool) {}
// The GUI frame and windows come with the immediate-mode GUI.
void GUIUtility_BeginGUI(int32_t, int32_t, int32_t) {}
void GUIUtility_EndGUI(int32_t) {}
void GUI_CallWindowDelegate(TalvexObject*, int32_t) {}
void SendMouseEvents_DoSendMouseEvents(int32_t, int32_t) {}
} // namespace

TALVEX_CLASS(Application, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Application", kSealedClass)
{
    TALVEX_STATIC_METHOD("CallLogCallback", Application_CallLogCallback, kTalvexMethodPrivate);
}
TALVEX_CLASS(GUIUtility, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUIUtility", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_METHOD("BeginGUI", GUIUtility_BeginGUI, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("EndGUI", GUIUtility_EndGUI, kTalvexMethodPrivate);
}
TALVEX_CLASS(GUI, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUI", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_METHOD("CallWindowDelegate", GUI_CallWindowDelegate, kTalvexMethodPrivate);
}
TALVEX_CLASS(SendMouseEvents, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "SendMouseEvents", kSealedClass)
{
    TALVEX_STATIC_METHOD("DoSendMouseEvents", SendMouseEvents_DoSendMouseEvents, kTalvexMethodPrivate);
}
} // namespace KyrelEngine
