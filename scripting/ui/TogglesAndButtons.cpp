// Button, Toggle and ToggleGroup. The file sorts after Selectable.cpp on purpose: a class is laid
// out from its base and interfaces registered before it.
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/Controls.h"
#include "scripting/ui/UIStrings.h"

namespace KyrelEngine::UI
{
namespace
{
using namespace EventSystems;

} // namespace

// ---- Button -----------------------------------------------------------------------------------
void Button::ctor()
{
    m_OnClick = static_cast<ButtonClickedEvent*>(Events::KyrelEventN_New(TalvexClassOf<ButtonClickedEvent>()));
    Selectable::ctor();
}
ButtonClickedEvent* Button::onClick() { return m_OnClick; }
void Button::set_onClick(ButtonClickedEvent* value) { m_OnClick = value; }

void Button::Press()
{
    if (!IsActive() || !IsInteractable())
        return;
    m_OnClick->Invoke();
}

// Holds the pressed look for the colours' fade, on unscaled time, then shows the tracked state.
TalvexCoroutine Button::OnFinishSubmit()
{
    // Read once, so a change to the colours during the wait does not alter its length.
    const float fadeTime = m_Colors.m_FadeDuration;
    float elapsedTime = 0.0f;
    // Time is added before each yield. With a fade of 0.1 and frames of 0.04 the sum goes 0.04,
    // 0.08, 0.12, which makes three yields; a fade of 0 does not wait at all.
    while (elapsedTime < fadeTime)
    {
        elapsedTime += TalvexICall::KyrelEngine_Time::get_unscaledDeltaTime();
        co_yield nullptr;
    }
    // The state is read after the wait, so a selection change made during the fade is the one
    // shown.
    DoStateTransition(m_CurrentSelectionState, false);
}

// ---- Toggle -----------------------------------------------------------------------------------
void Toggle::ctor()
{
    toggleTransition = ToggleTransition_Fade;
    onValueChanged = static_cast<ToggleEvent*>(Events::KyrelEventN_New(TalvexClassOf<ToggleEvent>()));
    Selectable::ctor();
}
ToggleGroup* Toggle::group() { return m_Group; }
Transform* Toggle::get_transform() { return transform(); }
bool Toggle::IsDestroyed() { return UIBehaviour::IsDestroyed(); }
void Toggle::Rebuild(CanvasUpdate) {}

void Toggle::PlayEffect(bool instant)
{
    if (!Alive(graphic))
        return;
    graphic->CrossFadeAlpha(m_IsOn ? 1.0f : 0.0f, instant ? 0.0f : 0.1f, true);
}

// Leaves the current group, stores the new one if asked, then joins whatever m_Group now holds.
// OnDisable passes nullptr and false: m_Group is kept for the next OnEnable, and only IsActive()
// being false stops the toggle from joining again at once.
void Toggle::SetToggleGroup(ToggleGroup* newGroup, bool setMemberValue)
{
    ToggleGroup* oldGroup = m_Group;
    if (Alive(m_Group))
        m_Group->UnregisterToggle(this);
    if (setMemberValue)
        m_Group = newGroup;
    if (Alive(m_Group) && IsActive())
        m_Group->RegisterToggle(this);
    // In the calls made here a differing new group comes only with setMemberValue, so m_Group is
    // newGroup by now. The toggle must already be registered, because NotifyToggleOn raises for
    // one that is not in its list.
    if (Alive(newGroup) && !Same(newGroup, oldGroup) && m_IsOn && IsActive())
        m_Group->NotifyToggleOn(this);
}

void Toggle::Set(bool value, bool sendCallback)
{
    if (m_IsOn == value)
        return;
    // Stored before the group is told. When B goes on while A is on, NotifyToggleOn sends A
    // through Set(false), and A stays off because AnyTogglesOn already finds B. The equality test
    // above ends the recursion for toggles that are off.
    m_IsOn = value;
    if (Alive(m_Group) && IsActive())
    {
        // Turning off the last toggle that is on is refused unless the group allows it:
        // AnyTogglesOn finds none, so this one goes back on.
        if (m_IsOn || (!m_Group->AnyTogglesOn() && !m_Group->m_AllowSwitchOff))
        {
            m_IsOn = true;
            m_Group->NotifyToggleOn(this);
        }
    }
    PlayEffect(toggleTransition == ToggleTransition_None);
    // Listeners get the state after the group's decision, not the argument, so a refused
    // switch-off reports true.
    if (sendCallback)
        Events::KyrelEvent1_Invoke<bool>(onValueChanged, m_IsOn);
}

void Toggle::InternalToggle()
{
    if (!IsActive() || !IsInteractable())
        return;
    set_isOn(!m_IsOn);
}

void Toggle::OnEnable()
{
    Selectable::OnEnable();
    // Joins the kept group again. Old and new group are the same here, so the others are not
    // turned off even if this toggle is on.
    SetToggleGroup(m_Group, false);
    PlayEffect(true);
}
void Toggle::Start() { PlayEffect(true); }
void Toggle::OnDisable()
{
    SetToggleGroup(nullptr, false);
    Selectable::OnDisable();
}

// ---- ToggleGroup ------------------------------------------------------------------------------
void ToggleGroup::ctor() { m_Toggles = TalvexList_New<Toggle*>(); }
bool ToggleGroup::allowSwitchOff() { return m_AllowSwitchOff; }
void ToggleGroup::set_allowSwitchOff(bool value) { m_AllowSwitchOff = value; }

void ToggleGroup::RegisterToggle(Toggle* toggle)
{
    // Keeps each toggle in the list at most once, however often it registers.
    if (!m_Toggles->Contains(toggle))
        m_Toggles->Add(toggle);
}
void ToggleGroup::UnregisterToggle(Toggle* toggle)
{
    // A toggle that is not listed is ignored; SetToggleGroup relies on this when OnEnable leaves
    // the group before joining it.
    if (m_Toggles->Contains(toggle))
        m_Toggles->Remove(toggle);
}

void Button::OnPointerClick(PointerEventData* eventData)
{
    if (::TalvexSelf(eventData)->button != InputButton_Left)
        return;
    Press();
}

void Button::OnSubmit(BaseEventData*)
{
    // The click listeners run first and may disable the button, so its state is tested again
    // before the pressed look and the coroutine start.
    Press();
    if (!IsActive() || !IsInteractable())
        return;
    DoStateTransition(SelectionState_Pressed, false);
    StartCoroutine(OnFinishSubmit().GetEnumerator());
}

void Toggle::set_isOn(bool value) { Set(value, true); }

// The new group is handed over without storing it first, so the old one is still known: the
// toggle leaves it, joins the new one and, when on, turns the new one's others off.
void Toggle::set_group(ToggleGroup* value)
{
    SetToggleGroup(value, true);
    PlayEffect(true);
}

void Toggle::OnPointerClick(PointerEventData* eventData)
{
    if (::TalvexSelf(eventData)->button != InputButton_Left)
        return;
    InternalToggle();
}
void Toggle::OnSubmit(BaseEventData*) { InternalToggle(); }

void ToggleGroup::NotifyToggleOn(Toggle* toggle)
{
    if (toggle == nullptr || !m_Toggles->Contains(toggle))
        TalvexRaiseArgument(TalvexStringToUtf8(UIStringFormat("ToggleGroup.NotInGroup", toggle, this)).c_str(), "toggle");
    for (int32_t i = 0; i < m_Toggles->Count(); ++i)
    {
        Toggle* other = m_Toggles->Item(i);
        // Goes through the full setter, so each toggle that was on fades out and tells its own
        // listeners.
        if (other != toggle)
            other->set_isOn(false);
    }
}

// Looks only at registered toggles, so one that left the group when it was disabled does not count
// even if its m_IsOn is true.
bool ToggleGroup::AnyTogglesOn()
{
    for (int32_t i = 0; i < m_Toggles->Count(); ++i)
        if (m_Toggles->Item(i)->m_IsOn)
            return true;
    return false;
}

// Returns a new list on each call, empty when no toggle is on; changing it does not affect the
// group.
TalvexList<Toggle*>* ToggleGroup::ActiveToggles()
{
    TalvexList<Toggle*>* on = TalvexList_New<Toggle*>();
    for (int32_t i = 0; i < m_Toggles->Count(); ++i)
    {
        Toggle* toggle = m_Toggles->Item(i);
        if (toggle->m_IsOn)
            on->Add(toggle);
    }
    return on;
}

void ToggleGroup::SetAllTogglesOff()
{
    const bool oldAllowSwitchOff = m_AllowSwitchOff;
    // Switching off has to be allowed for the length of the loop. Otherwise the last toggle still
    // on would find no other on in Toggle::Set and turn itself back on.
    m_AllowSwitchOff = true;
    for (int32_t i = 0; i < m_Toggles->Count(); ++i)
        m_Toggles->Item(i)->set_isOn(false);
    m_AllowSwitchOff = oldAllowSwitchOff;
}

} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

TALVEX_REGISTERS(ToggleTransition, ButtonClickedEvent, Button, ToggleEvent);
#include "TogglesAndButtons.talvex.h"

TALVEX_PUBLIC_CLASS(Toggle, Selectable, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI")
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "UI/Toggle");
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::RectTransform>());
    TALVEX_IMPLEMENTS(EventSystems::IPointerClickHandler);
    TALVEX_IMPLEMENTS(EventSystems::ISubmitHandler);
    TALVEX_IMPLEMENTS(ICanvasElement);
    TALVEX_FIELDS(kTalvexFieldPublic, toggleTransition, graphic);
    // A field's attributes follow its own line, so they must move together with it.
    TALVEX_FIELD(m_Group, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(onValueChanged, kTalvexFieldPublic);
    TALVEX_FIELD(m_IsOn, kTalvexFieldPrivate);
    // Ties the field to its earlier serialized name, so the string has to stay exactly as saved
    // data spells it.
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "m_IsActive");
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::TooltipAttribute, "Is the toggle currently on or off?");
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_CONSTRUCTOR(Toggle::ctor);
    TALVEX_PROPERTIES(kTalvexMethodPublic, group, isOn);
    TALVEX_VIRTUAL_METHODS(kTalvexMethodFamily, OnEnable, Start, OnDisable);
    TALVEX_VIRTUAL_METHODS(kTalvexMethodPublic, Rebuild, OnPointerClick, OnSubmit, get_transform, IsDestroyed);
    TALVEX_METHODS(kTalvexMethodPrivate, SetToggleGroup, Set, PlayEffect, InternalToggle);
}

#include "TogglesAndButtons.talvex.h"
