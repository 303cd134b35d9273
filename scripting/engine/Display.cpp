// KyrelEngine.Display: the list of screens, its change event and each screen's sizes and buffers.
#include "scripting/engine/Display.h"
#include "talvex/corlib/Delegates.h"

namespace KyrelEngine
{
namespace
{
// The handle is stored as it comes. Null stands for a display without a screen, which is what
// Display_ctor and the default argument of Display_New give.
void Display_ctorWith(Display* self, void* nativeDisplay) { self->nativeDisplay = nativeDisplay; }
void Display_ctor(Display* self) { self->nativeDisplay = nullptr; }

// Until the host hands over its list: one placeholder without a screen.
void Display_cctor()
{
    DisplayStatics* statics = Display_Statics();
    statics->displays = TalvexArrayNewOf<Display*>(1);
    TalvexArraySet(statics->displays, 0, Display_New());
    // Read back from the array, so that the main display and element 0 are the same object.
    // Display_RecreateDisplayList keeps the same rule.
    statics->_mainDisplay = TalvexArrayGet(statics->displays, 0);
    statics->onDisplaysUpdated = nullptr;
}

// Shared by the four size getters: rendering picks which internal call is asked. Both calls fill
// width and height together, so each getter asks for the pair and returns its half.
void SizeOf(Display* self, bool rendering, int32_t& w, int32_t& h)
{
    // The getters pass uninitialised variables, so zeroing them here gives 0 by 0 for whatever the
    // host call leaves unwritten.
    w = 0;
    h = 0;
    // The getters do not test self; a null one raises here, before its handle is read.
    if (self == nullptr)
        TalvexRaiseNullReference();
    if (rendering)
        TalvexICall::KyrelEngine_Display::GetRenderingExtImpl(self->nativeDisplay, &w, &h);
    else
        TalvexICall::KyrelEngine_Display::GetSystemExtImpl(self->nativeDisplay, &w, &h);
}

// The host call hands out both buffers at once, so the one not asked for is fetched and dropped.
// Reading the colour and the depth buffer of a display therefore costs two host calls.
RenderBuffer BufferOf(Display* self, bool colour)
{
    if (self == nullptr)
        TalvexRaiseNullReference();
    // Value-initialised, so a buffer the host does not fill comes back zeroed instead of holding
    // stack contents.
    RenderBuffer colourBuffer{}, depthBuffer{};
    TalvexICall::KyrelEngine_Display::GetRenderingBuffersImpl(self->nativeDisplay, &colourBuffer, &depthBuffer);
    return colour ? colourBuffer : depthBuffer;
}
} // namespace

DisplayStatics* Display_Statics()
{
    return TalvexStaticsOf<DisplayStatics, Display>();
}

Display* Display_New(void* nativeDisplay)
{
    Display* display = TalvexNew<Display>(TalvexClassOf<Display>());
    // The constructor is run by hand, because TalvexNew is given only the class and never sees the
    // handle.
    Display_ctorWith(display, nativeDisplay);
    return display;
}

void Display_add_onDisplaysUpdated(DisplaysUpdatedDelegate* value)
{
    DisplayStatics* statics = Display_Statics();
    // The combined delegate has to be stored back. The cast brings the general delegate type that
    // TalvexDelegateCombine deals in back to the type of the field.
    statics->onDisplaysUpdated = TalvexCast<DisplaysUpdatedDelegate>(TalvexDelegateCombine(statics->onDisplaysUpdated, value));
}

void Display_remove_onDisplaysUpdated(DisplaysUpdatedDelegate* value)
{
    DisplayStatics* statics = Display_Statics();
    statics->onDisplaysUpdated = TalvexCast<DisplaysUpdatedDelegate>(TalvexDelegateRemove(statics->onDisplaysUpdated, value));
}

// Every rebuild makes new objects: displays that scripts kept from an earlier list keep their
// old handles. The list is checked before anything is replaced, so a bad one leaves the
// current list and main display as they were.
void Display_RecreateDisplayList(TalvexArrayOf<void*>* nativeDisplay)
{
    DisplayStatics* statics = Display_Statics();
    if (nativeDisplay == nullptr)
        TalvexRaiseNullReference();
    // Checking index 0 up front is what refuses an empty list, since the last line of this method
    // needs an element 0.
    TalvexArrayCheckIndex(nativeDisplay, 0);
    // The new array is filled completely before the statics change. Three handles give three new
    // displays in the same order, and the first becomes the main one. No event is raised here;
    // that is left to Display_FireDisplaysUpdated.
    TalvexArrayOf<Display*>* displays = TalvexArrayNewOf<Display*>(intptr_t(nativeDisplay->length));
    for (intptr_t i = 0; i < intptr_t(nativeDisplay->length); ++i)
        TalvexArraySet(displays, i, Display_New(TalvexArrayGet(nativeDisplay, i)));
    statics->displays = displays;
    // Display_get_main reads this field and not the array, so it has to change together with
    // displays.
    statics->_mainDisplay = TalvexArrayGet(displays, 0);
}

void Display_FireDisplaysUpdated()
{
    // The field is null until a script subscribes, and then there is nothing to call. The handlers
    // are read once into a local, so the delegate tested is the one invoked.
    if (DisplaysUpdatedDelegate* handlers = Display_Statics()->onDisplaysUpdated)
        TalvexInvokeDelegate<void>(handlers);
}

int32_t Display_get_renderingWidth(Display* self)
{
    int32_t w, h;
    SizeOf(self, true, w, h);
    return w;
}
int32_t Display_get_renderingHeight(Display* self)
{
    int32_t w, h;
    SizeOf(self, true, w, h);
    return h;
}
int32_t Display_get_systemWidth(Display* self)
{
    int32_t w, h;
    SizeOf(self, false, w, h);
    return w;
}
int32_t Display_get_systemHeight(Display* self)
{
    int32_t w, h;
    SizeOf(self, false, w, h);
    return h;
}
RenderBuffer Display_get_colorBuffer(Display* self)
{
    return BufferOf(self, true);
}
RenderBuffer Display_get_depthBuffer(Display* self)
{
    return BufferOf(self, false);
}

namespace
{
// These wrappers give the internal calls a form that can be registered: the sizes and buffers are
// references here and become the pointers the host calls take. They work on a bare handle, so no
// display object is needed.
void Display_ActivateDisplayImpl(void* nativeDisplay) { TalvexICall::KyrelEngine_Display::ActivateDisplayImpl(nativeDisplay); }
void Display_GetRenderingExtImpl(void* nativeDisplay, int32_t& w, int32_t& h) { TalvexICall::KyrelEngine_Display::GetRenderingExtImpl(nativeDisplay, &w, &h); }
void Display_GetSystemExtImpl(void* nativeDisplay, int32_t& w, int32_t& h) { TalvexICall::KyrelEngine_Display::GetSystemExtImpl(nativeDisplay, &w, &h); }
void Display_GetRenderingBuffersImpl(void* nativeDisplay, RenderBuffer& colour, RenderBuffer& depth)
{
    TalvexICall::KyrelEngine_Display::GetRenderingBuffersImpl(nativeDisplay, &colour, &depth);
}
void Display_SetRenderingResolutionImpl(void* nativeDisplay, int32_t w, int32_t h)
{
    TalvexICall::KyrelEngine_Display::SetRenderingResolutionImpl(nativeDisplay, w, h);
}
} // namespace

using DisplaysUpdatedMembers = TalvexDelegateMembers<DisplaysUpdatedDelegate, void>;
// Nested in Display on the managed side, hence the plus sign in the registered name.
TALVEX_CLASS(DisplaysUpdatedDelegate, TalvexMulticastDelegate, KYREL_ENGINE_IMAGE, "KyrelEngine", "Display+DisplaysUpdatedDelegate", kSealedClass)
{
    TALVEX_DELEGATE_MEMBERS(DisplaysUpdatedMembers);
}

TALVEX_CLASS(Display, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Display", kSealedClass)
{
    // The handle is registered as a hidden field, unlike the static fields below, which carry
    // ordinary public or private flags.
    TALVEX_FIELD(nativeDisplay, kHiddenField);
    TALVEX_STATIC_FIELDS(DisplayStatics);
    TALVEX_STATIC_FIELD(DisplayStatics, displays, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(DisplayStatics, _mainDisplay, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(DisplayStatics, onDisplaysUpdated, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(Display_ctor);
    TALVEX_CONSTRUCTOR(Display_ctorWith);
    TALVEX_STATIC_CONSTRUCTOR(Display_cctor);
    TALVEX_STATIC_METHOD("add_onDisplaysUpdated", Display_add_onDisplaysUpdated, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("remove_onDisplaysUpdated", Display_remove_onDisplaysUpdated, kTalvexMethodPublic);
    TALVEX_METHOD("get_renderingWidth", Display_get_renderingWidth, kTalvexMethodPublic);
    TALVEX_METHOD("get_renderingHeight", Display_get_renderingHeight, kTalvexMethodPublic);
    TALVEX_METHOD("get_systemWidth", Display_get_systemWidth, kTalvexMethodPublic);
    TALVEX_METHOD("get_systemHeight", Display_get_systemHeight, kTalvexMethodPublic);
    TALVEX_METHOD("get_colorBuffer", Display_get_colorBuffer, kTalvexMethodPublic);
    TALVEX_METHOD("get_depthBuffer", Display_get_depthBuffer, kTalvexMethodPublic);
    TALVEX_METHOD("Activate", Display_Activate, kTalvexMethodPublic);
    TALVEX_METHOD("SetRenderingResolution", Display_SetRenderingResolution, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_main", Display_get_main, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("RecreateDisplayList", Display_RecreateDisplayList, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("FireDisplaysUpdated", Display_FireDisplaysUpdated, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("ActivateDisplayImpl", Display_ActivateDisplayImpl, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("GetRenderingExtImpl", Display_GetRenderingExtImpl, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("GetSystemExtImpl", Display_GetSystemExtImpl, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("GetRenderingBuffersImpl", Display_GetRenderingBuffersImpl, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("SetRenderingResolutionImpl", Display_SetRenderingResolutionImpl, kTalvexMethodPrivate);
}
} // namespace KyrelEngine
