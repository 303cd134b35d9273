#pragma once
// DemoGUI: the demo level's immediate-mode GUI. Its OnGUI lays out a label and under it a
// clickable box with GUILayoutUtility, draws both in the skin's styles when repainting, and
// uses a mouse-down inside the box, logging "used". Beside them a window, laid out with
// GUILayout, holds a label, a button (a click logs "clicked"), a horizontal slider (each new
// value is logged as "slider <value>") and a text field (each new text is logged as it is).
#include "scripting/engine/GUIFrame.h"

struct DemoGUI : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Rect m_WindowRect;
    float m_Slider;
    TalvexString* m_Text;
    KyrelEngine::WindowFunction* m_WindowFunction;
    TALVEX_OBJECT(DemoGUI);
};

// The window's place on the 640 x 480 demo screen, in the sky above the grey cube, and the
// slider's width: 112 leaves the built-in thumb a travel of 100, one value per point.
constexpr float kDemoWindowX = 384, kDemoWindowY = 14, kDemoWindowWidth = 152, kDemoWindowHeight = 160;
constexpr float kDemoSliderWidth = 112;
constexpr float kDemoSliderStart = 20;
