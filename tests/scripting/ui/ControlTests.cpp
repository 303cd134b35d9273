// The UI controls: selectables' visual states, transitions and navigation; buttons, toggles and
// toggle groups; sliders and scrollbars; and the scroll rect's dragging, springs and coasting.
#include <cmath>
#include <algorithm>
#include <string>
#include "scripting/ui/Controls.h"
#include "talvex/TalvexContainers.h"
#include "tests/scripting/ui/UITestSupport.h"
#include "tests/support/InternalCallDoubles.h"

using namespace uitest;

// Static listeners of the controls' events.
struct ControlListener : TalvexObject { TALVEX_OBJECT(ControlListener); };
namespace
{
// Read by ControlListener_Clicked while a click is being reported. It is a raw pointer to a button
// of the running test, so SetUp and TearDown both put it back to null, and a later test's click
// cannot reach a destroyed button.
KyrelEngine::UI::Button* g_DisableOnClick = nullptr;
// Notes the click before touching the button, so the note is there even when the listener switches
// the button off in the middle of its own event.
void ControlListener_Clicked()
{
    Notes().push_back("clicked");
    if (g_DisableOnClick != nullptr)
        g_DisableOnClick->set_enabled(false);
}
void ControlListener_Toggled(bool on) { Notes().push_back(on ? "true" : "false"); }
// std::to_string writes six decimals, and the cut keeps the first four characters: 0.25 becomes
// "0.250000" and then "0.25". It cuts instead of rounding, so a value such as 0.259 would also be
// noted as "0.25".
void ControlListener_Value(float value) { Notes().push_back(std::to_string(value).substr(0, 4)); }
} // namespace
// The delegates made by Listen and ListenClick are built from the method records of these static
// functions, so a new listener needs its own entry here as well as its function above.
TALVEX_PUBLIC_CLASS(ControlListener, TalvexObject, "Assembly-CSharp", "UITests")
{
    TALVEX_STATIC_METHOD("Clicked", ControlListener_Clicked, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Toggled", ControlListener_Toggled, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Value", ControlListener_Value, kTalvexMethodPublic);
}

namespace controltest
{
using namespace KyrelEngine;
using namespace KyrelEngine::UI;
using namespace KyrelEngine::EventSystems;
using KyrelEngine::Animator;
using KyrelEngine::CanvasGroup;
using KyrelEngine::CanvasRenderer;
using KyrelEngine::Component;
using KyrelEngine::GameObject;
using KyrelEngine::Object;
using KyrelEngine::RectTransform;
using KyrelEngine::Transform;
using KyrelEngine::UI::Image;

// Canvas groups the tests forbid interaction on, and those that ignore their parents.
TalvexGCVector<TalvexObject*>& LockedGroups()
{
    // Built on first use and kept for the whole run, so the entries of one test would still be
    // there in the next if SetUp did not clear the list.
    static TalvexGCVector<TalvexObject*> s_Locked;
    return s_Locked;
}
TalvexGCVector<TalvexObject*>& IgnoringGroups()
{
    static TalvexGCVector<TalvexObject*> s_Ignoring;
    return s_Ignoring;
}
bool Listed(TalvexGCVector<TalvexObject*>& list, TalvexObject* group) { return std::find(list.begin(), list.end(), group) != list.end(); }
// Being listed means being locked: with an empty list every group allows interaction, so a test
// names only the groups that forbid it.
bool GroupInteractable(TalvexObject* group) { return !Listed(LockedGroups(), group); }
bool GroupIgnoresParents(TalvexObject* group) { return Listed(IgnoringGroups(), group); }

// Unscaled frame time handed out by the double of Time in the scroll rect tests. It keeps its last
// value between tests, which does no harm because Scrolling::Frames writes it before each run of
// updates.
float s_UnscaledDelta = 0.02f;
float UnscaledDelta() { return s_UnscaledDelta; }

// Fixture for all the control tests. It owns the event system that pointer and move events are
// made from, and offers builders for objects, controls and events, so that a test can call the
// handlers directly without a real input device.
class Controls : public UILive
{
protected:
    void SetUp() override
    {
        UILive::SetUp();
        LockedGroups().clear();
        IgnoringGroups().clear();
        g_DisableOnClick = nullptr;
        // Made anew for each test, because Pointer and Move pass it to the events they build and
        // the selection checks read the selected object from it.
        m_System = GameObject_AddComponent<EventSystem>(Make("System"));
    }
    void TearDown() override
    {
        // Cleared before the base class tears down, so nothing that runs during the teardown can
        // go through the pointer.
        g_DisableOnClick = nullptr;
        UILive::TearDown();
        Canvas_SendWillRenderCanvases();  // no queued rebuild of a destroyed object outlives the test
    }
    // A UI object at world (x, y) of the given size, pivot in the middle.
    GameObject* UIObject(const char* name, GameObject* parent = nullptr, Vector2 size = Vector2{100.0f, 100.0f}, Vector2 at = Vector2{0.0f, 0.0f})
    {
        GameObject* gameObject = Make(name, parent);
        // The rect transform has to be there before RectOf is called, since RectOf casts whatever
        // transform the object has at that moment.
        gameObject->AddComponent("RectTransform");
        RectTransform* rect = RectOf(gameObject);
        // With both anchors on the same point the size delta is the real size of the rect,
        // whatever the size of the parent. Anchors set apart would add the parent's span to it.
        rect->set_anchorMin(Vector2{0.5f, 0.5f});
        rect->set_anchorMax(Vector2{0.5f, 0.5f});
        rect->set_sizeDelta(size);
        rect->set_anchoredPosition(Vector2{0.0f, 0.0f});
        // A root object has no parent rect to measure from, so it is placed in world space. A
        // child is placed relative to the centre of its parent, where its anchors are.
        if (parent == nullptr)
            rect->set_position(Vector3{at.x, at.y, 0.0f});
        else
            rect->set_anchoredPosition(at);
        return gameObject;
    }
    static RectTransform* RectOf(GameObject* gameObject) { return TalvexCast<RectTransform>(gameObject->transform()); }
    template<typename T>
    T* Add(GameObject* gameObject) { return GameObject_AddComponent<T>(gameObject); }
    // A control with an image as its target graphic, fading at once.
    template<typename T>
    T* Control(const char* name, GameObject* parent = nullptr, Vector2 at = Vector2{0.0f, 0.0f})
    {
        GameObject* gameObject = UIObject(name, parent, Vector2{100.0f, 100.0f}, at);
        // The image goes on before the control. Nothing here assigns m_TargetGraphic, so the
        // control has to find the image by itself, and Shown reads the colour through that field.
        Add<Image>(gameObject);
        T* control = Add<T>(gameObject);
        // With no fade time a state change shows its final colour at once, and the tests can
        // compare colours without running frames. Tests about the fade set their own duration.
        control->m_Colors.m_FadeDuration = 0.0f;
        return control;
    }
    // Reads the tint from the canvas renderer, where the transitions put it, not the image's own
    // colour. It needs a target graphic, so it suits objects built by Control and not those built
    // from a bare UIObject.
    static Color Shown(Selectable* control) { return CanvasRenderer_GetColor(control->m_TargetGraphic->canvasRenderer()); }
    PointerEventData* Pointer(GameObject* press = nullptr, Vector2 position = Vector2{0.0f, 0.0f}, InputButton button = InputButton_Left)
    {
        // A new event for each call, so a press, position or button set for one step does not leak
        // into the next.
        PointerEventData* data = PointerEventData_New(m_System);
        data->set_pointerPress(press);
        data->position = position;
        data->button = button;
        return data;
    }
    AxisEventData* Move(MoveDirection direction)
    {
        AxisEventData* data = AxisEventData_New(m_System);
        data->moveDir = direction;
        return data;
    }
    // Arg must be the listener's parameter type, because the delegate class is chosen from Arg
    // while the method comes from Listener. The null target is right for static methods.
    template<auto Listener, typename Arg>
    static void Listen(KyrelEngine::Events::KyrelEventBase* event)
    {
        KyrelEngine::Events::KyrelEvent1_AddListener(
            event, TalvexDelegateNew(TalvexClassOf<KyrelEngine::Events::KyrelAction1<Arg>>(), nullptr, TalvexMethodOf<Listener>::method));
    }
    static void ListenClick(KyrelEngine::Events::KyrelEvent* event)
    {
        KyrelEngine::Events::KyrelEvent_AddListener(event, static_cast<KyrelEngine::Events::KyrelAction*>(KyrelEngine::Events::KyrelAction_Create(
                                                               nullptr, 0, nullptr, TalvexMethodOf<&ControlListener_Clicked>::method)));
    }
    EventSystem* m_System = nullptr;
};

// Compares channel by channel with a small tolerance. The checks are not fatal, so one failure
// still reports the other channels, each with the name of the step.
void ExpectColor(Color expected, Color actual, const char* what)
{
    EXPECT_NEAR(expected.r, actual.r, 1e-5f) << what;
    EXPECT_NEAR(expected.g, actual.g, 1e-5f) << what;
    EXPECT_NEAR(expected.b, actual.b, 1e-5f) << what;
    EXPECT_NEAR(expected.a, actual.a, 1e-5f) << what;
}

// ---- Selectable -----------------------------------------------------------------------------
TEST_F(Controls, PointerStatesTrackPressHoverAndDragOff)
{
    // One control goes through all the steps in order, and each step starts from the state the
    // previous one left, so the order of the table matters.
    Selectable* control = Control<Selectable>("Control");
    GameObject* own = control->gameObject();
    const ColorBlock colors = control->m_Colors;
    struct Step
    {
        const char* event;
        SelectionState state;
        Color color;
    };
    // Pressed here, dragged off with the button held: highlighted; released outside: normal once deselected.
    const Step steps[] = {{"enter", SelectionState_Highlighted, colors.m_HighlightedColor}, {"down", SelectionState_Pressed, colors.m_PressedColor},
                          {"exit", SelectionState_Highlighted, colors.m_HighlightedColor}, {"up", SelectionState_Highlighted, colors.m_HighlightedColor},
                          {"deselect", SelectionState_Normal, colors.m_NormalColor}};
    for (const Step& step : steps)
    {
        const std::string event = step.event;
        PointerEventData* data = Pointer(own);
        if (event == "enter")
            control->OnPointerEnter(data);
        else if (event == "down")
            control->Selectable::OnPointerDown(data);
        else if (event == "exit")
            control->OnPointerExit(data);
        else if (event == "up")
            control->Selectable::OnPointerUp(data);
        else
            m_System->SetSelectedGameObject(nullptr);
        EXPECT_EQ(step.state, control->currentSelectionState()) << step.event;
        ExpectColor(step.color, Shown(control), step.event);
    }
    EXPECT_EQ(nullptr, m_System->currentSelectedGameObject());

    // A right button neither presses nor selects.
    control->Selectable::OnPointerDown(Pointer(own, Vector2{}, InputButton_Right));
    // The deselect step left nothing selected, so a null selection after the right button shows
    // that this press did not select the control.
    EXPECT_FALSE(control->isPointerDown);
    EXPECT_EQ(nullptr, m_System->currentSelectedGameObject());
}

TEST_F(Controls, CanvasGroupsForbidInteractionUntilAGroupIgnoresItsParents)
{
    // For the length of this test both properties are answered from the two lists above. Pushing a
    // group onto a list is therefore the whole setup, and no real property of the group changes.
    ScopedSlotDouble<"KyrelEngine.CanvasGroup::get_interactable", bool(TalvexObject*)> interactable(&GroupInteractable);
    ScopedSlotDouble<"KyrelEngine.CanvasGroup::get_ignoreParentGroups", bool(TalvexObject*)> ignoring(&GroupIgnoresParents);
    GameObject* outer = UIObject("Outer");
    CanvasGroup* outerGroup = TalvexCast<CanvasGroup>(outer->AddComponent("CanvasGroup"));
    GameObject* inner = UIObject("Inner", outer);
    CanvasGroup* innerGroup = TalvexCast<CanvasGroup>(inner->AddComponent("CanvasGroup"));
    Selectable* control = Control<Selectable>("Control", inner);

    LockedGroups().push_back(outerGroup);
    // Changing a list sends no message, so the control has to be told by hand. Without this call
    // it would go on with the answer it worked out earlier. The lock sits two levels up, on the
    // parent of its parent.
    control->OnCanvasGroupChanged();
    EXPECT_FALSE(control->IsInteractable());
    control->OnPointerEnter(Pointer());
    // The tracked state and the look are separate: the pointer's entry is remembered while the
    // disabled colour is shown, which is why the highlight can return below without a new pointer
    // event.
    EXPECT_EQ(SelectionState_Highlighted, control->currentSelectionState());  // still tracked
    ExpectColor(control->m_Colors.m_DisabledColor, Shown(control), "disabled look");

    IgnoringGroups().push_back(innerGroup);  // interactable, but the walk stops there
    control->OnCanvasGroupChanged();
    EXPECT_TRUE(control->IsInteractable());
    ExpectColor(control->m_Colors.m_HighlightedColor, Shown(control), "tracked state back");

    LockedGroups().push_back(innerGroup);  // forbidding and ignoring on one transform: both count
    control->OnCanvasGroupChanged();
    EXPECT_FALSE(control->IsInteractable());
}

TEST_F(Controls, TintsMultiplyAllChannelsAndInactiveObjectsKeepTheirLook)
{
    Selectable* control = Control<Selectable>("Control");
    ColorBlock colors = control->m_Colors;
    // All four channels hold 0.25, so with a multiplier of 2 each must read 0.5. An alpha left out
    // of the multiplication would stay at 0.25 and fail.
    colors.m_NormalColor = Color{0.25f, 0.25f, 0.25f, 0.25f};
    colors.m_ColorMultiplier = 2.0f;
    control->set_colors(colors);
    ExpectColor(Color{0.5f, 0.5f, 0.5f, 0.5f}, Shown(control), "doubled");

    control->gameObject()->SetActive(false);
    // This asks directly for the pressed look while the object is inactive. No pointer event took
    // place, so after reactivation the tracked state must still be normal.
    control->Selectable::DoStateTransition(SelectionState_Pressed, true);
    control->gameObject()->SetActive(true);
    EXPECT_EQ(SelectionState_Normal, control->currentSelectionState());
}

// Recording doubles of the animator's calls.
std::vector<std::string>& AnimatorCalls()
{
    // One list takes both kinds of call, so the order between resets and sets can be checked. It
    // outlives the test, which therefore empties it before use.
    static std::vector<std::string> s_Calls;
    return s_Calls;
}
void RecordSetTrigger(TalvexObject*, TalvexString* name) { AnimatorCalls().push_back("set " + TalvexStringToUtf8(name)); }
void RecordResetTrigger(TalvexObject*, TalvexString* name) { AnimatorCalls().push_back("reset " + TalvexStringToUtf8(name)); }
// What the double returns as the animator's controller. The test switches between null and an
// object to stand for an animator without and with a controller.
TalvexObject* s_Controller = nullptr;
TalvexObject* ControllerOf(TalvexObject*) { return s_Controller; }

TEST_F(Controls, AnimationTransitionsResetEveryTriggerThenSetTheState)
{
    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.Animator::SetTriggerString">(&RecordSetTrigger);
    doubles.Install<"KyrelEngine.Animator::ResetTriggerString">(&RecordResetTrigger);
    doubles.Install<"KyrelEngine.Animator::get_runtimeAnimatorController">(&ControllerOf);
    AnimatorCalls().clear();
    Selectable* control = Control<Selectable>("Animated");
    control->gameObject()->AddComponent("Animator");
    // A fatal check, because the animator serves as the controller further down, and a null there
    // would turn the second case into the first.
    ASSERT_NE(nullptr, control->animator());
    control->m_Transition = Transition_Animation;

    s_Controller = nullptr;  // no controller: nothing
    control->Selectable::DoStateTransition(SelectionState_Pressed, false);
    EXPECT_TRUE(AnimatorCalls().empty());
    // The double hands the pointer back unchanged, so the animator itself can play the part of a
    // controller: here it matters only that it is not null.
    s_Controller = control->animator();
    control->Selectable::DoStateTransition(SelectionState_Pressed, false);
    // The trigger about to be set is reset as well, together with the other three, so no earlier
    // trigger stays pending beside the new one. The comparison also fixes the order of the resets.
    const std::vector<std::string> expected = {"reset Normal", "reset Pressed", "reset Highlighted", "reset Disabled", "set Pressed"};
    EXPECT_EQ(expected, AnimatorCalls());
    AnimatorCalls().clear();
    // An empty trigger name stops the transition before the resets too: the list stays empty
    // instead of holding four resets without a set.
    control->m_AnimationTriggers->m_PressedTrigger = TalvexStringNew("");
    control->Selectable::DoStateTransition(SelectionState_Pressed, false);
    EXPECT_TRUE(AnimatorCalls().empty());
    s_Controller = nullptr;
    control->m_Transition = Transition_None;  // the engine's animator calls go with the doubles
}

TEST_F(Controls, FindSelectableScoresByDirectionAndSkipsWhatCannotTakeFocus)
{
    // Each control is 100 wide and high, so the search to the right starts at (50, 0) and the one
    // upwards at (0, 50). Seen from the right edge, Above lies 50 behind and Level exactly
    // sideways, which leaves Near and Twin as candidates.
    Selectable* origin = Control<Selectable>("Origin", nullptr, Vector2{0.0f, 0.0f});
    Selectable* near = Control<Selectable>("Near", nullptr, Vector2{200.0f, 0.0f});
    Selectable* twin = Control<Selectable>("Twin", nullptr, Vector2{200.0f, 0.0f});  // same score, enabled later
    Selectable* above = Control<Selectable>("Above", nullptr, Vector2{0.0f, 200.0f});
    Selectable* perpendicular = Control<Selectable>("Level", nullptr, Vector2{50.0f, 300.0f});  // dot 0 from the right edge
    EXPECT_EQ(near, origin->FindSelectableOnRight());
    // Above is straight up and 150 from the top edge, while Level is further away and off to the
    // side, so Above wins.
    EXPECT_EQ(above, origin->FindSelectableOnUp());
    EXPECT_EQ(nullptr, origin->FindSelectableOnLeft());
    (void)perpendicular;

    // Near drops out once it is not interactable, and Twin at the same place takes over.
    near->set_interactable(false);
    EXPECT_EQ(twin, origin->FindSelectableOnRight());
    Navigation none = twin->m_Navigation;
    // Mode None on a candidate hides it from the searches of others as well, although Twin is
    // still interactable. Nothing is then left to the right.
    none.m_Mode = NavigationMode_None;
    twin->set_navigation(none);
    EXPECT_EQ(nullptr, origin->FindSelectableOnRight());

    // Modes: horizontal answers left and right only; explicit gives the stored neighbour as it is.
    Navigation horizontal = origin->m_Navigation;
    horizontal.m_Mode = NavigationMode_Horizontal;
    origin->set_navigation(horizontal);
    EXPECT_EQ(nullptr, origin->FindSelectableOnUp());
    near->set_interactable(true);
    EXPECT_EQ(near, origin->FindSelectableOnRight());
    Navigation vertical = horizontal;
    vertical.m_Mode = NavigationMode_Vertical;
    origin->set_navigation(vertical);
    EXPECT_EQ(nullptr, origin->FindSelectableOnRight());
    EXPECT_EQ(above, origin->FindSelectableOnUp());
    Navigation manual = vertical;
    // The stored left neighbour is Near, which lies to the right and is not interactable at this
    // point. Getting it back shows that explicit mode checks neither direction nor
    // interactability. The unset upward neighbour gives null although Above is there.
    manual.m_Mode = NavigationMode_Explicit;
    manual.m_SelectOnLeft = near;
    near->set_interactable(false);
    origin->set_navigation(manual);
    EXPECT_EQ(near, origin->FindSelectableOnLeft());
    EXPECT_EQ(nullptr, origin->FindSelectableOnUp());

    // A move event hands the found control to the event data.
    near->set_interactable(true);
    // Back to the default mode, since the explicit setup above has no right neighbour stored and
    // the move would find nothing.
    origin->set_navigation(Navigation::defaultNavigation());
    AxisEventData* move = Move(MoveDirection_Right);
    origin->OnMove(move);
    EXPECT_EQ(near->gameObject(), move->selectedObject());
    // A null rect is accepted and gives a point with x at 0.
    EXPECT_EQ(0.0f, Selectable::GetPointOnRectEdge(nullptr, Vector2{1.0f, 0.0f}).x);
}

// ---- Button and toggle ------------------------------------------------------------------------
TEST_F(Controls, ButtonsClickOnLeftClicksAndSubmitsHoldingThePressedLook)
{
    Button* button = Control<Button>("Button");
    ListenClick(button->m_OnClick);
    button->OnPointerClick(Pointer(nullptr, Vector2{}, InputButton_Right));
    EXPECT_EQ("", JoinNotes());
    button->OnPointerClick(Pointer());
    EXPECT_EQ("clicked", JoinNotes());

    // A submit shows the pressed look for the fade, then the tracked state.
    button->m_Colors.m_FadeDuration = 0.1f;
    Notes().clear();
    // The click is reported inside the submit itself, before any frame has run. Only the pressed
    // look needs the frames that follow.
    button->OnSubmit(Pointer());
    EXPECT_EQ("clicked", JoinNotes());
    liveengine::RunFrames(4);  // 0.08 s into the fade towards the pressed colour
    // Four frames of 0.02 s are 0.8 of the 0.1 s fade, so red should be 0.8 of the way from 1 to
    // its pressed value. The tolerance leaves room for where in a frame the fade is sampled.
    EXPECT_NEAR(Mathf_Lerp(1.0f, button->m_Colors.m_PressedColor.r, 0.8f), Shown(button).r, 0.03f);
    liveengine::RunFrames(12);  // the fade held, then faded back
    ExpectColor(button->m_Colors.m_NormalColor, Shown(button), "after the fade");

    // A listener that disables the button: one click, no pressed look.
    button->m_Colors.m_FadeDuration = 0.0f;
    g_DisableOnClick = button;
    Notes().clear();
    button->OnSubmit(Pointer());
    // Two frames give a pressed look time to appear if the submit had started one.
    liveengine::RunFrames(2);
    EXPECT_EQ("clicked", JoinNotes());
    // The exact colour is left open. It is enough that red stays clearly above its pressed value.
    EXPECT_GT(Shown(button).r, button->m_Colors.m_PressedColor.r + 0.1f);
}

TEST_F(Controls, TogglesInAGroupBehaveAsRadioButtons)
{
    ToggleGroup* group = Add<ToggleGroup>(UIObject("Group"));
    Toggle* a = Control<Toggle>("A");
    Toggle* b = Control<Toggle>("B");
    // A is switched on before it joins and before the listeners are attached, so the notes start
    // empty and the group starts with A on.
    a->set_isOn(true);
    a->set_group(group);
    b->set_group(group);
    Listen<&ControlListener_Toggled, bool>(a->onValueChanged);
    Listen<&ControlListener_Toggled, bool>(b->onValueChanged);

    // Tapping B: A reports false, then B true.
    b->OnPointerClick(Pointer());
    EXPECT_EQ("false true", JoinNotes());
    EXPECT_FALSE(a->isOn());
    // Switching off the only one on is refused and still reports true; the same value reports nothing.
    Notes().clear();
    b->set_isOn(false);
    EXPECT_TRUE(b->isOn());
    EXPECT_EQ("true", JoinNotes());
    Notes().clear();
    b->set_isOn(true);
    EXPECT_EQ("", JoinNotes());
    // A right click does nothing.
    a->OnPointerClick(Pointer(nullptr, Vector2{}, InputButton_Right));
    EXPECT_FALSE(a->isOn());

    // Allowed to switch off: none on.
    group->m_AllowSwitchOff = true;
    b->OnSubmit(Pointer());
    EXPECT_FALSE(group->AnyTogglesOn());
    group->m_AllowSwitchOff = false;
    // With switching off forbidden again, B's turning on puts A off and leaves B as the one to
    // clear. SetAllTogglesOff must get past the rule that refused set_isOn(false) above, and the
    // flag must read false afterwards.
    a->set_isOn(true);
    b->set_isOn(true);
    group->SetAllTogglesOff();
    EXPECT_FALSE(group->AnyTogglesOn());
    EXPECT_FALSE(group->m_AllowSwitchOff);
}

TEST_F(Controls, MovingAnOnToggleLeavesItsGroupAndTurnsOffTheNewOnesOthers)
{
    // Each group starts with one toggle on, so moving the first into the second brings two lit
    // toggles together, and the one that arrives must win.
    ToggleGroup* first = Add<ToggleGroup>(UIObject("First"));
    ToggleGroup* second = Add<ToggleGroup>(UIObject("Second"));
    Toggle* mover = Control<Toggle>("Mover");
    Toggle* resident = Control<Toggle>("Resident");
    mover->set_group(first);
    mover->set_isOn(true);
    resident->set_group(second);
    resident->set_isOn(true);

    mover->set_group(second);
    EXPECT_EQ(second, mover->m_Group);
    // The lists are checked beside m_Group because a toggle left in its old list would still take
    // part in that group.
    EXPECT_FALSE(TalvexList_Contains(first->m_Toggles, mover));
    EXPECT_TRUE(TalvexList_Contains(second->m_Toggles, mover));
    EXPECT_TRUE(mover->isOn());
    EXPECT_FALSE(resident->isOn());

    // A disabled toggle leaves its group and keeps the reference.
    resident->set_enabled(false);
    EXPECT_FALSE(TalvexList_Contains(second->m_Toggles, resident));
    EXPECT_EQ(second, resident->m_Group);

    // Notifying about a stranger is an argument error.
    const std::string raised = liveengine::RaisedBy([&] { first->NotifyToggleOn(resident); });
    EXPECT_EQ(0u, raised.find("ArgumentException")) << raised;
    EXPECT_NE(std::string::npos, raised.find("Resident")) << raised;
    // A null toggle is reported as the same argument error.
    EXPECT_EQ(0u, liveengine::RaisedBy([&] { first->NotifyToggleOn(nullptr); }).find("ArgumentException"));
}

// ---- Slider and scrollbar ---------------------------------------------------------------------
TEST_F(Controls, SliderValuesClampRoundAndNormalize)
{
    Slider* slider = Control<Slider>("Slider");
    struct Case
    {
        float min, max;
        bool whole;
        float set;
        float stored, normalized;
    };
    // Equal limits give a normalized 0 instead of dividing by zero. Halves round away from zero:
    // 2.5 becomes 3, which is 13 of 20 or 0.65, and -2.5 becomes -3, which is 7 of 20 or 0.35. The
    // last case is plain: 1 of 4 is 0.25.
    for (const Case& c : {Case{2.0f, 2.0f, false, 7.0f, 2.0f, 0.0f}, Case{-10.0f, 10.0f, true, 2.5f, 3.0f, 0.65f},
                          Case{-10.0f, 10.0f, true, -2.5f, -3.0f, 0.35f}, Case{0.0f, 4.0f, false, 1.0f, 1.0f, 0.25f}})
    {
        // The limits are written straight into the fields, so the value left by the previous case
        // is not touched until set_value runs with all three settings in place.
        slider->m_MinValue = c.min;
        slider->m_MaxValue = c.max;
        slider->m_WholeNumbers = c.whole;
        slider->set_value(c.set);
        EXPECT_FLOAT_EQ(c.stored, slider->value()) << c.set;
        EXPECT_FLOAT_EQ(c.normalized, slider->normalizedValue()) << c.set;
    }
}

TEST_F(Controls, ScrollbarStepsQuantiseAndReportOncePerChange)
{
    Scrollbar* bar = Control<Scrollbar>("Bar");
    Listen<&ControlListener_Value, float>(bar->m_OnValueChanged);
    // Five steps lie 1 / (5 - 1) = 0.25 apart: 0, 0.25, 0.5, 0.75 and 1.
    bar->set_numberOfSteps(5);
    Notes().clear();
    // Written past the setter to leave a value between two steps. Reading snaps it: 0.3 is nearest
    // to 0.25, and the move to the right then adds one step.
    bar->m_Value = 0.3f;
    EXPECT_FLOAT_EQ(0.25f, bar->value());
    bar->OnMove(Move(MoveDirection_Right));
    EXPECT_FLOAT_EQ(0.5f, bar->value());
    Notes().clear();
    bar->m_Value = 0.26f;
    // Change is judged by the stored number, so this set reports once. It also stores 0.25, and
    // the same call repeated below adds no second note.
    bar->set_value(0.25f);  // the stored 0.26 differs from the reported 0.25
    EXPECT_EQ("0.25", JoinNotes());
    bar->set_value(0.25f);
    EXPECT_EQ("0.25", JoinNotes());
    // Up and down leave a horizontal bar to the navigation.
    bar->OnMove(Move(MoveDirection_Up));
    EXPECT_FLOAT_EQ(0.25f, bar->value());
}

// The slider has the usual parts, a handle and a fill each inside an area as wide as the track, so
// a screen x divided by 200 is the value.
TEST_F(Controls, SliderTrackClicksJumpAndHandleGrabsDragRelatively)
{
    GameObject* root = UIObject("Slider", nullptr, Vector2{200.0f, 20.0f}, Vector2{100.0f, 10.0f});  // covers x 0..200
    Slider* slider = Add<Slider>(root);
    GameObject* area = UIObject("Handle Area", root, Vector2{200.0f, 20.0f});
    GameObject* handle = UIObject("Handle", area, Vector2{20.0f, 20.0f});
    GameObject* fillArea = UIObject("Fill Area", root, Vector2{200.0f, 20.0f});
    // A size delta of zero makes the fill exactly as large as the span between its anchors, and
    // those follow the value.
    GameObject* fill = UIObject("Fill", fillArea, Vector2{0.0f, 0.0f});
    slider->set_handleRect(RectOf(handle));
    slider->set_fillRect(RectOf(fill));
    slider->set_value(0.25f);
    EXPECT_FLOAT_EQ(0.25f, RectOf(fill)->anchorMax().x);
    EXPECT_FLOAT_EQ(0.25f, RectOf(handle)->anchorMin().x);

    // A click on the track jumps to it.
    PointerEventData* track = Pointer(root, Vector2{150.0f, 10.0f});
    // 150 of 200 gives 0.75 and brings the handle's centre to x 150, which the next press relies
    // on: 155 falls on the handle, not on the track.
    slider->OnPointerDown(track);
    EXPECT_NEAR(0.75f, slider->value(), 1e-4f);
    // A grab 5 right of the handle's centre keeps the value, and dragging moves it by the drag.
    PointerEventData* grab = Pointer(root, Vector2{155.0f, 10.0f});
    slider->OnPointerDown(grab);
    EXPECT_NEAR(0.75f, slider->value(), 1e-4f);
    grab->position = Vector2{175.0f, 10.0f};
    slider->OnDrag(grab);
    // The grab's offset of 5 is kept, so the pointer at 175 puts the handle's centre at 170, and
    // 170 of 200 is 0.85. Without the offset the value would be 0.875.
    EXPECT_NEAR(0.85f, slider->value(), 1e-4f);
    // The slider turns the drag threshold off on the event, so that even the smallest pointer
    // movement drags.
    EXPECT_FALSE([&] {
        PointerEventData* potential = Pointer(root);
        slider->OnInitializePotentialDrag(potential);
        return potential->useDragThreshold;
    }());

    // Right to left with the rect layouts flips the children, so the fill stays on the value's side.
    GameObject* label = UIObject("Label", root, Vector2{10.0f, 10.0f});
    RectOf(label)->set_anchorMin(Vector2{0.0f, 0.0f});
    RectOf(label)->set_anchorMax(Vector2{0.2f, 1.0f});
    // The label's anchors from 0 to 0.2 are mirrored about the middle and become 0.8 to 1.
    slider->SetDirection(Direction_RightToLeft, true);
    EXPECT_FLOAT_EQ(0.8f, RectOf(label)->anchorMin().x);
    EXPECT_FLOAT_EQ(1.0f, RectOf(label)->anchorMax().x);
    slider->set_value(0.5f);
    // At 0.5 the fill now spans 0.5 to 1. From left to right it would span 0 to 0.5, so both
    // anchors are checked.
    EXPECT_FLOAT_EQ(0.5f, RectOf(fill)->anchorMin().x);
    EXPECT_FLOAT_EQ(1.0f, RectOf(fill)->anchorMax().x);
}

TEST_F(Controls, ScrollbarTrackHoldsPageUntilReleaseOrDrag)
{
    GameObject* root = UIObject("Bar", nullptr, Vector2{200.0f, 20.0f}, Vector2{100.0f, 10.0f});
    Scrollbar* bar = Add<Scrollbar>(root);
    GameObject* area = UIObject("Sliding Area", root, Vector2{200.0f, 20.0f});
    GameObject* handle = UIObject("Handle", area, Vector2{0.0f, 0.0f});
    RectOf(handle)->set_anchorMin(Vector2{0.0f, 0.0f});
    bar->set_handleRect(RectOf(handle));
    bar->set_value(0.0f);
    // No size was set, so the 0.2 is the bar's default size, and at value 0 the handle covers x 0
    // to 40.
    EXPECT_FLOAT_EQ(0.2f, RectOf(handle)->anchorMax().x);

    // At x 190 the press lands on the track well past the handle, so it pages towards the pointer
    // and does not grab.
    PointerEventData* press = Pointer(root, Vector2{190.0f, 10.0f});
    bar->OnPointerDown(press);
    liveengine::RunFrames(3);
    const float paged = bar->value();
    // Three pages would give 0.6, and the tolerance accepts one page more or less, since the
    // number of steps depends on when paging starts within a frame.
    EXPECT_NEAR(0.6f, paged, 0.21f);  // a page of 0.2 in each frame so far
    EXPECT_GT(paged, 0.3f);
    // The button is still down, and it is the start of the drag that ends the paging. Three more
    // frames must leave the value exactly as it was.
    bar->OnBeginDrag(press);
    liveengine::RunFrames(3);
    EXPECT_FLOAT_EQ(paged, bar->value());

    // A handle as large as its area cannot be dragged.
    bar->set_size(1.0f);
    EXPECT_FLOAT_EQ(0.0f, RectOf(handle)->anchorMin().x);
    EXPECT_FLOAT_EQ(1.0f, RectOf(handle)->anchorMax().x);
    // The pointer goes to the far end of the track, where a handle with room to move would have
    // changed the value.
    press->position = Vector2{20.0f, 10.0f};
    bar->OnDrag(press);
    EXPECT_FLOAT_EQ(paged, bar->value());
}

// ---- Scroll rect ------------------------------------------------------------------------------
class Scrolling : public Controls
{
protected:
    // A 400 x 400 view over screen x and y 0..400 with content of the given size, its top left
    // at the view's top left.
    ScrollRect* Make(Vector2 contentSize)
    {
        // This Make hides the inherited one that takes a name, but only within this class:
        // UIObject belongs to Controls and still calls the other.
        GameObject* view = UIObject("View", nullptr, Vector2{400.0f, 400.0f}, Vector2{200.0f, 200.0f});
        GameObject* content = UIObject("Content", view, contentSize);
        RectTransform* rect = RectOf(content);
        // With anchors and pivot at the top left, an anchored y of 0 means the tops are level. A
        // positive y has scrolled towards the end, and a negative y has pulled the content below
        // the top edge.
        rect->set_anchorMin(Vector2{0.0f, 1.0f});
        rect->set_anchorMax(Vector2{0.0f, 1.0f});
        rect->set_pivot(Vector2{0.0f, 1.0f});
        rect->set_anchoredPosition(Vector2{0.0f, 0.0f});
        ScrollRect* scroll = Add<ScrollRect>(view);
        scroll->m_Content = rect;
        // Vertical scrolling alone, so the tests follow a single coordinate. Its range is the
        // content's height less the view's 400.
        scroll->m_Horizontal = false;
        return scroll;
    }
    static float Y(ScrollRect* scroll) { return RectTransform_get_anchoredPosition(scroll->m_Content).y; }
    // Moves the content behind the scroll rect's back, so its velocity stays as the test left it.
    // It also puts x to 0.
    static void SetY(ScrollRect* scroll, float y) { RectTransform_set_anchoredPosition(scroll->m_Content, Vector2{0.0f, y}); }
    // Frames of the scroll rect's own update with the given unscaled step.
    void Frames(ScrollRect* scroll, int count, float dt = 0.02f)
    {
        // LateUpdate is called directly, so the scroll rect advances without the rest of the
        // engine's frame, by exactly the step given. At the default step 50 calls make one second.
        s_UnscaledDelta = dt;
        for (int i = 0; i < count; ++i)
            scroll->LateUpdate();
    }
    // As a member it is in place before SetUp and until after TearDown, so every update in these
    // tests reads s_UnscaledDelta instead of the real clock.
    ScopedSlotDouble<"KyrelEngine.Time::get_unscaledDeltaTime", float()> m_Time{&UnscaledDelta};
};

TEST_F(Scrolling, SmallContentReadsAnEndAndKeepsItsPivotSide)
{
    ScrollRect* scroll = Make(Vector2{400.0f, 100.0f});
    // Set by hand, as the tests drive the scroll rect through its handlers and LateUpdate and do
    // not wait for a layout pass.
    scroll->m_HasRebuiltLayout = true;
    // Padded to the view's height downwards from its top pivot: aligned, it reads 0.
    EXPECT_FLOAT_EQ(0.0f, scroll->verticalNormalizedPosition());
    SetY(scroll, -50.0f);  // pulled down: reads 1, then springs back to the top
    EXPECT_FLOAT_EQ(1.0f, scroll->verticalNormalizedPosition());
    // Half a unit reads the same as 50 units: content smaller than the view has no range to scroll
    // through, so the position is one end or the other with nothing between.
    SetY(scroll, -0.5f);
    EXPECT_FLOAT_EQ(1.0f, scroll->verticalNormalizedPosition());
    SetY(scroll, -50.0f);
    Frames(scroll, 100);
    EXPECT_NEAR(0.0f, Y(scroll), 0.01f);
}

TEST_F(Scrolling, ElasticReleaseReturnsToTheEdgeWithoutOvershoot)
{
    ScrollRect* scroll = Make(Vector2{400.0f, 1000.0f});
    scroll->m_HasRebuiltLayout = true;
    SetY(scroll, -100.0f);  // 100 past the top
    float previous = Y(scroll);
    for (int i = 0; i < 100; ++i)
    {
        Frames(scroll, 1);
        // Together the two bounds demand a steady approach: y may not pass 0, nor move back from
        // where the previous frame left it.
        EXPECT_LE(Y(scroll), 0.0f) << i;
        EXPECT_GE(Y(scroll), previous) << i;
        previous = Y(scroll);
    }
    EXPECT_NEAR(0.0f, Y(scroll), 0.01f);
    // The velocity must die out too, or the content would drift away from the edge again.
    EXPECT_NEAR(0.0f, scroll->m_Velocity.y, 0.01f);
}

TEST_F(Scrolling, InertiaDecaysBy0135PerSecondAndStopsBelowOne)
{
    // The content is this tall so that coasting meets no edge: from 1000 units per second with
    // this decay it travels only about 500 units.
    ScrollRect* scroll = Make(Vector2{400.0f, 100000.0f});
    scroll->m_HasRebuiltLayout = true;
    SetY(scroll, 10000.0f);
    scroll->m_Velocity = Vector2{0.0f, 1000.0f};
    Frames(scroll, 50);
    // Fifty frames make one second, after which 0.135 of the speed is left: 1000 becomes 135.
    EXPECT_NEAR(135.0f, scroll->m_Velocity.y, 0.5f);
    int frames = 0;
    // Waits for a velocity of exactly 0, reached when it is cut off and not by decay alone. From
    // 135 down to 1 takes about 123 frames, and the limit of 1000 keeps a failure from hanging the
    // test.
    while (scroll->m_Velocity.y != 0.0f && frames < 1000)
    {
        Frames(scroll, 1);
        ++frames;
    }
    EXPECT_LT(frames, 1000);
    const float stopped = Y(scroll);
    Frames(scroll, 5);
    EXPECT_EQ(stopped, Y(scroll));

    // Clamped coasting stops exactly at the edge.
    scroll->m_MovementType = MovementType_Clamped;
    // Starts 30 short of the end at 99600. The first frame alone would carry the content nearly 60
    // units, so the clamp has to cut a step short.
    SetY(scroll, 100000.0f - 400.0f - 30.0f);
    scroll->m_Velocity = Vector2{0.0f, 3000.0f};
    Frames(scroll, 30);
    EXPECT_FLOAT_EQ(100000.0f - 400.0f, Y(scroll));
}

TEST_F(Scrolling, DraggingPastTheEdgeStretchesLikeARubberBand)
{
    ScrollRect* scroll = Make(Vector2{400.0f, 1000.0f});
    scroll->m_HasRebuiltLayout = true;
    PointerEventData* drag = Pointer(nullptr, Vector2{200.0f, 300.0f});
    scroll->OnBeginDrag(drag);
    drag->position = Vector2{200.0f, 100.0f};  // 200 down, past the top edge
    scroll->OnDrag(drag);
    // The pointer moved 200 but the content follows by about 86, since a stretch is damped more
    // the further it goes. The sign is negative because the content hangs below the top edge.
    EXPECT_NEAR(-86.27f, Y(scroll), 0.05f);
    EXPECT_NEAR(86.27f, ScrollRect::RubberDelta(200.0f, 400.0f), 0.01f);

    // A frame of no time while dragging keeps the measured velocity finite.
    Frames(scroll, 1, 0.0f);
    EXPECT_TRUE(std::isfinite(scroll->m_Velocity.y));
    // A normal frame follows because a bad number from the empty frame could survive in the
    // velocity and spread through the next calculation.
    Frames(scroll, 1, 0.02f);
    EXPECT_TRUE(std::isfinite(scroll->m_Velocity.y));
    scroll->OnEndDrag(drag);
    Frames(scroll, 200);
    EXPECT_NEAR(0.0f, Y(scroll), 0.01f);
}

TEST_F(Scrolling, WheelTurnsSidewaysIntoVerticalAndPositionSetsKeepVelocityWithinTolerance)
{
    ScrollRect* scroll = Make(Vector2{400.0f, 1000.0f});
    scroll->m_HasRebuiltLayout = true;
    PointerEventData* wheel = Pointer();
    // The sideways amount is the larger one and the view scrolls vertically only, so the whole 30
    // is used as vertical movement, not the 1 and not their sum.
    wheel->scrollDelta = Vector2{30.0f, 1.0f};
    scroll->OnScroll(wheel);
    EXPECT_FLOAT_EQ(30.0f, Y(scroll));
    // The wheel moves the content directly and leaves no speed behind to coast on.
    EXPECT_EQ(0.0f, scroll->m_Velocity.y);

    scroll->m_Velocity = Vector2{0.0f, 50.0f};
    // Sets the position to what it already reads, about 0.95 for 30 of 600. The rounding on the
    // way there and back must not count as a move, or the coasting would stop.
    scroll->SetVerticalNormalizedPosition(scroll->verticalNormalizedPosition());
    EXPECT_EQ(50.0f, scroll->m_Velocity.y);
    // Position 0 is the bottom, where y is 1000 - 400 = 600. This is a real jump, so the speed is
    // dropped.
    scroll->SetVerticalNormalizedPosition(0.0f);
    EXPECT_EQ(0.0f, scroll->m_Velocity.y);
    EXPECT_NEAR(600.0f, Y(scroll), 0.01f);
}
} // namespace controltest
