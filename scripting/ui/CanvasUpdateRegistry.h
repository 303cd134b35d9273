#pragma once
// KyrelEngine.UI.CanvasUpdateRegistry: the elements whose layout or geometry went stale this
// frame, rebuilt once just before the canvases draw (Canvas.willRenderCanvases): the layout
// stages first, parents before children, then the graphic stages.
#include "scripting/engine/Canvas.h"
#include "scripting/ui/IndexedSet.h"

namespace KyrelEngine::UI
{
enum CanvasUpdate : int32_t
{
    CanvasUpdate_Prelayout = 0,
    CanvasUpdate_Layout = 1,
    CanvasUpdate_PostLayout = 2,
    CanvasUpdate_PreRender = 3,
    CanvasUpdate_LatePreRender = 4,
    CanvasUpdate_MaxUpdateValue = 5,
};
TALVEX_DECLARE_ENUM(CanvasUpdate);

// Rebuild (CanvasUpdate), get_transform and IsDestroyed.
struct ICanvasElement : TalvexObject
{
    void Rebuild(CanvasUpdate executing);
    Transform* get_transform();
    bool IsDestroyed();
    TALVEX_INTERFACE(ICanvasElement);
};

using CanvasElementSet = Collections::IndexedSet<ICanvasElement*>;

struct CanvasUpdateRegistry : TalvexObject
{
    bool m_PerformingLayoutUpdate;
    bool m_PerformingGraphicUpdate;
    CanvasElementSet* m_LayoutRebuildQueue;
    CanvasElementSet* m_GraphicRebuildQueue;
    TalvexList<int32_t>* m_SortDepths; // scratch of the depth sort, one entry per queued element
    // The will-render handler; public here for the tests and the benchmark, private to scripts.
    void PerformUpdate();

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    void InternalRegisterCanvasElementForLayoutRebuild(ICanvasElement* element);
    void InternalRegisterCanvasElementForGraphicRebuild(ICanvasElement* element);
    void InternalUnRegisterCanvasElementForLayoutRebuild(ICanvasElement* element);
    void InternalUnRegisterCanvasElementForGraphicRebuild(ICanvasElement* element);
    static CanvasUpdateRegistry* instance();
    static void RegisterCanvasElementForLayoutRebuild(ICanvasElement* element);
    static void RegisterCanvasElementForGraphicRebuild(ICanvasElement* element);
    static void UnRegisterCanvasElementForRebuild(ICanvasElement* element);
    static bool IsRebuildingLayout();
    static bool IsRebuildingGraphics();
    static int32_t SortLayoutList(ICanvasElement* x, ICanvasElement* y);
    static bool ObjectValidForUpdate(ICanvasElement* element);
    static int32_t ParentCount(Transform* child);
    TALVEX_OBJECT(CanvasUpdateRegistry);
};
struct CanvasUpdateRegistryStatics
{
    CanvasUpdateRegistry* s_Instance;
    TalvexComparison<ICanvasElement*>* s_SortLayoutFunction;
    TalvexPredicate<ICanvasElement*>* s_LayoutPurge;
    TalvexPredicate<ICanvasElement*>* s_GraphicPurge;
};

} // namespace KyrelEngine::UI
