#include <climits>
#include "scripting/ui/Graphics.h"

namespace KyrelEngine::UI
{
namespace
{
using LayoutCalculateHorizontalCall = TalvexVirtualCall<ILayoutElement, "CalculateLayoutInputHorizontal", void(ILayoutElement*)>;
using LayoutCalculateVerticalCall = TalvexVirtualCall<ILayoutElement, "CalculateLayoutInputVertical", void(ILayoutElement*)>;
using LayoutMinWidthCall = TalvexVirtualCall<ILayoutElement, "get_minWidth", float(ILayoutElement*)>;
using LayoutPreferredWidthCall = TalvexVirtualCall<ILayoutElement, "get_preferredWidth", float(ILayoutElement*)>;
using LayoutFlexibleWidthCall = TalvexVirtualCall<ILayoutElement, "get_flexibleWidth", float(ILayoutElement*)>;
using LayoutMinHeightCall = TalvexVirtualCall<ILayoutElement, "get_minHeight", float(ILayoutElement*)>;
using LayoutPreferredHeightCall = TalvexVirtualCall<ILayoutElement, "get_preferredHeight", float(ILayoutElement*)>;
using LayoutFlexibleHeightCall = TalvexVirtualCall<ILayoutElement, "get_flexibleHeight", float(ILayoutElement*)>;
using LayoutLayoutPriorityCall = TalvexVirtualCall<ILayoutElement, "get_layoutPriority", int32_t(ILayoutElement*)>;
using LayoutSetHorizontalCall = TalvexVirtualCall<ILayoutController, "SetLayoutHorizontal", void(ILayoutController*)>;
using LayoutSetVerticalCall = TalvexVirtualCall<ILayoutController, "SetLayoutVertical", void(ILayoutController*)>;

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
    Behaviour* behaviour = TalvexAs<Behaviour>(component);
    return behaviour != nullptr && (!Behaviour_get_enabled(behaviour) || !Behaviour_get_isActiveAndEnabled(behaviour));
}

void StripDisabledBehavioursFromList(TalvexList<Component*>* components)
{
    for (int32_t i = TalvexList_get_Count(components) - 1; i >= 0; --i)
    {
        if (Disabled(TalvexList_get_Item(components, i)))
            TalvexList_RemoveAt(components, i);
    }
}

// Whether the rect carries an enabled component of the interface.
bool HasEnabled(RectTransform* rect, TalvexObject* interfaceType)
{
    if (rect == nullptr)
        return false;
    TalvexList<Component*>* components = ComponentListPool_Get();
    Component_GetComponents(rect, interfaceType, components);
    StripDisabledBehavioursFromList(components);
    const bool valid = TalvexList_get_Count(components) > 0;
    ComponentListPool_Release(components);
    return valid;
}
bool ValidLayoutGroup(RectTransform* rect) { return HasEnabled(rect, TypeOf<ILayoutGroup>()); }
bool ValidController(RectTransform* rect) { return HasEnabled(rect, TypeOf<ILayoutController>()); }

enum LayoutAxis { kHorizontal, kVertical };

void PerformLayoutCalculation(RectTransform* rect, LayoutAxis axis)
{
    if (rect == nullptr)
        return;
    TalvexList<Component*>* components = ComponentListPool_Get();
    Component_GetComponents(rect, TypeOf<ILayoutElement>(), components);
    StripDisabledBehavioursFromList(components);
    if (TalvexList_get_Count(components) > 0)
    {
        for (int32_t i = 0; i < Transform_get_childCount(rect); ++i)
            PerformLayoutCalculation(TalvexAs<RectTransform>(Transform_GetChild(rect, i)), axis);
        for (int32_t i = 0; i < TalvexList_get_Count(components); ++i)
        {
            ILayoutElement* element = reinterpret_cast<ILayoutElement*>(TalvexList_get_Item(components, i));
            if (axis == kHorizontal)
                LayoutCalculateHorizontalCall::Call(element);
            else
                LayoutCalculateVerticalCall::Call(element);
        }
    }
    ComponentListPool_Release(components);
}

void PerformLayoutControl(RectTransform* rect, LayoutAxis axis)
{
    if (rect == nullptr)
        return;
    TalvexList<Component*>* components = ComponentListPool_Get();
    Component_GetComponents(rect, TypeOf<ILayoutController>(), components);
    StripDisabledBehavioursFromList(components);
    if (TalvexList_get_Count(components) > 0)
    {
        auto run = [axis](Component* component) {
            ILayoutController* controller = reinterpret_cast<ILayoutController*>(component);
            if (axis == kHorizontal)
                LayoutSetHorizontalCall::Call(controller);
            else
                LayoutSetVerticalCall::Call(controller);
        };
        // Self-controllers size their own rect first, so the rest see its final size.
        for (int32_t i = 0; i < TalvexList_get_Count(components); ++i)
        {
            if (UIImplements<ILayoutSelfController>(TalvexList_get_Item(components, i)))
                run(TalvexList_get_Item(components, i));
        }
        for (int32_t i = 0; i < TalvexList_get_Count(components); ++i)
        {
            if (!UIImplements<ILayoutSelfController>(TalvexList_get_Item(components, i)))
                run(TalvexList_get_Item(components, i));
        }
        for (int32_t i = 0; i < Transform_get_childCount(rect); ++i)
            PerformLayoutControl(TalvexAs<RectTransform>(Transform_GetChild(rect, i)), axis);
    }
    ComponentListPool_Release(components);
}

// ---- LayoutRebuilder ------------------------------------------------------------------------
void LayoutRebuilder_ReapplyDrivenProperties(RectTransform* driven) { LayoutRebuilder_MarkLayoutForRebuild(driven); }

void LayoutRebuilder_cctor()
{
    RectTransform_add_reapplyDrivenProperties(static_cast<RectTransformReapplyDrivenProperties*>(TalvexDelegateNew(
        TalvexClassOf<RectTransformReapplyDrivenProperties>(), nullptr, TalvexMethodOf<&LayoutRebuilder_ReapplyDrivenProperties>::method)));
    TalvexStaticsOf<LayoutRebuilderStatics, LayoutRebuilder>()->s_Subscribed = true;
}

void LayoutRebuilder_ctor(LayoutRebuilder* self, RectTransform* controller)
{
    self->m_ToRebuild = controller;
    self->m_CachedHashFromTransform = TalvexObject_GetHashCode(controller);
}

Transform* LayoutRebuilder_get_transform(LayoutRebuilder* self) { return self->m_ToRebuild; }
bool LayoutRebuilder_IsDestroyed(LayoutRebuilder* self) { return Object_op_Equality(self->m_ToRebuild, nullptr); }
int32_t LayoutRebuilder_GetHashCode(LayoutRebuilder* self) { return self->m_CachedHashFromTransform; }
bool LayoutRebuilder_Equals(LayoutRebuilder* self, TalvexObject* obj)
{
    LayoutRebuilder* other = TalvexAs<LayoutRebuilder>(obj);
    return other != nullptr && other->m_ToRebuild == self->m_ToRebuild;
}
TalvexString* LayoutRebuilder_ToString(LayoutRebuilder* self) { return UIStringFormat("LayoutRebuilder.Name", self->m_ToRebuild); }

// ---- LayoutElement ----------------------------------------------------------------------------
void LayoutElement_ctor(LayoutElement* self)
{
    self->m_MinWidth = self->m_MinHeight = -1.0f;
    self->m_PreferredWidth = self->m_PreferredHeight = -1.0f;
    self->m_FlexibleWidth = self->m_FlexibleHeight = -1.0f;
}

void LayoutElement_SetDirty(LayoutElement* self)
{
    if (EventSystems::UIBehaviour_IsActive(self))
        LayoutRebuilder_MarkLayoutForRebuild(TalvexAs<RectTransform>(Component_get_transform(self)));
}

void LayoutElement_Nothing(LayoutElement*) {}
int32_t LayoutElement_get_layoutPriority(LayoutElement*) { return 1; }
bool LayoutElement_get_ignoreLayout(LayoutElement* self) { return self->m_IgnoreLayout; }
void LayoutElement_set_ignoreLayout(LayoutElement* self, bool value)
{
    if (SetPropertyUtility_SetStruct(self->m_IgnoreLayout, value))
        LayoutElement_SetDirty(self);
}

#define KYREL_LAYOUT_ELEMENT_SIZE(name, field) \
    float LayoutElement_get_##name(LayoutElement* self) { return self->field; } \
    void LayoutElement_set_##name##Of(LayoutElement* self, float value) \
    { \
        if (SetPropertyUtility_SetStruct(self->field, value)) \
            LayoutElement_SetDirty(self); \
    }
KYREL_LAYOUT_ELEMENT_SIZE(minWidth, m_MinWidth)
KYREL_LAYOUT_ELEMENT_SIZE(minHeight, m_MinHeight)
KYREL_LAYOUT_ELEMENT_SIZE(preferredWidth, m_PreferredWidth)
KYREL_LAYOUT_ELEMENT_SIZE(preferredHeight, m_PreferredHeight)
KYREL_LAYOUT_ELEMENT_SIZE(flexibleWidth, m_FlexibleWidth)
KYREL_LAYOUT_ELEMENT_SIZE(flexibleHeight, m_FlexibleHeight)
#undef KYREL_LAYOUT_ELEMENT_SIZE
} // namespace

float LayoutUtility_GetLayoutProperty(RectTransform* rect, LayoutProperty property, float defaultValue, ILayoutElement** source)
{
    if (source != nullptr)
        *source = nullptr;
    if (rect == nullptr)
        return 0.0f;
    float best = defaultValue;
    int32_t bestPriority = INT32_MIN;
    TalvexList<Component*>* components = ComponentListPool_Get();
    Component_GetComponents(rect, TypeOf<ILayoutElement>(), components);
    for (int32_t i = 0; i < TalvexList_get_Count(components); ++i)
    {
        Component* component = TalvexList_get_Item(components, i);
        if (Disabled(component))
            continue;
        ILayoutElement* element = reinterpret_cast<ILayoutElement*>(component);
        const int32_t priority = LayoutLayoutPriorityCall::Call(element);
        if (priority < bestPriority)
            continue;
        const float value = ReadProperty(element, property);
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
    ComponentListPool_Release(components);
    return best;
}

float LayoutUtility_GetMinWidth(RectTransform* rect) { return LayoutUtility_GetLayoutProperty(rect, LayoutProperty_MinWidth, 0.0f, nullptr); }
float LayoutUtility_GetPreferredWidth(RectTransform* rect)
{
    return std::max(LayoutUtility_GetLayoutProperty(rect, LayoutProperty_MinWidth, 0.0f, nullptr),
                    LayoutUtility_GetLayoutProperty(rect, LayoutProperty_PreferredWidth, 0.0f, nullptr));
}
float LayoutUtility_GetFlexibleWidth(RectTransform* rect) { return LayoutUtility_GetLayoutProperty(rect, LayoutProperty_FlexibleWidth, 0.0f, nullptr); }
float LayoutUtility_GetMinHeight(RectTransform* rect) { return LayoutUtility_GetLayoutProperty(rect, LayoutProperty_MinHeight, 0.0f, nullptr); }
float LayoutUtility_GetPreferredHeight(RectTransform* rect)
{
    return std::max(LayoutUtility_GetLayoutProperty(rect, LayoutProperty_MinHeight, 0.0f, nullptr),
                    LayoutUtility_GetLayoutProperty(rect, LayoutProperty_PreferredHeight, 0.0f, nullptr));
}
float LayoutUtility_GetFlexibleHeight(RectTransform* rect) { return LayoutUtility_GetLayoutProperty(rect, LayoutProperty_FlexibleHeight, 0.0f, nullptr); }
float LayoutUtility_GetMinSize(RectTransform* rect, int32_t axis) { return axis == 0 ? LayoutUtility_GetMinWidth(rect) : LayoutUtility_GetMinHeight(rect); }
float LayoutUtility_GetPreferredSize(RectTransform* rect, int32_t axis)
{
    return axis == 0 ? LayoutUtility_GetPreferredWidth(rect) : LayoutUtility_GetPreferredHeight(rect);
}
float LayoutUtility_GetFlexibleSize(RectTransform* rect, int32_t axis)
{
    return axis == 0 ? LayoutUtility_GetFlexibleWidth(rect) : LayoutUtility_GetFlexibleHeight(rect);
}

void LayoutElement_set_preferredWidth(LayoutElement* self, float value) { LayoutElement_set_preferredWidthOf(self, value); }
void LayoutElement_set_minWidth(LayoutElement* self, float value) { LayoutElement_set_minWidthOf(self, value); }
void LayoutElement_set_flexibleWidth(LayoutElement* self, float value) { LayoutElement_set_flexibleWidthOf(self, value); }

void LayoutRebuilder_EnsureSubscribed() { (void)TalvexStaticsOf<LayoutRebuilderStatics, LayoutRebuilder>(); }

void LayoutRebuilder_MarkLayoutForRebuild(RectTransform* rect)
{
    LayoutRebuilder_EnsureSubscribed();
    if (rect == nullptr)
        return;
    RectTransform* layoutRoot = rect;
    while (true)
    {
        RectTransform* parent = TalvexAs<RectTransform>(Transform_get_parent(layoutRoot));
        if (!ValidLayoutGroup(parent))
            break;
        layoutRoot = parent;
    }
    if (layoutRoot == rect && !ValidController(rect))
        return;
    LayoutRebuilder* rebuilder = TalvexNew<LayoutRebuilder>(TalvexClassOf<LayoutRebuilder>());
    LayoutRebuilder_ctor(rebuilder, layoutRoot);
    CanvasUpdateRegistry_RegisterCanvasElementForLayoutRebuild(reinterpret_cast<ICanvasElement*>(rebuilder));
}

void LayoutRebuilder_Rebuild(LayoutRebuilder* self, CanvasUpdate executing)
{
    if (executing != CanvasUpdate_Layout)
        return;
    PerformLayoutCalculation(self->m_ToRebuild, kHorizontal);
    PerformLayoutControl(self->m_ToRebuild, kHorizontal);
    PerformLayoutCalculation(self->m_ToRebuild, kVertical);
    PerformLayoutControl(self->m_ToRebuild, kVertical);
}
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

TALVEX_CLASS(LayoutUtility, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "LayoutUtility", kTalvexTypeAttrPublic | kTalvexTypeAttrAbstract | kTalvexTypeAttrSealed)
{
    TALVEX_STATIC_METHOD("GetMinSize", LayoutUtility_GetMinSize, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetPreferredSize", LayoutUtility_GetPreferredSize, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetFlexibleSize", LayoutUtility_GetFlexibleSize, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetMinWidth", LayoutUtility_GetMinWidth, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetPreferredWidth", LayoutUtility_GetPreferredWidth, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetFlexibleWidth", LayoutUtility_GetFlexibleWidth, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetMinHeight", LayoutUtility_GetMinHeight, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetPreferredHeight", LayoutUtility_GetPreferredHeight, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetFlexibleHeight", LayoutUtility_GetFlexibleHeight, kTalvexMethodPublic);
}

TALVEX_CLASS(LayoutElement, UIBehaviour, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "LayoutElement", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "Layout/Layout Element");
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::RectTransform>());
    TALVEX_IMPLEMENTS(ILayoutElement);
    TALVEX_IMPLEMENTS(ILayoutIgnorer);
    TALVEX_FIELD(m_IgnoreLayout, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_MinWidth, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_MinHeight, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_PreferredWidth, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_PreferredHeight, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_FlexibleWidth, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_FlexibleHeight, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_CONSTRUCTOR(LayoutElement_ctor);
    TALVEX_VIRTUAL_METHOD("OnEnable", LayoutElement_SetDirty, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDisable", LayoutElement_SetDirty, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnBeforeTransformParentChanged", LayoutElement_SetDirty, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnTransformParentChanged", LayoutElement_SetDirty, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDidApplyAnimationProperties", LayoutElement_SetDirty, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("get_ignoreLayout", LayoutElement_get_ignoreLayout, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("set_ignoreLayout", LayoutElement_set_ignoreLayout, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CalculateLayoutInputHorizontal", LayoutElement_Nothing, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CalculateLayoutInputVertical", LayoutElement_Nothing, kTalvexMethodPublic);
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
    TALVEX_VIRTUAL_METHOD("get_layoutPriority", LayoutElement_get_layoutPriority, kTalvexMethodPublic);
    TALVEX_METHOD("SetDirty", LayoutElement_SetDirty, kTalvexMethodFamily);
}

TALVEX_CLASS(LayoutRebuilder, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "LayoutRebuilder", kTalvexTypeAttrPublic | kTalvexTypeAttrSealed)
{
    TALVEX_IMPLEMENTS(ICanvasElement);
    TALVEX_STATIC_FIELDS(LayoutRebuilderStatics);
    TALVEX_STATIC_FIELD(LayoutRebuilderStatics, s_Subscribed, kTalvexFieldPrivate);
    TALVEX_FIELD(m_ToRebuild, kTalvexFieldPrivate | kTalvexFieldInitOnly);
    TALVEX_FIELD(m_CachedHashFromTransform, kTalvexFieldPrivate | kTalvexFieldInitOnly);
    TALVEX_CONSTRUCTOR(LayoutRebuilder_ctor);
    TALVEX_STATIC_CONSTRUCTOR(LayoutRebuilder_cctor);
    TALVEX_VIRTUAL_METHOD("get_transform", LayoutRebuilder_get_transform, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("IsDestroyed", LayoutRebuilder_IsDestroyed, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Rebuild", LayoutRebuilder_Rebuild, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetHashCode", LayoutRebuilder_GetHashCode, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Equals", LayoutRebuilder_Equals, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ToString", LayoutRebuilder_ToString, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("MarkLayoutForRebuild", LayoutRebuilder_MarkLayoutForRebuild, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ReapplyDrivenProperties", LayoutRebuilder_ReapplyDrivenProperties, kTalvexMethodPrivate);
}
