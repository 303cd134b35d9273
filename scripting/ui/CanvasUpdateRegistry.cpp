/*
 * Collects UI elements that need a layout or graphic rebuild and rebuilds them in one go when the
 * canvases are about to render. Elements enter two queues through the static register methods; the
 * constructor hooks PerformUpdate to the canvas event. That pass drops dead elements, sorts the
 * layout queue by depth, runs the layout stages, then the graphic stages, and clears each queue
 * after its walk. Two flags mark which walk is running, and the register and unregister methods
 * consult them to refuse changes that would disturb it.
 */
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/CanvasUpdateRegistry.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"

namespace KyrelEngine::UI
{
namespace
{
using RebuildCall = TalvexVirtual<ICanvasElement, "Rebuild", void(CanvasUpdate)>;
using TransformCall = TalvexVirtual<ICanvasElement, "get_transform", Transform*()>;
using IsDestroyedCall = TalvexVirtual<ICanvasElement, "IsDestroyed", bool()>;

// The registry calls the same few element classes thousands of times a frame: each call keeps
// the code of the last class it met.
template<typename Call, typename R, typename... A>
struct CachedElementCall
{
    // The element must not be null, since its class is read first; callers test for null or work
    // on a purged queue. Each Call type gets its own pair of statics, so the three kinds of call
    // do not evict one another.
    static R Run(ICanvasElement* element, A... arguments)
    {
        static const TalvexClass* s_Class = nullptr;
        static void* s_Code = nullptr;
        if (element->klass != s_Class)
        {
            // The code is stored before the class: were the lookup to throw after s_Class had
            // changed, the next call would run another class's code.
            s_Code = TalvexInterfaceCode(element, TalvexClassOf<ICanvasElement>(), Call::Slot());
            s_Class = element->klass;
        }
        return reinterpret_cast<R (*)(ICanvasElement*, A...)>(s_Code)(element, arguments...);
    }
};
using FastRebuild = CachedElementCall<RebuildCall, void, CanvasUpdate>;
using FastTransform = CachedElementCall<TransformCall, Transform*>;
using FastIsDestroyed = CachedElementCall<IsDestroyedCall, bool>;

CanvasUpdateRegistryStatics* Statics()
{
    return TalvexStaticsOf<CanvasUpdateRegistryStatics, CanvasUpdateRegistry>();
}

void CanvasUpdateRegistry_cctor()
{
    // The delegate's target is null because SortLayoutList is static.
    Statics()->s_SortLayoutFunction = static_cast<TalvexComparison<ICanvasElement*>*>(TalvexDelegateNew(
        TalvexClassOf<TalvexComparison<ICanvasElement*>>(), nullptr, TalvexMethodOf<&CanvasUpdateRegistry::SortLayoutList>::method));
}

// Null counts as invalid, and has to be tested first because the cached call reads the element's
// class.
bool CanvasUpdateRegistry_InvalidElement(ICanvasElement* element)
{
    return element == nullptr || FastIsDestroyed::Run(element);
}

// Fills the caller's static slot on the first call and returns the same delegate from then on.
TalvexPredicate<ICanvasElement*>* PurgePredicate(TalvexPredicate<ICanvasElement*>*& cached)
{
    if (cached == nullptr)
        cached = static_cast<TalvexPredicate<ICanvasElement*>*>(TalvexDelegateNew(
            TalvexClassOf<TalvexPredicate<ICanvasElement*>>(), nullptr, TalvexMethodOf<&CanvasUpdateRegistry_InvalidElement>::method));
    return cached;
}

// RemoveAll with the purge predicate: the element that moves into a removed slot is tested next.
void PurgeInvalid(CanvasElementSet* queue)
{
    int32_t i = 0;
    while (i < queue->Count())
    {
        ICanvasElement* element = queue->Item(i);
        if (CanvasUpdateRegistry_InvalidElement(element))
            queue->RemoveAt(i);
        else
            ++i;
    }
}

// Shallower elements first. Each element's depth is found once, not once per comparison: the
// depth walks up the hierarchy through the engine.
void SortByDepth(CanvasUpdateRegistry* self)
{
    // Requires a purged queue, because the transform call below cannot take a null element. Depths
    // 2, 0, 1 go through 0, 2, 1 to 0, 1, 2, with the elements moved in step. A queue already in
    // order is left untouched.
    CanvasElementSet* queue = self->m_LayoutRebuildQueue;
    const int32_t count = queue->Count();
    if (count < 2)
        return;
    TalvexList<int32_t>* depths = self->m_SortDepths;
    depths->Clear();
    bool sorted = true;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t depth = CanvasUpdateRegistry::ParentCount(FastTransform::Run(queue->Item(i)));
        if (i > 0 && depth < depths->Item(i - 1))
            sorted = false;
        depths->Add(depth);
    }
    if (sorted)
        return;
    // Insertion by depth over the list's own store: stable, and cheap for the few depths a UI has.
    ICanvasElement** items = TalvexListDetail::Items(queue->m_List);
    // Both store pointers are taken after the last Add, since growing a list moves it to a new
    // store and would leave an earlier pointer stale.
    int32_t* keys = TalvexListDetail::Items(depths);
    for (int32_t i = 1; i < count; ++i)
    {
        ICanvasElement* item = items[i];
        const int32_t key = keys[i];
        int32_t j = i - 1;
        // The strict comparison keeps elements of equal depth in the order they were queued.
        while (j >= 0 && keys[j] > key)
        {
            items[j + 1] = items[j];
            keys[j + 1] = keys[j];
            --j;
        }
        items[j + 1] = item;
        keys[j + 1] = key;
    }
    // Writing straight to the store bypasses the list's own bookkeeping, so the version is raised
    // by hand for enumerators to notice the change.
    queue->m_List->_version += 1;
    // The set also maps each element to its index; after the moves those entries must be
    // rewritten, or a later removal by element would hit the wrong slot.
    for (int32_t i = 0; i < count; ++i)
        queue->m_Dictionary->set_Item(items[i], i);
}

// Asking a failing element for its transform may throw as well. That second exception is swallowed
// and the context stays null, so the original one is still logged.
void LogRebuildException(TalvexException* exception, ICanvasElement* element)
{
    Transform* context = nullptr;
    try
    {
        context = element->get_transform();
    }
    catch (const TalvexExceptionWrapper&)
    {
    }
    Debug::LogException(exception, context);
}

// Every stage visits the queue by index, its count read again each step: an element queued
// during a stage still gets that stage.
void RunStages(CanvasElementSet* queue, CanvasUpdate first, CanvasUpdate last)
{
    // One stage finishes for the whole queue before the next begins, and last is included.
    for (int32_t stage = first; stage <= last; ++stage)
    {
        for (int32_t j = 0; j < queue->Count(); ++j)
        {
            ICanvasElement* element = queue->Item(j);
            // The try sits inside the loop so that one failing element does not stop the others;
            // it is still offered the later stages. Validity is tested anew each time, as an
            // earlier rebuild may have destroyed the element.
            try
            {
                if (CanvasUpdateRegistry::ObjectValidForUpdate(element))
                    FastRebuild::Run(element, CanvasUpdate(stage));
            }
            catch (const TalvexExceptionWrapper& error)
            {
                LogRebuildException(error.GetException(), element);
            }
        }
    }
}
} // namespace

// Inline: the walks above call both for every queued element, and out of line they were no
// longer inlined into them (the registry's update ran a tenth slower).
inline int32_t CanvasUpdateRegistry::ParentCount(Transform* child)
{
    // A null or destroyed transform counts as depth 0, the same as a root; a root's grandchild has
    // depth 2.
    if (child == nullptr || !Alive(child))
        return 0;
    int32_t count = 0;
    for (Transform* parent = child->parent(); parent != nullptr; parent = parent->parent())
        ++count;
    return count;
}

inline bool CanvasUpdateRegistry::ObjectValidForUpdate(ICanvasElement* element)
{
    if (element == nullptr)
        return false;
    // Whether the element's class is an engine object, kept for the last class seen.
    static const TalvexClass* s_Class = nullptr;
    // Only the class test is cached; whether the object is alive is asked for each element. An
    // element that is no engine object is valid as long as it is not null.
    static bool s_EngineObject = false;
    if (element->klass != s_Class)
    {
        s_EngineObject = TalvexAs<Object>(element) != nullptr;
        s_Class = element->klass;
    }
    return !s_EngineObject || Alive(reinterpret_cast<Object*>(element));
}

// The subscription comes last, so that PerformUpdate finds its queues and depth list already made.
void CanvasUpdateRegistry::ctor()
{
    m_LayoutRebuildQueue = Collections::IndexedSet_New<ICanvasElement*>();
    m_GraphicRebuildQueue = Collections::IndexedSet_New<ICanvasElement*>();
    m_SortDepths = TalvexList_New<int32_t>();
    CanvasWillRenderCanvases* handler = static_cast<CanvasWillRenderCanvases*>(
        TalvexDelegateNew(TalvexClassOf<CanvasWillRenderCanvases>(), this, TalvexMemberMethod<&CanvasUpdateRegistry::PerformUpdate>()));
    Canvas::add_willRenderCanvases(handler);
}

// Allowed even while layout runs, because the walk reads the count anew at each step. An element
// added then misses the stages already finished and is dropped with the rest when the queue is
// cleared.
void CanvasUpdateRegistry::InternalRegisterCanvasElementForLayoutRebuild(ICanvasElement* element)
{
    m_LayoutRebuildQueue->Add(element);
}

// Refused with an error during the graphic walk. During the layout walk it is accepted, and the
// element is rebuilt later in the same PerformUpdate.
void CanvasUpdateRegistry::InternalRegisterCanvasElementForGraphicRebuild(ICanvasElement* element)
{
    if (m_PerformingGraphicUpdate)
    {
        Debug::LogError(UIStringFormat("Registry.GraphicRebuildDuringGraphicUpdate", element));
        return;
    }
    m_GraphicRebuildQueue->Add(element);
}

// Removing during the walk would shift the following elements down, and the index loop would skip
// one.
void CanvasUpdateRegistry::InternalUnRegisterCanvasElementForLayoutRebuild(ICanvasElement* element)
{
    if (m_PerformingLayoutUpdate)
    {
        Debug::LogError(UIStringFormat("Registry.UnregisterDuringRebuild", element));
        return;
    }
    m_LayoutRebuildQueue->Remove(element);
}

void CanvasUpdateRegistry::InternalUnRegisterCanvasElementForGraphicRebuild(ICanvasElement* element)
{
    if (m_PerformingGraphicUpdate)
    {
        Debug::LogError(UIStringFormat("Registry.UnregisterDuringRebuild", element));
        return;
    }
    m_GraphicRebuildQueue->Remove(element);
}

void ICanvasElement::Rebuild(CanvasUpdate executing) { RebuildCall::Call(this, executing); }
Transform* ICanvasElement::get_transform() { return TransformCall::Call(this); }
bool ICanvasElement::IsDestroyed() { return IsDestroyedCall::Call(this); }

// The instance is stored before its ctor runs, so a call back into instance() from there would
// find this object and not create a second one.
CanvasUpdateRegistry* CanvasUpdateRegistry::instance()
{
    CanvasUpdateRegistryStatics* statics = Statics();
    if (statics->s_Instance == nullptr)
    {
        CanvasUpdateRegistry* instance = TalvexNew<CanvasUpdateRegistry>(TalvexClassOf<CanvasUpdateRegistry>());
        statics->s_Instance = instance;
        instance->ctor();
    }
    return statics->s_Instance;
}

void CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(ICanvasElement* element)
{
    instance()->InternalRegisterCanvasElementForLayoutRebuild(element);
}

void CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(ICanvasElement* element)
{
    instance()->InternalRegisterCanvasElementForGraphicRebuild(element);
}

// Each queue checks its own flag: during the layout walk the first call logs an error and leaves
// its queue alone, while the second still removes the element from the graphic queue.
void CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(ICanvasElement* element)
{
    CanvasUpdateRegistry* registry = instance();
    registry->InternalUnRegisterCanvasElementForLayoutRebuild(element);
    registry->InternalUnRegisterCanvasElementForGraphicRebuild(element);
}

// Even these queries create the registry, and with it the canvas subscription, if none exists yet.
bool CanvasUpdateRegistry::IsRebuildingLayout() { return instance()->m_PerformingLayoutUpdate; }
bool CanvasUpdateRegistry::IsRebuildingGraphics() { return instance()->m_PerformingGraphicUpdate; }

// Negative when x is shallower: depths 1 and 3 give -2. This is the same order SortByDepth
// produces.
int32_t CanvasUpdateRegistry::SortLayoutList(ICanvasElement* x, ICanvasElement* y)
{
    return ParentCount(x->get_transform()) - ParentCount(y->get_transform());
}

void CanvasUpdateRegistry::PerformUpdate()
{
    // The purge predicates are made as the class keeps them; the walk calls their body straight.
    CanvasUpdateRegistryStatics* statics = Statics();
    PurgePredicate(statics->s_LayoutPurge);
    PurgePredicate(statics->s_GraphicPurge);
    // Purging has to come before sorting, which calls into each layout element without a null
    // test.
    PurgeInvalid(m_LayoutRebuildQueue);
    PurgeInvalid(m_GraphicRebuildQueue);

    m_PerformingLayoutUpdate = true;
    SortByDepth(this);
    RunStages(m_LayoutRebuildQueue, CanvasUpdate_Prelayout, CanvasUpdate_PostLayout);
    m_LayoutRebuildQueue->Clear();

    // Layout is closed before graphics start, so graphic rebuilds requested by layout code are
    // already in their queue when its walk begins. Elements destroyed since the purge are skipped
    // by the validity test in RunStages.
    m_PerformingLayoutUpdate = false;
    m_PerformingGraphicUpdate = true;
    RunStages(m_GraphicRebuildQueue, CanvasUpdate_PreRender, CanvasUpdate_LatePreRender);
    m_GraphicRebuildQueue->Clear();
    m_PerformingGraphicUpdate = false;
}
} // namespace KyrelEngine::UI

using namespace KyrelEngine::UI;

#include "CanvasUpdateRegistry.talvex.h"

// These names must match the strings in the TalvexVirtual aliases at the top, through which the
// calls find their slots.
TALVEX_INTERFACE_CLASS(ICanvasElement, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "ICanvasElement", kTalvexTypeAttrPublic)
{
    TALVEX_ABSTRACT_METHOD("Rebuild", void(CanvasUpdate), kTalvexMethodPublic);
    TALVEX_ABSTRACT_METHOD("get_transform", KyrelEngine::Transform*(), kTalvexMethodPublic);
    TALVEX_ABSTRACT_METHOD("IsDestroyed", bool(), kTalvexMethodPublic);
}

TALVEX_PUBLIC_CLASS(CanvasUpdateRegistry, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI")
{
    TALVEX_STATIC_FIELDS(CanvasUpdateRegistryStatics);
    TALVEX_STATIC_FIELD(CanvasUpdateRegistryStatics, s_Instance, kTalvexFieldPrivate);
    TALVEX_FIELDS(kTalvexFieldPrivate, m_PerformingLayoutUpdate, m_PerformingGraphicUpdate);
    TALVEX_FIELDS(kTalvexFieldPrivate | kTalvexFieldInitOnly, m_LayoutRebuildQueue, m_GraphicRebuildQueue, m_SortDepths);
    TALVEX_STATIC_FIELD(CanvasUpdateRegistryStatics, s_SortLayoutFunction, kTalvexFieldPrivate | kTalvexFieldInitOnly);
    TALVEX_STATIC_FIELDS_OF(CanvasUpdateRegistryStatics, kTalvexFieldPrivate, s_LayoutPurge, s_GraphicPurge);
    TALVEX_STATIC_CONSTRUCTOR(CanvasUpdateRegistry_cctor);
    TALVEX_STATIC_METHOD("get_instance", CanvasUpdateRegistry::instance, kTalvexMethodPublic);
    TALVEX_METHOD("PerformUpdate", CanvasUpdateRegistry::PerformUpdate, kTalvexMethodPrivate);
    TALVEX_STATIC_METHODS(kTalvexMethodPublic, RegisterCanvasElementForLayoutRebuild, RegisterCanvasElementForGraphicRebuild,
        UnRegisterCanvasElementForRebuild, IsRebuildingLayout, IsRebuildingGraphics);
    TALVEX_STATIC_METHODS(kTalvexMethodPrivate, ObjectValidForUpdate, ParentCount, SortLayoutList);
    TALVEX_STATIC_METHOD("<PerformUpdate>m__0", CanvasUpdateRegistry_InvalidElement, kTalvexMethodPrivate);
}

