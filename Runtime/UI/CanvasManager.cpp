/*
 * Keeps one list of canvases and, per canvas, the set of renderers whose changes are still to be
 * copied, and runs the frame's layout and placement over the list. Renderers enter a set through
 * SetDirty, and SyncDirtyRenderers empties it. The two frame passes store their own address in an
 * idle slot when they find no canvas, and AddCanvas clears both slots again. The list and the sets
 * live in one manager object, which CreateCanvasManager makes and DestroyCanvasManager deletes.
 */
#include "Runtime/UI/CanvasManager.h"
#include <algorithm>
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/Talvex/ScriptingInvocation.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "scripting/engine/Canvas.h"
#include "talvex/TalvexRegistration.h"

namespace
{
CanvasManager* s_CanvasManager = nullptr;
} // namespace

CanvasManager* GetCanvasManagerPtr()
{
    return s_CanvasManager;
}

void CreateCanvasManager()
{
    if (s_CanvasManager == nullptr)
        s_CanvasManager = new CanvasManager();
}

void DestroyCanvasManager()
{
    // Deleting null does nothing, and the pointer is cleared so that the frame passes see no
    // manager.
    delete s_CanvasManager;
    s_CanvasManager = nullptr;
}

void CanvasManager::AddCanvas(Canvas& canvas)
{
    // The frame's layout and placement passes skip themselves while no canvas is listed.
    PlayerLoopHooks& idle = GetIdlePlayerLoopHooks();
    idle.canvasPreUpdate = nullptr;
    idle.canvasCameraSpacePlacement = nullptr;
    if (canvas.GetRenderMode() != Canvas::kScreenSpaceOverlay)
    {
        m_Canvases.push_back(&canvas);
        return;
    }
    const int16_t order = canvas.GetSortingOrder();
    // Strictly greater, so equal orders keep their order of arrival: a new 5 in the list 0, 5, 10
    // lands between 5 and 10.
    auto at = std::find_if(m_Canvases.begin(), m_Canvases.end(), [order](Canvas* listed) { return listed->GetSortingOrder() > order; });
    m_Canvases.insert(at, &canvas);
}

void CanvasManager::RemoveCanvas(Canvas& canvas)
{
    auto at = std::find(m_Canvases.begin(), m_Canvases.end(), &canvas);
    if (at != m_Canvases.end())
        m_Canvases.erase(at);
    // The map is keyed by address, so an entry left behind could be taken for a later canvas at
    // the same address.
    m_DirtyRenderers.erase(&canvas);
}

int CanvasManager::IndexOfCanvas(const Canvas& canvas) const
{
    auto at = std::find(m_Canvases.begin(), m_Canvases.end(), &canvas);
    // Absent gives the size, 2 for a list of two, so callers must compare with the length and not
    // with -1.
    return int(at - m_Canvases.begin());
}

void CanvasManager::SortCanvases()
{
    // Modes are grouped first so that each mode's order is a strict weak ordering.
    std::stable_sort(m_Canvases.begin(), m_Canvases.end(), [](Canvas* a, Canvas* b) {
        const int modeA = a->GetRenderMode();
        const int modeB = b->GetRenderMode();
        if (modeA != modeB)
            return modeA < modeB;
        if (modeA == Canvas::kScreenSpaceOverlay)
            return a->GetSortingOrder() < b->GetSortingOrder();
        if (modeA == Canvas::kScreenSpaceCamera)
            return a->GetPlaneDistance() > b->GetPlaneDistance();
        // Any other mode compares equal, and the stable sort leaves those canvases in list order.
        return false;
    });
}

void CanvasManager::SetDirty(Canvas* canvas, UI::CanvasRenderer& renderer)
{
    // The first mark creates the canvas's set; marking a renderer twice lists it once.
    if (canvas != nullptr)
        m_DirtyRenderers[canvas].insert(&renderer);
}

void CanvasManager::RemoveDirty(Canvas* canvas, UI::CanvasRenderer& renderer)
{
    if (canvas == nullptr)
        return;
    auto found = m_DirtyRenderers.find(canvas);
    if (found != m_DirtyRenderers.end())
        found->second.erase(&renderer);
}

bool CanvasManager::IsDirty(Canvas* canvas, UI::CanvasRenderer& renderer) const
{
    auto found = m_DirtyRenderers.find(canvas);
    return found != m_DirtyRenderers.end() && found->second.count(&renderer) != 0;
}

void CanvasManager::SyncDirtyRenderers(Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    auto found = m_DirtyRenderers.find(canvas);
    if (found == m_DirtyRenderers.end())
        return;
    // Moved out first: a sync may mark renderers of this canvas again.
    std::set<UI::CanvasRenderer*> renderers;
    renderers.swap(found->second);
    // A renderer leaves the set even if its sync returns early; its bits then stay until a later
    // mark lists it again.
    for (UI::CanvasRenderer* renderer : renderers)
        renderer->SyncToDrawEntries();
}

void UpdateCanvasLayouts()
{
    if (s_CanvasManager == nullptr || s_CanvasManager->GetCanvases().empty())
    {
        GetIdlePlayerLoopHooks().canvasPreUpdate = &UpdateCanvasLayouts;
        return;
    }
    // Copied: laying out may re-list canvases.
    const std::vector<Canvas*> canvases = s_CanvasManager->GetCanvases();
    for (Canvas* canvas : canvases)
        canvas->UpdateCanvasRectTransform(false);
}

void UpdateCameraCanvasPlacement()
{
    if (s_CanvasManager == nullptr || s_CanvasManager->GetCanvases().empty())
    {
        GetIdlePlayerLoopHooks().canvasCameraSpacePlacement = &UpdateCameraCanvasPlacement;
        return;
    }
    const std::vector<Canvas*> canvases = s_CanvasManager->GetCanvases();
    for (Canvas* canvas : canvases)
        if (canvas->GetRenderMode() == Canvas::kScreenSpaceCamera)
            canvas->UpdateCameraPlacement();
}

// Gives up before any script call when there is no manager, no method or no handler, so a frame
// without listeners costs three checks.
void InvokeWillRenderCanvases()
{
    const ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr)
        return;
    // Each frame: the method the manager found once, not a look-up by name.
    const ScriptingMethod& method = manager->GetCommonClasses().sendWillRenderCanvases;
    if (method.IsNull())
        return;
    // Nobody listens to the event: the call would only find its handler list empty.
    if (TalvexStaticsOf<KyrelEngine::CanvasStatics, KyrelEngine::Canvas>()->willRenderCanvases == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.Invoke();
}
