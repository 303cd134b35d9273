/*
 * Runs a small immediate-mode GUI anew on each event: OnGUI reserves layout space, then paints or
 * reacts to a click, and hands GUI_Window a delegate to the function that fills the window. Values
 * the user changes live in the script object between events, since the controls return the new
 * value and the caller has to store it.
 */
#include "scripting/samples/DemoGUI.h"
#include <cstdio>
#include "scripting/engine/GUIGroups.h"
#include "scripting/engine/GUILayout.h"
#include "scripting/engine/GUILayoutControls.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/String.h"

namespace
{
using namespace KyrelEngine;

void DemoGUI_DoWindow(DemoGUI* self, int32_t)
{
    GUILayout_Label(TalvexStringNew("Kyrel GUI"));
    if (GUILayout_Button(TalvexStringNew("Click")))
        Debug_Log(TalvexStringNew("clicked"));
    const float slider = GUILayout_HorizontalSlider(self->m_Slider, 0, 100, GUILayout_Options({GUILayout_Width(kDemoSliderWidth)}));
    // The control returns a value on each call, so comparing it with the stored one limits the log
    // to real changes.
    if (slider != self->m_Slider)
    {
        self->m_Slider = slider;
        char line[48];
        std::snprintf(line, sizeof line, "slider %.2f", double(slider));
        Debug_Log(TalvexStringNew(line));
    }
    TalvexString* text = GUILayout_TextField(self->m_Text);
    if (!TalvexString_op_Equality(text, self->m_Text))
    {
        self->m_Text = text;
        Debug_Log(text);
    }
}

void DemoGUI_OnGUI(DemoGUI* self)
{
    GUISkin* skin = GUI_get_skin();
    GUIContent* text = GUIContent_Temp(TalvexStringNew("Tap the box"));
    // Both rectangles are reserved whatever the event is, so a repaint and a mouse-down see the
    // same sequence of layout requests.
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

    // The null delegate marks the first run. Later runs skip the setup, or the window's place, the
    // slider and the text would be reset on every event.
    if (self->m_WindowFunction == nullptr)
    {
        self->m_WindowRect = Rect{kDemoWindowX, kDemoWindowY, kDemoWindowWidth, kDemoWindowHeight};
        self->m_Slider = kDemoSliderStart;
        self->m_Text = TalvexStringNew("");
        // Name and parameter count have to match the DoWindow entry registered at the end; the one
        // parameter is the unnamed int32_t.
        const TalvexMethod* method = TalvexClassGetMethodFromName(TalvexClassOf<DemoGUI>(), "DoWindow", 1);
        self->m_WindowFunction = static_cast<WindowFunction*>(TalvexDelegateNew(TalvexClassOf<WindowFunction>(), self, method));
    }
    self->m_WindowRect = GUI_Window(1, self->m_WindowRect, self->m_WindowFunction, TalvexStringNew("Demo"));
}
} // namespace

TALVEX_CLASS(DemoGUI, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "DemoGUI", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(m_WindowRect, KyrelEngine::kHiddenField);
    TALVEX_FIELD(m_Slider, KyrelEngine::kHiddenField);
    TALVEX_FIELD(m_Text, KyrelEngine::kHiddenField);
    TALVEX_FIELD(m_WindowFunction, KyrelEngine::kHiddenField);
    TALVEX_METHOD("OnGUI", DemoGUI_OnGUI, kTalvexMethodPrivate);
    TALVEX_METHOD("DoWindow", DemoGUI_DoWindow, kTalvexMethodPrivate);
}
