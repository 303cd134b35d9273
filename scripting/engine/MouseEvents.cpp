// KyrelEngine.SendMouseEvents and the classes its hit tests reach.
#include "scripting/engine/MouseEvents.h"

#include <cmath>
#include <limits>

namespace KyrelEngine
{
namespace
{
// Slot numbers shared by the last, pressed and current hit arrays. Each slot is tracked on its
// own, so an object hit in both the GUI and the 3D slot gets messages for each. A new kind of hit
// goes before kHitIndexCount, which sizes the arrays.
enum
{
    kHitIndexGUI = 0,
    kHitIndexPhysics3D = 1,
    kHitIndexPhysics2D = 2,
    kHitIndexCount = 3,
};

// The receivers' names, made once.
struct MessageNames
{
    // Filled by position in Messages(), so the order here must match the order of the literals
    // there.
    uint32_t down, drag, upAsButton, up, enter, exit, over;
};
const MessageNames& Messages()
{
    static const MessageNames names = {
        TalvexRegisterStringLiteral("OnMouseDown"), TalvexRegisterStringLiteral("OnMouseDrag"),  TalvexRegisterStringLiteral("OnMouseUpAsButton"),
        TalvexRegisterStringLiteral("OnMouseUp"),   TalvexRegisterStringLiteral("OnMouseEnter"), TalvexRegisterStringLiteral("OnMouseExit"),
        TalvexRegisterStringLiteral("OnMouseOver"),
    };
    return names;
}

SendMouseEventsStatics* Statics()
{
    return TalvexStaticsOf<SendMouseEventsStatics, SendMouseEvents>();
}

// The hit arrays live as long as the class and are reused by every pass. The 2D result array holds
// one element because only a single hit is wanted. The camera array stays null until a pass knows
// how many cameras there are.
void SendMouseEvents_cctor()
{
    SendMouseEventsStatics* statics = Statics();
    statics->m_LastHit = TalvexArrayNewOf<HitInfo>(kHitIndexCount);
    statics->m_MouseDownHit = TalvexArrayNewOf<HitInfo>(kHitIndexCount);
    statics->m_CurrentHit = TalvexArrayNewOf<HitInfo>(kHitIndexCount);
    statics->m_MouseRayHits2D = TalvexArrayNewOf<RaycastHit2D>(1);
    statics->m_Cameras = nullptr;
}

void Send(HitInfo& hit, uint32_t literal)
{
    HitInfo_SendMessage(&hit, TalvexGetStringLiteral(literal));
}

// The game object a physics hit targets: the rigid body's when the collider has one.
template<typename Hit>
GameObject* TargetOf(Hit& hit)
{
    // Chosen at compile time, so each instantiation only compiles the calls that accept its own
    // hit type.
    if constexpr (std::is_same_v<Hit, RaycastHit>)
    {
        // Colliders that belong to one body share its game object as target, so moving the pointer
        // between them causes no exit and enter.
        if (Rigidbody* body = RaycastHit_get_rigidbody(&hit); Object_op_Inequality(body, nullptr))
            return Component_get_gameObject(body);
        return Component_get_gameObject(TalvexRef<Collider>(RaycastHit_get_collider(&hit)).Get());
    }
    else
    {
        if (Rigidbody2D* body = RaycastHit2D_get_rigidbody(&hit); Object_op_Inequality(body, nullptr))
            return Component_get_gameObject(body);
        return Component_get_gameObject(TalvexRef<Collider2D>(RaycastHit2D_get_collider(&hit)).Get());
    }
}

// Whether a slot of the last or the pressed hits names a live object and camera.
bool AnyHitHeld(SendMouseEventsStatics* statics)
{
    for (int32_t i = 0; i < kHitIndexCount; ++i)
        if (HitInfo_op_Implicit(TalvexArrayGet(statics->m_LastHit, i)) || HitInfo_op_Implicit(TalvexArrayGet(statics->m_MouseDownHit, i)))
            return true;
    return false;
}

// Overwrites the elements in place. An empty HitInfo has neither target nor camera and so tests
// false in HitInfo_op_Implicit.
void ClearHits(TalvexArrayOf<HitInfo>* hits)
{
    for (int32_t i = 0; i < kHitIndexCount; ++i)
        TalvexArrayAt(hits, i) = HitInfo{};
}

// Decides what a miss means: a camera with one of these two values wipes the physics hits left by
// earlier cameras, and one with another value lets them stand.
bool ClearsScreen(Camera* camera)
{
    const int32_t flags = Camera_get_clearFlags(camera);
    return flags == 1 || flags == 2;
}
} // namespace

// Sends no argument, and DontRequireReceiver lets an object without a handler for the message pass
// quietly.
void HitInfo_SendMessage(HitInfo* self, TalvexString* name)
{
    GameObject_SendMessage(TalvexRef<GameObject>(self->target).Get(), name, nullptr, DontRequireReceiver);
}

bool HitInfo_op_Implicit(HitInfo hit)
{
    return Object_op_Inequality(hit.target, nullptr) && Object_op_Inequality(hit.camera, nullptr);
}

// Two empty hits compare equal, so a pointer that stays over nothing causes no messages. The same
// object seen by another camera counts as a different hit.
bool HitInfo_Compare(HitInfo a, HitInfo b)
{
    return Object_op_Equality(a.target, b.target) && Object_op_Equality(a.camera, b.camera);
}

// Rebuilds the current hits from nothing, then hands each slot to SendEvents, which compares it
// with what earlier passes stored. With skipHitTests set the slots stay empty, so an object
// entered before still gets its exit and a pressed one its drag or up.
void SendMouseEvents_DoSendMouseEvents(int32_t skipHitTests, int32_t skipCamerasWithTargetTexture)
{
    SendMouseEventsStatics* statics = Statics();
    const int32_t cameraCount = Camera_get_allCamerasCount();
    // With no camera nothing can be hit, and with nothing entered or pressed before there is
    // nothing to end either: the pass would only clear the hits (a scene without cameras). The
    // engine is told, so it may skip the passes until a camera comes.
    if (cameraCount == 0 && !AnyHitHeld(statics))
    {
        // Slots may still hold references that no longer count as live; emptying them lets those
        // go.
        ClearHits(statics->m_CurrentHit);
        ClearHits(statics->m_LastHit);
        TalvexICall::KyrelEngine_SendMouseEvents::INTERNAL_CALL_NothingToTrack();
        return;
    }
    const Vector3 mousePosition = Input_get_mousePosition();
    // The array is kept while the number of cameras stays the same.
    if (statics->m_Cameras == nullptr || statics->m_Cameras->length != static_cast<uintptr_t>(cameraCount))
        statics->m_Cameras = TalvexArrayNewOf<Camera*>(cameraCount);
    // The loop below is bounded by this returned count, not by the array's length.
    const int32_t count = Camera_GetAllCameras(statics->m_Cameras);
    // Points into m_CurrentHit itself, so the writes below are what the final loop reads.
    HitInfo* current = reinterpret_cast<HitInfo*>(statics->m_CurrentHit->Elements());
    for (int32_t i = 0; i < kHitIndexCount; ++i)
        current[i] = HitInfo{};

    if (skipHitTests == 0 && count != 0)
    {
        // Cameras are taken in array order and a later hit replaces an earlier one in the same
        // slot.
        for (int32_t j = 0; j < count; ++j)
        {
            Camera* camera = TalvexArrayGet(statics->m_Cameras, j);
            if (Object_op_Equality(camera, nullptr))
                continue;
            if (skipCamerasWithTargetTexture != 0 && Object_op_Inequality(Camera_get_targetTexture(camera), nullptr))
                continue;
            Rect pixelRect = Camera_get_pixelRect(camera);
            if (!Rect_Contains(&pixelRect, mousePosition))
                continue;

            // The last camera with a GUI layer decides the GUI hit.
            GUILayer* layer = static_cast<GUILayer*>(Component_GetComponent(camera, TypeOf<GUILayer>()));
            // A camera without a layer leaves the GUI hit as it was; a layer that finds no element
            // clears it.
            if (Object_op_Implicit(layer))
            {
                GUIElement* element = GUILayer_HitTest(layer, mousePosition);
                if (Object_op_Implicit(element))
                    current[kHitIndexGUI] = HitInfo{ Component_get_gameObject(element), camera };
                else
                    current[kHitIndexGUI] = HitInfo{};
            }

            // Comes after the GUI test on purpose of order: an event mask of 0 skips only the
            // physics tests, and the GUI hit stays.
            if (Camera_get_eventMask(camera) == 0)
                continue;
            const Ray ray = Camera_ScreenPointToRay(camera, mousePosition);
            const float z = ray.m_Direction.z;
            // Divides the near-to-far range by the ray's z: near 0.5, far 100.5 and z 0.5 give
            // 200, and z -0.5 gives the same through fabs. A z close to 0 gives infinity instead
            // of a division by zero.
            const float length = Mathf_Approximately(0.0f, z) ? std::numeric_limits<float>::infinity()
                                                               : std::fabs((Camera_get_farClipPlane(camera) - Camera_get_nearClipPlane(camera)) / z);
            // A layer must be in both masks, and the bit of value 4 is always removed: masks 7 and
            // 14 share 6, which leaves 2.
            const int32_t mask = Camera_get_cullingMask(camera) & Camera_get_eventMask(camera) & ~4;

            RaycastHit hit{};
            if (Physics_Raycast(ray, hit, length + 1.0f, mask))
                current[kHitIndexPhysics3D] = HitInfo{ TargetOf(hit), camera };
            else if (ClearsScreen(camera))
                current[kHitIndexPhysics3D] = HitInfo{};

            // The result array has one element, so 1 means a hit, and element 0 is read only then.
            if (Physics2D_GetRayIntersectionNonAlloc(ray, statics->m_MouseRayHits2D, length, mask) == 1)
                current[kHitIndexPhysics2D] = HitInfo{ TargetOf(TalvexArrayAt(statics->m_MouseRayHits2D, 0)), camera };
            else if (ClearsScreen(camera))
                current[kHitIndexPhysics2D] = HitInfo{};
        }
    }
    // Runs for empty slots too, since those are what trigger exit and up messages.
    for (int32_t i = 0; i < kHitIndexCount; ++i)
        SendMouseEvents_SendEvents(i, TalvexArrayGet(statics->m_CurrentHit, i));
}

// Handles the button first, then enter, exit and over. Press on A, move to B and release there: A
// gets OnMouseDown, then OnMouseDrag while held, and on release OnMouseUp without
// OnMouseUpAsButton, because the hit is no longer the pressed one. On the move itself A gets
// OnMouseExit, then B gets OnMouseEnter and OnMouseOver.
void SendMouseEvents_SendEvents(int32_t index, HitInfo hit)
{
    SendMouseEventsStatics* statics = Statics();
    const MessageNames& names = Messages();
    const bool down = Input_GetMouseButtonDown(0);
    const bool held = Input_GetMouseButton(0);
    // References into the static arrays, so assigning to them is what carries the state to the
    // next pass.
    HitInfo& pressed = TalvexArrayAt(statics->m_MouseDownHit, index);
    HitInfo& last = TalvexArrayAt(statics->m_LastHit, index);
    // Tested before the held state, so the frame of the press sends down and no drag.
    if (down)
    {
        if (HitInfo_op_Implicit(hit))
        {
            pressed = hit;
            Send(pressed, names.down);
        }
    }
    else if (held)
    {
        // Drag follows the object that was pressed, wherever the pointer is now.
        if (HitInfo_op_Implicit(pressed))
            Send(pressed, names.drag);
    }
    else if (HitInfo_op_Implicit(pressed))
    {
        if (HitInfo_Compare(hit, pressed))
            Send(pressed, names.upAsButton);
        Send(pressed, names.up);
        // Emptied after the release so that up is sent once per press.
        pressed = HitInfo{};
    }

    if (!HitInfo_Compare(hit, last))
    {
        if (HitInfo_op_Implicit(last))
            Send(last, names.exit);
        if (HitInfo_op_Implicit(hit))
        {
            Send(hit, names.enter);
            Send(hit, names.over);
        }
    }
    else if (HitInfo_op_Implicit(hit))
        Send(hit, names.over);
    // Stored last because the exit message above still needs the old hit. An empty hit is stored
    // as well, so coming back to the same object counts as entering it again.
    last = hit;
}

namespace
{
void HitInfo_SendMessageEntry(HitInfo* self, TalvexString* name) { HitInfo_SendMessage(self, name); }
} // namespace

TALVEX_VALUE_TYPE_CLASS(HitInfo, KYREL_ENGINE_IMAGE, "KyrelEngine", "HitInfo", 0)
{
    TALVEX_FIELD(target, kPublicField);
    TALVEX_FIELD(camera, kPublicField);
    TALVEX_METHOD("SendMessage", HitInfo_SendMessageEntry, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Implicit", HitInfo_op_Implicit, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Compare", HitInfo_Compare, kTalvexMethodPublic);
}

TALVEX_CLASS(SendMouseEvents, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "SendMouseEvents", kSealedClass)
{
    TALVEX_STATIC_FIELDS(SendMouseEventsStatics);
    TALVEX_STATIC_FIELD(SendMouseEventsStatics, m_LastHit, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(SendMouseEventsStatics, m_MouseDownHit, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(SendMouseEventsStatics, m_CurrentHit, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(SendMouseEventsStatics, m_MouseRayHits2D, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(SendMouseEventsStatics, m_Cameras, kTalvexFieldPrivate);
    // Has to run before the first pass, which uses the hit arrays without a null check.
    TALVEX_STATIC_CONSTRUCTOR(SendMouseEvents_cctor);
    TALVEX_STATIC_METHOD("DoSendMouseEvents", SendMouseEvents_DoSendMouseEvents, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("SendEvents", SendMouseEvents_SendEvents, kTalvexMethodPrivate);
}

TALVEX_CLASS(GUILayer, Behaviour, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUILayer", kSealedClass)
{
    TALVEX_METHOD("HitTest", GUILayer_HitTest, kTalvexMethodPublic);
}
} // namespace KyrelEngine
