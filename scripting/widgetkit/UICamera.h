#pragma once
// UICamera: reads the touches (Input.touches, else mouse button 0), finds the touch target of
// highest widget depth under each one among the objects with a UITouchBox seen by the UI
// cameras, and sends the kit's events by name to every script of that object, switched off ones
// included: OnPress(true) on the touch, OnPress(false) at its end, then OnClick after a tap, or
// OnDrop(the dragged object) to the object under the release after a drag; OnDrag(delta) while a
// touch drags, and OnDragOver(the dragged object) to each target the drag comes over. The mouse,
// moved with no button held, sends OnHover(true) to the target it comes over and OnHover(false)
// to the one it leaves (touches move the mouse the input emulates without hovering). A touch on no target goes to the fall-through object. During an event the statics
// name the touch's pixel position, the object under it and the camera of the event.
#include "scripting/widgetkit/KitMemberLists.h"
#include "scripting/engine/KyrelEngine.h"
#include "talvex/corlib/List.h"

// The kit's touch target: a box of the widget's rectangle on the same object (or of its own
// size when the object has no widget), in the object's plane. No physics.
struct UITouchBox : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Vector2 size;   // used when the object has no widget
    TALVEX_OBJECT(UITouchBox);
};

// A scene button: a click on its object (a touch target) calls the method of that name on the
// target object's scripts (no receiver is no error). Does nothing while switched off.
struct UIButtonMessage : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::GameObject* target;
    TalvexString* functionName;
    TALVEX_OBJECT(UIButtonMessage);
};

// What the kit keeps of one touch from its start to its end.
struct UITouchRecord : TalvexObject
{
    int32_t fingerId;
    KyrelEngine::GameObject* pressed;   // the target (or fall-through object) it started on
    KyrelEngine::Camera* camera;
    KyrelEngine::Vector2 start;
    KyrelEngine::Vector2 last;
    bool dragging;
    KyrelEngine::GameObject* over;      // the target under the drag (null: none)
    TALVEX_OBJECT(UITouchRecord);
};

struct UICamera : KyrelEngine::TalvexBehaviour
{
    int32_t eventReceiverMask;   // the layers of touch targets (-1: the camera's culling mask)
    float dragThreshold;         // pixels a touch moves before it drags
    TALVEX_MEMBERS_UICamera TALVEX_OBJECT(UICamera);
};

struct UICameraStatics
{
    KyrelEngine::Vector2 lastTouchPosition;   // the current touch, in pixels
    KyrelEngine::GameObject* hoveredObject;   // the target under it (null: none)
    KyrelEngine::Camera* currentCamera;       // the camera of the current event
    int32_t currentTouchID;
    KyrelEngine::GameObject* fallThrough;     // receives touches on no target
    TalvexList<UICamera*>* list;              // enabled UI cameras; the first reads the input
    TalvexList<UITouchRecord*>* touches;      // touches in progress
    KyrelEngine::GameObject* mouseOver;       // the target under the free mouse (null: none)
    KyrelEngine::Vector2 lastMousePosition;   // where the mouse was last frame, in pixels
};

struct UITouchBoxStatics
{
    TalvexList<UITouchBox*>* active;
};

UICameraStatics* UICamera_Statics();
KyrelEngine::Vector2 UICamera_get_lastTouchPosition();
KyrelEngine::GameObject* UICamera_get_hoveredObject();
KyrelEngine::Camera* UICamera_get_currentCamera();
KyrelEngine::GameObject* UICamera_get_fallThrough();
void UICamera_set_fallThrough(KyrelEngine::GameObject* value);
// The touch target of highest depth under the screen point, or null.
KyrelEngine::GameObject* UICamera_Raycast(KyrelEngine::Vector2 screenPoint, KyrelEngine::Camera** camera);
// Sends the message by name to every script of the object, switched off ones included; the
// argument is boxed (null: the method takes none). An exception of a handler is logged.
void UICamera_Notify(KyrelEngine::GameObject* target, const char* message, TalvexObject* argument);
