#pragma once
// KyrelEngine.Display as compiled scripts use it: the screens the host drives, each a handle to
// the host's screen object. The host hands over its list with RecreateDisplayList and announces
// changes with FireDisplaysUpdated; the sizes and buffers come from the internal calls of
// Runtime/Talvex/Bindings/Calls/ServicesCalls.h.
#include "Runtime/Talvex/Bindings/Calls/ServicesCalls.h"
#include "scripting/engine/KyrelEngine.h"

namespace KyrelEngine
{
struct DisplaysUpdatedDelegate : TalvexMulticastDelegate { TALVEX_OBJECT(DisplaysUpdatedDelegate); };
struct DisplayStatics
{
    TalvexArrayOf<Display*>* displays; // element 0 is the main screen
    Display* _mainDisplay;
    DisplaysUpdatedDelegate* onDisplaysUpdated;
};
DisplayStatics* Display_Statics();

Display* Display_New(void* nativeDisplay = nullptr);
inline Display* Display_get_main() { return Display_Statics()->_mainDisplay; }
inline TalvexArrayOf<Display*>* Display_get_displays() { return Display_Statics()->displays; }
void Display_add_onDisplaysUpdated(DisplaysUpdatedDelegate* value);
void Display_remove_onDisplaysUpdated(DisplaysUpdatedDelegate* value);
// A null list raises System.NullReferenceException, an empty one System.IndexOutOfRangeException;
// either way the current list and main display stay.
void Display_RecreateDisplayList(TalvexArrayOf<void*>* nativeDisplay);
void Display_FireDisplaysUpdated();

int32_t Display_get_renderingWidth(Display* self);
int32_t Display_get_renderingHeight(Display* self);
int32_t Display_get_systemWidth(Display* self);
int32_t Display_get_systemHeight(Display* self);
RenderBuffer Display_get_colorBuffer(Display* self);
RenderBuffer Display_get_depthBuffer(Display* self);
inline void Display_Activate(Display* self) { TalvexICall::KyrelEngine_Display::ActivateDisplayImpl(self->nativeDisplay); }
inline void Display_SetRenderingResolution(Display* self, int32_t w, int32_t h)
{
    TalvexICall::KyrelEngine_Display::SetRenderingResolutionImpl(self->nativeDisplay, w, h);
}
} // namespace KyrelEngine
