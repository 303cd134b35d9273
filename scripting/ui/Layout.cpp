/*
 * Lays out trees of rects and answers size queries about them. A change to a rect makes
 * MarkLayoutForRebuild climb to the highest parent in an unbroken run of enabled layout groups and
 * register a LayoutRebuilder for it. In the layout phase Rebuild makes four passes over that root:
 * calculate then control for the horizontal axis, then the same for the vertical one. Calculation
 * works from the children up, control from the root down. While a rebuild runs, the passes and the
 * LayoutUtility queries share one cache of components, which is emptied when the outermost rebuild
 * ends; at other times they ask the engine.
 */
#include <climits>
#include <vector>
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/ExecuteEvents.h"
#include "scripting/ui/Graphics.h"

namespace KyrelEngine::UI
{
namespace
{
using LayoutCalculateHorizontalCall = TalvexVirtual<ILayoutElement, "CalculateLayoutInputHorizontal", void()>;
using LayoutCalculateVerticalCall = TalvexVirtual<ILayoutElement, "CalculateLayoutInputVertical", void()>;
using LayoutMinWidthCall = TalvexVirtual<ILayoutElement, "get_minWidth", float()>;
using LayoutPreferredWidthCall = TalvexVirtual<ILayoutElement, "get_preferredWidth", float()>;
using LayoutFlexibleWidthCall = TalvexVirtual<ILayoutElement, "get_flexibleWidth", float()>;
using LayoutMinHeightCall = TalvexVirtual<ILayoutElement, "get_minHeight", float()>;
using LayoutPreferredHeightCall = TalvexVirtual<ILayoutElement, "get_preferredHeight", float()>;
using LayoutFlexibleHeightCall = TalvexVirtual<ILayoutElement, "get_flexibleHeight", float()>;
using LayoutLayoutPriorityCall = TalvexVirtual<ILayoutElement, "get_layoutPriority", int32_t()>;
using LayoutSetHorizontalCall = TalvexVirtual<ILayoutController, "SetLayoutHorizontal", void()>;
using LayoutSetVerticalCall = TalvexVirtual<ILayoutController, "SetLayoutVertical", void()>;

// A property outside the six cases reads as 0, which the callers accept as a real size, because
// they treat only negative values as unset.
float ReadProperty(ILayoutElement* element, LayoutProperty property)
{
    switch (property)
    {
    case LayoutProperty_MinWidth: return LayoutMinWidthCall::Call(element);
    case LayoutProperty_PreferredWidth: return LayoutPreferredWidthCall::Call(element);
    case LayoutProperty_FlexibleWidth: return LayoutFlexibleWidthCall::Call(element);
    case LayoutProperty_MinHeight: return LayoutMinHeightCall::Call(element);
    case LayoutProperty_PreferredHeight: return LayoutPreferredHeightCall::Call(element);
    case LayoutProperty_FlexibleHeight: return LayoutFlexibleHeightCall::Call(element);
    }
    return 0.0f;
}

// A behaviour that is switched off or sits on an inactive object takes no part in layout.
bool Disabled(Component* component)
{
    // A component that is not a Behaviour casts to null here and so never counts as disabled.
    Behaviour* behaviour = TalvexAs<Behaviour>(component);
    return behaviour != nullptr && (!behaviour->enabled() || !behaviour->isActiveAndEnabled());
}

// The components of every rect one rebuild visits, fetched once per rect, with what each is
// for layout: a rebuild asks each child for its layout elements, controllers and ignorers
// several times over, and each engine query costs far more than placing the child. The table
// and the lists are kept for the next rebuild.
enum LayoutKind : uint8_t
{
    // Each kind is a separate bit, so one byte describes a component of several kinds: one that is
    // an element, a controller and a group has 1 + 2 + 8 = 11.
    kKindElement = 1, kKindController = 2, kKindSelfController = 4, kKindGroup = 8, kKindIgnorer = 16, kKindBehaviour = 32,
};
// One visited rect. The kind of all->Item(i) is at kinds[firstKind + i], so the list must keep its
// order and length until the rebuild ends.
struct CachedRect
{
    RectTransform* rect;
    TalvexList<Component*>* all;
    int32_t firstKind;  // its components' kinds start here in the kinds array
    TalvexList<RectTransform*>* children;  // its rect-transform children, fetched on first use
    int32_t slot;  // its slot in the table, so that the end of a rebuild empties only the used ones
    uint8_t anyKinds;  // the kinds of all its components together: most rects have none to look at
};
// State shared by all passes of a rebuild. A table slot holds an index into the entries and the
// entry holds its slot number, so whoever moves one must update the other.
struct RebuildComponentCache
{
    TalvexGCVector<CachedRect> entries;
    // Emptied lists wait here, and in spareChildren, to be handed out again instead of allocating
    // new ones.
    TalvexGCVector<TalvexList<Component*>*> spare;
    TalvexGCVector<TalvexList<RectTransform*>*> spareChildren;
    // Open addressing by the rect's address (the entries keep the rects): 0 an empty slot.
    struct Slot
    {
        uintptr_t key;
        int32_t index;
    };
    TalvexGCVector<Slot> table;
    // The table has 1 << tableBits slots. It is 0 until the first GrowTable, and SlotOf must not
    // be called before then.
    int32_t tableBits = 0;
    TalvexGCVector<uint8_t> kinds;
    // How many rebuilds are running inside one another. CachedEntry uses the cache only while this
    // is above zero.
    int32_t depth = 0;
    int32_t last = -1;  // the entry found last (queries for one rect come in runs)
};
RebuildComponentCache s_RebuildCache;
inline RebuildComponentCache& RebuildCache() { return s_RebuildCache; }

// Every test here depends on the component's class and not on its state, which is what lets
// KindsOf store the result per class. Whether a component is enabled must therefore stay out of
// these bits.
uint8_t KindsOfClass(Component* component)
{
    uint8_t kinds = 0;
    if (UIImplements<ILayoutElement>(component))
        kinds |= kKindElement;
    if (UIImplements<ILayoutController>(component))
        kinds |= kKindController;
    if (UIImplements<ILayoutSelfController>(component))
        kinds |= kKindSelfController;
    if (UIImplements<ILayoutGroup>(component))
        kinds |= kKindGroup;
    if (UIImplements<ILayoutIgnorer>(component))
        kinds |= kKindIgnorer;
    if (EventSystems::ExecuteEvents::IsInstance(component, TalvexClassOf<Behaviour>()))
        kinds |= kKindBehaviour;
    return kinds;
}
// What a component is for layout follows from its class alone: kept per class.
uint8_t KindsOf(Component* component)
{
    // The last class and its kinds are remembered in front of the map, so a run of components of
    // one class needs a single lookup.
    static TalvexClass* s_LastClass = nullptr;
    static uint8_t s_LastKinds = 0;
    static TalvexGCUnorderedMap<TalvexClass*, uint8_t> s_Kinds;
    if (component->klass == s_LastClass)
        return s_LastKinds;
    auto found = s_Kinds.find(component->klass);
    // A class seen for the first time is examined once and stored; later components of that class
    // reuse the stored byte.
    const uint8_t kinds = found != s_Kinds.end() ? found->second : (s_Kinds[component->klass] = KindsOfClass(component));
    s_LastClass = component->klass;
    s_LastKinds = kinds;
    return kinds;
}
// Turns an interface into its single kind bit. The result 0 tells Layout_GetComponents that the
// cache cannot answer for this interface and the engine has to be asked.
uint8_t KindOfInterface(TalvexClass* interfaceClass)
{
    if (interfaceClass == TalvexClassOf<ILayoutElement>())
        return kKindElement;
    if (interfaceClass == TalvexClassOf<ILayoutController>())
        return kKindController;
    if (interfaceClass == TalvexClassOf<ILayoutSelfController>())
        return kKindSelfController;
    if (interfaceClass == TalvexClassOf<ILayoutGroup>())
        return kKindGroup;
    if (interfaceClass == TalvexClassOf<ILayoutIgnorer>())
        return kKindIgnorer;
    return 0;
}

// Keeps the top bits of the product, because aligned addresses share their low bits and would
// collide if those were used. With 6 bits the shift is 58 and the result lies in 0..63. The bits
// argument must be at least 1, since shifting a 64-bit value by 64 is undefined.
size_t SlotOf(uintptr_t key, int32_t bits) { return size_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> (64 - bits)); }

// Makes a larger empty table and seats every entry again, because a rect's slot depends on the
// table size. Entry indexes do not change, so indexes held by callers stay good.
void GrowTable(RebuildComponentCache& cache)
{
    // The first call gives 6 bits, or 64 slots; the next gives 7 bits, or 128, and so on.
    cache.tableBits = std::max(6, cache.tableBits + 1);
    cache.table.assign(size_t(1) << cache.tableBits, RebuildComponentCache::Slot{0, 0});
    // The size is a power of two, so the mask wraps a probe round to the start: with 64 slots, (63
    // + 1) & 63 is 0.
    const size_t mask = cache.table.size() - 1;
    for (size_t i = 0; i < cache.entries.size(); ++i)
    {
        const uintptr_t key = reinterpret_cast<uintptr_t>(cache.entries[i].rect);
        size_t slot = SlotOf(key, cache.tableBits);
        while (cache.table[slot].key != 0)
            slot = (slot + 1) & mask;
        cache.table[slot] = RebuildComponentCache::Slot{key, int32_t(i)};
        // EndRebuildCache clears the table through this number, so it has to follow the entry to
        // its new slot.
        cache.entries[i].slot = int32_t(slot);
    }
}

// The rect's entry found through the table, or made (its components fetched) when it has none.
[[gnu::noinline]] int32_t FindOrMakeEntry(RectTransform* rect)
{
    RebuildComponentCache& cache = RebuildCache();
    // Keeps the table at most half full: 64 slots serve 32 entries, and with 32 present the test
    // 64 < 66 grows it to 128. This leaves empty slots, without which the probe below might not
    // end. It must come before the slot is computed, as growing moves the slots.
    if (cache.table.size() < (cache.entries.size() + 1) * 2)
        GrowTable(cache);
    const size_t mask = cache.table.size() - 1;
    const uintptr_t key = reinterpret_cast<uintptr_t>(rect);
    size_t slot = SlotOf(key, cache.tableBits);
    // Probes slot by slot. Reaching an empty slot proves that the rect has no entry, and that slot
    // is where the new one goes.
    while (cache.table[slot].key != 0)
    {
        if (cache.table[slot].key == key)
        {
            cache.last = cache.table[slot].index;
            return cache.last;
        }
        slot = (slot + 1) & mask;
    }
    TalvexList<Component*>* all;
    if (cache.spare.empty())
        all = TalvexList_New<Component*>();
    else
    {
        all = cache.spare.back();
        cache.spare.pop_back();
    }
    ComponentListPool::GetComponents(rect, ComponentListPool::ComponentType(), all);
    // The kinds of all rects lie in one array, one rect after another: after two rects with 3 and
    // 2 components, the next one starts at 5.
    const int32_t firstKind = int32_t(cache.kinds.size());
    uint8_t anyKinds = 0;
    for (int32_t i = 0; i < all->Count(); ++i)
    {
        cache.kinds.push_back(KindsOf(all->Item(i)));
        anyKinds |= cache.kinds.back();
    }
    // The slot goes into the entry and, on the next line, the entry's index goes into the slot;
    // the two must agree.
    cache.entries.push_back(CachedRect{rect, all, firstKind, nullptr, int32_t(slot), anyKinds});
    cache.table[slot] = RebuildComponentCache::Slot{key, int32_t(cache.entries.size()) - 1};
    cache.last = int32_t(cache.entries.size()) - 1;
    return cache.last;
}
// The rect's entry while a rebuild runs (its components fetched on first use), else -1. An
// index, not a pointer: fetching another rect's components may move the entries. Asked for
// several times per rect and pass, so the common answers stay small and inline.
inline int32_t CachedEntry(RectTransform* rect)
{
    RebuildComponentCache& cache = RebuildCache();
    // Outside a rebuild nothing would empty the cache afterwards, so callers get -1 and ask the
    // engine instead.
    if (cache.depth == 0 || rect == nullptr)
        return -1;
    // Each pass walks the children in order, as their entries were made: the next entry is
    // the likely one.
    const int32_t last = cache.last;
    if (last >= 0 && cache.entries[size_t(last)].rect == rect)
        return last;
    // At the start of a rebuild last is -1, so the next index is 0, and the size check rejects it
    // while there are no entries yet.
    if (size_t(last + 1) < cache.entries.size() && cache.entries[size_t(last + 1)].rect == rect)
        return cache.last = last + 1;
    return FindOrMakeEntry(rect);
}
TalvexList<Component*>* EntryComponents(int32_t entry) { return RebuildCache().entries[size_t(entry)].all; }
// The index i must be below the count of the entry's own list; beyond it lie the kinds of the next
// rect.
uint8_t KindAt(int32_t entry, int32_t i) { return RebuildCache().kinds[size_t(RebuildCache().entries[size_t(entry)].firstKind + i)]; }
bool IsDisabled(int32_t entry, int32_t i)
{
    // The kind bit spares other components the cast. The enabled state is read anew on each call,
    // because unlike the class it can change during a rebuild.
    return (KindAt(entry, i) & kKindBehaviour) != 0 && Disabled(EntryComponents(entry)->Item(i));
}

// Whether an enabled component of the kind is among the entry's.
bool AnyEnabledOf(int32_t entry, uint8_t kind)
{
    // anyKinds has the bits of all the components joined, so a missing bit settles the question
    // without a walk. A bit that is set may still belong to a disabled component, hence the loop.
    if ((RebuildCache().entries[size_t(entry)].anyKinds & kind) == 0)
        return false;
    for (int32_t i = 0; i < EntryComponents(entry)->Count(); ++i)
    {
        if ((KindAt(entry, i) & kind) != 0 && !IsDisabled(entry, i))
            return true;
    }
    return false;
}

// Called once for each Rebuild. A nested rebuild only lowers the depth, since the outer one still
// uses the entries; the outermost one empties the cache but keeps the table's size and the lists.
void EndRebuildCache()
{
    RebuildComponentCache& cache = RebuildCache();
    if (--cache.depth > 0)
        return;
    for (CachedRect& entry : cache.entries)
    {
        // Emptying one slot can cut the probe run of another rect, which does no harm here because
        // all entries go and nothing is looked up in between.
        cache.table[size_t(entry.slot)] = RebuildComponentCache::Slot{0, 0};
        // Cleared before it is stored, so that a spare list does not hold on to components between
        // rebuilds.
        entry.all->Clear();
        cache.spare.push_back(entry.all);
        if (entry.children != nullptr)
        {
            entry.children->Clear();
            cache.spareChildren.push_back(entry.children);
        }
    }
    cache.entries.clear();
    cache.kinds.clear();
    cache.last = -1;
}

void StripDisabledBehavioursFromList(TalvexList<Component*>* components)
{
    // Runs from the end so that a removal shifts only items already checked.
    for (int32_t i = components->Count() - 1; i >= 0; --i)
    {
        if (Disabled(components->Item(i)))
            components->RemoveAt(i);
    }
}

// Whether the rect carries an enabled component of the interface.
bool HasEnabled(RectTransform* rect, TalvexClass* interfaceType)
{
    // A null rect counts as having none. This is what stops the climb in MarkLayoutForRebuild at
    // the top of the tree, where the parent is null.
    if (rect == nullptr)
        return false;
    TalvexList<Component*>* components = ComponentListPool::Get();
    Layout_GetComponents(rect, interfaceType, components);
    StripDisabledBehavioursFromList(components);
    // The answer is taken before the release, after which the list belongs to the pool again.
    const bool valid = components->Count() > 0;
    ComponentListPool::Release(components);
    return valid;
}
bool ValidLayoutGroup(RectTransform* rect) { return HasEnabled(rect, TalvexClassOf<ILayoutGroup>()); }
bool ValidController(RectTransform* rect) { return HasEnabled(rect, TalvexClassOf<ILayoutController>()); }

enum LayoutAxis { kHorizontal, kVertical };

// Visits the children before calling the rect's own elements, so that a parent can work out its
// sizes from values its children have just calculated. A rect without an enabled layout element
// ends the descent: its whole subtree is left out of the pass, even if elements lie deeper down.
void PerformLayoutCalculation(RectTransform* rect, LayoutAxis axis)
{
    if (rect == nullptr)
        return;
    // Gives the same outcome as an empty list below, but without borrowing and filling one.
    // Without a cache entry the test is passed over and the list decides.
    if (const int32_t entry = CachedEntry(rect); entry >= 0 && !AnyEnabledOf(entry, kKindElement))
        return;
    TalvexList<Component*>* components = ComponentListPool::Get();
    Layout_GetComponents(rect, TalvexClassOf<ILayoutElement>(), components);
    StripDisabledBehavioursFromList(components);
    if (components->Count() > 0)
    {
        // A null list means there is no cache entry, and the children are then read from the
        // transform. A child there that is not a RectTransform casts to null and is turned away at
        // the top of the call.
        if (TalvexList<RectTransform*>* children = Layout_RectChildren(rect))
        {
            for (int32_t i = 0; i < children->Count(); ++i)
                PerformLayoutCalculation(children->Item(i), axis);
        }
        else
        {
            const int32_t childCount = rect->childCount();
            for (int32_t i = 0; i < childCount; ++i)
                PerformLayoutCalculation(TalvexAs<RectTransform>(rect->GetChild(i)), axis);
        }
        for (int32_t i = 0; i < components->Count(); ++i)
        {
            // The list was filled with implementers of ILayoutElement only, which is what the
            // unchecked cast relies on.
            ILayoutElement* element = reinterpret_cast<ILayoutElement*>(components->Item(i).Get());
            if (axis == kHorizontal)
                LayoutCalculateHorizontalCall::Call(element);
            else
                LayoutCalculateVerticalCall::Call(element);
        }
    }
    ComponentListPool::Release(components);
}

// Runs the rect's own controllers before it goes down, the reverse of the calculation pass, so
// that a child's controllers start from the size its parent has just given it. It relies on the
// calculation for the same axis being done. A rect without an enabled controller ends the descent.
void PerformLayoutControl(RectTransform* rect, LayoutAxis axis)
{
    if (rect == nullptr)
        return;
    if (const int32_t entry = CachedEntry(rect); entry >= 0 && !AnyEnabledOf(entry, kKindController))
        return;
    TalvexList<Component*>* components = ComponentListPool::Get();
    Layout_GetComponents(rect, TalvexClassOf<ILayoutController>(), components);
    StripDisabledBehavioursFromList(components);
    if (components->Count() > 0)
    {
        auto run = [axis](Component* component) {
            ILayoutController* controller = reinterpret_cast<ILayoutController*>(component);
            if (axis == kHorizontal)
                LayoutSetHorizontalCall::Call(controller);
            else
                LayoutSetVerticalCall::Call(controller);
        };
        // Self-controllers size their own rect first, so the rest see its final size.
        for (int32_t i = 0; i < components->Count(); ++i)
        {
            // The tests in the two loops are opposites, so each component runs once, and within
            // each group the list order is kept.
            if (UIImplements<ILayoutSelfController>(components->Item(i)))
                run(components->Item(i));
        }
        for (int32_t i = 0; i < components->Count(); ++i)
        {
            if (!UIImplements<ILayoutSelfController>(components->Item(i)))
                run(components->Item(i));
        }
        if (TalvexList<RectTransform*>* children = Layout_RectChildren(rect))
        {
            for (int32_t i = 0; i < children->Count(); ++i)
                PerformLayoutControl(children->Item(i), axis);
        }
        else
        {
            const int32_t childCount = rect->childCount();
            for (int32_t i = 0; i < childCount; ++i)
                PerformLayoutControl(TalvexAs<RectTransform>(rect->GetChild(i)), axis);
        }
    }
    ComponentListPool::Release(components);
}

// ---- LayoutRebuilder ------------------------------------------------------------------------

void LayoutRebuilder_cctor()
{
    // The null is the delegate's target, as the handler is a static method. From then on a rect
    // reported by this event is marked for layout through ReapplyDrivenProperties.
    RectTransform::add_reapplyDrivenProperties(static_cast<RectTransformReapplyDrivenProperties*>(TalvexDelegateNew(
        TalvexClassOf<RectTransformReapplyDrivenProperties>(), nullptr, TalvexMethodOf<&LayoutRebuilder::ReapplyDrivenProperties>::method)));
    TalvexStaticsOf<LayoutRebuilderStatics, LayoutRebuilder>()->s_Subscribed = true;
}

// Makes a getter and a setter for one size field: minWidth yields LayoutElement_get_minWidth and
// LayoutElement_set_minWidthOf. The setter asks for a new layout only when SetStruct returns true.
// The registration tables at the end bind these functions to the script properties.
#define KYREL_LAYOUT_ELEMENT_SIZE(name, field) \
    float LayoutElement_get_##name(LayoutElement* self) { return self->field; } \
    void LayoutElement_set_##name##Of(LayoutElement* self, float value) \
    { \
        if (SetPropertyUtility::SetStruct(self->field, value)) \
            self->SetDirty(); \
    }
KYREL_LAYOUT_ELEMENT_SIZE(minWidth, m_MinWidth)
KYREL_LAYOUT_ELEMENT_SIZE(minHeight, m_MinHeight)
KYREL_LAYOUT_ELEMENT_SIZE(preferredWidth, m_PreferredWidth)
KYREL_LAYOUT_ELEMENT_SIZE(preferredHeight, m_PreferredHeight)
KYREL_LAYOUT_ELEMENT_SIZE(flexibleWidth, m_FlexibleWidth)
KYREL_LAYOUT_ELEMENT_SIZE(flexibleHeight, m_FlexibleHeight)
#undef KYREL_LAYOUT_ELEMENT_SIZE
} // namespace

void LayoutRebuilder::ReapplyDrivenProperties(RectTransform* driven) { MarkLayoutForRebuild(driven); }

void LayoutRebuilder::ctor(RectTransform* controller)
{
    m_ToRebuild = controller;
    // Taken once and kept, so the hash stays the same for the rebuilder's whole life and
    // GetHashCode needs no call on the rect.
    m_CachedHashFromTransform = TalvexObject_GetHashCode(controller);
}

Transform* LayoutRebuilder::get_transform() { return m_ToRebuild; }
bool LayoutRebuilder::IsDestroyed() { return !Alive(m_ToRebuild); }
int32_t LayoutRebuilder::GetHashCode() { return m_CachedHashFromTransform; }
// Two rebuilders are equal when they aim at the same rect, even if they are separate objects.
// Their hashes then agree too, since both come from that rect.
bool LayoutRebuilder::Equals(TalvexObject* obj)
{
    LayoutRebuilder* other = TalvexAs<LayoutRebuilder>(obj);
    return other != nullptr && other->m_ToRebuild == m_ToRebuild;
}
TalvexString* LayoutRebuilder::ToString() { return UIStringFormat("LayoutRebuilder.Name", m_ToRebuild); }

// ---- LayoutElement ----------------------------------------------------------------------------
void LayoutElement::ctor()
{
    // A negative size means unset: the queries in LayoutUtility skip it, so a fresh element has no
    // say until a size of 0 or more is assigned.
    m_MinWidth = m_MinHeight = -1.0f;
    m_PreferredWidth = m_PreferredHeight = -1.0f;
    m_FlexibleWidth = m_FlexibleHeight = -1.0f;
}

void LayoutElement::SetDirty()
{
    // An inactive element asks for nothing. If the transform is not a RectTransform the cast gives
    // null, and MarkLayoutForRebuild returns early on that.
    if (IsActive())
        LayoutRebuilder::MarkLayoutForRebuild(TalvexAs<RectTransform>(transform()));
}

// Stands in for the layout input calculation, which has nothing to do here because the sizes are
// plain fields.
void LayoutElement::Nothing() {}
// Puts the sizes set here ahead of those from elements on the same rect with priority 0 or less,
// whichever is larger.
int32_t LayoutElement::layoutPriority() { return 1; }
bool LayoutElement::ignoreLayout() { return m_IgnoreLayout; }
void LayoutElement::set_ignoreLayout(bool value)
{
    if (SetPropertyUtility::SetStruct(m_IgnoreLayout, value))
        SetDirty();
}

// The highest priority with a value of 0 or more wins, and among equal priorities the largest
// value. With 100 at priority 0, and -1 and 40 at priority 1, the result is 40. The source, if
// asked for, is the winning element, or null when the default is returned. A null rect gives 0,
// not the default.
float LayoutUtility::GetLayoutProperty(RectTransform* rect, LayoutProperty property, float defaultValue, ILayoutElement** source)
{
    if (source != nullptr)
        *source = nullptr;
    if (rect == nullptr)
        return 0.0f;
    float best = defaultValue;
    int32_t bestPriority = INT32_MIN;
    // Inside a rebuild the cached components are read in place, skipping the other kinds.
    const int32_t cached = CachedEntry(rect);
    // The entry only points to this list, so the pointer holds even if the element calls below add
    // entries and move the array.
    TalvexList<Component*>* components = cached >= 0 ? EntryComponents(cached) : nullptr;
    if (cached < 0)
    {
        components = ComponentListPool::Get();
        rect->GetComponents(TypeOf<ILayoutElement>(), components);
    }
    for (int32_t i = 0; i < components->Count(); ++i)
    {
        Component* component = components->Item(i);
        // The cached list has all components of the rect, so the kind must be tested as well; the
        // engine's list was already limited to layout elements.
        if (cached >= 0 ? ((KindAt(cached, i) & kKindElement) == 0 || IsDisabled(cached, i)) : Disabled(component))
            continue;
        ILayoutElement* element = reinterpret_cast<ILayoutElement*>(component);
        const int32_t priority = LayoutLayoutPriorityCall::Call(element);
        if (priority < bestPriority)
            continue;
        const float value = ReadProperty(element, property);
        // Skipped before bestPriority is raised, so an element of high priority that leaves this
        // property unset does not hide lower ones that set it.
        if (value < 0.0f)
            continue;
        if (priority > bestPriority)
        {
            best = value;
            bestPriority = priority;
            if (source != nullptr)
                *source = element;
        }
        else if (value > best)
        {
            best = value;
            if (source != nullptr)
                *source = element;
        }
    }
    // Only the borrowed list goes back to the pool. A cached one belongs to the cache, which later
    // passes still read.
    if (cached < 0)
        ComponentListPool::Release(components);
    return best;
}

// Finds all three sizes in one walk over the components, with the same rules as GetLayoutProperty
// for each. Axis 0 means width and any other value height. The outputs are zeroed first, so the
// early returns leave them defined.
void LayoutUtility::GetSizes(RectTransform* rect, int32_t axis, float& min, float& preferred, float& flexible)
{
    min = preferred = flexible = 0.0f;
    if (rect == nullptr)
        return;
    const LayoutProperty properties[3] = {axis == 0 ? LayoutProperty_MinWidth : LayoutProperty_MinHeight,
                                          axis == 0 ? LayoutProperty_PreferredWidth : LayoutProperty_PreferredHeight,
                                          axis == 0 ? LayoutProperty_FlexibleWidth : LayoutProperty_FlexibleHeight};
    float best[3] = {0.0f, 0.0f, 0.0f};
    // Each property keeps its own priority, so the winners can differ: given min 20 and preferred
    // -1 at priority 1, and min 50 and preferred 80 at priority 0, the result is min 20 and
    // preferred 80.
    int32_t bestPriority[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
    const int32_t cached = CachedEntry(rect);
    // A rect without layout elements (the common child) has the defaults.
    if (cached >= 0 && (RebuildCache().entries[size_t(cached)].anyKinds & kKindElement) == 0)
        return;
    TalvexList<Component*>* components = cached >= 0 ? EntryComponents(cached) : nullptr;
    if (cached < 0)
    {
        components = ComponentListPool::Get();
        rect->GetComponents(TypeOf<ILayoutElement>(), components);
    }
    for (int32_t i = 0; i < components->Count(); ++i)
    {
        Component* component = components->Item(i);
        if (cached >= 0 ? ((KindAt(cached, i) & kKindElement) == 0 || IsDisabled(cached, i)) : Disabled(component))
            continue;
        ILayoutElement* element = reinterpret_cast<ILayoutElement*>(component);
        const int32_t priority = LayoutLayoutPriorityCall::Call(element);
        for (int32_t p = 0; p < 3; ++p)
        {
            if (priority < bestPriority[p])
                continue;
            const float value = ReadProperty(element, properties[p]);
            if (value < 0.0f)
                continue;
            if (priority > bestPriority[p])
            {
                best[p] = value;
                bestPriority[p] = priority;
            }
            else if (value > best[p])
                best[p] = value;
        }
    }
    if (cached < 0)
        ComponentListPool::Release(components);
    min = best[0];
    // The preferred size is never below the minimum: min 50 with preferred 30 gives 50.
    preferred = std::max(best[0], best[1]);
    flexible = best[2];
}

float LayoutUtility::GetMinWidth(RectTransform* rect) { return GetLayoutProperty(rect, LayoutProperty_MinWidth, 0.0f, nullptr); }
// Makes two full queries, so the minimum and the preferred width may come from different elements.
// GetSizes gives the same result in one walk.
float LayoutUtility::GetPreferredWidth(RectTransform* rect)
{
    return std::max(GetLayoutProperty(rect, LayoutProperty_MinWidth, 0.0f, nullptr),
                    GetLayoutProperty(rect, LayoutProperty_PreferredWidth, 0.0f, nullptr));
}
float LayoutUtility::GetFlexibleWidth(RectTransform* rect) { return GetLayoutProperty(rect, LayoutProperty_FlexibleWidth, 0.0f, nullptr); }
float LayoutUtility::GetMinHeight(RectTransform* rect) { return GetLayoutProperty(rect, LayoutProperty_MinHeight, 0.0f, nullptr); }
float LayoutUtility::GetPreferredHeight(RectTransform* rect)
{
    return std::max(GetLayoutProperty(rect, LayoutProperty_MinHeight, 0.0f, nullptr),
                    GetLayoutProperty(rect, LayoutProperty_PreferredHeight, 0.0f, nullptr));
}
float LayoutUtility::GetFlexibleHeight(RectTransform* rect) { return GetLayoutProperty(rect, LayoutProperty_FlexibleHeight, 0.0f, nullptr); }
float LayoutUtility::GetMinSize(RectTransform* rect, int32_t axis) { return axis == 0 ? GetMinWidth(rect) : GetMinHeight(rect); }
float LayoutUtility::GetPreferredSize(RectTransform* rect, int32_t axis)
{
    return axis == 0 ? GetPreferredWidth(rect) : GetPreferredHeight(rect);
}
float LayoutUtility::GetFlexibleSize(RectTransform* rect, int32_t axis)
{
    return axis == 0 ? GetFlexibleWidth(rect) : GetFlexibleHeight(rect);
}

// These go through the generated setters, so callers in C++ get the same change check and layout
// request as scripts do.
void LayoutElement::set_preferredWidth(float value) { LayoutElement_set_preferredWidthOf(this, value); }
void LayoutElement::set_minWidth(float value) { LayoutElement_set_minWidthOf(this, value); }
void LayoutElement::set_flexibleWidth(float value) { LayoutElement_set_flexibleWidthOf(this, value); }

// The result is dropped on purpose: what counts is the access to the class statics, since the
// subscription is made in the class's static constructor.
void LayoutRebuilder::EnsureSubscribed() { (void)TalvexStaticsOf<LayoutRebuilderStatics, LayoutRebuilder>(); }

// Finds the rect from which layout has to start. For a rect in group B, itself in group A under a
// plain parent, that is A. A parent without an enabled group ends the climb even if another group
// lies above it.
void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect)
{
    EnsureSubscribed();
    if (rect == nullptr)
        return;
    RectTransform* layoutRoot = rect;
    while (true)
    {
        RectTransform* parent = TalvexAs<RectTransform>(layoutRoot->parent());
        if (!ValidLayoutGroup(parent))
            break;
        layoutRoot = parent;
    }
    // If the climb moved, the root is known to have an enabled group. If it did not, the rect
    // needs an enabled controller of its own, or there is nothing to rebuild.
    if (layoutRoot == rect && !ValidController(rect))
        return;
    LayoutRebuilder* rebuilder = TalvexNew<LayoutRebuilder>(TalvexClassOf<LayoutRebuilder>());
    // Must come before the registration, because Equals and GetHashCode read the fields set here.
    rebuilder->ctor(layoutRoot);
    CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(reinterpret_cast<ICanvasElement*>(rebuilder));
}

// The order of the passes matters: widths are final before any vertical input is calculated, so a
// height that depends on the width, as with wrapped text, comes out right. Other update phases are
// ignored.
void LayoutRebuilder::Rebuild(CanvasUpdate executing)
{
    if (executing != CanvasUpdate_Layout)
        return;
    // Raised outside the try block; from here on both ways out call EndRebuildCache exactly once.
    RebuildCache().depth += 1;
    try
    {
        PerformLayoutCalculation(m_ToRebuild, kHorizontal);
        PerformLayoutControl(m_ToRebuild, kHorizontal);
        PerformLayoutCalculation(m_ToRebuild, kVertical);
        PerformLayoutControl(m_ToRebuild, kVertical);
    }
    catch (...)
    {
        // Without this a thrown exception would leave the depth above zero, and later queries
        // would be answered from components gathered during the failed rebuild.
        EndRebuildCache();
        throw;
    }
    EndRebuildCache();
}

// Fills the results from the cache during a rebuild and from the engine otherwise. Disabled
// components are included in the cached answer, so callers strip them where it matters.
void Layout_GetComponents(Component* component, TalvexClass* interfaceClass, TalvexList<Component*>* results)
{
    const uint8_t kind = KindOfInterface(interfaceClass);
    // A component that is not a RectTransform casts to null, for which CachedEntry returns -1, and
    // so it takes the engine path.
    const int32_t entry = kind != 0 && RebuildCache().depth > 0 ? CachedEntry(TalvexAs<RectTransform>(component)) : -1;
    if (entry < 0)
    {
        component->GetComponents(TalvexClassGetTypeObject(interfaceClass), results);
        return;
    }
    // The list is refilled from scratch; anything the caller had in it is lost.
    results->Clear();
    TalvexList<Component*>* all = EntryComponents(entry);
    for (int32_t i = 0; i < all->Count(); ++i)
    {
        if ((KindAt(entry, i) & kind) != 0)
            results->Add(all->Item(i));
    }
}

// Returns a list that the cache owns: callers only read it and must not release it, and it is
// emptied when the outermost rebuild ends. It is filled on the first request, so children added or
// moved later in the same rebuild do not show. Null means there is no entry and the caller must
// walk the transform itself.
TalvexList<RectTransform*>* Layout_RectChildren(RectTransform* rect)
{
    const int32_t entry = CachedEntry(rect);
    if (entry < 0)
        return nullptr;
    RebuildComponentCache& cache = RebuildCache();
    if (cache.entries[size_t(entry)].children == nullptr)
    {
        TalvexList<RectTransform*>* children;
        if (cache.spareChildren.empty())
            children = TalvexList_New<RectTransform*>();
        else
        {
            children = cache.spareChildren.back();
            cache.spareChildren.pop_back();
        }
        const int32_t childCount = rect->childCount();
        for (int32_t i = 0; i < childCount; ++i)
        {
            // Other children are dropped, so positions can differ from sibling indexes: with a
            // rect, a plain transform and a rect, the third child is at index 1.
            if (RectTransform* child = TalvexAs<RectTransform>(rect->GetChild(i)))
                children->Add(child);
        }
        cache.entries[size_t(entry)].children = children;
    }
    return cache.entries[size_t(entry)].children;
}
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

// Abstract and sealed together is how .NET metadata describes a static class. GetLayoutProperty
// and GetSizes are not in this list.
TALVEX_CLASS(LayoutUtility, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "LayoutUtility", kTalvexTypeAttrPublic | kTalvexTypeAttrAbstract | kTalvexTypeAttrSealed)
{
    TALVEX_STATIC_METHODS(kTalvexMethodPublic, GetMinSize, GetPreferredSize, GetFlexibleSize, GetMinWidth, GetPreferredWidth,
        GetFlexibleWidth, GetMinHeight, GetPreferredHeight, GetFlexibleHeight);
}

#include "Layout.talvex.h"

TALVEX_MORE_OF(LayoutElement)
{
    TALVEX_VIRTUAL_METHOD("OnDisable", LayoutElement::SetDirty, kTalvexMethodFamily);
    // Both parent hooks are needed: the first marks the layout while the element is still under
    // its old parent, the second once it is under the new one, so both groups are arranged again.
    TALVEX_VIRTUAL_METHOD("OnBeforeTransformParentChanged", LayoutElement::SetDirty, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnTransformParentChanged", LayoutElement::SetDirty, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDidApplyAnimationProperties", LayoutElement::SetDirty, kTalvexMethodFamily);
}

// The getter names must match the strings in the call aliases at the top, through which the layout
// code reads these sizes.
TALVEX_MORE_AT_OF(LayoutElement, 2)
{
    TALVEX_VIRTUAL_METHOD("CalculateLayoutInputVertical", LayoutElement::Nothing, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_minWidth", LayoutElement_get_minWidth, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("set_minWidth", LayoutElement_set_minWidthOf, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_minHeight", LayoutElement_get_minHeight, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("set_minHeight", LayoutElement_set_minHeightOf, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_preferredWidth", LayoutElement_get_preferredWidth, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("set_preferredWidth", LayoutElement_set_preferredWidthOf, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_preferredHeight", LayoutElement_get_preferredHeight, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("set_preferredHeight", LayoutElement_set_preferredHeightOf, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_flexibleWidth", LayoutElement_get_flexibleWidth, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("set_flexibleWidth", LayoutElement_set_flexibleWidthOf, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_flexibleHeight", LayoutElement_get_flexibleHeight, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("set_flexibleHeight", LayoutElement_set_flexibleHeightOf, kTalvexMethodPublic);
}

TALVEX_MORE_AT_OF(LayoutElement, 3)
{
    TALVEX_METHOD("SetDirty", LayoutElement::SetDirty, kTalvexMethodFamily);
}

TALVEX_CLASS(LayoutRebuilder, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "LayoutRebuilder", kTalvexTypeAttrPublic | kTalvexTypeAttrSealed)
{
    // MarkLayoutForRebuild hands the rebuilder to the registry as an ICanvasElement through an
    // unchecked cast, which depends on this line.
    TALVEX_IMPLEMENTS(ICanvasElement);
    TALVEX_STATIC_FIELDS(LayoutRebuilderStatics);
    TALVEX_STATIC_FIELD(LayoutRebuilderStatics, s_Subscribed, kTalvexFieldPrivate);
    // Marked init-only because equality and the hash rest on these two fields, which must not
    // change once the constructor has run.
    TALVEX_FIELDS(kTalvexFieldPrivate | kTalvexFieldInitOnly, m_ToRebuild, m_CachedHashFromTransform);
    TALVEX_CONSTRUCTOR(LayoutRebuilder::ctor);
    TALVEX_STATIC_CONSTRUCTOR(LayoutRebuilder_cctor);
    TALVEX_VIRTUAL_METHODS(kTalvexMethodPublic, get_transform, IsDestroyed, Rebuild, GetHashCode, Equals, ToString);
    TALVEX_STATIC_METHOD("MarkLayoutForRebuild", LayoutRebuilder::MarkLayoutForRebuild, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ReapplyDrivenProperties", LayoutRebuilder::ReapplyDrivenProperties, kTalvexMethodPrivate);
}
