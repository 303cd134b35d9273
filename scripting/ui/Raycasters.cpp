#include "scripting/engine/Physics.h"
#include "scripting/engine/Physics2D.h"
#include "scripting/engine/Sprite.h"
#include "scripting/ui/EventSystems.h"

namespace KyrelEngine::EventSystems
{
namespace
{
void PhysicsRaycaster_ctor(PhysicsRaycaster* self) { self->m_EventMask.m_Mask = kNoEventMaskSet; }

// The camera of the same game object, kept once found; the main camera without one.
Camera* PhysicsRaycaster_get_eventCamera(PhysicsRaycaster* self)
{
    if (Object_op_Equality(self->m_EventCamera, nullptr))
        self->m_EventCamera = Component_GetComponent<Camera>(self);
    return Object_op_Inequality(self->m_EventCamera, nullptr) ? self->m_EventCamera : Camera_get_main();
}

LayerMask PhysicsRaycaster_get_eventMask(PhysicsRaycaster* self) { return self->m_EventMask; }
void PhysicsRaycaster_set_eventMask(PhysicsRaycaster* self, LayerMask value) { self->m_EventMask = value; }

// The ray through the pointer and how far it reaches; false without a camera.
bool PointerRay(PhysicsRaycaster* self, PointerEventData* eventData, Camera*& camera, Ray& ray, float& distance)
{
    camera = BaseRaycaster_get_eventCamera(self);
    if (Object_op_Equality(camera, nullptr))
        return false;
    ray = Camera_ScreenPointToRay(camera, Vector3{eventData->position.x, eventData->position.y, 0.0f});
    distance = Camera_get_farClipPlane(camera) - Camera_get_nearClipPlane(camera);
    return true;
}

void PhysicsRaycaster_Raycast(PhysicsRaycaster* self, PointerEventData* eventData, TalvexList<RaycastResult>* resultAppendList)
{
    Camera* camera;
    Ray ray;
    float distance;
    if (!PointerRay(self, eventData, camera, ray, distance))
        return;
    TalvexArrayOf<RaycastHit>* hits = Physics_RaycastAll(ray, distance, PhysicsRaycaster_get_finalEventMask(self));
    RaycastHit* sorted = reinterpret_cast<RaycastHit*>(hits->Elements());
    const int32_t count = int32_t(hits->length);
    std::sort(sorted, sorted + count, [](const RaycastHit& a, const RaycastHit& b) { return a.m_Distance < b.m_Distance; });
    for (int32_t i = 0; i < count; ++i)
    {
        RaycastResult result{};
        result.m_GameObject = Component_get_gameObject(sorted[i].m_Collider);
        result.module = self;
        result.distance = sorted[i].m_Distance;
        result.index = float(TalvexList_get_Count(resultAppendList));
        result.worldPosition = sorted[i].m_Point;
        result.worldNormal = sorted[i].m_Normal;
        TalvexList_Add(resultAppendList, result);
    }
}

void Physics2DRaycaster_Raycast(Physics2DRaycaster* self, PointerEventData* eventData, TalvexList<RaycastResult>* resultAppendList)
{
    Camera* camera;
    Ray ray;
    float distance;
    if (!PointerRay(self, eventData, camera, ray, distance))
        return;
    TalvexArrayOf<RaycastHit2D>* hits = Physics2D_RaycastAll(Vector2{ray.m_Origin.x, ray.m_Origin.y}, Vector2{ray.m_Direction.x, ray.m_Direction.y},
                                                             distance, PhysicsRaycaster_get_finalEventMask(self));
    const Vector3 cameraPosition = Transform_get_position(Component_get_transform(camera));
    for (int32_t i = 0; i < int32_t(hits->length); ++i)
    {
        const RaycastHit2D hit = TalvexArrayGet(hits, i);
        RaycastResult result{};
        result.m_GameObject = Component_get_gameObject(hit.m_Collider);
        result.module = self;
        result.distance = Vector3_Distance(cameraPosition, Transform_get_position(Component_get_transform(hit.m_Collider)));
        result.index = float(TalvexList_get_Count(resultAppendList));
        result.worldPosition = Vector3{hit.m_Point.x, hit.m_Point.y, 0.0f};
        result.worldNormal = Vector3{hit.m_Normal.x, hit.m_Normal.y, 0.0f};
        if (SpriteRenderer* renderer = Component_GetComponent<SpriteRenderer>(hit.m_Collider); Object_op_Inequality(renderer, nullptr))
        {
            result.sortingLayer = Renderer_get_sortingLayerID(renderer);
            result.sortingOrder = Renderer_get_sortingOrder(renderer);
        }
        TalvexList_Add(resultAppendList, result);
    }
}
} // namespace

int32_t PhysicsRaycaster_get_depth(PhysicsRaycaster* self)
{
    Camera* camera = BaseRaycaster_get_eventCamera(self);
    return Object_op_Inequality(camera, nullptr) ? int32_t(Camera_get_depth(camera)) : 0xFFFFFF;
}

int32_t PhysicsRaycaster_get_finalEventMask(PhysicsRaycaster* self)
{
    Camera* camera = BaseRaycaster_get_eventCamera(self);
    return Object_op_Inequality(camera, nullptr) ? (Camera_get_cullingMask(camera) & self->m_EventMask.m_Mask) : kNoEventMaskSet;
}
} // namespace KyrelEngine::EventSystems

using namespace KyrelEngine::EventSystems;

TALVEX_CLASS(PhysicsRaycaster, BaseRaycaster, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", "PhysicsRaycaster", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "Event/Physics Raycaster");
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::Camera>());
    TALVEX_FIELD(m_EventCamera, kTalvexFieldFamily | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_EventMask, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_CONSTRUCTOR(PhysicsRaycaster_ctor);
    TALVEX_VIRTUAL_METHOD("get_eventCamera", PhysicsRaycaster_get_eventCamera, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_depth", PhysicsRaycaster_get_depth, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_finalEventMask", PhysicsRaycaster_get_finalEventMask, kTalvexMethodPublic);
    TALVEX_METHOD("get_eventMask", PhysicsRaycaster_get_eventMask, kTalvexMethodPublic);
    TALVEX_METHOD("set_eventMask", PhysicsRaycaster_set_eventMask, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Raycast", PhysicsRaycaster_Raycast, kTalvexMethodPublic);
}

TALVEX_CLASS(Physics2DRaycaster, PhysicsRaycaster, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", "Physics2DRaycaster", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "Event/Physics 2D Raycaster");
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::Camera>());
    TALVEX_VIRTUAL_METHOD("Raycast", Physics2DRaycaster_Raycast, kTalvexMethodPublic);
}
