/*
 * Turns each frame's touches, or the mouse when there are none, into messages such as OnPress,
 * OnDrag and OnClick for the game objects under the pointer. The first camera in the shared list
 * does this in its Update: a UITouchRecord follows each pressed finger, UICamera_Raycast picks the
 * target among the listed touch boxes, and UICamera_Notify invokes script methods by name. The
 * statics hold the lists, the open touches and the current event's details, which SetCurrent fills
 * before the pointer messages go out so that handlers can read them. The blocks at the end
 * register the types, fields and methods with the runtime.
 */
#include "scripting/widgetkit/UICamera.h"
#include <cmath>
#include <string>
#include "scripting/engine/Camera.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "talvex/TalvexChecked.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexRuntime.h"

namespace KE = KyrelEngine;

namespace
{
const float kUICameraDefaultDragThreshold = 5.0f;

// The list is made on first use, so reach it through this accessor; the raw statics may still hold
// null.
UITouchBoxStatics* UITouchBox_Statics()
{
    UITouchBoxStatics* statics = TalvexStaticsOf<UITouchBoxStatics, UITouchBox>();
    if (statics->active == nullptr)
        statics->active = TalvexList_New<UITouchBox*>();
    return statics;
}

// List order counts: between boxes of equal depth, UICamera_Raycast keeps the one listed first.
void UITouchBox_OnEnable(UITouchBox* self)
{
    TalvexList_Add(UITouchBox_Statics()->active, self);
}

void UITouchBox_OnDisable(UITouchBox* self)
{
    TalvexList_Remove(UITouchBox_Statics()->active, self);
}

// A mask of -1 does not mean every layer: UICamera_Raycast then takes the camera's own culling
// mask. The threshold is in the units of the touch position.
void UICamera_ctor(UICamera* self)
{
    self->eventReceiverMask = -1;
    self->dragThreshold = kUICameraDefaultDragThreshold;
}

// The first camera listed reads the input in UICamera_Update and is the one FirstEventCamera falls
// back on.
void UICamera_OnEnable(UICamera* self)
{
    TalvexList_Add(UICamera_Statics()->list, self);
}

// If this was the first camera, the next one takes over the input. Open touches live in the
// statics, so they carry on under it.
void UICamera_OnDisable(UICamera* self)
{
    TalvexList_Remove(UICamera_Statics()->list, self);
}

// The box's rectangle in its object's space.
UIWidgetRect TouchBoxRect(UITouchBox* box, int32_t* depth)
{
    KE::GameObject* go = KE::Component_get_gameObject(box);
    // A widget on the same object overrides the box's own size and brings its depth, so the touch
    // area follows what is drawn.
    if (UIWidget* widget = KE::GameObject_GetComponent<UIWidget>(go))
    {
        *depth = widget->mDepth;
        return UIWidget_LocalRect(widget);
    }
    *depth = 0;
    // Centred on the object's origin: a size of 100 by 40 spans -50 to 50 and -20 to 20.
    return UIWidgetRect{-box->size.x * 0.5f, -box->size.y * 0.5f, box->size.x * 0.5f, box->size.y * 0.5f};
}

// Whether the ray meets the box's plane inside its rectangle.
bool TouchBoxHit(UITouchBox* box, const KE::Ray& ray, int32_t* depth)
{
    // In the box's own space its plane is z = 0, so a moved or rotated box needs no case of its
    // own.
    KE::Transform* transform = KE::Component_get_transform(box);
    const KE::Vector3 origin = KE::Transform_InverseTransformPoint(transform, ray.m_Origin);
    const KE::Vector3 direction = KE::Transform_InverseTransformDirection(transform, ray.m_Direction);
    // A ray almost parallel to the plane has no usable crossing, and the division below would blow
    // up.
    if (std::fabs(direction.z) < 1e-6f)
        return false;
    // Solves origin.z + t * direction.z = 0: from z -10 with direction z 1, t is 10. A negative t
    // puts the plane behind the ray's start.
    const float t = -origin.z / direction.z;
    if (t < 0.0f)
        return false;
    const float x = origin.x + direction.x * t, y = origin.y + direction.y * t;
    // Sets depth even when the point then falls outside, so depth means something only with a true
    // result. The edges count as inside.
    const UIWidgetRect rect = TouchBoxRect(box, depth);
    return x >= rect.xMin && x <= rect.xMax && y >= rect.yMin && y <= rect.yMax;
}

// Null means no press is open for this finger: TouchBegan then makes a record, while TouchMoved
// and TouchEnded ignore the event.
UITouchRecord* FindTouch(int32_t fingerId)
{
    TalvexList<UITouchRecord*>* touches = UICamera_Statics()->touches;
    for (int32_t i = 0; i < TalvexList_get_Count(touches); ++i)
        if (TalvexList_get_Item(touches, i)->fingerId == fingerId)
            return TalvexList_get_Item(touches, i);
    return nullptr;
}

// The camera an event without a target names: the first UI camera's.
KE::Camera* FirstEventCamera()
{
    TalvexList<UICamera*>* list = UICamera_Statics()->list;
    return TalvexList_get_Count(list) > 0 ? KE::Component_GetComponent<KE::Camera>(TalvexList_get_Item(list, 0)) : nullptr;
}

// Call before UICamera_Notify, since handlers read the event's details from the statics. A null
// camera falls back to the first UI camera's.
void SetCurrent(int32_t fingerId, KE::Vector2 position, KE::GameObject* hovered, KE::Camera* camera)
{
    UICameraStatics* statics = UICamera_Statics();
    statics->currentTouchID = fingerId;
    statics->lastTouchPosition = position;
    statics->hoveredObject = hovered;
    statics->currentCamera = camera != nullptr ? camera : FirstEventCamera();
}

void TouchBegan(int32_t fingerId, KE::Vector2 position)
{
    UICameraStatics* statics = UICamera_Statics();
    // A record left from a press whose end never arrived is reused; the fields below are all
    // reset, so nothing of the old press remains.
    UITouchRecord* record = FindTouch(fingerId);
    if (record == nullptr)
    {
        record = TalvexNew<UITouchRecord>(TalvexClassOf<UITouchRecord>());
        record->fingerId = fingerId;
        TalvexList_Add(statics->touches, record);
    }
    KE::Camera* camera = nullptr;
    KE::GameObject* hit = UICamera_Raycast(position, &camera);
    // A press that hits nothing goes to fallThrough if that object is still alive, otherwise to
    // null, which UICamera_Notify ignores.
    record->pressed = hit != nullptr ? hit : (KE::Object_op_Implicit(statics->fallThrough) ? statics->fallThrough : nullptr);
    record->camera = camera;
    record->start = position;
    record->last = position;
    record->dragging = false;
    // The real hit, not the fallThrough stand-by, so TouchMoved sends no OnDragOver until the
    // pointer comes over a different object.
    record->over = hit;
    SetCurrent(fingerId, position, hit, camera);
    UICamera_Notify(record->pressed, "OnPress", TalvexBox<bool>(true));
}

void TouchMoved(UICamera* self, int32_t fingerId, KE::Vector2 position)
{
    UITouchRecord* record = FindTouch(fingerId);
    if (record == nullptr)
        return;
    const KE::Vector2 delta{position.x - record->last.x, position.y - record->last.y};
    // A held mouse button calls this each frame; without movement there is no raycast and no
    // message.
    if (delta.x == 0.0f && delta.y == 0.0f)
        return;
    if (!record->dragging)
    {
        const float dx = position.x - record->start.x, dy = position.y - record->start.y;
        // Compares squares to avoid a root. With threshold 5, a move of (3, 4) gives 25, not above
        // 25, and is still a press; (4, 4) gives 32 and starts the drag. Once set, the flag stays
        // for this press, even if the pointer returns.
        record->dragging = dx * dx + dy * dy > self->dragThreshold * self->dragThreshold;
    }
    if (record->dragging)
    {
        KE::GameObject* under = UICamera_Raycast(position, nullptr);
        SetCurrent(fingerId, position, under, record->camera);
        // The drag belongs to the object first pressed, wherever the pointer is now. delta runs
        // from the previous move, so the first OnDrag does not include the distance covered below
        // the threshold.
        UICamera_Notify(record->pressed, "OnDrag", TalvexBox<KE::Vector2>(delta));
        if (under != nullptr && !KE::Object_op_Equality(under, record->over))
            UICamera_Notify(under, "OnDragOver", record->pressed);
        // Also stored when null, so leaving an object and coming back sends it OnDragOver again.
        record->over = under;
        // Later moves measure from where this one ended, even if a handler changed the record.
    }
    record->last = position;
}

void TouchEnded(int32_t fingerId, KE::Vector2 position, bool cancelled)
{
    UITouchRecord* record = FindTouch(fingerId);
    if (record == nullptr)
        return;
    // Taken out before any handler runs, so the touch is already closed for them; the local
    // pointer still serves the steps below.
    TalvexList_Remove(UICamera_Statics()->touches, record);
    KE::Camera* camera = nullptr;
    KE::GameObject* under = UICamera_Raycast(position, &camera);
    // The release names the camera of the press, while the drop below names the camera that sees
    // the drop target.
    SetCurrent(fingerId, position, under, record->camera);
    // Goes to the pressed object even if the pointer has left it, so it can undo its pressed
    // state. A cancelled touch sends this too, but neither drop nor click.
    UICamera_Notify(record->pressed, "OnPress", TalvexBox<bool>(false));
    if (cancelled)
        return;
    // A drag can end in OnDrop but not in a click. Without a drag, OnClick needs the release to be
    // over the pressed object; empty space counts as fallThrough there, so pressing and releasing
    // on nothing clicks the fallThrough object.
    if (record->dragging)
    {
        if (under != nullptr)
        {
            SetCurrent(fingerId, position, under, camera);
            UICamera_Notify(under, "OnDrop", record->pressed);
        }
    }
    else if (record->pressed != nullptr && KE::Object_op_Equality(under != nullptr ? under : UICamera_Statics()->fallThrough, record->pressed))
        UICamera_Notify(record->pressed, "OnClick", nullptr);
}

// The free mouse: the target it leaves hears OnHover(false), the one it comes over OnHover(true).
void MouseHover(KE::Vector2 position)
{
    UICameraStatics* statics = UICamera_Statics();
    KE::Camera* camera = nullptr;
    KE::GameObject* under = UICamera_Raycast(position, &camera);
    if (KE::Object_op_Equality(under, statics->mouseOver))
        return;
    KE::GameObject* left = statics->mouseOver;
    // Stored before the messages, so a handler that leads back here does not see the old target.
    // Either side may be null, which UICamera_Notify ignores.
    statics->mouseOver = under;
    // Both messages see the new object as hoveredObject, even the OnHover(false) sent to the one
    // left behind.
    SetCurrent(-1, position, under, camera);
    UICamera_Notify(left, "OnHover", TalvexBox<bool>(false));
    UICamera_Notify(under, "OnHover", TalvexBox<bool>(true));
}

// The first enabled UI camera reads the frame's touches (or the mouse) for all of them.
void UICamera_Update(UICamera* self)
{
    UICameraStatics* statics = UICamera_Statics();
    // Update runs on each enabled camera; without this test every touch would be handled once per
    // camera.
    if (TalvexList_get_Count(statics->list) == 0 || TalvexList_get_Item(statics->list, 0) != self)
        return;
    const KE::Vector3 mouse = TalvexICall::KyrelEngine_Input::get_mousePosition();
    const KE::Vector2 position{mouse.x, mouse.y};
    // Compared before lastMousePosition is overwritten, and ahead of the touch branch, so the
    // stored position stays current while touches are in use.
    const bool mouseMoved = position.x != statics->lastMousePosition.x || position.y != statics->lastMousePosition.y;
    statics->lastMousePosition = position;
    const int32_t count = TalvexICall::KyrelEngine_Input::get_touchCount();
    if (count > 0)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            const KE::Touch touch = TalvexICall::KyrelEngine_Input::GetTouch(i);
            switch (touch.m_Phase)
            {
            case KE::TouchPhase_Began: TouchBegan(touch.m_FingerId, touch.m_Position); break;
            case KE::TouchPhase_Moved: TouchMoved(self, touch.m_FingerId, touch.m_Position); break;
            case KE::TouchPhase_Ended: TouchEnded(touch.m_FingerId, touch.m_Position, false); break;
            case KE::TouchPhase_Canceled: TouchEnded(touch.m_FingerId, touch.m_Position, true); break;
            default: break;
            }
        }
        // Touches shut out the mouse for this frame; a touch that the platform also reports as a
        // mouse button would otherwise be handled twice.
        return;
    }
    // The mouse shares the touch records under an id of its own, the same -1 that MouseHover
    // passes to SetCurrent.
    const int32_t kMouseFinger = -1;
    // One branch runs per frame. MouseHover comes last, so hover does not change while the button
    // is down.
    if (TalvexICall::KyrelEngine_Input::GetMouseButtonDown(0))
        TouchBegan(kMouseFinger, position);
    else if (TalvexICall::KyrelEngine_Input::GetMouseButtonUp(0))
        TouchEnded(kMouseFinger, position, false);
    else if (TalvexICall::KyrelEngine_Input::GetMouseButton(0))
        TouchMoved(self, kMouseFinger, position);
    else if (mouseMoved)
        MouseHover(position);
}
} // namespace

// Makes both lists on first use; the code above reads them without a null check, so it has to come
// through here.
UICameraStatics* UICamera_Statics()
{
    UICameraStatics* statics = TalvexStaticsOf<UICameraStatics, UICamera>();
    if (statics->list == nullptr)
        statics->list = TalvexList_New<UICamera*>();
    if (statics->touches == nullptr)
        statics->touches = TalvexList_New<UITouchRecord*>();
    return statics;
}

// These return what the latest SetCurrent left. They describe the running event inside a handler,
// and the previous one between events.
KE::Vector2 UICamera_get_lastTouchPosition() { return UICamera_Statics()->lastTouchPosition; }
KE::GameObject* UICamera_get_hoveredObject() { return UICamera_Statics()->hoveredObject; }
KE::Camera* UICamera_get_currentCamera() { return UICamera_Statics()->currentCamera; }
KE::GameObject* UICamera_get_fallThrough() { return UICamera_Statics()->fallThrough; }
void UICamera_set_fallThrough(KE::GameObject* value) { UICamera_Statics()->fallThrough = value; }

// Chooses in two steps: among the boxes one camera sees, the greatest widget depth wins; among
// cameras with a hit, the greatest camera depth. Box depths are not compared across cameras.
// Returns null when nothing is hit, and hitCamera may be null if the caller does not need it.
KE::GameObject* UICamera_Raycast(KE::Vector2 screenPoint, KE::Camera** hitCamera)
{
    UICameraStatics* statics = UICamera_Statics();
    TalvexList<UITouchBox*>* boxes = UITouchBox_Statics()->active;
    KE::GameObject* best = nullptr;
    KE::Camera* bestCamera = nullptr;
    float bestCameraDepth = 0.0f;
    int32_t bestDepth = 0;
    for (int32_t c = 0; c < TalvexList_get_Count(statics->list); ++c)
    {
        UICamera* uiCamera = TalvexList_get_Item(statics->list, c);
        KE::Camera* camera = KE::Component_GetComponent<KE::Camera>(uiCamera);
        if (camera == nullptr)
            continue;
        // A camera drawn later (higher camera depth) is in front: its targets come first.
        const float cameraDepth = TalvexICall::KyrelEngine_Camera::get_depth(camera);
        // Skips just when a hit is already in hand, so a front camera that hits nothing does not
        // block those behind it. At equal depth the camera listed earlier keeps its hit.
        if (best != nullptr && cameraDepth <= bestCameraDepth)
            continue;
        const int32_t mask = uiCamera->eventReceiverMask != -1 ? uiCamera->eventReceiverMask : TalvexICall::KyrelEngine_Camera::get_cullingMask(camera);
        const KE::Ray ray = KE::Camera_ScreenPointToRay(camera, KE::Vector3{screenPoint.x, screenPoint.y, 0.0f});
        KE::GameObject* found = nullptr;
        int32_t foundDepth = 0;
        for (int32_t b = 0; b < TalvexList_get_Count(boxes); ++b)
        {
            UITouchBox* box = TalvexList_get_Item(boxes, b);
            KE::GameObject* go = KE::Component_get_gameObject(box);
            // Each layer is one bit: layer 5 tests 1 << 5, or 32. The & 31 keeps the shift within
            // a 32-bit integer.
            if ((mask & (1 << (KE::GameObject_get_layer(go) & 31))) == 0)
                continue;
            int32_t depth = 0;
            // The null test lets a first hit with depth 0 or below count, as foundDepth starts at
            // 0. The strict comparison keeps the earlier box on a tie.
            if (TouchBoxHit(box, ray, &depth) && (found == nullptr || depth > foundDepth))
            {
                found = go;
                foundDepth = depth;
            }
        }
        if (found != nullptr)
        {
            best = found;
            bestDepth = foundDepth;
            bestCamera = camera;
            bestCameraDepth = cameraDepth;
        }
    }
    (void)bestDepth;
    if (hitCamera != nullptr)
        *hitCamera = bestCamera;
    return best;
}

// Calls the named method on each script of the target that has one. The argument also selects the
// overload: null looks for a method without parameters, anything else for one with a single
// parameter.
void UICamera_Notify(KE::GameObject* target, const char* message, TalvexObject* argument)
{
    if (!KE::Object_op_Implicit(target))
        return;
    TalvexArrayOf<KE::TalvexBehaviour*>* scripts = KE::GameObject_GetComponents<KE::TalvexBehaviour>(target);
    const int parameterCount = argument != nullptr ? 1 : 0;
    for (intptr_t i = 0; scripts != nullptr && i < intptr_t(scripts->length); ++i)
    {
        KE::TalvexBehaviour* script = TalvexArrayGet(scripts, i);
        // A handler earlier in the list may have destroyed the object or this script.
        if (!KE::Object_op_Implicit(script))
            continue;
        // Climbs from the script's own class to its parents and stops at the first instance method
        // found, so a derived method hides the base one and a script hears the message at most
        // once.
        for (TalvexClass* klass = TalvexObjectGetClass(script); klass != nullptr; klass = TalvexClassGetParent(klass))
        {
            const TalvexMethod* method = TalvexClassGetMethodFromName(klass, message, parameterCount);
            if (method == nullptr || TalvexMethodIsStatic(method))
                continue;
            void* args[1] = {nullptr};
            // A boxed value such as the bool of OnPress is passed as a pointer to its raw data; an
            // object such as the dropped one is passed as itself.
            if (argument != nullptr)
                args[0] = TalvexClassIsValueType(TalvexObjectGetClass(argument)) ? TalvexObjectUnbox(argument) : static_cast<void*>(argument);
            TalvexRuntimeInvoke(method, script, args, nullptr);
            // Leaves the climb through the classes, not the loop over scripts: the other scripts
            // still get their turn.
            break;
        }
    }
}

void UIButtonMessage_OnClick(UIButtonMessage* self)
{
    // UICamera_Notify does not test whether a script is enabled, so a disabled button has to
    // refuse the click here.
    if (!KyrelEngine::Behaviour_get_enabled(self) || !KyrelEngine::Object_op_Implicit(self->target) || self->functionName == nullptr)
        return;
    // A button names a script's method: a closed popup (its object inactive, which messages
    // skip) still hears the button that opens it.
    if (!TalvexICall::KyrelEngine_GameObject::get_activeInHierarchy(self->target))
    {
        // Kept in a local so that the pointer from c_str stays valid for the whole call.
        const std::string name = TalvexStringToUtf8(self->functionName);
        UICamera_Notify(self->target, name.c_str(), nullptr);
        return;
    }
    KyrelEngine::GameObject_SendMessage(self->target, self->functionName, KyrelEngine::DontRequireReceiver);
}

// The string "OnClick" is what UICamera_Notify looks up, with no parameter, to match the null
// argument TouchEnded sends. Renaming it on one side only would silence the button.
TALVEX_CLASS(UIButtonMessage, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "UIButtonMessage", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(target, kTalvexFieldPublic);
    TALVEX_FIELD(functionName, kTalvexFieldPublic);
    TALVEX_METHOD("OnClick", UIButtonMessage_OnClick, kTalvexMethodPrivate);
}

// OnEnable and OnDisable belong together: without the first, no raycast would find the box;
// without the second, a disabled box would go on taking hits.
TALVEX_CLASS(UITouchBox, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "UITouchBox", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(size, kTalvexFieldPublic);
    TALVEX_STATIC_FIELDS(UITouchBoxStatics);
    TALVEX_STATIC_FIELD(UITouchBoxStatics, active, kTalvexFieldPrivate);
    TALVEX_METHOD("OnEnable", UITouchBox_OnEnable, kTalvexMethodPrivate);
    TALVEX_METHOD("OnDisable", UITouchBox_OnDisable, kTalvexMethodPrivate);
}

// A plain runtime object rather than a script: TouchBegan creates it, and it belongs to no game
// object.
TALVEX_CLASS(UITouchRecord, TalvexObject, "Assembly-CSharp", "", "UITouchRecord", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(fingerId, kTalvexFieldPublic);
    TALVEX_FIELD(pressed, kTalvexFieldPublic);
    TALVEX_FIELD(camera, kTalvexFieldPublic);
    TALVEX_FIELD(start, kTalvexFieldPublic);
    TALVEX_FIELD(last, kTalvexFieldPublic);
    TALVEX_FIELD(dragging, kTalvexFieldPublic);
    TALVEX_FIELD(over, kTalvexFieldPublic);
}

// The constructor has to be registered with the rest: were its two fields left at zero, a mask of
// 0 would match no layer and any step off the starting point would count as a drag.
TALVEX_CLASS(UICamera, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "UICamera", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(eventReceiverMask, kTalvexFieldPublic);
    TALVEX_FIELD(dragThreshold, kTalvexFieldPublic);
    TALVEX_STATIC_FIELDS(UICameraStatics);
    TALVEX_STATIC_FIELD(UICameraStatics, lastTouchPosition, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(UICameraStatics, hoveredObject, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(UICameraStatics, currentCamera, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(UICameraStatics, currentTouchID, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(UICameraStatics, fallThrough, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(UICameraStatics, list, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(UICameraStatics, touches, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(UICameraStatics, mouseOver, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(UICameraStatics, lastMousePosition, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(UICamera_ctor);
    TALVEX_METHOD("OnEnable", UICamera_OnEnable, kTalvexMethodPrivate);
    TALVEX_METHOD("OnDisable", UICamera_OnDisable, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", UICamera_Update, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("get_fallThrough", UICamera_get_fallThrough, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("set_fallThrough", UICamera_set_fallThrough, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_lastTouchPosition", UICamera_get_lastTouchPosition, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_hoveredObject", UICamera_get_hoveredObject, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_currentCamera", UICamera_get_currentCamera, kTalvexMethodPublic);
}
