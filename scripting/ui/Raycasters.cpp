/*
 * Casts a ray from the camera through the pointer and appends one result for each collider hit, in
 * 3D or 2D physics. Both Raycast methods start from PointerRay and add nothing when there is no
 * camera. The 3D hits are sorted nearest first, while the 2D hits keep the order of the query.
 * Results already in the list stay, and the new indexes continue from them.
 */
#include "scripting/engine/Physics.h"
#include "scripting/engine/Physics2D.h"
#include "scripting/engine/ScriptMembers.h"
#include "scripting/engine/Sprite.h"
#include "scripting/ui/EventSystems.h"

namespace KyrelEngine::EventSystems
{
namespace
{

// The ray through the pointer and how far it reaches; false without a camera.
bool PointerRay(PhysicsRaycaster* self, PointerEventData* eventData, Camera*& camera, Ray& ray, float& distance)
{
    camera = self->BaseRaycaster::eventCamera();
    if (!Alive(camera))
        return false;
    ray = camera->ScreenPointToRay(Vector3{eventData->position.x, eventData->position.y, 0.0f});
    // The ray starts on the near plane, so it needs only the depth between the planes: near 0.3
    // and far 1000 give 999.7.
    distance = camera->farClipPlane() - camera->nearClipPlane();
    return true;
}

} // namespace

// The same value that finalEventMask returns when there is no camera.
void PhysicsRaycaster::ctor() { m_EventMask.m_Mask = kNoEventMaskSet; }

// The camera of the same game object, kept once found; the main camera without one.
Camera* PhysicsRaycaster::eventCamera()
{
    // Only the object's own camera is stored. The main camera is asked for anew each time, so a
    // camera added to the object later takes over.
    if (!Alive(m_EventCamera))
        m_EventCamera = GetComponent<Camera>();
    return Alive(m_EventCamera) ? m_EventCamera : Camera::main().Get();
}

LayerMask PhysicsRaycaster::eventMask() { return m_EventMask; }
void PhysicsRaycaster::set_eventMask(LayerMask value) { m_EventMask = value; }

void PhysicsRaycaster::Raycast(PointerEventData* eventData, TalvexList<RaycastResult>* resultAppendList)
{
    Camera* camera;
    Ray ray;
    float distance;
    if (!PointerRay(this, eventData, camera, ray, distance))
        return;
    TalvexArrayOf<RaycastHit>* hits = Physics::RaycastAll(ray, distance, finalEventMask());
    RaycastHit* sorted = reinterpret_cast<RaycastHit*>(hits->Elements());
    const int32_t count = int32_t(hits->length);
    // Sorts the array in place. Hits at equal distance may end up in either order.
    std::sort(sorted, sorted + count, [](const RaycastHit& a, const RaycastHit& b) { return a.m_Distance < b.m_Distance; });
    for (int32_t i = 0; i < count; ++i)
    {
        // Starts zeroed; the sorting layer and order are not set for 3D hits and stay zero.
        RaycastResult result{};
        result.m_GameObject = sorted[i].m_Collider->gameObject();
        result.module = this;
        result.distance = sorted[i].m_Distance;
        // Taken before the Add, so it equals the result's own place: with three results present,
        // the first hit gets 3.
        result.index = float(resultAppendList->Count());
        result.worldPosition = sorted[i].m_Point;
        result.worldNormal = sorted[i].m_Normal;
        resultAppendList->Add(result);
    }
}

void Physics2DRaycaster::Raycast(PointerEventData* eventData, TalvexList<RaycastResult>* resultAppendList)
{
    Camera* camera;
    Ray ray;
    float distance;
    if (!PointerRay(this, eventData, camera, ray, distance))
        return;
    // 2D physics works in the xy plane, so the z parts of origin and direction are dropped.
    TalvexArrayOf<RaycastHit2D>* hits = Physics2D::RaycastAll(Vector2{ray.m_Origin.x, ray.m_Origin.y}, Vector2{ray.m_Direction.x, ray.m_Direction.y}, distance, finalEventMask());
    const Vector3 cameraPosition = camera->transform()->position();
    for (int32_t i = 0; i < int32_t(hits->length); ++i)
    {
        const RaycastHit2D hit = TalvexArrayGet(hits, i);
        RaycastResult result{};
        result.m_GameObject = hit.m_Collider->gameObject();
        result.module = this;
        // Measured from the camera to the position of the collider's object, not to the point that
        // was hit.
        result.distance = Vector3::Distance(cameraPosition, hit.m_Collider->transform()->position());
        result.index = float(resultAppendList->Count());
        result.worldPosition = Vector3{hit.m_Point.x, hit.m_Point.y, 0.0f};
        result.worldNormal = Vector3{hit.m_Normal.x, hit.m_Normal.y, 0.0f};
        // Sprites pass on their sorting layer and order; colliders without one keep zeros.
        if (SpriteRenderer* renderer = hit.m_Collider->GetComponent<SpriteRenderer>(); Alive(renderer))
        {
            result.sortingLayer = renderer->sortingLayerID();
            result.sortingOrder = renderer->sortingOrder();
        }
        resultAppendList->Add(result);
    }
}

int32_t PhysicsRaycaster::depth()
{
    Camera* camera = BaseRaycaster::eventCamera();
    // The cast drops the fraction, so a camera depth of 1.5 counts as 1. Without a camera the
    // depth is a fixed high number.
    return Alive(camera) ? int32_t(camera->depth()) : 0xFFFFFF;
}

int32_t PhysicsRaycaster::finalEventMask()
{
    Camera* camera = BaseRaycaster::eventCamera();
    // A layer must be in both masks to be hit: binary 0111 and 0101 leave 0101.
    return Alive(camera) ? (camera->cullingMask() & m_EventMask.m_Mask) : kNoEventMaskSet;
}
} // namespace KyrelEngine::EventSystems

using namespace KyrelEngine::EventSystems;

#include "Raycasters.talvex.h"
