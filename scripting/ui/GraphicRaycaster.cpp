/*
 * Turns a pointer position into a list of the canvas graphics that lie under it. Raycast rejects
 * positions outside the view, asks BlockingDistance how far the pointer ray gets before a collider
 * stops it, has RaycastGraphics collect and sort the hits, then drops graphics that face away, lie
 * behind the ray or lie past the blocker. Without a camera there is no ray, and hits keep distance
 * 0. Sorting uses static scratch lists shared by the raycasters, so one RaycastGraphics call must
 * finish before another starts.
 */
#include <algorithm>
#include <cfloat>
#include <utility>
#include <vector>
#include "scripting/engine/Graphics.h"
#include "scripting/engine/Physics.h"
#include "scripting/engine/Physics2D.h"
#include "scripting/engine/ScriptMembers.h"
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

bool IsOverlay(Canvas* canvas) { return canvas->renderMode() == RenderMode_ScreenSpaceOverlay; }

// How far along the ray colliders in front of the canvas block UI hits.
float BlockingDistance(GraphicRaycaster* self, Canvas* canvas, Camera* camera, Ray ray)
{
    // FLT_MAX means that nothing is in the way: any smaller graphic distance passes Raycast's
    // later test.
    float hitDistance = FLT_MAX;
    if (IsOverlay(canvas) || self->m_BlockingObjects == BlockingObjects_None || camera == nullptr)
        return hitDistance;
    // Colliders are searched over the length between the clip planes: planes at 0.5 and 100 give
    // 99.5.
    const float dist = camera->farClipPlane() - camera->nearClipPlane();
    if (self->m_BlockingObjects == BlockingObjects_ThreeD || self->m_BlockingObjects == BlockingObjects_All)
    {
        RaycastHit hit{};
        if (Physics::Raycast(ray, hit, dist, self->m_BlockingMask.m_Mask))
            hitDistance = hit.m_Distance;
    }
    if (self->m_BlockingObjects == BlockingObjects_TwoD || self->m_BlockingObjects == BlockingObjects_All)
    {
        const RaycastHit2D hit = Physics2D::Raycast(Vector2{ray.m_Origin.x, ray.m_Origin.y}, Vector2{ray.m_Direction.x, ray.m_Direction.y}, dist, self->m_BlockingMask.m_Mask);
        // The 2D hit reports a fraction of the cast, scaled back to a length here: 0.25 of a
        // 40-unit cast is 10.
        if (hit.m_Collider != nullptr)
            hitDistance = hit.m_Fraction * dist;
    }
    return hitDistance;
}

float RaycasterDot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
} // namespace

void GraphicRaycaster::ctor()
{
    m_IgnoreReversedGraphics = true;
    // All bits set, so no layer is left out until the mask is narrowed.
    m_BlockingMask.m_Mask = -1;
    m_RaycastResults = TalvexList_New<Graphic*>();
}

Canvas* GraphicRaycaster::canvas()
{
    if (Alive(m_Canvas))
        return m_Canvas;
    m_Canvas = GetComponent<Canvas>();
    return m_Canvas;
}

int32_t GraphicRaycaster::renderOrderPriority()
{
    Canvas* canvas = this->canvas();
    // Other modes give the smallest int, which no overlay canvas's order can fall below.
    return IsOverlay(canvas) ? canvas->renderOrder() : INT32_MIN;
}

bool GraphicRaycaster::ignoreReversedGraphics() { return m_IgnoreReversedGraphics; }
BlockingObjects GraphicRaycaster::blockingObjects() { return m_BlockingObjects; }
void GraphicRaycaster::set_blockingObjects(BlockingObjects value) { m_BlockingObjects = value; }

Camera* GraphicRaycaster::eventCamera()
{
    Canvas* canvas = this->canvas();
    const int32_t mode = canvas->renderMode();
    Camera* worldCamera = static_cast<Camera*>(canvas->worldCamera());
    // Null is a valid answer and makes Raycast work without a ray. A camera-space canvas whose
    // camera is gone is treated like an overlay; any other mode falls back to the main camera.
    if (mode == RenderMode_ScreenSpaceOverlay || (mode == RenderMode_ScreenSpaceCamera && !Alive(worldCamera)))
        return nullptr;
    return Alive(worldCamera) ? worldCamera : Camera::main().Get();
}

int32_t GraphicRaycaster::sortOrderPriority()
{
    Canvas* canvas = this->canvas();
    return IsOverlay(canvas) ? canvas->sortingOrder() : INT32_MIN;
}

void GraphicRaycaster::RaycastGraphics(Canvas* canvas, Camera* eventCamera, Vector2 pointerPosition, TalvexList<Graphic*>* results)
{
    TalvexList<Graphic*>* found = GraphicRegistry::GetGraphicsForCanvas(canvas);
    GraphicRaycasterStatics* statics = Raycaster_Statics();
    TalvexList<Graphic*>* sorted = statics->s_SortedGraphics;
    sorted->Clear();
    // Each hit's depth, read once: the sort, deepest (drawn last, on top) first, compares them
    // many times over.
    static std::vector<std::pair<int32_t, int32_t>> s_Depths;
    s_Depths.clear();
    const int32_t count = found->Count();
    for (int32_t i = 0; i < count; ++i)
    {
        Graphic* graphic = found->Item(i);
        // Most graphics of a canvas lie elsewhere: the rectangle test goes first, so only those
        // under the point are asked for their depth (an undrawn one, -1, is never hit).
        if (!RectTransformUtility::RectangleContainsScreenPoint(graphic->rectTransform(), pointerPosition, eventCamera))
            continue;
        const int32_t depth = graphic->depth();
        if (depth == -1)
            continue;
        if (!graphic->Raycast(pointerPosition, eventCamera))
            continue;
        s_Depths.emplace_back(depth, sorted->Count());
        sorted->Add(graphic);
    }
    // Depths 3, 7, 5 are stored as (3,0), (7,1), (5,2) and sort to 7, 5, 3, so results receives
    // items 1, 2, 0. Equal depths come out in no promised order, as std::sort is not stable.
    std::sort(s_Depths.begin(), s_Depths.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [depth, index] : s_Depths)
        results->Add(sorted->Item(index));
}

void GraphicRaycaster::Raycast(PointerEventData* eventData, TalvexList<RaycastResult>* resultAppendList)
{
    Canvas* canvas = this->canvas();
    if (!Alive(canvas))
        return;
    Camera* camera = eventCamera();
    const Vector2 position = eventData->position;
    Vector2 viewport;
    if (camera == nullptr)
        viewport = Vector2{position.x / float(Screen::width()), position.y / float(Screen::height())};
    else
    {
        const Vector3 point = camera->ScreenToViewportPoint(Vector3{position.x, position.y, 0.0f});
        viewport = Vector2{point.x, point.y};
    }
    // The edges count as inside. On a 1920 by 1080 screen without a camera, (960, 270) becomes
    // (0.5, 0.25) and goes on.
    if (viewport.x < 0.0f || viewport.x > 1.0f || viewport.y < 0.0f || viewport.y > 1.0f)
        return;

    // Stays zeroed without a camera; BlockingDistance then returns before reading it, and the
    // distance step below is skipped.
    Ray ray{};
    if (camera != nullptr)
        ray = camera->ScreenPointToRay(Vector3{position.x, position.y, 0.0f});
    const float hitDistance = BlockingDistance(this, canvas, camera, ray);

    m_RaycastResults->Clear();
    RaycastGraphics(canvas, camera, position, m_RaycastResults);
    const bool overlay = IsOverlay(canvas);
    const Vector3 forward{0.0f, 0.0f, 1.0f};
    for (int32_t i = 0; i < m_RaycastResults->Count(); ++i)
    {
        Graphic* graphic = m_RaycastResults->Item(i);
        GameObject* go = graphic->gameObject();
        Transform* transform = go->transform();
        const Vector3 dir = transform->rotation() * forward;
        if (m_IgnoreReversedGraphics)
        {
            const Vector3 view = camera == nullptr ? forward : (camera->transform()->rotation() * forward);
            // Written as a negated test, it also drops graphics seen exactly edge on, where the
            // product is 0.
            if (!(RaycasterDot(view, dir) > 0.0f))
                continue;
        }
        float distance = 0.0f;
        if (camera != nullptr && !overlay)
        {
            const Vector3 toGraphic = transform->position() - ray.m_Origin;
            // Where the ray meets the graphic's plane, with dir as the normal: a graphic 10 units
            // straight ahead gives 10 / 1 = 10. A negative value puts the plane behind the ray's
            // origin.
            distance = RaycasterDot(dir, toGraphic) / RaycasterDot(dir, ray.m_Direction);
            if (distance < 0.0f)
                continue;
        }
        // At equal distance the collider wins.
        if (distance >= hitDistance)
            continue;
        RaycastResult result{};
        result.m_GameObject = go;
        result.module = this;
        result.distance = distance;
        // The size before the add, so numbering carries on from entries already in the list: with
        // 4 present, the next hit gets 4.
        result.index = float(resultAppendList->Count());
        result.depth = graphic->depth();
        result.sortingLayer = canvas->cachedSortingLayerValue();
        result.sortingOrder = canvas->sortingOrder();
        resultAppendList->Add(result);
    }
}
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

#include "GraphicRaycaster.talvex.h"

TALVEX_MORE_OF(GraphicRaycaster)
{
    TALVEX_STATIC_CONSTRUCTOR(GraphicRaycaster_cctor);
}
