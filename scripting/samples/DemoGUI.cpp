#include "scripting/samples/DemoGUI.h"
#include "scripting/engine/GUIFrame.h"
#include "scripting/engine/GUILayout.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/RuntimeServices.h"

namespace
{
using namespace KyrelEngine;

void DemoGUI_OnGUI(DemoGUI*)
{
    GUISkin* skin = GUI_get_skin();
    GUIContent* text = GUIContent_Temp(TalvexStringNew("Tap the box"));
    const Rect labelRect = GUILayoutUtility_GetRect(text, GUISkin_get_label(skin));
    Rect box = GUILayoutUtility_GetRect(160, 60, GUISkin_get_box(skin));
    Event* current = Event_get_current();
    if (Event_get_type(current) == EventType_Repaint)
    {
        GUIStyle_Draw(GUISkin_get_label(skin), labelRect, text, false, false, false, false);
        GUIStyle_Draw(GUISkin_get_box(skin), box, false, false, false, false);
    }
    else if (Event_get_type(current) == EventType_MouseDown && Rect_Contains(&box, Vector3_op_Implicit(Event_get_mousePosition(current))))
    {
        Debug_Log(TalvexStringNew("used"));
        Event_Use(current);
    }
}
} // namespace

TALVEX_CLASS(DemoGUI, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "DemoGUI", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("OnGUI", DemoGUI_OnGUI, kTalvexMethodPrivate);
}
