// Button, Toggle and ToggleGroup. The file sorts after Selectable.cpp on purpose: a class is laid
// out from its base and interfaces registered before it.
#include "scripting/ui/Controls.h"
#include "scripting/ui/UIStrings.h"

namespace KyrelEngine::UI
{
namespace
{
using namespace EventSystems;

// ---- Button -----------------------------------------------------------------------------------
void Button_ctor(Button* self)
{
    self->m_OnClick = static_cast<ButtonClickedEvent*>(Events::KyrelEventN_New(TalvexClassOf<ButtonClickedEvent>()));
    Selectable_ctor(self);
}
ButtonClickedEvent* Button_get_onClick(Button* self) { return self->m_OnClick; }
void Button_set_onClick(Button* self, ButtonClickedEvent* value) { self->m_OnClick = value; }

void Button_Press(Button* self)
{
    if (!UIBehaviour_IsActive(self) || !Selectable_IsInteractable(self))
        return;
    Events::KyrelEvent_Invoke(self->m_OnClick);
}

// Holds the pressed look for the colours' fade, on unscaled time, then shows the tracked state.
TalvexCoroutine Button_OnFinishSubmit(Button* self)
{
    const float fadeTime = self->m_Colors.m_FadeDuration;
    float elapsedTime = 0.0f;
    while (elapsedTime < fadeTime)
    {
        elapsedTime += TalvexICall::KyrelEngine_Time::get_unscaledDeltaTime();
        co_yield nullptr;
    }
    Selectable_DoStateTransition(self, self->m_CurrentSelectionState, false);
}

// ---- Toggle -----------------------------------------------------------------------------------
void Toggle_ctor(Toggle* self)
{
    self->toggleTransition = ToggleTransition_Fade;
    self->onValueChanged = static_cast<ToggleEvent*>(Events::KyrelEventN_New(TalvexClassOf<ToggleEvent>()));
    Selectable_ctor(self);
}
ToggleGroup* Toggle_get_group(Toggle* self) { return self->m_Group; }
Transform* Toggle_get_transform(Toggle* self) { return Component_get_transform(self); }
bool Toggle_IsDestroyed(Toggle* self) { return UIBehaviour_IsDestroyed(self); }
void Toggle_Rebuild(Toggle*, CanvasUpdate) {}

void ToggleGroup_RegisterToggle(ToggleGroup* self, Toggle* toggle);
void ToggleGroup_UnregisterToggle(ToggleGroup* self, Toggle* toggle);

void Toggle_PlayEffect(Toggle* self, bool instant)
{
    if (Object_op_Equality(self->graphic, nullptr))
        return;
    Graphic_CrossFadeAlpha(self->graphic, self->m_IsOn ? 1.0f : 0.0f, instant ? 0.0f : 0.1f, true);
}

void Toggle_SetToggleGroup(Toggle* self, ToggleGroup* newGroup, bool setMemberValue)
{
    ToggleGroup* oldGroup = self->m_Group;
    if (Object_op_Inequality(self->m_Group, nullptr))
        ToggleGroup_UnregisterToggle(self->m_Group, self);
    if (setMemberValue)
        self->m_Group = newGroup;
    if (Object_op_Inequality(self->m_Group, nullptr) && UIBehaviour_IsActive(self))
        ToggleGroup_RegisterToggle(self->m_Group, self);
    if (Object_op_Inequality(newGroup, nullptr) && Object_op_Inequality(newGroup, oldGroup) && self->m_IsOn && UIBehaviour_IsActive(self))
        ToggleGroup_NotifyToggleOn(self->m_Group, self);
}

void Toggle_Set(Toggle* self, bool value, bool sendCallback)
{
    if (self->m_IsOn == value)
        return;
    self->m_IsOn = value;
    if (Object_op_Inequality(self->m_Group, nullptr) && UIBehaviour_IsActive(self))
    {
        if (self->m_IsOn || (!ToggleGroup_AnyTogglesOn(self->m_Group) && !self->m_Group->m_AllowSwitchOff))
        {
            self->m_IsOn = true;
            ToggleGroup_NotifyToggleOn(self->m_Group, self);
        }
    }
    Toggle_PlayEffect(self, self->toggleTransition == ToggleTransition_None);
    if (sendCallback)
        Events::KyrelEvent1_Invoke<bool>(self->onValueChanged, self->m_IsOn);
}

void Toggle_InternalToggle(Toggle* self)
{
    if (!UIBehaviour_IsActive(self) || !Selectable_IsInteractable(self))
        return;
    Toggle_set_isOn(self, !self->m_IsOn);
}

void Toggle_OnEnable(Toggle* self)
{
    Selectable_OnEnable(self);
    Toggle_SetToggleGroup(self, self->m_Group, false);
    Toggle_PlayEffect(self, true);
}
void Toggle_Start(Toggle* self) { Toggle_PlayEffect(self, true); }
void Toggle_OnDisable(Toggle* self)
{
    Toggle_SetToggleGroup(self, nullptr, false);
    Selectable_OnDisable(self);
}

// ---- ToggleGroup ------------------------------------------------------------------------------
void ToggleGroup_ctor(ToggleGroup* self) { self->m_Toggles = TalvexList_New<Toggle*>(); }
bool ToggleGroup_get_allowSwitchOff(ToggleGroup* self) { return self->m_AllowSwitchOff; }
void ToggleGroup_set_allowSwitchOff(ToggleGroup* self, bool value) { self->m_AllowSwitchOff = value; }

void ToggleGroup_RegisterToggle(ToggleGroup* self, Toggle* toggle)
{
    if (!TalvexList_Contains(TalvexSelf(self)->m_Toggles, toggle))
        TalvexList_Add(self->m_Toggles, toggle);
}
void ToggleGroup_UnregisterToggle(ToggleGroup* self, Toggle* toggle)
{
    if (TalvexList_Contains(TalvexSelf(self)->m_Toggles, toggle))
        TalvexList_Remove(self->m_Toggles, toggle);
}
} // namespace

void Button_OnPointerClick(Button* self, PointerEventData* eventData)
{
    if (TalvexSelf(eventData)->button != InputButton_Left)
        return;
    Button_Press(self);
}

void Button_OnSubmit(Button* self, BaseEventData*)
{
    Button_Press(self);
    if (!UIBehaviour_IsActive(self) || !Selectable_IsInteractable(self))
        return;
    Selectable_DoStateTransition(self, SelectionState_Pressed, false);
    TalvexBehaviour_StartCoroutine(self, Button_OnFinishSubmit(self).GetEnumerator());
}

void Toggle_set_isOn(Toggle* self, bool value) { Toggle_Set(TalvexSelf(self), value, true); }

// The new group is handed over without storing it first, so the old one is still known: the
// toggle leaves it, joins the new one and, when on, turns the new one's others off.
void Toggle_set_group(Toggle* self, ToggleGroup* value)
{
    Toggle_SetToggleGroup(TalvexSelf(self), value, true);
    Toggle_PlayEffect(self, true);
}

void Toggle_OnPointerClick(Toggle* self, PointerEventData* eventData)
{
    if (TalvexSelf(eventData)->button != InputButton_Left)
        return;
    Toggle_InternalToggle(self);
}
void Toggle_OnSubmit(Toggle* self, BaseEventData*) { Toggle_InternalToggle(self); }

void ToggleGroup_NotifyToggleOn(ToggleGroup* self, Toggle* toggle)
{
    if (toggle == nullptr || !TalvexList_Contains(TalvexSelf(self)->m_Toggles, toggle))
        TalvexRaiseArgument(TalvexStringToUtf8(UIStringFormat("ToggleGroup.NotInGroup", toggle, self)).c_str(), "toggle");
    for (int32_t i = 0; i < TalvexList_get_Count(self->m_Toggles); ++i)
    {
        Toggle* other = TalvexList_get_Item(self->m_Toggles, i);
        if (other != toggle)
            Toggle_set_isOn(other, false);
    }
}

bool ToggleGroup_AnyTogglesOn(ToggleGroup* self)
{
    for (int32_t i = 0; i < TalvexList_get_Count(TalvexSelf(self)->m_Toggles); ++i)
        if (TalvexList_get_Item(self->m_Toggles, i)->m_IsOn)
            return true;
    return false;
}

TalvexList<Toggle*>* ToggleGroup_ActiveToggles(ToggleGroup* self)
{
    TalvexList<Toggle*>* on = TalvexList_New<Toggle*>();
    for (int32_t i = 0; i < TalvexList_get_Count(TalvexSelf(self)->m_Toggles); ++i)
    {
        Toggle* toggle = TalvexList_get_Item(self->m_Toggles, i);
        if (toggle->m_IsOn)
            TalvexList_Add(on, toggle);
    }
    return on;
}

void ToggleGroup_SetAllTogglesOff(ToggleGroup* self)
{
    const bool oldAllowSwitchOff = TalvexSelf(self)->m_AllowSwitchOff;
    self->m_AllowSwitchOff = true;
    for (int32_t i = 0; i < TalvexList_get_Count(self->m_Toggles); ++i)
        Toggle_set_isOn(TalvexList_get_Item(self->m_Toggles, i), false);
    self->m_AllowSwitchOff = oldAllowSwitchOff;
}

TALVEX_ENUM_CLASS(ToggleTransition, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "Toggle+ToggleTransition")
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

TALVEX_CLASS(ButtonClickedEvent, KyrelEngine::Events::KyrelEvent, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "Button+ButtonClickedEvent",
             kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{}

TALVEX_CLASS(Button, Selectable, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "Button", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "UI/Button");
    TALVEX_IMPLEMENTS(EventSystems::IPointerClickHandler);
    TALVEX_IMPLEMENTS(EventSystems::ISubmitHandler);
    TALVEX_FIELD(m_OnClick, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "onClick");
    TALVEX_CONSTRUCTOR(Button_ctor);
    TALVEX_METHOD("get_onClick", Button_get_onClick, kTalvexMethodPublic);
    TALVEX_METHOD("set_onClick", Button_set_onClick, kTalvexMethodPublic);
    TALVEX_METHOD("Press", Button_Press, kTalvexMethodPrivate);
    TALVEX_VIRTUAL_METHOD("OnPointerClick", Button_OnPointerClick, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnSubmit", Button_OnSubmit, kTalvexMethodPublic);
    TALVEX_METHOD("OnFinishSubmit", Button_OnFinishSubmit, kTalvexMethodPrivate);
}

TALVEX_CLASS(ToggleEvent, KyrelEngine::Events::KyrelEvent1<bool>, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "Toggle+ToggleEvent",
             kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{}

TALVEX_CLASS(Toggle, Selectable, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "Toggle", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "UI/Toggle");
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::RectTransform>());
    TALVEX_IMPLEMENTS(EventSystems::IPointerClickHandler);
    TALVEX_IMPLEMENTS(EventSystems::ISubmitHandler);
    TALVEX_IMPLEMENTS(ICanvasElement);
    TALVEX_FIELD(toggleTransition, kTalvexFieldPublic);
    TALVEX_FIELD(graphic, kTalvexFieldPublic);
    TALVEX_FIELD(m_Group, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(onValueChanged, kTalvexFieldPublic);
    TALVEX_FIELD(m_IsOn, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "m_IsActive");
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::TooltipAttribute, "Is the toggle currently on or off?");
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_CONSTRUCTOR(Toggle_ctor);
    TALVEX_METHOD("get_group", Toggle_get_group, kTalvexMethodPublic);
    TALVEX_METHOD("set_group", Toggle_set_group, kTalvexMethodPublic);
    TALVEX_METHOD("get_isOn", Toggle_get_isOn, kTalvexMethodPublic);
    TALVEX_METHOD("set_isOn", Toggle_set_isOn, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnEnable", Toggle_OnEnable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("Start", Toggle_Start, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDisable", Toggle_OnDisable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("Rebuild", Toggle_Rebuild, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnPointerClick", Toggle_OnPointerClick, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnSubmit", Toggle_OnSubmit, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_transform", Toggle_get_transform, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("IsDestroyed", Toggle_IsDestroyed, kTalvexMethodPublic);
    TALVEX_METHOD("SetToggleGroup", Toggle_SetToggleGroup, kTalvexMethodPrivate);
    TALVEX_METHOD("Set", Toggle_Set, kTalvexMethodPrivate);
    TALVEX_METHOD("PlayEffect", Toggle_PlayEffect, kTalvexMethodPrivate);
    TALVEX_METHOD("InternalToggle", Toggle_InternalToggle, kTalvexMethodPrivate);
}

TALVEX_CLASS(ToggleGroup, UIBehaviour, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "ToggleGroup", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "UI/Toggle Group");
    TALVEX_FIELD(m_AllowSwitchOff, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_Toggles, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(ToggleGroup_ctor);
    TALVEX_METHOD("get_allowSwitchOff", ToggleGroup_get_allowSwitchOff, kTalvexMethodPublic);
    TALVEX_METHOD("set_allowSwitchOff", ToggleGroup_set_allowSwitchOff, kTalvexMethodPublic);
    TALVEX_METHOD("RegisterToggle", ToggleGroup_RegisterToggle, kTalvexMethodPublic);
    TALVEX_METHOD("UnregisterToggle", ToggleGroup_UnregisterToggle, kTalvexMethodPublic);
    TALVEX_METHOD("NotifyToggleOn", ToggleGroup_NotifyToggleOn, kTalvexMethodPublic);
    TALVEX_METHOD("AnyTogglesOn", ToggleGroup_AnyTogglesOn, kTalvexMethodPublic);
    TALVEX_METHOD("ActiveToggles", ToggleGroup_ActiveToggles, kTalvexMethodPublic);
    TALVEX_METHOD("SetAllTogglesOff", ToggleGroup_SetAllTogglesOff, kTalvexMethodPublic);
}
