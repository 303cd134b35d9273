#include <algorithm>
#include <cfloat>
#include <utility>
#include <vector>
#include "scripting/engine/Graphics.h"
#include "scripting/engine/Physics.h"
#include "scripting/engine/Physics2D.h"
#include "scripting/ui/Graphics.h"

namespace KyrelEngine::UI
{
namespace
{
using namespace EventSystems;

GraphicRaycasterStatics* Raycaster_Statics() { return TalvexStaticsOf<GraphicRaycasterStatics, GraphicRaycaster>(); }

void GraphicRaycaster_cctor()
{
    GraphicRaycasterStatics* statics = Raycaster_Statics();
    statics->s_SortedGraphics = TalvexList_New<Graphic*>();
}

void GraphicRaycaster_ctor(GraphicRaycaster* self)
{
    self->m_IgnoreReversedGraphics = true;
    self->m_BlockingMask.m_Mask = -1;
    self->m_RaycastResults = TalvexList_New<Graphic*>();
}

Canvas* GraphicRaycaster_get_canvas(GraphicRaycaster* self)
{
    if (Object_op_Inequality(self->m_Canvas, nullptr))
        return self->m_Canvas;
    self->m_Canvas = Component_GetComponent<Canvas>(self);
    return self->m_Canvas;
}

bool IsOverlay(Canvas* canvas) { return Canvas_get_renderMode(canvas) == RenderMode_ScreenSpaceOverlay; }

int32_t GraphicRaycaster_get_renderOrderPriority(GraphicRaycaster* self)
{
    Canvas* canvas = GraphicRaycaster_get_canvas(self);
    return IsOverlay(canvas) ? Canvas_get_renderOrder(canvas) : INT32_MIN;
}

bool GraphicRaycaster_get_ignoreReversedGraphics(GraphicRaycaster* self) { return self->m_IgnoreReversedGraphics; }
BlockingObjects GraphicRaycaster_get_blockingObjects(GraphicRaycaster* self) { return self->m_BlockingObjects; }
void GraphicRaycaster_set_blockingObjects(GraphicRaycaster* self, BlockingObjects value) { self->m_BlockingObjects = value; }

// How far along the ray colliders in front of the canvas block UI hits.
float BlockingDistance(GraphicRaycaster* self, Canvas* canvas, Camera* camera, Ray ray)
{
    float hitDistance = FLT_MAX;
    if (IsOverlay(canvas) || self->m_BlockingObjects == BlockingObjects_None || camera == nullptr)
        return hitDistance;
    const float dist = Camera_get_farClipPlane(camera) - Camera_get_nearClipPlane(camera);
    if (self->m_BlockingObjects == BlockingObjects_ThreeD || self->m_BlockingObjects == BlockingObjects_All)
    {
        RaycastHit hit{};
        if (Physics_Raycast(ray, hit, dist, self->m_BlockingMask.m_Mask))
            hitDistance = hit.m_Distance;
    }
    if (self->m_BlockingObjects == BlockingObjects_TwoD || self->m_BlockingObjects == BlockingObjects_All)
    {
        const RaycastHit2D hit = Physics2D_Raycast(Vector2{ray.m_Origin.x, ray.m_Origin.y}, Vector2{ray.m_Direction.x, ray.m_Direction.y}, dist,
                                                   self->m_BlockingMask.m_Mask);
        if (hit.m_Collider != nullptr)
            hitDistance = hit.m_Fraction * dist;
    }
    return hitDistance;
}

float RaycasterDot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
} // namespace

Camera* GraphicRaycaster_get_eventCamera(GraphicRaycaster* self)
{
    Canvas* canvas = GraphicRaycaster_get_canvas(self);
    const int32_t mode = Canvas_get_renderMode(canvas);
    Camera* worldCamera = static_cast<Camera*>(Canvas_get_worldCamera(canvas));
    if (mode == RenderMode_ScreenSpaceOverlay || (mode == RenderMode_ScreenSpaceCamera && Object_op_Equality(worldCamera, nullptr)))
        return nullptr;
    return Object_op_Inequality(worldCamera, nullptr) ? worldCamera : Camera_get_main();
}

int32_t GraphicRaycaster_get_sortOrderPriority(GraphicRaycaster* self)
{
    Canvas* canvas = GraphicRaycaster_get_canvas(self);
    return IsOverlay(canvas) ? Canvas_get_sortingOrder(canvas) : INT32_MIN;
}

void GraphicRaycaster_RaycastGraphics(Canvas* canvas, Camera* eventCamera, Vector2 pointerPosition, TalvexList<Graphic*>* results)
{
    TalvexList<Graphic*>* found = GraphicRegistry_GetGraphicsForCanvas(canvas);
    GraphicRaycasterStatics* statics = Raycaster_Statics();
    TalvexList<Graphic*>* sorted = statics->s_SortedGraphics;
    TalvexList_Clear(sorted);
    // Each hit's depth, read once: the sort, deepest (drawn last, on top) first, compares them
    // many times over.
    static std::vector<std::pair<int32_t, int32_t>> s_Depths;
    s_Depths.clear();
    const int32_t count = TalvexList_get_Count(found);
    for (int32_t i = 0; i < count; ++i)
    {
        Graphic* graphic = TalvexList_get_Item(found, i);
        // Most graphics of a canvas lie elsewhere: the rectangle test goes first, so only those
        // under the point are asked for their depth (an undrawn one, -1, is never hit).
        if (!RectTransformUtility_RectangleContainsScreenPoint(Graphic_get_rectTransform(graphic), pointerPosition, eventCamera))
            continue;
        const int32_t depth = Graphic_get_depth(graphic);
        if (depth == -1)
            continue;
        if (!Graphic_Raycast(graphic, pointerPosition, eventCamera))
            continue;
        s_Depths.emplace_back(depth, TalvexList_get_Count(sorted));
        TalvexList_Add(sorted, graphic);
    }
    std::sort(s_Depths.begin(), s_Depths.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [depth, index] : s_Depths)
        TalvexList_Add(results, TalvexList_get_Item(sorted, index));
}

void GraphicRaycaster_Raycast(GraphicRaycaster* self, PointerEventData* eventData, TalvexList<RaycastResult>* resultAppendList)
{
    Canvas* canvas = GraphicRaycaster_get_canvas(self);
    if (Object_op_Equality(canvas, nullptr))
        return;
    Camera* camera = GraphicRaycaster_get_eventCamera(self);
    const Vector2 position = eventData->position;
    Vector2 viewport;
    if (camera == nullptr)
        viewport = Vector2{position.x / float(Screen_get_width()), position.y / float(Screen_get_height())};
    else
    {
        const Vector3 point = Camera_ScreenToViewportPoint(camera, Vector3{position.x, position.y, 0.0f});
        viewport = Vector2{point.x, point.y};
    }
    if (viewport.x < 0.0f || viewport.x > 1.0f || viewport.y < 0.0f || viewport.y > 1.0f)
        return;

    Ray ray{};
    if (camera != nullptr)
        ray = Camera_ScreenPointToRay(camera, Vector3{position.x, position.y, 0.0f});
    const float hitDistance = BlockingDistance(self, canvas, camera, ray);

    TalvexList_Clear(self->m_RaycastResults);
    GraphicRaycaster_RaycastGraphics(canvas, camera, position, self->m_RaycastResults);
    const bool overlay = IsOverlay(canvas);
    const Vector3 forward{0.0f, 0.0f, 1.0f};
    for (int32_t i = 0; i < TalvexList_get_Count(self->m_RaycastResults); ++i)
    {
        Graphic* graphic = TalvexList_get_Item(self->m_RaycastResults, i);
        GameObject* go = Component_get_gameObject(graphic);
        Transform* transform = GameObject_get_transform(go);
        const Vector3 dir = Quaternion_op_Multiply(Transform_get_rotation(transform), forward);
        if (self->m_IgnoreReversedGraphics)
        {
            const Vector3 view = camera == nullptr ? forward : Quaternion_op_Multiply(Transform_get_rotation(Component_get_transform(camera)), forward);
            if (!(RaycasterDot(view, dir) > 0.0f))
                continue;
        }
        float distance = 0.0f;
        if (camera != nullptr && !overlay)
        {
            const Vector3 toGraphic = Vector3_op_Subtraction(Transform_get_position(transform), ray.m_Origin);
            distance = RaycasterDot(dir, toGraphic) / RaycasterDot(dir, ray.m_Direction);
            if (distance < 0.0f)
                continue;
        }
        if (distance >= hitDistance)
            continue;
        RaycastResult result{};
        result.m_GameObject = go;
        result.module = self;
        result.distance = distance;
        result.index = float(TalvexList_get_Count(resultAppendList));
        result.depth = Graphic_get_depth(graphic);
        result.sortingLayer = Canvas_get_cachedSortingLayerValue(canvas);
        result.sortingOrder = Canvas_get_sortingOrder(canvas);
        TalvexList_Add(resultAppendList, result);
    }
}
TALVEX_ENUM_CLASS(BlockingObjects, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "GraphicRaycaster+BlockingObjects")
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;


TALVEX_CLASS(GraphicRaycaster, KyrelEngine::EventSystems::BaseRaycaster, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "GraphicRaycaster", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "Event/Graphic Raycaster");
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::Canvas>());
    TALVEX_FIELD(m_IgnoreReversedGraphics, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "ignoreReversedGraphics");
    TALVEX_FIELD(m_BlockingObjects, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "blockingObjects");
    TALVEX_FIELD(m_BlockingMask, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_Canvas, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_RaycastResults, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_STATIC_FIELDS(GraphicRaycasterStatics);
    TALVEX_STATIC_FIELD(GraphicRaycasterStatics, s_SortedGraphics, kTalvexFieldPrivate | kTalvexFieldInitOnly);
    TALVEX_CONSTRUCTOR(GraphicRaycaster_ctor);
    TALVEX_STATIC_CONSTRUCTOR(GraphicRaycaster_cctor);
    TALVEX_VIRTUAL_METHOD("Raycast", GraphicRaycaster_Raycast, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_eventCamera", GraphicRaycaster_get_eventCamera, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_sortOrderPriority", GraphicRaycaster_get_sortOrderPriority, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_renderOrderPriority", GraphicRaycaster_get_renderOrderPriority, kTalvexMethodPublic);
    TALVEX_METHOD("get_ignoreReversedGraphics", GraphicRaycaster_get_ignoreReversedGraphics, kTalvexMethodPublic);
    TALVEX_METHOD("set_ignoreReversedGraphics", GraphicRaycaster_set_ignoreReversedGraphics, kTalvexMethodPublic);
    TALVEX_METHOD("get_blockingObjects", GraphicRaycaster_get_blockingObjects, kTalvexMethodPublic);
    TALVEX_METHOD("set_blockingObjects", GraphicRaycaster_set_blockingObjects, kTalvexMethodPublic);
    TALVEX_METHOD("get_canvas", GraphicRaycaster_get_canvas, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("Raycast", GraphicRaycaster_RaycastGraphics, kTalvexMethodPrivate);
}
